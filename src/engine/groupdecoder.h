#pragma once

#include "core/commands.h"
#include "engine/decodegroup.h"
#include "engine/linereader.h"
#include "engine/percent.h"
#include "engine/uucodec.h"
#include "platform/iobuffer.h"

#include <cstdint>
#include <memory_resource>
#include <set>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

class IException;
class OutputFile;

// The loop over a group's parts: finds every run of encoded lines in every
// part, in order, and decodes it into one output. No thread, no window: the
// decode job drives it and shows what it reports; the fuzzer and the
// benchmark drive the very same loop.
//
// The line operations are the decode job's own: SeekEncodedData throws
// IInvalidRequest (5001) for eight "M" lines that are not consecutive, and
// Decode throws IInvalidRequest (5002) at a character that is not a code,
// after the bytes before it. The loop catches both and reports them.
//
// What counts as data: a run's lines are full "M" lines, then at most one
// shorter line, then "end". Empty lines (and the zero-length line) carry
// nothing and are passed over. Any other line ends the run; a run that
// starts again after such a line in the same part, a data line made longer,
// a data line cut off by the end of its part that the next part's first line
// does not complete, encoded data after the group's "end" and a number
// missing from the parts' names leave the output in doubt, and the loop
// says so: an output is complete only where the text leaves no doubt.
class GroupDecoder {
public:
    // Where a search for encoded lines left the part.
    enum class Search {
        runFound,     // at the first line of a run
        partEnded,    // the part holds no further run
        windowEnded,  // 256 lines searched; a run begun there is carried over
    };

    // How the loop over the parts ended.
    enum class Outcome {
        complete,    // the data ended at an "end" line, and its size line (if any) matches
        incomplete,  // the data did not reach its "end", or fewer bytes than its size line says
        failed,      // a failure was reported (broken run, bad character, unreadable part, output)
        stopped,     // a stop was requested
        doubtful,    // the text leaves doubt that the output is the original (a Doubt was reported)
    };

    // Why an output may not be the original, with the part concerned.
    enum class Doubt {
        strayLine,    // a line that is not data among a part's data lines
        cutLine,      // a data line cut off by the end of its part
        afterEnd,     // encoded data after the end of the group's data
        missingPart,  // the parts' names leave out a number (the output is incomplete)
        repeatedPart, // a part outside the series its names count repeats an earlier part's data: a copy
    };

    enum class PartProblem { notOpened, readFailed, shrank };

    // What the loop reports while it runs; every call comes from the thread
    // that runs the loop.
    class Events {
    public:
        virtual ~Events() = default;
        // A part's runs are about to be decoded (once per run searched).
        virtual void partStarted(const std::string&) {}
        // The percent shown changed.
        virtual void percent(unsigned) {}
        virtual void failure(const IException&) {}
        virtual void problem(PartProblem, const std::string& /*path*/, int /*error*/) {}
        // `path` is the part concerned; for missingPart the parts before and
        // after the gap.
        virtual void doubt(Doubt, const std::string& /*path*/, const std::string& /*next*/) {}
    };

    // Longest line the decoder reads at once; a longer one is read in pieces.
    static constexpr std::size_t lineLimit = 254;
    // Lines a search examines per call unless a run has begun.
    static constexpr unsigned searchWindow = 256;
    // Decoded bytes handed to the output at once, at most.
    static constexpr std::size_t maxBlockSize = 1 << 20;

    GroupDecoder();
    // A decoder whose stop requests are those after `ticket` was taken: a
    // job takes its ticket when it is made and its decoder when it runs.
    explicit GroupDecoder(const StopTicket& ticket);

    // Every run of every part, in set order, into `output`.
    Outcome decodeParts(const UUDecodeGroup::PartSet& parts, OutputFile& output, Events& events);

    // Opens a part and searches it for its first run. The part is not open
    // afterwards when it could not be opened (part().error() tells why).
    // A part the batch opened already is taken from there instead.
    Search OpenPart(const std::string& path);
    // The name the group's begin line gives: data after a begin line that
    // names another file is that file's, and is passed over until a begin
    // line of this name. Empty (the default): every begin line is this
    // output's.
    void expectBeginName(std::string name) { expectedName = std::move(name); }
    // Parts the batch handed on, taken by OpenPart (each let go of once
    // it is open); null for none.
    void readPartsFrom(HandedOnParts* partsRead) { readAhead = partsRead; }
    // Finds the next run of encoded lines in the part and sets the read
    // position to its first line.
    Search SeekEncodedData();
    // Decodes the run at the read position into the output: 1 when the run
    // ended (at "end", at a line that is not data, or at the end of the
    // part), 0 when a stop was requested or the output failed.
    int Decode(OutputFile& output);
    bool DecodeChars(const char* in, unsigned char* out) const { return decoder.DecodeChars(in, out); }
    // A table line sets the default table; the lines of characters after it
    // are not read.
    void SetTable(std::string_view line);
    void SetDefaultTable();

