#include "engine/decode.h"

#include "core/commands.h"
#include "core/directory.h"
#include "engine/jobview.h"
#include "core/language.h"
#include "engine/jobfiles.h"
#include "engine/outputregistry.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/threadpriority.h"
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr unsigned long brokenRunText = 5001;
constexpr unsigned long badCharacterText = 5002;
constexpr unsigned long sourceNotDeletedText = 5010;
constexpr unsigned long outputNotCreatedText = 5011;
constexpr unsigned long partNotOpenedText = 5012;
constexpr unsigned long outputWriteFailedText = 5013;
constexpr unsigned long outputIsPartText = 5014;
constexpr unsigned long outputBusyText = 5015;
constexpr unsigned long partReadFailedText = 5016;

// A batch and its lookahead read at most eight lines; with this much of the
// part in the buffer, their views stay valid together.
constexpr std::size_t batchBytes = 8 * (UUDecode::lineLimit + 2);

enum class LineFlag { data, end, other };

inline LineFlag FlagOf(std::string_view line)
{
    if (!line.empty() && line[0] == 'M')
        return LineFlag::data;
    return IsEndLine(line) ? LineFlag::end : LineFlag::other;
}

[[noreturn]] void ThrowInvalid(unsigned long textId, const char* function, unsigned long lineNumber)
{
    IInvalidRequest exception(LoadText(textId), 0, IException::Severity::unrecoverable);
    exception.addLocation({"src/decode", function, lineNumber});
    throw exception;
}

