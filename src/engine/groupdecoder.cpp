#include "engine/groupdecoder.h"

#include "core/commands.h"
#include "core/language.h"
#include "engine/outputfile.h"
#include "engine/partorder.h"
#include "engine/processfiles.h"
#include "platform/iexception.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <utility>

using uucodec::RunLine;

namespace {

constexpr unsigned long brokenRunText = 5001;
constexpr unsigned long badCharacterText = 5002;

// Four full lines with CR LF: what the fast path needs in the buffer.
constexpr std::size_t fullBatchBytes = 4 * (uucodec::fullLineChars + 2);
// Room behind the block for one batch of decoded lines.
constexpr std::size_t batchOutput = 4 * uucodec::maxLineOutput;

[[noreturn]] void throwInvalid(unsigned long textId, const char* function, unsigned long lineNumber)
{
    IInvalidRequest exception(loadText(textId), 0, IException::Severity::unrecoverable);
    exception.addLocation({"src/decode", function, lineNumber});
    throw exception;
}

// The length of a full "M" line that starts at `line`, with its line end,
// when it has exactly 60 characters after the "M"; 0 otherwise.
inline std::size_t fullLineAt(const char* line, std::size_t available)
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

// Whether a full line shows that its text kept its trailing blanks: it ends
// in a blank, or it writes zero as a backquote, as encoders do that guard
// against mailers.
inline bool keepsBlanks(std::string_view line)
{
    return line.back() == ' ' || line.find('`') != std::string_view::npos;
}

} // namespace

GroupDecoder::GroupDecoder() = default;

GroupDecoder::GroupDecoder(const StopTicket& ticket) : stopTicket(ticket) {}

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

void GroupDecoder::setTotalLines(std::uint64_t lines)
{
    totalLines = lines;
    nextPercentCheck = 0;
}

void GroupDecoder::expectInput(std::uint64_t partBytes)
{
    // Four characters give three bytes; a block need not be larger than
    // what the parts can give.
    const std::uint64_t output = partBytes / 4 * 3 + batchOutput;
    block.limit = static_cast<std::size_t>(std::clamp<std::uint64_t>(output, batchOutput, maxBlockSize));
}

void GroupDecoder::updatePercent()
{
    // An estimate of 0 (parts of 3100 to 3161 bytes) has no percentage; the
    // display then stays at 0%, as it does for every smaller job.
    if (totalLines == 0 || linesRead < nextPercentCheck)
        return;
    const double value = 100.0 / static_cast<double>(totalLines) * static_cast<double>(linesRead);
    const unsigned shown = value >= static_cast<double>(UINT_MAX) ? UINT_MAX : static_cast<unsigned>(value);
    if (display.update(shown) && events != nullptr)
        events->percent(shown);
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
    partState.begin(path);
    // A line cut off at the end of the part before joins this part's first
    // line, and no other.
    const std::string piece = std::exchange(carriedPiece, {});
    // A line held over text at the end of the part before waits for its
    // "end" here.
    held.fromEarlierPart = held.fromEarlierPart || held.held;
    if (readAhead != nullptr) {
        if (HandedOnPart* handed = readAhead->take(path)) {
            const LineReader::Taken taken = part_.open(std::move(*handed), path, O_NONBLOCK);
            partState.fromBatch = taken == LineReader::Taken::asHandedOn;
            return taken == LineReader::Taken::notOpened ? Search::partEnded : partOpened(piece);
        }
    }
    // O_NONBLOCK: a FIFO among the parts must not hold the job in open(2).
    if (!part_.open(path, O_NONBLOCK))
        return Search::partEnded;
    return partOpened(piece);
}

void GroupDecoder::PartState::begin(const std::string& partPath)
{
    path = partPath;
    fromBatch = false;
    firstRun = true;
    runInterrupted = false;
    blanksKept = strippedTaken = false;
}

