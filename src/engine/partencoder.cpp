#include "engine/partencoder.h"

#include "engine/outputfile.h"
#include "engine/uucodec.h"
#include "platform/iexception.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t inputBlockSize = 256 * 1024;

// The two table lines list the 64 code characters in order, so a reader can
// rebuild the mapping from the file itself.
constexpr char tableLine1[] = " !\"#$%&'()*+,-./0123456789:;<=>?";
constexpr char tableLine2[] = "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";
static_assert(sizeof tableLine1 == 33 && sizeof tableLine2 == 33);

} // namespace

PartEncoder::PartEncoder(int inputFd, std::string fileName)
    : inputFd(inputFd), fileName(std::move(fileName))
{
}

PartEncoder::Status PartEncoder::Run(Parts& parts)
{
    OutputFile output;
    try {
        return writeParts(output, parts);
    } catch (...) {
        // A failure nobody foresaw cuts the part short as well; the job
        // shows the failure itself.
        if (output.isOpen())
            parts.cutShort(Status::unexpectedFailure, output);
        throw;
    }
}

PartEncoder::Status PartEncoder::writeParts(OutputFile& output, Parts& parts)
{
    partNumber_ = 1;
    switch (parts.OpenPart(output, partNumber_)) {
    case Opened::opened:
        break;
    case Opened::stop:
        return Status::notStarted;
    case Opened::failed:
        return Status::outputFailed;
    }
    Status status = Status::ok;
    try {
        if (!WriteHeader(output))
            parts.statusUnreadable();
    } catch (const IException& e) {
        status = Status::headerFailed;
        parts.headerFailed(e);
    }

    while (Encode(output, parts) == 0) {
        if (!parts.closePart(output)) {
            status = Status::outputFailed;
            break;
        }
        const Opened next = parts.OpenPart(output, ++partNumber_);
        if (next != Opened::opened) {
            status = next == Opened::stop ? Status::notNamed : Status::outputFailed;
            break;
        }
    }

    // Parts closed whole stay; what follows is about the part still open.
    if (!output.isOpen())
        return status;
    if (!output.good()) {
        status = Status::outputFailed;
    } else if (!inputGood && inputError_ != 0 && status == Status::ok) {
        // Writing the trailer would pass a truncated copy off as complete.
        status = Status::inputFailed;
    } else if (!inputGood && inputError_ == 0 && inputBytes_ < inputSize_ && status == Status::ok) {
        // The file lost data while it was read: a trailer would pass the
        // short copy off as the whole file.
        status = Status::inputShrank;
    } else if (parts.stopRequested()) {
        status = Status::stopped;
    }
    if (status == Status::ok) {
        // Readers that follow the common format (sharutils uudecode among
        // them) take the line after the last data line for data unless a
        // zero-length line ends the data, so one always does.
        if (!lastLineEmpty)
            output.writeLine(" ");
        output.writeLine("end");
        output.writeLine("original file size " + std::to_string(inputBytes_) + " bytes");
        if (!output.good())
            status = Status::outputFailed;
    }
    if (status != Status::ok) {
        // The part is cut short: it goes, so that no part under its final
        // name is mistaken for one that was written whole.
        parts.cutShort(status, output);
        return status;
    }
    if (!parts.closePart(output))
        status = Status::outputFailed;
    return status;
}

bool PartEncoder::WriteHeader(OutputFile& output)
{
    struct stat status {};
    if (inputFd < 0 || ::fstat(inputFd, &status) != 0)
        return false;
    inputSize_ = static_cast<std::uint64_t>(status.st_size);

    output.writeLine("Created with Kestal");
    output.writeLine("");

    // A single-precision factor, as the display has always used: it lies just
    // below 100/3 for a 3-byte input, which therefore shows 99%.
    if (inputSize_ != 0)
        percentFactor = static_cast<float>(100.0 / static_cast<double>(inputSize_));
    percentKnown = true;

    output.writeLine("table");
    // The count leaves out the line ends of the first three lines; the part
    // sizes of every Kestal version depend on it.
    outputBytes_ += 5 + 19;
    output.writeLine(tableLine1);
    outputBytes_ += 33;
    output.writeLine(tableLine2);
    outputBytes_ += 33;

    const std::string begin = beginLine(static_cast<unsigned>(status.st_mode), fileName);
    output.writeLine(begin);
    outputBytes_ += begin.size() + 1;
    return true;
}

std::string PartEncoder::beginLine(unsigned mode, const std::string& fileName)
{
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", (mode | 044u) & 0777u);
    // The name runs to the end of the begin line, which must stay one line:
    // a control character (a line feed is legal in a Linux name) is written
    // as "_", which every decoder takes as it stands.
    std::string name = fileName;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '_');
    return std::string("begin ") + octal + " " + name;
}

bool PartEncoder::partIsFull(std::uint64_t outputBytes, std::uint32_t partCounter, std::uint32_t maxPartSize)
{
    return outputBytes / (static_cast<std::uint64_t>(partCounter) * 1024u) >= maxPartSize;
}

std::size_t PartEncoder::readInput(unsigned char* out, std::size_t want)
{
    std::size_t got = 0;
    while (got < want && inputGood) {
        if (inputStart == inputEnd) {
            if (inputBuffer.empty()) {
                // Sized to the file: a small input costs a small buffer.
                inputBuffer.resize(static_cast<std::size_t>(
                    std::clamp<std::uint64_t>(inputSize_ + 1, 4096, inputBlockSize)));
            }
            const ssize_t n = ::read(inputFd, inputBuffer.data(), inputBuffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                inputGood = false;
                if (n < 0)
                    inputError_ = errno;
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

int PartEncoder::Encode(OutputFile& output, Parts& parts)
{
    // Room for the two bytes beyond a short line's data that its last group
    // takes along; they are zero, and readers ignore them.
    using uucodec::lineBytes;
    unsigned char data[lineBytes + 3];
    char line[uucodec::fullLineChars + 2];
    for (;;) {
        if (parts.stopRequested())
            return 1;
        std::size_t n;
        const unsigned char* bytes = data;
        if (inputEnd - inputStart >= lineBytes) {
            // A whole line's bytes are in the buffer: encode them in place.
            bytes = inputBuffer.data() + inputStart;
            inputStart += lineBytes;
            n = lineBytes;
        } else {
            n = readInput(data, lineBytes);
            data[n] = 0;
            data[n + 1] = 0;
        }
        inputBytes_ += n;
        lastLineEmpty = n == 0;

        std::size_t length = uucodec::encodeLine(bytes, n, line);
        line[length++] = '\r';
        line[length++] = '\n';
        output.writeEndedLine(std::string_view(line, length));
        outputBytes_ += 4 * ((n + 2) / 3) + 3;
        // A failed output is not continued in a further part.
        if (!output.good())
            return 1;

        const Split split = parts.currentSplit();
        // With a limit of 0 every line fills its part; once the input is
        // exhausted that must end the job instead of opening parts forever.
        if (split.multiPart && partIsFull(outputBytes_, partNumber_, split.maxPartSize)
            && !(split.maxPartSize == 0 && !inputGood))
            return 0;

        if (percentKnown) {
            double value = 100.0;  // an empty input is done once its only line is out
            if (inputSize_ != 0)
                value = std::min(static_cast<double>(inputBytes_) * percentFactor, 4294967295.0);
            const auto shown = static_cast<unsigned>(value);
            if (display.update(shown))
                parts.percent(shown);
        }

        if (!inputGood)
            return 1;
    }
}