bool SameEntry(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

UUDecode::UUDecode(const UUDecodeGroup& group, JobHost* owner, DirectoryContainer* container)
    : group(group), owner(owner), container(container)
{
    row = owner->CreateProgressRow();
    rowHeight = row->RowHeight();
    owner->growProgressArea(rowHeight);
    thread = std::thread([this] { Run(); });
}

UUDecode::UUDecode(const UUDecodeGroup& group)
    : group(group)
{
    SetDefaultTable();
}

UUDecode::~UUDecode()
{
    if (thread.joinable())
        thread.join();
}

void UUDecode::SetDefaultTable()
{
    FillDefaultTable(table);
}

void UUDecode::SetTable(std::string_view)
{
    // The table lines that follow are not read: every writer this reader
    // knows uses the default mapping, and a table line only restores it.
    table.fill(0xFF);
    SetDefaultTable();
}

bool UUDecode::DecodeChars(const char* in, unsigned char* out) const
{
    out[0] = out[1] = out[2] = ' ';
    const unsigned a = table[static_cast<unsigned char>(in[0])];
    const unsigned b = table[static_cast<unsigned char>(in[1])];
    const unsigned c = table[static_cast<unsigned char>(in[2])];
    const unsigned d = table[static_cast<unsigned char>(in[3])];
    if (a > 64 || b > 64 || c > 64 || d > 64)
        return false;
    out[0] = static_cast<unsigned char>(a << 2 | b >> 4);
    out[1] = static_cast<unsigned char>(b << 4 | c >> 2);
    out[2] = static_cast<unsigned char>(c << 6 | d);
    return true;
}

std::uint64_t UUDecode::EstimateLines(std::uint64_t totalBytes)
{
    const std::uint64_t lines = totalBytes / 62;
    if (lines >= 50)
        return lines - 50;
    // Below 3100 bytes: the 32-bit wrap that keeps a small job's display at 0%.
    return static_cast<std::uint32_t>(lines - 50);
}

std::uint64_t UUDecode::EstimateLines(const UUDecodeGroup::PartSet& parts)
{
    std::uint64_t sum = 0;
    for (const std::string& path : parts) {
        // O_NONBLOCK: a FIFO among the parts must not stall the estimate.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_size > 0)
            sum += static_cast<std::uint64_t>(status.st_size);
        ::close(fd);
    }
    return EstimateLines(sum);
}

void UUDecode::EstimateTotalLines()
{
    SetTotalLines(group.Parts() ? EstimateLines(*group.Parts()) : EstimateLines(std::uint64_t{0}));
}

void UUDecode::SetTotalLines(std::uint64_t lines)
{
    totalLines = lines;
    nextPercentCheck = 0;
}

void UUDecode::UpdatePercent()
{
    // An estimate of 0 (parts of 3100 to 3161 bytes) has no percentage; the
    // display then stays at 0%, as it does for every smaller job.
    if (totalLines == 0 || linesRead < nextPercentCheck)
        return;
    const double value = 100.0 / static_cast<double>(totalLines) * static_cast<double>(linesRead);
    const unsigned shown = value >= static_cast<double>(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(value);
    if (display.Update(shown) && row)
        row->ShowPercent(shown);
    // Lines before the value can reach the next percent would only repeat
    // this one, which the display does not show; skip them, stopping a couple
    // of lines early so rounding never makes a step late. From 100 on nothing
    // more is shown.
    if (shown >= 100) {
        nextPercentCheck = UINT64_MAX;
    } else {
        const double next = (shown + 1.0) * static_cast<double>(totalLines) / 100.0;
        nextPercentCheck = next > 2.0 ? static_cast<std::uint64_t>(next) - 2 : 0;
    }
}

UUDecode::Search UUDecode::OpenPart(const std::string& path)
{
    search = SearchState{};
    // O_NONBLOCK: a FIFO among the parts must not hold the job in open(2).
    if (!part.Open(path, O_NONBLOCK))
        return Search::partEnded;
    return SeekEncodedData();
}

UUDecode::Search UUDecode::SeekEncodedData()
{
    for (unsigned j = 0; j < searchWindow && part.Good(); ++j) {
        const std::int64_t offset = part.Tell();
        std::string_view line;
        if (!part.ReadLine(line, lineLimit))
            break;
        ++linesRead;
        const std::uint64_t index = search.lineIndex++;

        if (line.substr(0, 5) == "table") {
            SetTable(line);
        } else if (!line.empty() && line[0] == 'M') {
            // A break in a run is noticed only at its second and third line;
            // the fourth to eighth are recorded without a check, and a gap
            // among them is a broken run.
            if ((search.count == 1 && search.recorded[0] + 1 != index)
                || (search.count == 2 && search.recorded[1] + 1 != index))
                search.count = 0;
            if (search.count == 0)
                search.runStart = offset;
            search.recorded[search.count++] = index;
            if (search.count == 8) {
                bool consecutive = true;
                for (unsigned i = 1; i < 8; ++i)
                    consecutive = consecutive && search.recorded[i] == search.recorded[i - 1] + 1;
                const std::int64_t runStart = search.runStart;
                search = SearchState{};
                if (!consecutive)
                    ThrowInvalid(brokenRunText, "UUDecode::SeekEncodedData()", 413);
                // Back to where the run's first line starts, whatever the
                // line ends and lengths of the lines before.
                part.Seek(runStart);
                return Search::runFound;
            }
        }
        if (search.shortRun.Next(line, offset)) {
            const std::int64_t runStart = search.shortRun.Start();
            search = SearchState{};
            part.Seek(runStart);
            return Search::runFound;
        }
    }
    if (!part.Good()) {
        search = SearchState{};
        return Search::partEnded;
    }
    return Search::windowEnded;
}

bool UUDecode::EndFollows()
{
    const std::int64_t here = part.Tell();
    bool found = false;
    for (int i = 0; i < 4 && part.Good(); ++i) {
        std::string_view line;
        if (!part.ReadLine(line, lineLimit))
            break;
        if (IsEndLine(line)) {
            found = true;
            break;
        }
    }
    const bool reachedEnd = !part.Good();
    part.Seek(here);
    if (reachedEnd)
        part.SetFailed();
    return found;
}

int UUDecode::ReadLineBatch(std::array<std::string_view, 4>& lines)
{
    if (!part.Good())
        return 0;
    part.Reserve(batchBytes);
    LineFlag flags[4] = {LineFlag::other, LineFlag::other, LineFlag::other, LineFlag::other};
    for (int i = 0; i < 4; ++i) {
        if (!part.ReadLine(lines[i], lineLimit))
            break;
        flags[i] = FlagOf(lines[i]);
        if (!part.Good())
            break;
    }

    // A line that is not a full "M" line is decoded only when an "end" line
    // follows close behind: that is the short last line of a run, or the line
    // for zero bytes.
    int count = 0;
    if (flags[0] == LineFlag::end)
        return 0;
    if (flags[0] == LineFlag::data || flags[1] == LineFlag::end || flags[2] == LineFlag::end
        || flags[3] == LineFlag::end)
        ++count;
    if (flags[1] == LineFlag::end)
        return count;
    if (flags[1] == LineFlag::data || flags[2] == LineFlag::end || flags[3] == LineFlag::end || EndFollows())
        ++count;
    if (flags[2] == LineFlag::end)
        return count;
    if (flags[2] == LineFlag::data || flags[3] == LineFlag::end || EndFollows())
        ++count;
    if (flags[3] == LineFlag::data || EndFollows())
        ++count;
    return count;
}

void UUDecode::ThrowBadCharacter() const
{
    ThrowInvalid(badCharacterText, "UUDecode::Decode(ofstream&)", 510);
}

void UUDecode::DecodeLine(std::string_view line, unsigned char* out, std::size_t& used) const
{
    const unsigned count = table[line.empty() ? ' ' : static_cast<unsigned char>(line[0])];
    // A length character that is not a code says nothing about the line;
    // decoding 255 bytes of padding for it would put bytes into the output
    // that no encoder wrote.
    if (count > 63)
        ThrowBadCharacter();
    const std::size_t needed = 1 + 4 * ((count + 2) / 3);
    const char* in = line.data() + 1;
    char padded[1 + 4 * 21];
    if (line.size() < needed) {
        // Mailers strip trailing blanks; a blank is a zero, so put them back.
        std::memset(padded, ' ', needed);
        if (!line.empty())
            std::memcpy(padded, line.data(), line.size());
        in = padded + 1;
    }

    unsigned char* o = out + used;
    unsigned left = count;
    while (left >= 3) {
        const unsigned a = table[static_cast<unsigned char>(in[0])];
        const unsigned b = table[static_cast<unsigned char>(in[1])];
        const unsigned c = table[static_cast<unsigned char>(in[2])];
        const unsigned d = table[static_cast<unsigned char>(in[3])];
        if ((a | b | c | d) > 63) {
            used = static_cast<std::size_t>(o - out);
            ThrowBadCharacter();
        }
        o[0] = static_cast<unsigned char>(a << 2 | b >> 4);
        o[1] = static_cast<unsigned char>(b << 4 | c >> 2);
        o[2] = static_cast<unsigned char>(c << 6 | d);
        o += 3;
        in += 4;
        left -= 3;
    }
    if (left > 0) {
        unsigned char bytes[3];
        if (!DecodeChars(in, bytes)) {
            used = static_cast<std::size_t>(o - out);
            ThrowBadCharacter();
        }
        o[0] = bytes[0];
        if (left == 2)
            o[1] = bytes[1];
        o += left;
    }
    used = static_cast<std::size_t>(o - out);
}

int UUDecode::Decode(OutputFile& out)
{
    // Decoded bytes are gathered in a large block and handed to the output
    // a block at a time, which then goes to the file in one write.
    if (decoded.empty())
        decoded.resize(decodeBlockSize);
    std::size_t used = 0;
    const auto flush = [&] {
        out.Write(decoded.data(), used);
        used = 0;
    };
    std::array<std::string_view, 4> lines;
    try {
        for (int n = ReadLineBatch(lines); n > 0; n = ReadLineBatch(lines)) {
            for (int i = 0; i < n; ++i) {
                ++linesRead;
                UpdatePercent();
                DecodeLine(lines[i], decoded.data(), used);
            }
            if (decoded.size() - used < 4 * 63) {
                flush();
                if (!out.Good())
                    return 0;
            }
            if (stopFlag.load(std::memory_order_relaxed) != 0) {
                flush();
                return 0;
            }
        }
    } catch (const IException&) {
        flush();
        throw;
    }
    flush();
    return out.Good() ? 1 : 0;
}

void UUDecode::ShowError(const std::string& text)
{
    platform::MessageBoxRequest request;
    request.owner = row ? row->MessageOwner() : nullptr;
    request.text = text;
    request.buttons = platform::MessageButtons::ok;
    request.icon = platform::MessageIcon::error;
    request.moveable = false;
    platform::ShowMessageBox(request);
}

void UUDecode::ShowFailure(const IException& exception)
{
    platform::MessageBoxRequest request;
    request.owner = row ? row->MessageOwner() : nullptr;
    request.text = exception.text();
    request.icon = platform::MessageIcon::error;
    request.buttons = exception.isRecoverable() ? platform::MessageButtons::retryCancel
                                                : platform::MessageButtons::ok;
    request.moveable = false;
    platform::ShowMessageBox(request);
}

void UUDecode::ReportPath(unsigned long textId, const std::string& path, int error)
{
    std::vector<std::string> values{path};
    if (error != 0)
        values.push_back(std::generic_category().message(error));
    ShowError(FillText(LoadText(textId), values));
}

bool UUDecode::OpenOutput(const std::string& path)
{
    // The output must never be one of the job's own parts: not the same name
    // in another spelling, not the same directory entry, and (checked again
    // on the open file, before anything is emptied) not the same file under
    // a second name.
    const std::string key = OutputRegistry::Key(path);
    struct stat outputEntry {};
    const bool outputExists = ::lstat(path.c_str(), &outputEntry) == 0;
    std::vector<FileIdentity> protect;
    bool isPart = false;
    for (const std::string& partPath : *group.Parts()) {
        struct stat partEntry {};
        if (OutputRegistry::Key(partPath) == key
            || (outputExists && ::lstat(partPath.c_str(), &partEntry) == 0 && SameEntry(partEntry, outputEntry)))
            isPart = true;
        FileIdentity identity;
        if (IdentityOf(partPath, identity))
            protect.push_back(identity);
    }
    if (isPart) {
        ShowError(FillText(LoadText(outputIsPartText), path));
        return false;
    }
    // A file another job reads or writes is left alone: writing it would
    // destroy that job's input or mix two outputs in one file.
    if (!group.Files()) {
        group.SetFiles(std::make_shared<JobFiles>(nullptr, path));
        for (const std::string& partPath : *group.Parts())
            group.Files()->AddInput(partPath);
    }
    std::string otherJob;
    claimedOutput = group.Files()->ClaimOutput(path, &otherJob);
    if (!claimedOutput) {
        ShowError(FillText(LoadText(outputBusyText), std::vector<std::string>{path, otherJob}));
        return false;
    }
    switch (output.Open(path, OutputFile::FlushMode::buffered, protect)) {
    case OutputFile::OpenResult::opened:
        return true;
    case OutputFile::OpenResult::protectedFile:
        ShowError(FillText(LoadText(outputIsPartText), path));
        break;
    case OutputFile::OpenResult::failed:
        ReportPath(outputNotCreatedText, path, output.Error());
        break;
    }
    claimedOutput.Release();
    return false;
}

void UUDecode::DeleteSources()
{
    for (const std::string& path : *group.Parts()) {
        if (::unlink(path.c_str()) == 0)
            continue;
        platform::MessageBoxRequest request;
        request.owner = owner ? owner->Window() : nullptr;
        request.title = owner ? owner->Title() : std::string();
        request.text = FillText(LoadText(sourceNotDeletedText), FileNameOf(path));
        request.buttons = platform::MessageButtons::ok;
        request.icon = platform::MessageIcon::error;
        request.moveable = false;
        platform::ShowMessageBox(request);
    }
}

void UUDecode::Run()
{
    const std::string outputPath = group.Key();
    bool cancelled = false;
    bool outputOpen = false;

    // Whatever goes wrong in here, the job still takes its ending steps: an
    // exception that left the worker would end the whole program, and a job
    // that never reports its end would never leave the main window.
    try {
        row->ShowProgressSetCanvas();
        row->MoveArmTo(0);
        row->SetOutputText(outputPath, PathFit::fitted);
        outputOpen = group.Parts() && OpenOutput(outputPath);
        EstimateTotalLines();
        SetDefaultTable();
        platform::SetThreadPriority(platform::ThreadPriority::idle);

        if (!outputOpen) {
            // Nothing is decoded without an output; the parts stay as they are.
            cancelled = true;
        } else {
            for (const std::string& path : *group.Parts()) {
                bool stop = false;
                Search found = Search::partEnded;
                try {
                    found = OpenPart(path);
                } catch (const IException& exception) {
                    cancelled = true;
                    ShowFailure(exception);
                }
                if (!part.IsOpen()) {
                    // A part that vanished or cannot be read leaves a hole in the
                    // output; say so, and keep every part.
                    cancelled = true;
                    ReportPath(partNotOpenedText, path, part.Error());
                    continue;
                }
                // A search that ran out of its window has not reached a run yet:
                // go on searching rather than decode lines that are not a run.
                bool decodeNext = found != Search::windowEnded;
                do {
                    // A long stretch without a run is searched window by window;
                    // a stop request must not wait for the end of the part.
                    if (!decodeNext && stopFlag.load(std::memory_order_relaxed) != 0) {
                        cancelled = true;
                        stop = true;
                        break;
                    }
                    row->SetSourceText(path, PathFit::fitted);
                    if (!row->SourceTextVisible())
                        row->ShowTextsAndIndicator();
                    if (decodeNext) {
                        try {
                            if (Decode(output) == 0) {
                                cancelled = true;
                                stop = true;
                                break;
                            }
                        } catch (const IException& exception) {
                            cancelled = true;
                            ShowFailure(exception);
                        }
                    }
                    try {
                        decodeNext = SeekEncodedData() != Search::windowEnded;
                    } catch (const IException& exception) {
                        cancelled = true;
                        ShowFailure(exception);
                        decodeNext = true;
                    }
                } while (part.Good());
                if (!stop && part.Error() != 0) {
                    cancelled = true;
                    ReportPath(partReadFailedText, path, part.Error());
                }
                part.Close();
                if (stop)
                    break;
            }
            if (!output.Close()) {
                cancelled = true;
                ReportPath(outputWriteFailedText, outputPath, output.Error());
            }
            // The output is written: its name stays taken while the batch lasts.
            group.Files()->Keep(std::move(claimedOutput));
        }

        if (!cancelled && settings != nullptr && settings->DecodeDeleteSource() != 0)
            DeleteSources();
    } catch (const std::exception& exception) {
        part.Close();
        output.Close();
        claimedOutput.Release();
        try {
            ShowError(exception.what());
        } catch (...) {
        }
    }
    platform::SetThreadPriority(platform::ThreadPriority::regular);
    owner->shrinkProgressArea(rowHeight);
    group.ReleaseParts();
    group.ReleaseFiles();
    // Only a file that was opened is on disk to be listed.
    if (outputOpen)
        owner->PostFileCreated(container, outputPath);
    owner->PostDecodeFinished(this);
}
