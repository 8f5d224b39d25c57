#include "engine/groupdecoder.h"

#include "core/commands.h"
#include "core/language.h"
#include "engine/outputfile.h"
#include "platform/iexception.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>

using uucodec::LineKind;

namespace {

constexpr unsigned long brokenRunText = 5001;
constexpr unsigned long badCharacterText = 5002;

// A batch and its lookahead read at most eight lines; with this much of the
// part in the buffer, their views stay valid together.
constexpr std::size_t batchBytes = 8 * (GroupDecoder::lineLimit + 2);
// Four full lines with CR LF: what the fast path needs in the buffer.
constexpr std::size_t fullBatchBytes = 4 * (uucodec::fullLineChars + 2);
// Room behind the block for one batch of decoded lines.
constexpr std::size_t batchOutput = 4 * uucodec::maxLineOutput;

[[noreturn]] void ThrowInvalid(unsigned long textId, const char* function, unsigned long lineNumber)
{
    IInvalidRequest exception(LoadText(textId), 0, IException::Severity::unrecoverable);
    exception.addLocation({"src/decode", function, lineNumber});
    throw exception;
}

// The length of a full "M" line that starts at `line`, with its line end,
// when it has exactly 60 characters after the "M"; 0 otherwise.
inline std::size_t FullLineAt(const char* line, std::size_t available)
{
    constexpr std::size_t n = uucodec::fullLineChars;
    if (available <= n || line[0] != 'M')
        return 0;
    if (line[n] == '\n')
        return n + 1;
    if (line[n] == '\r' && available > n + 1 && line[n + 1] == '\n')
        return n + 2;
    return 0;
}

} // namespace

GroupDecoder::GroupDecoder() = default;

void GroupDecoder::SetDefaultTable()
{
    decoder = uucodec::LineDecoder(uucodec::defaultTable);
}

void GroupDecoder::SetTable(std::string_view)
{
    // The table lines that follow are not read: every writer this reader
    // knows uses the default mapping, and a table line only restores it.
    SetDefaultTable();
}

void GroupDecoder::SetTotalLines(std::uint64_t lines)
{
    totalLines = lines;
    nextPercentCheck = 0;
}

void GroupDecoder::ExpectInput(std::uint64_t partBytes)
{
    // Four characters give three bytes; a block need not be larger than
    // what the parts can give.
    const std::uint64_t output = partBytes / 4 * 3 + batchOutput;
    blockSize = static_cast<std::size_t>(std::clamp<std::uint64_t>(output, batchOutput, maxBlockSize));
}