GroupDecoder::Search GroupDecoder::partOpened(const std::string& piece)
{
    if (!piece.empty()) {
        std::string_view first;
        const bool joins = part_.readLine(first, lineLimit) && uucodec::joinsCutLine(piece, first);
        part_.seek(0);
        if (joins) {
            // The line the part before ended in goes on here: it is whole.
            part_.joinFirstLine(piece);
            cutPart.clear();
        }
    }
    return SeekEncodedData();
}

GroupDecoder::Search GroupDecoder::runFound(std::int64_t runStart)
{
    // Full data lines the search passed over before the run it found are
    // missing from the output, unless they came before the data began.
    if (search.dataPassedOver && verdict.inData())
        reportDoubt(Doubt::strayLine, partState.path);
    search = SearchState{};
    part_.seek(runStart);
    return Search::runFound;
}

GroupDecoder::Search GroupDecoder::SeekEncodedData()
{
    // A short run with stripped blanks, or the zero-length line alone, is
    // taken only where data has begun and not yet reached its "end": the
    // last part of a split file, or the data after a begin line.
    search.shortRun.setRule(verdict.inData() ? uucodec::ShortRun::Rule::lenient : uucodec::ShortRun::Rule::strict);
    for (unsigned j = 0; j < searchWindow && part_.good(); ++j) {
        const std::int64_t offset = part_.tell();
        std::string_view line;
        if (!part_.readLine(line, lineLimit))
            break;
        ++linesRead;
        line = charsOf(line);
        if (otherFilesLine(line))
            continue;
        const uucodec::RunLineShape shape = uucodec::shapeOf(line);
        // An empty line among data lines is one a mailer or an editor put
        // there: it does not break the run.
        if (shape.kind == RunLine::blank && search.afterData)
            continue;
        const std::uint64_t index = search.lineIndex++;
        // A line the end of the part cut off is no data line.
        const bool clean = uucodec::isCleanFullLine(line) && !(part_.atEnd() && line.size() < uucodec::fullLineChars);
        search.afterData = clean;
        if (!(clean && line.size() >= uucodec::fullLineChars) && line.find_first_not_of(" \t") != std::string_view::npos)
            search.fullSinceBegin = false;
        // The lines of a run tell, before it is decoded, whether this text
        // kept its trailing blanks; a short "M" line at its start is then text.
        if (clean && !partState.blanksKept && line.size() >= uucodec::fullLineChars)
            partState.blanksKept = keepsBlanks(line.substr(0, uucodec::fullLineChars));

        if (uucodec::isTableLine(line)) {
            SetTable(line);
        } else if (uucodec::isBeginLine(line)) {
            if (beginLineEndsData(offset))
                return Search::partEnded;
        } else if (uucodec::isDataLine(line)) {
            // Back to where the run's first line starts, whatever the line
            // ends and lengths of the lines before.
            if (dataLineFindsRun(index, offset, clean))
                return runFound(search.run.start());
        } else if (shape.kind == RunLine::end && !verdict.dataEnded
                   && ((held.held && !search.dataSeen) || (zeroLineLast && index == 0))) {
            // The line held at the end of the part before is its data's last
            // line when "end" comes before any further data; so is the
            // zero-length line that ended it, when "end" comes first here.
            return runFound(offset);
        }
        if (search.shortRun.next(line, offset)) {
            // Data lines the run search gathered ahead of the short run's
            // start are left out of it.
            const std::int64_t start = search.shortRun.start();
            if (search.cleanRecorded > 0 && search.run.recorded() > 0 && search.run.start() < start)
                search.dataPassedOver = true;
            return runFound(start);
        }
    }
    return searchEnded();
}

bool GroupDecoder::otherFilesLine(std::string_view line)
{
    // Two files in one text: the output's name and its data come from one
    // begin line, so another file's data before it is passed over.
    if (!decodedAny && uucodec::isBeginLine(line)) {
        otherFilesData = namesAnotherFile(line);
        if (otherFilesData)
            search = SearchState{};
        return otherFilesData;
    }
    return otherFilesData;
}

