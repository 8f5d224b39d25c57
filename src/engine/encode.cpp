#include "engine/encode.h"

#include "core/commands.h"
#include "core/directory.h"
#include "engine/jobview.h"
#include "engine/outputregistry.h"
#include "core/language.h"
#include "engine/uucodec.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/threadpriority.h"
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Texts of the messages an encode job shows.
constexpr unsigned long fstatFailedText = 32932;
constexpr unsigned long inputOpenFailedText = 32933;
constexpr unsigned long outputIsInputText = 5020;
constexpr unsigned long outputOpenFailedText = 5021;
constexpr unsigned long outputWriteFailedText = 5022;
constexpr unsigned long inputReadFailedText = 5024;
constexpr unsigned long inputShrankText = 5026;

constexpr std::size_t inputBlockSize = 256 * 1024;

// The two table lines list the 64 code characters in order, so a reader can
// rebuild the mapping from the file itself.
constexpr char tableLine1[] = " !\"#$%&'()*+,-./0123456789:;<=>?";
constexpr char tableLine2[] = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
static_assert(sizeof tableLine1 == 33 && sizeof tableLine2 == 33);

} // namespace

UUEncode::UUEncode(const std::string& inputPath, JobHost* owner, DirectoryContainer* container,
                   std::shared_ptr<JobFiles> files)
    : inputPath(inputPath),
      row(owner->CreateProgressRow()),
      owner(owner),
      container(container),
      files(std::move(files))
{
    if (!this->files) {
        this->files = std::make_shared<JobFiles>(nullptr, inputPath);
        this->files->AddInput(inputPath);
    }
    rowHeight = row->RowHeight();
    outputDirectory = owner->dropDirectory();
    // Automatic names are put behind the directory as they stand; without
    // its separator they would land beside the directory instead of in it.
    AppendBackslash(outputDirectory);
    thread = std::thread(&UUEncode::Run, this);
}

UUEncode::~UUEncode()
{
    if (thread.joinable())
        thread.join();
    if (inputFd >= 0)
        ::close(inputFd);
}

void UUEncode::ShowError(const std::string& text)
{
    platform::MessageBox(text, platform::MessageIcon::error).owner(row->MessageOwner()).show();
}

void UUEncode::ReportOutputFailure(unsigned long textId, const OutputFile& output)
{
    ShowError(FillText(LoadText(textId), std::vector<std::string>{output.Path(), output.ErrorText()}));
}

bool UUEncode::OpenPart(OutputFile& output, const std::string& name)
{
    std::vector<FileIdentity> protect = ownPartIdentities;
    if (inputKnown)
        protect.push_back(inputIdentity);
    switch (output.Open(name, OutputFile::FlushMode::perLine, protect)) {
    case OutputFile::OpenResult::opened:
        ownPartIdentities.push_back(output.Identity());
        ownPartKeys.insert(OutputRegistry::Key(name));
        return true;
    case OutputFile::OpenResult::protectedFile:
        // The name came to point at the input (or an earlier part) after it
        // was chosen: refuse rather than empty it.
        ShowError(FillText(LoadText(outputIsInputText), name));
        return false;
    case OutputFile::OpenResult::failed:
        break;
    }
    ReportOutputFailure(outputOpenFailedText, output);
    return false;
}

bool UUEncode::ClosePart(OutputFile& output)
{
    const bool wasGood = output.Good();
    const bool closed = output.Close();
    // The part is written: its name stays taken while the batch lasts.
    files->Keep(std::move(claimedName));
    if (wasGood && !closed) {
        ReportOutputFailure(outputWriteFailedText, output);
        return false;
    }
    return closed;
}

void UUEncode::Run()
{
    // Whatever goes wrong in the work, the job still takes its ending steps:
    // an exception that left the worker would end the whole program, and a
    // job that never reports its end would never leave the main window.
    try {
        EncodeInput();
    } catch (const std::exception& exception) {
        claimedName.Release();
        try {
            ShowError(exception.what());
        } catch (...) {
        }
    }
    if (inputFd >= 0) {
        ::close(inputFd);
        inputFd = -1;
    }
    if (progressAreaGrown) {
        platform::SetThreadPriority(platform::ThreadPriority::regular);
        owner->shrinkProgressArea(rowHeight);
    }
    owner->PostEncodeFinished(this);
}