    // The line estimate behind the percent display, and the events that are
    // told of its changes.
    void setTotalLines(std::uint64_t lines);
    void setEvents(Events* events) { this->events = events; }
    // Sizes the output block to the bytes the parts can give.
    void expectInput(std::uint64_t partBytes);

    // Gives the part reader's and the output block's memory back once the
    // parts are decoded: a finished job waits for its batch to end.
    void releaseBuffers();
    const LineReader& part() const { return part_; }
    // Whether the part open now is the file the batch took: read from what
    // the batch handed on, or opened by name and found unchanged.
    bool partTakenFromBatch() const { return partState.fromBatch; }

private:
    // The search's progress, kept when a search window ends in the middle of
    // a run, so that the next search goes on with it.
    struct SearchState {
        uucodec::RunSearch run;
        uucodec::ShortRun shortRun;
        std::uint64_t lineIndex = 0;  // lines examined since the state began, blank lines within data not counted
        bool afterData = false;       // the line before was a full data line
        bool dataSeen = false;        // a full data line was examined
        unsigned cleanRecorded = 0;   // full data lines among the lines the run search holds
        bool dataPassedOver = false;  // the run search let go of a full data line
        bool fullSinceBegin = false;  // a begin line, then full data lines only (empty ones aside)
    };

    // The shorter line of a run, held until "end" shows that it was the
    // run's last; more data after it makes it a stray line.
    struct HeldLine {
        std::string text;
        bool held = false;
        bool stripped = false;         // short of its length: a mailer may have stripped its blanks
        bool fromEarlierPart = false;  // held at the end of an earlier part, over the text between
    };

    // What the loop knows of the part open now. Each part may have come its
    // own way (through a mailer that strips trailing blanks, say), so this
    // starts afresh with every part.
    struct PartState {
        std::string path;
        bool fromBatch = false;       // read from what the batch handed on, or opened and found unchanged
        bool firstRun = false;        // none of its runs decoded yet: its first data line is still to be noted
        bool runInterrupted = false;  // a run of it ended at a line that is not data
        // Some full line of it ended in a blank or a backquote: no mailer
        // stripped its trailing blanks, so a line short of its length is text.
        bool blanksKept = false;
        bool strippedTaken = false;  // a line of it was taken as data with its blanks stripped

        void begin(const std::string& partPath);
    };

    // Decoded bytes on their way to the output, a block at a time. Within the
    // part loop a block is not handed over at the end of each run: the runs
    // of many small parts fill one block, which goes to the file whole.
    struct OutputBlock {
        platform::IoBuffer buffer;
        std::size_t limit = maxBlockSize;  // bytes gathered before the block goes to the output
        std::size_t pending = 0;           // bytes held over from earlier runs
        bool hold = false;                 // in the part loop: a run's bytes wait for the block to fill
    };

    // What the text has shown of the output so far: how far its data got,
    // and whether anything leaves it in doubt. Once no part failed and no
    // stop was requested, the loop's outcome follows from it.
    struct Verdict {
        bool dataBegun = false;  // a begin line was seen or a run decoded
        bool dataEnded = false;  // the data decoded so far ended at an "end" line
        bool sizeDeclared = false;  // the line after that "end" gave the size
        std::uint64_t declaredSize = 0;
        bool doubted = false;              // a doubt was reported, other than a missing part
        bool incompleteNumbering = false;  // the parts' names leave out a number

        // A begin line or a run: data that must reach its "end".
        void dataStarts()
        {
            dataBegun = true;
            dataEnded = sizeDeclared = false;
        }
        // Whether data has begun and not yet reached its "end".
        bool inData() const { return dataBegun && !dataEnded; }
        Outcome outcome(std::uint64_t bytesWritten) const;
    };

    // How a run ended.
    enum class RunEnd { end, interrupted, partEnded, stopped };
    // How the loop left a part.
    enum class PartEnd {
        next,       // on to the next part
        ended,      // the output failed or a stop was requested
        otherFile,  // another file's text begins: the output ends here
    };