bool GroupDecoder::beginLineEndsData(std::int64_t offset)
{
    if (decodedAny) {
        // Another file's text begins: nothing from here on belongs to this
        // output.
        otherFileBegins = true;
        part_.seek(offset);
        part_.setFailed();
        search = SearchState{};
        return true;
    }
    // A begin line opens data, which then must reach its "end"; the data of
    // an empty file is the zero-length line alone.
    verdict.dataStarts();
    search.shortRun.setRule(uucodec::ShortRun::Rule::lenient);
    search.fullSinceBegin = true;
    // Lines before the begin line are not this file's.
    search.run.reset();
    search.cleanRecorded = 0;
    search.dataPassedOver = false;
    return false;
}

bool GroupDecoder::dataLineFindsRun(std::uint64_t index, std::int64_t offset, bool clean)
{
    search.dataSeen = search.dataSeen || clean;
    const unsigned before = search.run.recorded();
    const uucodec::RunSearch::Step step = search.run.dataLine(index, offset);
    if (step == uucodec::RunSearch::Step::none && search.run.recorded() <= before) {
        // The lines gathered so far were let go.
        search.dataPassedOver = search.dataPassedOver || search.cleanRecorded > 0;
        search.cleanRecorded = 0;
    }
    search.cleanRecorded += clean ? 1 : 0;
    switch (step) {
    case uucodec::RunSearch::Step::none:
        return false;
    case uucodec::RunSearch::Step::broken:
        search = SearchState{};
        throwInvalid(brokenRunText, "UUDecode::SeekEncodedData()", 413);
    case uucodec::RunSearch::Step::found:
        return true;
    }
    return false;
}

GroupDecoder::Search GroupDecoder::searchEnded()
{
    if (part_.good())
        return Search::windowEnded;
    // A first part that a split cut off before its eighth full line: its run
    // goes on in the next part.
    if (search.fullSinceBegin && search.cleanRecorded > 0 && verdict.inData() && part_.atEnd() && part_.error() == 0
        && !part_.shrank())
        return runFound(search.run.start());
    // Full data lines gathered but never decoded, where data has begun and
    // not yet reached its end, are missing from the output.
    if ((search.cleanRecorded > 0 || search.dataPassedOver) && verdict.inData() && !part_.shrank())
        reportDoubt(Doubt::strayLine, partState.path);
    search = SearchState{};
    return Search::partEnded;
}

bool GroupDecoder::endComesNext()
{
    const std::int64_t here = part_.tell();
    const bool wasFailed = part_.failed();
    bool found = false;
    std::string_view line;
    for (int i = 0; i < 4 && part_.readLine(line, lineLimit); ++i) {
        const RunLine kind = uucodec::shapeOf(line).kind;
        if (kind != RunLine::blank) {
            found = kind == RunLine::end;
            break;
        }
    }
    part_.seek(here);
    if (wasFailed)
        part_.setFailed();
    return found;
}

std::string_view GroupDecoder::charsBeforeBlanks(std::string_view line)
{
    const std::string_view chars = uucodec::withoutTrailingBlanks(line);
    if (chars.size() == line.size())
        return line;
    // Blanks after a data line's characters may as well be characters that
    // moved along when some were put into the line (quoted-printable's "=3D"
    // for "="), which would decode to wrong bytes. They are taken as
    // appended only where the text shows that whitespace was appended to its
    // lines: a tab, or blanks after a line that holds no data.
    std::uint64_t size = 0;
    if (line.find('\t', chars.size()) != std::string_view::npos || uucodec::isBeginLine(chars)
        || uucodec::isEndLine(chars) || uucodec::isTableLine(chars) || uucodec::sizeLine(chars, size))
        blanksAppended = true;
    return blanksAppended ? chars : line;
}

void GroupDecoder::noteSizeLine()
{
    // The line after "end" is read only to see whether it is a size line;
    // the reader stays where it was.
    const std::int64_t here = part_.tell();
    std::string_view line;
    verdict.sizeDeclared = part_.good() && part_.readLine(line, lineLimit) && uucodec::sizeLine(line, verdict.declaredSize);
    part_.seek(here);
}

void GroupDecoder::throwBadCharacter() const
{
    throwInvalid(badCharacterText, "UUDecode::Decode(ofstream&)", 510);
}