bool UUEncode::OpenInput()
{
    // O_NONBLOCK keeps a FIFO without a writer from holding the worker in
    // open(2). Only a regular file has an end to encode up to: a FIFO or a
    // device such as /dev/zero would block the job or fill the disk.
    inputFd = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (inputFd >= 0 && (::fstat(inputFd, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(inputFd);
        inputFd = -1;
    }
    if (inputFd < 0)
        return false;
    ::fcntl(inputFd, F_SETFL, ::fcntl(inputFd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

void UUEncode::EncodeInput()
{
    row->ShowProgressSetCanvas();
    row->MoveArmTo(0);
    row->SetSourceText(inputPath, PathFit::fitted);
    if (!row->SourceTextVisible())
        row->ShowTextsAndIndicator();

    if (!OpenInput()) {
        ShowError(FillText(LoadText(inputOpenFailedText), FileNameOf(inputPath)));
        return;
    }
    inputKnown = IdentityOf(inputFd, inputIdentity);

    std::string partName;
    if (NextOutputFileName(partName) != 0)
        return;
    owner->growProgressArea(rowHeight);
    progressAreaGrown = true;
    row->SetOutputText(partName, PathFit::fitted);

    OutputFile output;
    if (!OpenPart(output, partName)) {
        // Nothing was written, so there is nothing to announce.
        status = Status::outputFailed;
        claimedName.Release();
        return;
    }
    platform::SetThreadPriority(platform::ThreadPriority::idle);
    try {
        WriteHeader(output);
    } catch (const IException& e) {
        status = Status::headerFailed;
        platform::ShowException(e, row->MessageOwner());
    }

    while (Encode(output) == 0) {
        owner->PostFileCreated(container, partName);
        if (!ClosePart(output)) {
            status = Status::outputFailed;
            break;
        }
        if (NextOutputFileName(partName) != 0) {
            status = Status::stopped;
            break;
        }
        row->SetOutputText(partName, PathFit::full);
        if (!OpenPart(output, partName)) {
            status = Status::outputFailed;
            claimedName.Release();
            break;
        }
    }

    if (!output.IsOpen())
        return;
    if (!output.Good()) {
        status = Status::outputFailed;
        ReportOutputFailure(outputWriteFailedText, output);
    } else if (!inputGood && inputError != 0 && status == Status::ok) {
        // Writing the trailer would pass a truncated copy off as complete;
        // without it every decoder sees the output is cut.
        status = Status::inputFailed;
        ShowError(FillText(LoadText(inputReadFailedText),
                           std::vector<std::string>{inputPath, std::generic_category().message(inputError)}));
    } else if (!inputGood && inputError == 0 && inputBytes < inputSize && status == Status::ok) {
        // The file lost data while it was read: a trailer would pass the
        // short copy off as the whole file.
        status = Status::inputFailed;
        ShowError(FillText(LoadText(inputShrankText),
                           std::vector<std::string>{inputPath, std::to_string(inputBytes), std::to_string(inputSize)}));
    } else if (stopRequested) {
        status = Status::stopped;
    }
    if (status == Status::ok) {
        // Readers that follow the common format (sharutils uudecode among
        // them) take the line after the last data line for data unless a
        // zero-length line ends the data, so one always does.
        if (!lastLineEmpty)
            output.WriteLine(" ");
        output.WriteLine("end");
        output.WriteLine("original file size " + std::to_string(inputBytes) + " bytes");
        if (!output.Good()) {
            status = Status::outputFailed;
            ReportOutputFailure(outputWriteFailedText, output);
        }
    }
    // A part that was opened is on disk, complete or not, so the panel is
    // told about it; only a failed header hides the last part.
    if (status != Status::headerFailed && status != Status::stopped)
        owner->PostFileCreated(container, partName);
    if (!ClosePart(output) && status == Status::ok)
        status = Status::outputFailed;
}

void UUEncode::WriteHeader(OutputFile& output)
{
    const std::string name = FileNameOf(inputPath);
    struct stat status {};
    if (inputFd < 0 || ::fstat(inputFd, &status) != 0)
        throwFstatException();
    inputSize = static_cast<std::uint64_t>(status.st_size);

    output.WriteLine("Created with Kestal");
    output.WriteLine("");

    // A single-precision factor, as the display has always used: it lies just
    // below 100/3 for a 3-byte input, which therefore shows 99%.
    if (inputSize != 0)
        percentFactor = static_cast<float>(100.0 / static_cast<double>(inputSize));
    percentKnown = true;

    output.WriteLine("table");
    // The count leaves out the line ends of the first three lines; the part
    // sizes of every Kestal version depend on it.
    outputBytes += 5 + 19;
    output.WriteLine(tableLine1);
    outputBytes += 33;
    output.WriteLine(tableLine2);
    outputBytes += 33;

    const std::string begin = BeginLine(status);
    output.WriteLine(begin);
    outputBytes += begin.size() + 1;
}

std::string UUEncode::BeginLine(const struct stat& status) const
{
    const unsigned mode = (static_cast<unsigned>(status.st_mode) | 044u) & 0777u;
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", mode);
    // The name runs to the end of the begin line, which must stay one line:
    // a control character (a line feed is legal in a Linux name) is written
    // as "_", which every decoder takes as it stands.
    std::string name = FileNameOf(inputPath);
    std::replace_if(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '_');
    return std::string("begin ") + octal + " " + name;
}

std::uint64_t UUEncode::ExpectedParts(std::uint64_t inputSize, std::size_t beginLength, bool multiPart,
                                      std::uint32_t maxPartSize)
{
    if (!multiPart)
        return 1;
    // The header as WriteHeader counts it, then the lines as Encode writes
    // and counts them: full lines, then one short (or zero-length) line.
    std::uint64_t counted = 5 + 19 + 33 + 33 + beginLength + 1;
    constexpr std::uint64_t fullLine = 4 * (uucodec::lineBytes / 3) + 3;
    std::uint64_t parts = 1;
    std::uint64_t remaining = inputSize;
    for (;;) {
        const std::uint64_t n = std::min<std::uint64_t>(remaining, uucodec::lineBytes);
        remaining -= n;
        const bool inputGood = n == uucodec::lineBytes;
        counted += n == uucodec::lineBytes ? fullLine : 4 * ((n + 2) / 3) + 3;
        if (parts >= 0xFFFFFFFFu)
            return parts;
        if (PartIsFull(counted, static_cast<std::uint32_t>(parts), maxPartSize) && !(maxPartSize == 0 && !inputGood)) {
            ++parts;
            continue;
        }
        if (!inputGood)
            return parts;
        // Whole parts of full lines at once: a big input is counted in
        // steps of parts, not of lines.
        if (maxPartSize != 0 && remaining > uucodec::lineBytes) {
            const std::uint64_t limit = static_cast<std::uint64_t>(maxPartSize) * 1024u * parts;
            if (counted + fullLine < limit) {
                const std::uint64_t lines = std::min((limit - counted) / fullLine - 1, remaining / uucodec::lineBytes - 1);
                counted += lines * fullLine;
                remaining -= lines * uucodec::lineBytes;
            }
        }
    }
}

bool UUEncode::PartIsFull(std::uint64_t outputBytes, std::uint32_t partCounter, std::uint32_t maxPartSize)
{
    return outputBytes / (static_cast<std::uint64_t>(partCounter) * 1024u) >= maxPartSize;
}

std::size_t UUEncode::ReadInput(unsigned char* out, std::size_t want)
{
    std::size_t got = 0;
    while (got < want && inputGood) {
        if (inputStart == inputEnd) {
            if (inputBuffer.empty()) {
                // Sized to the file: a small input costs a small buffer.
                inputBuffer.resize(static_cast<std::size_t>(
                    std::clamp<std::uint64_t>(inputSize + 1, 4096, inputBlockSize)));
            }
            const ssize_t n = ::read(inputFd, inputBuffer.data(), inputBuffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                inputGood = false;
                if (n < 0)
                    inputError = errno;
                break;
            }
            inputStart = 0;
            inputEnd = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(want - got, inputEnd - inputStart);
        std::memcpy(out + got, inputBuffer.data() + inputStart, take);
        inputStart += take;
        got += take;
    }
    if (got < want)
        inputGood = false;
    return got;
}

int UUEncode::Encode(OutputFile& output)
{
    // Room for the two bytes beyond a short line's data that its last group
    // takes along; they are zero, and readers ignore them.
    using uucodec::lineBytes;
    unsigned char data[lineBytes + 3];
    char line[uucodec::fullLineChars + 2];
    for (;;) {
        if (stopRequested)
            return 1;
        std::size_t n;
        const unsigned char* bytes = data;
        if (inputEnd - inputStart >= lineBytes) {
            // A whole line's bytes are in the buffer: encode them in place.
            bytes = inputBuffer.data() + inputStart;
            inputStart += lineBytes;
            n = lineBytes;
        } else {
            n = ReadInput(data, lineBytes);
            data[n] = 0;
            data[n + 1] = 0;
        }
        inputBytes += n;
        lastLineEmpty = n == 0;

        std::size_t length = uucodec::EncodeLine(bytes, n, line);
        line[length++] = '\r';
        line[length++] = '\n';
        output.WriteEndedLine(std::string_view(line, length));
        outputBytes += 4 * ((n + 2) / 3) + 3;
        // A failed output is not continued in a further part.
        if (!output.Good())
            return 1;

        if (settings->MultiPartOutput() != 0) {
            const auto maxPartSize = static_cast<std::uint32_t>(settings->MaxPartSize());
            // With a limit of 0 every line fills its part; once the input is
            // exhausted that must end the job instead of opening parts forever.
            if (PartIsFull(outputBytes, partCounter, maxPartSize) && !(maxPartSize == 0 && !inputGood))
                return 0;
        }

        if (percentKnown) {
            double value = 100.0;  // an empty input is done once its only line is out
            if (inputSize != 0)
                value = std::min(static_cast<double>(inputBytes) * percentFactor, 4294967295.0);
            const auto shown = static_cast<unsigned>(value);
            if (display.Update(shown))
                row->ShowPercent(shown);
        }

        if (!inputGood)
            return 1;
    }
}

void UUEncode::throwFstatException() const
{
    IAccessError error(FillText(LoadText(fstatFailedText), FileNameOf(inputPath)), 1,
                       IException::Severity::unrecoverable);
    error.addLocation({"src/encode", "UUEncode::throwFstatException()", 68});
    throw error;
}