void GroupDecoder::UpdatePercent()
{
    // An estimate of 0 (parts of 3100 to 3161 bytes) has no percentage; the
    // display then stays at 0%, as it does for every smaller job.
    if (totalLines == 0 || linesRead < nextPercentCheck)
        return;
    const double value = 100.0 / static_cast<double>(totalLines) * static_cast<double>(linesRead);
    const unsigned shown = value >= static_cast<double>(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(value);
    if (display.Update(shown) && events != nullptr)
        events->Percent(shown);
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

GroupDecoder::Search GroupDecoder::OpenPart(const std::string& path)
{
    search = SearchState{};
    // O_NONBLOCK: a FIFO among the parts must not hold the job in open(2).
    if (!part.Open(path, O_NONBLOCK))
        return Search::partEnded;
    return SeekEncodedData();
}

GroupDecoder::Search GroupDecoder::SeekEncodedData()
{
    // A short run with stripped blanks, or the zero-length line alone, is
    // taken only where data has begun and not yet reached its "end": the
    // last part of a split file, or the data after a begin line.
    search.shortRun.SetRule(dataBegun && !dataEnded ? uucodec::ShortRun::Rule::lenient
                                                    : uucodec::ShortRun::Rule::strict);
    for (unsigned j = 0; j < searchWindow && part.Good(); ++j) {
        const std::int64_t offset = part.Tell();
        std::string_view line;
        if (!part.ReadLine(line, lineLimit))
            break;
        ++linesRead;
        const std::uint64_t index = search.lineIndex++;

        if (uucodec::IsTableLine(line)) {
            SetTable(line);
        } else if (uucodec::IsBeginLine(line)) {
            // A begin line opens data, which then must reach its "end"; the
            // data of an empty file is the zero-length line alone.
            dataBegun = true;
            dataEnded = sizeDeclared = false;
            search.shortRun.SetRule(uucodec::ShortRun::Rule::lenient);
        } else if (uucodec::IsDataLine(line)) {
            switch (search.run.DataLine(index, offset)) {
            case uucodec::RunSearch::Step::none:
                break;
            case uucodec::RunSearch::Step::broken:
                search = SearchState{};
                ThrowInvalid(brokenRunText, "UUDecode::SeekEncodedData()", 413);
            case uucodec::RunSearch::Step::found: {
                // Back to where the run's first line starts, whatever the
                // line ends and lengths of the lines before.
                const std::int64_t runStart = search.run.Start();
                search = SearchState{};
                part.Seek(runStart);
                return Search::runFound;
            }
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

bool GroupDecoder::EndFollows()
{
    const std::int64_t here = part.Tell();
    bool found = false;
    for (int i = 0; i < 4 && part.Good(); ++i) {
        std::string_view line;
        if (!part.ReadLine(line, lineLimit))
            break;
        if (uucodec::IsEndLine(line)) {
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

void GroupDecoder::NoteSizeLine(std::string_view line)
{
    sizeDeclared = uucodec::SizeLine(line, declaredSize);
}

std::string_view GroupDecoder::PeekLine()
{
    // The lookahead may have left the part failed at its end; the line is
    // still there to be read, and the state is put back afterwards.
    const bool wasFailed = part.Failed();
    const std::int64_t here = part.Tell();
    if (!part.Seek(here))
        return {};
    std::string_view line;
    if (!part.ReadLine(line, lineLimit))
        line = {};
    part.Seek(here);
    if (wasFailed)
        part.SetFailed();
    return line;
}

int GroupDecoder::ReadLineBatch(std::array<std::string_view, 4>& lines)
{
    cutLine = -1;
    if (!part.Good())
        return 0;
    part.Reserve(batchBytes);
    LineKind kinds[4] = {LineKind::other, LineKind::other, LineKind::other, LineKind::other};
    int read = 0;
    for (int i = 0; i < 4; ++i) {
        if (!part.ReadLine(lines[i], lineLimit))
            break;
        kinds[i] = uucodec::KindOf(lines[i]);
        read = i + 1;
        if (part.AtEnd()) {
            // The part ended inside this line: without its line end and
            // shorter than its length character asks for, it was cut off.
            const unsigned count = uucodec::CountOf(lines[i], decoder.Table());
            if (count <= 63 && lines[i].size() < uucodec::LineLengthFor(count))
                cutLine = i;
        }
        if (!part.Good())
            break;
    }

    int endAt = -1;
    const int count = uucodec::CountBatch(kinds, [this] { return EndFollows(); }, endAt);
    if (endAt >= 0) {
        dataEnded = true;
        NoteSizeLine(endAt + 1 < read ? lines[endAt + 1] : PeekLine());
    }
    return count;
}

void GroupDecoder::ThrowBadCharacter() const
{
    ThrowInvalid(badCharacterText, "UUDecode::Decode(ofstream&)", 510);
}

void GroupDecoder::DecodeOne(std::string_view line, std::size_t& used)
{
    const uucodec::LineDecoder::Result result = decoder.DecodeLine(line, decoded.data() + used);
    used += result.bytes;
    if (!result.ok)
        ThrowBadCharacter();
}

bool GroupDecoder::Flush(OutputFile& output, std::size_t& used)
{
    output.Write(decoded.data(), used);
    used = 0;
    return output.Good();
}

bool GroupDecoder::DecodeFullBatches(OutputFile& output, std::size_t& used, bool& stop)
{
    // Four full lines make a batch that the general rule decodes whole, with
    // no lookahead; taken straight from the buffer, they need no line views.
    for (;;) {
        part.Reserve(fullBatchBytes);
        const std::string_view buffered = part.Buffered();
        const char* at = buffered.data();
        std::size_t available = buffered.size();
        const char* starts[4];
        std::size_t length = 0;
        for (const char*& start : starts) {
            const std::size_t n = FullLineAt(at, available);
            if (n == 0)
                return false;
            start = at;
            at += n;
            available -= n;
            length += n;
        }
        // A batch whose last line ends the part goes the general way, which
        // also notices the end of the part.
        if (available == 0)
            return false;
        unsigned char* out = decoded.data() + used;
        for (int k = 0; k < 4; ++k) {
            if (!decoder.DecodeFullLine(starts[k] + 1, out + k * uucodec::lineBytes))
                return false;  // the general way finds the character and reports it
        }
        part.Skip(length);
        used += 4 * uucodec::lineBytes;
        if (linesRead + 4 < nextPercentCheck) {
            linesRead += 4;
        } else {
            for (int k = 0; k < 4; ++k) {
                ++linesRead;
                UpdatePercent();
            }
        }
        if (used + batchOutput > blockSize && !Flush(output, used)) {
            stop = true;
            return true;
        }
        if (stopTicket.Requested()) {
            stop = true;
            return true;
        }
    }
}

int GroupDecoder::Decode(OutputFile& output)
{
    // Decoded bytes are gathered in a block and handed to the output a block
    // at a time, which then goes to the file in one write.
    if (decoded.size() < blockSize + batchOutput)
        decoded.resize(blockSize + batchOutput);
    dataBegun = true;
    dataEnded = false;
    sizeDeclared = false;
    std::size_t used = 0;
    std::array<std::string_view, 4> lines;
    try {
        for (;;) {
            bool stop = false;
            if (DecodeFullBatches(output, used, stop) && stop) {
                Flush(output, used);
                return 0;
            }
            const int n = ReadLineBatch(lines);
            if (n == 0)
                break;
            for (int i = 0; i < n; ++i) {
                ++linesRead;
                UpdatePercent();
                // A line cut off by the end of the part is not data: what
                // is written is always a true prefix of the original.
                if (i != cutLine)
                    DecodeOne(lines[i], used);
            }
            if (used + batchOutput > blockSize && !Flush(output, used))
                return 0;
            if (stopTicket.Requested()) {
                Flush(output, used);
                return 0;
            }
        }
    } catch (const IException&) {
        Flush(output, used);
        throw;
    }
    return Flush(output, used) ? 1 : 0;
}

GroupDecoder::Outcome GroupDecoder::DecodeParts(const UUDecodeGroup::PartSet& parts, OutputFile& output,
                                                Events& events)
{
    SetEvents(&events);
    SetDefaultTable();
    dataBegun = dataEnded = sizeDeclared = false;
    bool failed = false;
    bool stopped = false;
    for (const std::string& path : parts) {
        Search found = Search::partEnded;
        try {
            found = OpenPart(path);
        } catch (const IException& exception) {
            failed = true;
            events.Failure(exception);
        }
        if (!part.IsOpen()) {
            // A part that vanished or cannot be read leaves a hole in the
            // output; say so, and keep every part.
            failed = true;
            events.Problem(PartProblem::notOpened, path, part.Error());
            continue;
        }
        // A search that ran out of its window has not reached a run yet: go
        // on searching rather than decode lines that are not a run.
        bool decodeNext = found != Search::windowEnded;
        bool ended = false;  // the output failed or a stop was requested
        do {
            // A long stretch without a run is searched window by window; a
            // stop request must not wait for the end of the part.
            if (!decodeNext && stopTicket.Requested()) {
                ended = true;
                break;
            }
            events.PartStarted(path);
            if (decodeNext) {
                try {
                    if (Decode(output) == 0) {
                        ended = true;
                        break;
                    }
                } catch (const IException& exception) {
                    failed = true;
                    events.Failure(exception);
                }
            }
            try {
                decodeNext = SeekEncodedData() != Search::windowEnded;
            } catch (const IException& exception) {
                failed = true;
                events.Failure(exception);
                decodeNext = true;
            }
        } while (part.Good());
        if (!ended && part.Error() != 0) {
            failed = true;
            events.Problem(PartProblem::readFailed, path, part.Error());
        } else if (!ended && part.Shrank()) {
            failed = true;
            events.Problem(PartProblem::shrank, path, 0);
        }
        part.Close();
        if (ended) {
            if (output.Good())
                stopped = true;
            else
                failed = true;
            break;
        }
    }
    SetEvents(nullptr);
    if (stopped)
        return Outcome::stopped;
    if (failed)
        return Outcome::failed;
    if (!dataEnded || (sizeDeclared && declaredSize != output.BytesWritten()))
        return Outcome::incomplete;
    return Outcome::complete;
}