void GroupDecoder::decodeOne(std::string_view line, std::size_t& used)
{
    const uucodec::LineDecoder::Result result = decoder.decodeLine(line, block.buffer.bytes() + used);
    used += result.bytes;
    if (!result.ok)
        throwBadCharacter();
}

void GroupDecoder::commitHeldLine(std::size_t& used)
{
    held.held = false;
    decodeOne(held.text, used);
}

bool GroupDecoder::flush(OutputFile& output, std::size_t& used)
{
    // The block is the output's buffer: it goes to the file as it is.
    output.writeBlock(block.buffer.bytes(), used);
    used = 0;
    return output.good();
}

void GroupDecoder::reportDoubt(Doubt doubt, const std::string& path, const std::string& next)
{
    if (doubt == Doubt::missingPart)
        verdict.incompleteNumbering = true;
    else
        verdict.doubted = true;
    if (events != nullptr)
        events->doubt(doubt, path, next);
}

bool GroupDecoder::decodeFullBatches(OutputFile& output, std::size_t& used, bool& stop)
{
    // Four full lines are decoded whole, straight from the buffer, with no
    // line views; batch after batch while the buffer holds more than one,
    // so the reader is asked for more only when it runs short.
    for (;;) {
        part_.reserve(fullBatchBytes + 1);
        const std::string_view buffered = part_.buffered();
        // The part's last lines go the general way, which also notices the
        // end of the part.
        if (buffered.size() <= fullBatchBytes)
            return false;
        const char* const begin = buffered.data();
        const char* const end = begin + buffered.size();
        const char* at = begin;
        // With more than a batch's bytes left, four full lines are followed
        // by something, so none of them ends the part.
        while (static_cast<std::size_t>(end - at) > fullBatchBytes) {
            const char* chars[4];
            const char* next = at;
            for (const char*& line : chars) {
                const std::size_t n = fullLineAt(next, static_cast<std::size_t>(end - next));
                if (n == 0) {
                    part_.skip(static_cast<std::size_t>(at - begin));
                    return false;
                }
                line = next + 1;
                next += n;
            }
            const unsigned found = decoder.decodeFourLines(chars, block.buffer.bytes() + used);
            if ((found & uucodec::linedecode::foundNotACode) != 0) {
                // The general way finds the character and reports it.
                part_.skip(static_cast<std::size_t>(at - begin));
                return false;
            }
            at = next;
            used += 4 * uucodec::lineBytes;
            if (!partState.blanksKept) {
                // What keepsBlanks asks of each line, from what the decoder saw.
                bool kept = (found & uucodec::linedecode::foundBackquote) != 0;
                for (const char* line : chars)
                    kept = kept || line[uucodec::fullLineChars - 2] == ' ';
                partState.blanksKept = kept;
            }
            if (linesRead + 4 < nextPercentCheck) {
                linesRead += 4;
            } else {
                for (int k = 0; k < 4; ++k) {
                    ++linesRead;
                    updatePercent();
                }
            }
            if ((used + batchOutput > block.limit && !flush(output, used)) || stopTicket.requested()) {
                part_.skip(static_cast<std::size_t>(at - begin));
                stop = true;
                return true;
            }
        }
        part_.skip(static_cast<std::size_t>(at - begin));
    }
}

void GroupDecoder::noteRunStart()
{
    if (partState.runInterrupted) {
        // A run starts again after a line that was not data: that line may
        // have stood for a data line.
        reportDoubt(Doubt::strayLine, partState.path);
        partState.runInterrupted = false;
    }
    if (!cutPart.empty()) {
        // Data goes on after a line that the end of its part cut off: that
        // line's bytes are missing in between.
        reportDoubt(Doubt::cutLine, cutPart);
        cutPart.clear();
        partStarts.clear();
    }
}