    // Leaves the reader at a run's first line.
    Search runFound(std::int64_t runStart);
    // Joins the line the part before was cut off in, `piece`, to this
    // part's first line where the two make one, then searches.
    Search partOpened(const std::string& piece);
    void updatePercent();
    // Full "M" lines straight from the reader's buffer, four at a time, while
    // whole batches of them are there; false when the run's next lines need
    // the general rule.
    bool decodeFullBatches(OutputFile& output, std::size_t& used, bool& stop);
    RunEnd decodeRun(OutputFile& output, std::size_t& used);
    // What a run's start says of the lines before it.
    void noteRunStart();
    // A line the end of the part cut off, without its line end: true when
    // it ends the run (it is carried to the next part). A part that shrank
    // makes it text instead.
    bool cutAtPartEnd(std::string_view line, uucodec::RunLineShape read, uucodec::RunLineShape& shape);
    // An "end" line: the held line was the run's last.
    RunEnd endOfData(std::size_t& used);
    void takeFullLine(std::string_view line, const uucodec::RunLineShape& shape, std::int64_t offset,
                      std::size_t& used);
    void holdLastLine(std::string_view line, const uucodec::RunLineShape& shape);
    // A line that is no line of a run's: true when it ends the run.
    bool otherLineEndsRun(std::string_view line, std::int64_t offset, std::int64_t runStart);
    void decodeOne(std::string_view line, std::size_t& used);
    // The shorter line held until "end" shows that it was the run's last.
    void commitHeldLine(std::size_t& used);
    // Sets everything a loop over parts learns back to its start.
    void startGroup(const UUDecodeGroup::PartSet& parts);
    PartEnd decodePart(const std::string& path, OutputFile& output, Events& events, bool& failed);
    // The runs of the part open now, searching between them: true when the
    // output failed or a stop was requested.
    bool decodeRuns(const std::string& path, bool decodeNext, OutputFile& output, Events& events, bool& failed);
    // Lines of another file's data, before this output's begin line: passed
    // over by the search.
    bool otherFilesLine(std::string_view line);
    // A begin line met by the search: true when it begins another file's
    // text, which ends this output's data.
    bool beginLineEndsData(std::int64_t offset);
    // A data line met by the search: true when it completes a run.
    bool dataLineFindsRun(std::uint64_t index, std::int64_t offset, bool clean);
    // Where the search ran out of lines or out of its window.
    Search searchEnded();
    // A line without the blanks and tabs appended to it (where that is sure).
    std::string_view charsOf(std::string_view line)
    {
        // Nearly every line ends in a character of its own.
        if (line.empty() || (line.back() != ' ' && line.back() != '\t'))
            return line;
        return charsBeforeBlanks(line);
    }
    std::string_view charsBeforeBlanks(std::string_view line);
    // The line after an "end" line: its size, when it is a size line.
    void noteSizeLine();
    // Whether "end" comes next, past blank lines; the read position is
    // unchanged.
    bool endComesNext();
    bool flush(OutputFile& output, std::size_t& used);
    // Hands the decoded bytes held over from earlier runs to the output.
    bool flushPending(OutputFile& output);
    // Which parts the names count as one series, and where the series
    // leaves out a number.
    void checkNumbering(const UUDecodeGroup::PartSet& parts);
    // The first full data line of the part open now, which begins at
    // `offset`: a part outside the series that repeats an earlier part's
    // data whole is a copy.
    void notePartStart(std::string_view line, std::int64_t offset);
    // Whether the data lines of the part open now, from `offset` on, are
    // those of the part `earlier` from `earlierOffset` on; the read position
    // is unchanged.
    bool repeatsPart(std::int64_t offset, const std::string& earlier, std::int64_t earlierOffset);
    // Whether a begin line names a file other than the expected one.
    bool namesAnotherFile(std::string_view line) const;
    // After the group's "end": whether the rest of the part holds encoded
    // data (a begin line or a run).
    bool moreDataInPart();
    void reportDoubt(Doubt doubt, const std::string& path, const std::string& next = {});
    [[noreturn]] void throwBadCharacter() const;

    uucodec::LineDecoder decoder;
    LineReader part_;
    HandedOnParts* readAhead = nullptr;
    PartState partState;
    SearchState search;
    HeldLine held;
    OutputBlock block;
    Verdict verdict;
    Events* events = nullptr;
    std::uint64_t linesRead = 0;
    std::uint64_t totalLines = 0;
    std::uint64_t nextPercentCheck = 0;  // no percent step comes before this line
    PercentDisplay display;
    std::string cutPart;     // the part whose last data line was cut off, until data follows
    std::string carriedPiece;  // the line the part ended in without its line end
    bool zeroLineLast = false;  // the zero-length line was the last line decoded
    bool blanksAppended = false;  // a line of the group shows blanks or tabs appended to it
    // The parts of decodeParts in part order, whether each belongs to the
    // series its names count, and the one open now (none outside it).
    std::vector<const std::string*> partPaths;
    std::vector<bool> seriesParts;
    std::size_t partIndex = SIZE_MAX;
    // Where each part's data began, by its first data line: the part and
    // the line's offset. Thousands of parts would each cost two allocations
    // and two frees; their lines share blocks that go all at once with the
    // decoder instead.
    struct PartStart {
        std::size_t part;
        std::int64_t offset;
    };
    std::pmr::monotonic_buffer_resource partStartsMemory;
    std::pmr::unordered_multimap<std::pmr::string, PartStart> partStarts{&partStartsMemory};
    // Two files in one text.
    bool otherFileBegins = false;  // a begin line after data: another file's text
    std::string expectedName;      // the name of the output's begin line; empty for any
    bool otherFilesData = false;   // after a begin line of another name, before any data
    bool decodedAny = false;  // a run of this group has been decoded
    // Taken when the decoder is made: stop requests made after that pass it by.
    StopTicket stopTicket;
};
