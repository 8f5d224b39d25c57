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
constexpr unsigned long nameInUseText = 5023;
constexpr unsigned long inputReadFailedText = 5024;
constexpr unsigned long inputShrankText = 5026;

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
    thread.Start([this] { Run(); });
}

UUEncode::~UUEncode()
{
    thread.Join();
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

bool UUEncode::OpenPartFile(OutputFile& output, const std::string& name)
{
    // Never the input or an earlier part (in any spelling, under any name),
    // nor a file another job reads, writes or has written; checked again on
    // the open file, so a name that came to point at one after it was chosen
    // is refused rather than emptied.
    const JobFiles::Opening opening = files->OpenOutput(output, name, OutputFile::FlushMode::perLine, false);
    // The claim made while the name was chosen has done its part.
    claimedName.Release();
    switch (opening.result) {
    case JobFiles::Opening::done:
        return true;
    case JobFiles::Opening::ownFile:
        ShowError(FillText(LoadText(outputIsInputText), name));
        return false;
    case JobFiles::Opening::othersFile:
        ShowError(FillText(LoadText(nameInUseText), name));
        return false;
    case JobFiles::Opening::failed:
        break;
    }
    ReportOutputFailure(outputOpenFailedText, output);
    return false;
}

bool UUEncode::ClosePart(OutputFile& output, bool announce)
{
    if (announce)
        owner->PostFileCreated(container, partName);
    const bool wasGood = output.Good();
    const bool closed = output.Close();
    // The part is written: no other job writes it again in this run.
    files->KeepOutput(output);
    if (wasGood && !closed) {
        ReportOutputFailure(outputWriteFailedText, output);
        return false;
    }
    return closed;
}

PartEncoder::Opened UUEncode::OpenPart(OutputFile& output, std::uint32_t number)
{
    if (NextOutputFileName(partName) != 0)
        return PartEncoder::Opened::stop;
    if (number == 1) {
        owner->growProgressArea(rowHeight);
        progressAreaGrown = true;
        row->SetOutputText(partName, PathFit::fitted);
    } else {
        row->SetOutputText(partName, PathFit::full);
    }
    if (!OpenPartFile(output, partName)) {
        // Nothing was written, so there is nothing to announce.
        claimedName.Release();
        return PartEncoder::Opened::failed;
    }
    if (number == 1)
        platform::SetThreadPriority(platform::ThreadPriority::idle);
    return PartEncoder::Opened::opened;
}

PartEncoder::Split UUEncode::CurrentSplit() const
{
    PartEncoder::Split split;
    split.multiPart = settings->MultiPartOutput() != 0;
    split.maxPartSize = static_cast<std::uint32_t>(settings->MaxPartSize());
    return split;
}

void UUEncode::Percent(unsigned percent)
{
    row->ShowPercent(percent);
}

void UUEncode::HeaderFailed(const IException& exception)
{
    platform::ShowException(exception, row->MessageOwner());
}

void UUEncode::Failed(PartEncoder::Status status, const OutputFile& output)
{
    switch (status) {
    case PartEncoder::Status::inputFailed:
        ShowError(FillText(LoadText(inputReadFailedText),
                           std::vector<std::string>{inputPath, std::generic_category().message(encoder->InputError())}));
        break;
    case PartEncoder::Status::inputShrank:
        ShowError(FillText(LoadText(inputShrankText),
                           std::vector<std::string>{inputPath, std::to_string(encoder->InputBytes()),
                                                    std::to_string(encoder->InputSize())}));
        break;
    default:
        ReportOutputFailure(outputWriteFailedText, output);
        break;
    }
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
    encoder = std::make_unique<PartEncoder>(inputFd, FileNameOf(inputPath));
    encoder->Run(*this);
}

std::string UUEncode::BeginLine(const struct stat& status) const
{
    return PartEncoder::BeginLine(static_cast<unsigned>(status.st_mode), FileNameOf(inputPath));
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

void UUEncode::throwFstatException() const
{
    IAccessError error(FillText(LoadText(fstatFailedText), FileNameOf(inputPath)), 1,
                       IException::Severity::unrecoverable);
    error.addLocation({"src/encode", "UUEncode::throwFstatException()", 68});
    throw error;
}