GroupDecoder::RunEnd GroupDecoder::decodeRun(OutputFile& output, std::size_t& used)
{
    noteRunStart();
    const std::int64_t runStart = part_.tell();
    // A stop request is looked at after every four lines, as the fast path
    // decodes them.
    unsigned sinceCheck = 0;
    for (;;) {
        // The first line of a part and a line after a held one go the
        // general way, which looks at them.
        if (!held.held && !partState.firstRun && sinceCheck == 0) {
            const std::int64_t before = part_.tell();
            bool stop = false;
            if (decodeFullBatches(output, used, stop) && stop)
                return RunEnd::stopped;
            if (part_.tell() != before)
                zeroLineLast = false;
        }
        part_.reserve(fullBatchBytes);
        const std::int64_t offset = part_.tell();
        std::string_view line;
        if (!part_.readLine(line, lineLimit))
            return RunEnd::partEnded;
        ++linesRead;
        updatePercent();
        line = charsOf(line);
        const uucodec::RunLineShape read = uucodec::shapeOf(line);
        uucodec::RunLineShape shape = read;
        if (shape.stripped && partState.blanksKept) {
            // Blanks were not stripped from this text, so a line short of
            // its length is text that merely looks like data.
            shape.kind = RunLine::other;
        }
        if (cutAtPartEnd(line, read, shape))
            return RunEnd::partEnded;
        if (shape.kind == RunLine::last && held.held && !held.stripped && shape.stripped) {
            // After a last data line as long as its length asks, a line
            // short of its own length is text (a mail's "-- " before its
            // signature).
            shape.kind = RunLine::other;
        }
        switch (shape.kind) {
        case RunLine::end:
            return endOfData(used);
        case RunLine::blank:
            // The zero-length line with its blank or backquote: no mailer
            // stripped this text.
            if (!line.empty() && (line[0] == ' ' || line[0] == '`'))
                partState.blanksKept = true;
            zeroLineLast = zeroLineLast || line == " " || line == "`";
            break;
        case RunLine::full:
            takeFullLine(line, shape, offset, used);
            break;
        case RunLine::last:
            holdLastLine(line, shape);
            break;
        case RunLine::other:
            if (otherLineEndsRun(line, offset, runStart))
                return RunEnd::interrupted;
            break;
        }
        if (used + batchOutput > block.limit && !flush(output, used))
            return RunEnd::stopped;
        if (++sinceCheck == 4) {
            sinceCheck = 0;
            if (stopTicket.requested())
                return RunEnd::stopped;
        }
    }
}

bool GroupDecoder::cutAtPartEnd(std::string_view line, uucodec::RunLineShape read, uucodec::RunLineShape& shape)
{
    if (!part_.atEnd() || !(shape.stripped || shape.kind == RunLine::other) || uucodec::isBeginLine(line))
        return false;
    // Without its line end and no whole line, the line was cut off with the
    // part. A split that counts bytes puts its rest at the start of the next
    // part, where the two are joined; where they are not and data follows, a
    // data line's bytes are missing in between. A part that shrank is
    // reported as such.
    if (part_.shrank()) {
        shape.kind = RunLine::other;
        return false;
    }
    if (read.kind != RunLine::other || uucodec::isDataLine(line))
        cutPart = partState.path;
    carriedPiece.assign(line);
    return true;
}

GroupDecoder::RunEnd GroupDecoder::endOfData(std::size_t& used)
{
    if (held.held) {
        partState.strippedTaken = partState.strippedTaken || (held.stripped && !held.fromEarlierPart);
        commitHeldLine(used);
    }
    verdict.dataEnded = true;
    noteSizeLine();
    return RunEnd::end;
}

void GroupDecoder::takeFullLine(std::string_view line, const uucodec::RunLineShape& shape, std::int64_t offset,
                                std::size_t& used)
{
    if (held.held) {
        // A shorter line followed by more data was not the last line: text,
        // or data whose lines are out of place. Text a mail leaves at the
        // end of one part is passed over.
        if (!(held.fromEarlierPart && held.stripped))
            reportDoubt(Doubt::strayLine, partState.path);
        held.held = false;
    }
    if (!partState.blanksKept && !shape.stripped)
        partState.blanksKept = keepsBlanks(line);
    partState.strippedTaken = partState.strippedTaken || shape.stripped;
    zeroLineLast = false;
    decodeOne(line, used);
    if (partState.firstRun) {
        partState.firstRun = false;
        notePartStart(line, offset);
    }
}

void GroupDecoder::holdLastLine(std::string_view line, const uucodec::RunLineShape& shape)
{
    if (held.held)
        reportDoubt(Doubt::strayLine, partState.path);
    // Held until "end" shows it is the run's last line.
    held.text.assign(line);
    held.stripped = shape.stripped;
    held.fromEarlierPart = false;
    held.held = true;
    zeroLineLast = false;
}

bool GroupDecoder::otherLineEndsRun(std::string_view line, std::int64_t offset, std::int64_t runStart)
{
    if (uucodec::isDataLine(line) && line.size() > uucodec::fullLineChars + 1 && uucodec::allCodes(line)) {
        // A full line made longer (quoted-printable's "=3D" for "="): its
        // bytes are not known, and the run goes on after it.
        held.held = false;
        reportDoubt(Doubt::strayLine, partState.path);
        return false;
    }
    // Not data. Right before "end" it stands where the last data line
    // belongs: a damaged one.
    if (endComesNext()) {
        held.held = false;
        throwBadCharacter();
    }
    // A last data line held as long as its length asks stays held: a mail's
    // text may stand between it at the end of one part and the "end" in the
    // next; more data after it reports it. One short of its length may have
    // been text itself.
    if (held.stripped)
        held.held = false;
    // The search looks at the line again (a begin line, say), unless the run
    // would then start at it once more.
    if (offset != runStart)
        part_.seek(offset);
    return true;
}

int GroupDecoder::Decode(OutputFile& output)
{
    // Decoded bytes are gathered in a block and handed to the output a block
    // at a time, which then goes to the file in one write.
    if (block.buffer.size() < block.limit + batchOutput) {
        if (block.pending > 0 && !flushPending(output))
            return 0;
        block.buffer.allocate(block.limit + batchOutput);
    }
    decodedAny = true;
    verdict.dataStarts();
    std::size_t used = std::exchange(block.pending, 0);
    RunEnd end = RunEnd::end;
    try {
        end = decodeRun(output, used);
    } catch (const IException&) {
        flush(output, used);
        throw;
    }
    switch (end) {
    case RunEnd::stopped:
        flush(output, used);
        return 0;
    case RunEnd::interrupted:
        partState.runInterrupted = true;
        break;
    case RunEnd::partEnded:
        // A held line waits for the next part: its "end" may stand there.
        held.fromEarlierPart = true;
        break;
    case RunEnd::end:
        break;
    }
    if (block.hold) {
        block.pending = used;
        return output.good() ? 1 : 0;
    }
    return flush(output, used) ? 1 : 0;
}

bool GroupDecoder::flushPending(OutputFile& output)
{
    return flush(output, block.pending);
}

void GroupDecoder::checkNumbering(const UUDecodeGroup::PartSet& parts)
{
    partPaths.clear();
    partPaths.reserve(parts.size());
    std::vector<std::string_view> names;
    names.reserve(parts.size());
    for (const std::string& path : parts) {
        partPaths.push_back(&path);
        names.emplace_back(path);
    }
    const PartSeries series(names);
    seriesParts.assign(parts.size(), false);
    for (std::size_t k = 0; k < parts.size(); ++k)
        seriesParts[k] = series.inSeries(k);
    for (const PartSeries::Gap& gap : series.gaps())
        reportDoubt(Doubt::missingPart, *partPaths[gap.before], *partPaths[gap.after]);
}

void GroupDecoder::notePartStart(std::string_view line, std::int64_t offset)
{
    if (partIndex >= partPaths.size())
        return;
    std::pmr::string start(line, &partStartsMemory);
    // Parts of one series may start alike, and even be alike (a file of
    // zeros): they are never copies of each other. A part outside it is a
    // copy when its data repeats an earlier part's whole; the first lines
    // are compared first, so a whole part is read again only for those.
    if (!seriesParts[partIndex]) {
        const auto [from, to] = partStarts.equal_range(start);
        for (auto at = from; at != to; ++at) {
            if (repeatsPart(offset, *partPaths[at->second.part], at->second.offset)) {
                reportDoubt(Doubt::repeatedPart, partState.path);
                break;
            }
        }
    }
    partStarts.emplace(std::move(start), PartStart{partIndex, offset});
}

namespace {

// The next data line of a run (empty lines passed over), without trailing
// blanks; false where the run ends.
bool nextRunLine(LineReader& reader, std::string_view& line)
{
    while (reader.good() && reader.readLine(line, GroupDecoder::lineLimit)) {
        const RunLine kind = uucodec::shapeOf(line).kind;
        if (kind == RunLine::blank)
            continue;
        if (kind != RunLine::full && kind != RunLine::last)
            return false;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        return true;
    }
    return false;
}

} // namespace

bool GroupDecoder::repeatsPart(std::int64_t offset, const std::string& earlier, std::int64_t earlierOffset)
{
    LineReader other(LineReader::minimumBufferSize);
    // An earlier part that cannot be read again cannot be told apart.
    if (!other.open(earlier, O_NONBLOCK) || !other.seek(earlierOffset))
        return true;
    const std::int64_t here = part_.tell();
    const bool wasFailed = part_.failed();
    part_.seek(offset);
    bool same = true;
    for (;;) {
        std::string_view mine;
        std::string_view theirs;
        const bool more = nextRunLine(part_, mine);
        if (more != nextRunLine(other, theirs) || (more && mine != theirs)) {
            same = false;
            break;
        }
        if (!more)
            break;
    }
    part_.seek(here);
    if (wasFailed)
        part_.setFailed();
    return same;
}

bool GroupDecoder::namesAnotherFile(std::string_view line) const
{
    // A line as long as the limit may have been cut inside the name.
    if (expectedName.empty() || line.size() >= lineLimit)
        return false;
    std::string named;
    return ProcessFiles::nameFromBeginLine(line, named) && named != expectedName;
}

bool GroupDecoder::moreDataInPart()
{
    // After an "end" come its size line and free text (a signature, which
    // may well begin with "end"). A begin line, a data line or a size line
    // further on are more: another file's data, a copy of this one's, or the
    // rest of this one's after a line that only looked like its end.
    std::string_view line;
    bool first = true;
    bool strippedData = false;  // a line that would be data with its blanks stripped
    while (part_.good() && part_.readLine(line, lineLimit)) {
        ++linesRead;
        line = charsOf(line);
        std::uint64_t size = 0;
        const bool sizeLine = uucodec::sizeLine(line, size);
        if (first && sizeLine && verdict.sizeDeclared) {
            first = false;
            continue;  // the size line of this output
        }
        first = false;
        const uucodec::RunLineShape shape = uucodec::shapeOf(line);
        if (uucodec::isBeginLine(line) || sizeLine
            || (uucodec::isCleanFullLine(line) && line.size() >= uucodec::fullLineChars)
            || (shape.kind == RunLine::last && !shape.stripped))
            return true;
        // Text may begin with "end" ("end of part 1 of 1"); an "end" line
        // of its own after stripped data closes more data.
        if (line == "end" && strippedData)
            return true;
        strippedData = strippedData || shape.stripped;
    }
    return false;
}

void GroupDecoder::releaseBuffers()
{
    part_.release();
    block.buffer.release();
}

void GroupDecoder::startGroup(const UUDecodeGroup::PartSet& parts)
{
    SetDefaultTable();
    verdict = Verdict{};
    held.held = false;
    otherFileBegins = otherFilesData = decodedAny = zeroLineLast = blanksAppended = false;
    partState.path.clear();
    cutPart.clear();
    carriedPiece.clear();
    checkNumbering(parts);
    // One first line for each part: the table is sized once.
    partStarts.clear();
    partStarts.reserve(parts.size());
    block.hold = true;
    block.pending = 0;
}

GroupDecoder::Outcome GroupDecoder::decodeParts(const UUDecodeGroup::PartSet& parts, OutputFile& output,
                                                Events& events)
{
    setEvents(&events);
    startGroup(parts);
    bool failed = false;
    bool stopped = false;
    std::size_t nextIndex = 0;
    for (const std::string& path : parts) {
        partIndex = nextIndex++;
        const PartEnd end = decodePart(path, output, events, failed);
        if (end == PartEnd::ended) {
            if (output.good())
                stopped = true;
            else
                failed = true;
            break;
        }
        if (end == PartEnd::otherFile)
            break;
    }
    block.hold = false;
    partIndex = SIZE_MAX;
    if (!flushPending(output) && !stopped)
        failed = true;
    setEvents(nullptr);
    if (stopped)
        return Outcome::stopped;
    if (failed)
        return Outcome::failed;
    return verdict.outcome(output.bytesWritten());
}

GroupDecoder::Outcome GroupDecoder::Verdict::outcome(std::uint64_t bytesWritten) const
{
    if (!dataEnded || incompleteNumbering || (sizeDeclared && declaredSize != bytesWritten))
        return Outcome::incomplete;
    return doubted ? Outcome::doubtful : Outcome::complete;
}

GroupDecoder::PartEnd GroupDecoder::decodePart(const std::string& path, OutputFile& output, Events& events,
                                               bool& failed)
{
    Search found = Search::partEnded;
    try {
        found = OpenPart(path);
    } catch (const IException& exception) {
        failed = true;
        events.failure(exception);
    }
    if (!part_.isOpen()) {
        // A part that vanished or cannot be read leaves a hole in the
        // output; say so, and keep every part.
        failed = true;
        events.problem(PartProblem::notOpened, path, part_.error());
        return PartEnd::next;
    }
    if (verdict.dataEnded) {
        // The output is whole; a further part holding data is a copy or
        // another file's. It is not decoded into the output.
        if (found == Search::runFound || otherFileBegins || moreDataInPart())
            reportDoubt(Doubt::afterEnd, path);
        part_.close();
        return PartEnd::next;
    }
    const bool ended = decodeRuns(path, found == Search::runFound, output, events, failed);
    // A line taken as data with its blanks stripped, in a part that shows it
    // kept its blanks, was text after all.
    if (partState.strippedTaken && partState.blanksKept)
        reportDoubt(Doubt::strayLine, path);
    if (!ended && part_.error() != 0) {
        failed = true;
        events.problem(PartProblem::readFailed, path, part_.error());
    } else if (!ended && part_.shrank()) {
        failed = true;
        events.problem(PartProblem::shrank, path, 0);
    }
    part_.close();
    if (ended)
        return PartEnd::ended;
    if (otherFileBegins) {
        // The rest of this part and the parts after it hold another file's
        // data; this output ends here.
        if (verdict.dataEnded)
            reportDoubt(Doubt::afterEnd, path);
        return PartEnd::otherFile;
    }
    return PartEnd::next;
}

bool GroupDecoder::decodeRuns(const std::string& path, bool decodeNext, OutputFile& output, Events& events,
                              bool& failed)
{
    // A search that ran out of its window has not reached a run yet: it goes
    // on searching rather than decode lines that are not a run.
    while (part_.good() || decodeNext) {
        // A long stretch without a run is searched window by window; a stop
        // request must not wait for the end of the part.
        if (!decodeNext && stopTicket.requested())
            return true;
        events.partStarted(path);
        if (decodeNext) {
            try {
                if (Decode(output) == 0)
                    return true;
            } catch (const IException& exception) {
                failed = true;
                events.failure(exception);
            }
        }
        if (verdict.dataEnded) {
            if (moreDataInPart())
                reportDoubt(Doubt::afterEnd, path);
            return false;
        }
        if (!part_.good())
            return false;
        try {
            decodeNext = SeekEncodedData() == Search::runFound;
        } catch (const IException& exception) {
            failed = true;
            events.failure(exception);
            decodeNext = true;
        }
    }
    return false;
}
