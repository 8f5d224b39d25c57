#pragma once

#include "engine/decodegroup.h"
#include "engine/outputclaim.h"
#include "engine/linereader.h"
#include "engine/outputfile.h"
#include "engine/percent.h"
#include "engine/uutext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class DirectoryContainer;
class IException;
class JobHost;
class ProgressRowView;

// One decode job: restores one output file from the parts of one group, on a
// worker thread of its own, with a progress row of its own.
//
// Made on the user-interface thread by the batch; the worker decodes every
// run of encoded lines of every part, in path order, into the output, and
// posts FileCreated and then DecodeFinished (with the job) as its last act.
// Whoever receives DecodeFinished deletes the job on the user-interface
// thread; the destructor joins the worker first.
class UUDecode {
public:
    // Where a search for encoded lines left the part.
    enum class Search {
        runFound,     // at the first line of a run
        partEnded,    // the part holds no further run
        windowEnded,  // 256 lines searched; a run begun there is carried over
    };

    // Longest line the decoder reads at once; a longer one is read in pieces.
    static constexpr std::size_t lineLimit = 254;
    // Lines a search examines per call unless a run has begun.
    static constexpr unsigned searchWindow = 256;
    // Decoded bytes handed to the output at once.
    static constexpr std::size_t decodeBlockSize = 1 << 20;

    UUDecode(const UUDecodeGroup& group, JobHost* owner, DirectoryContainer* container);
    ~UUDecode();
    UUDecode(const UUDecode&) = delete;
    UUDecode& operator=(const UUDecode&) = delete;

    // The worker's body.
    void Run();

    // Opens a part and searches it for its first run. The part is not open
    // afterwards when it could not be opened (Error tells why).
    Search OpenPart(const std::string& path);
    // Finds the next run of encoded lines in the part and sets the read
    // position to its first line. Throws IInvalidRequest (5001) for eight
    // "M" lines that are not consecutive.
    Search SeekEncodedData();
    // Decodes the run at the read position into the output: 1 when a batch
    // held no line to decode (the run ended), 0 when a stop was requested or
    // the output failed. Throws IInvalidRequest (5002) at a character that is
    // not a code; the bytes before it are written.
    int Decode(OutputFile& output);
    // Reads the next four lines; the number of them, from the first, that
    // are to be decoded.
    int ReadLineBatch(std::array<std::string_view, 4>& lines);
    // Whether one of the next four lines begins with "end"; the read
    // position is unchanged, but a lookahead that reached the end of the part
    // leaves it failed, so the run ends there.
    bool EndFollows();
    // Four characters to three bytes; false (and three blanks) when one of
    // them is not a code.
    bool DecodeChars(const char* in, unsigned char* out) const;
    // A table line sets the default table; the lines of characters after it
    // are not read.
    void SetTable(std::string_view line);
    void SetDefaultTable();
    void EstimateTotalLines();
    // Deletes every part, reporting each that cannot be deleted.
    void DeleteSources();

    // The line estimate behind the percent display: the sizes of the parts
    // that can be opened, summed, divided by 62, less 50. Below 3100 bytes
    // the subtraction wraps as it always did in 32 bits, which keeps the
    // display of a small job at 0%.
    static std::uint64_t EstimateLines(const UUDecodeGroup::PartSet& parts);
    static std::uint64_t EstimateLines(std::uint64_t totalBytes);

    const LineReader& Part() const { return part; }
    std::uint64_t LinesRead() const { return linesRead; }
    std::uint64_t TotalLines() const { return totalLines; }
    void SetTotalLines(std::uint64_t lines);
    const UUDecodeGroup& Group() const { return group; }

protected:
    // A job without row and worker, whose codec runs on the caller's thread
    // (tests and fuzzing).
    explicit UUDecode(const UUDecodeGroup& group);

private:
    // The search's progress, kept when a search window ends in the middle of
    // a run, so that the next search goes on with it.
    struct SearchState {
        unsigned count = 0;                // "M" lines recorded
        std::array<std::uint64_t, 8> recorded{};  // their line indices
        std::int64_t runStart = 0;         // offset of the first recorded line
        std::uint64_t lineIndex = 0;       // lines examined since the state began
        ShortRun shortRun;
    };

    void UpdatePercent();
    // Decodes one line into `out`, which has room for 63 bytes; the bytes
    // decoded are added to `used`. Throws 5002 at a character that is not a
    // code, after the bytes before it.
    void DecodeLine(std::string_view line, unsigned char* out, std::size_t& used) const;
    [[noreturn]] void ThrowBadCharacter() const;

    bool OpenOutput(const std::string& path);
    void ShowFailure(const IException& exception);
    void ShowError(const std::string& text);
    void ReportPath(unsigned long textId, const std::string& path, int error);

    UUDecodeGroup group;
    DecodeTable table{};
    OutputFile output;
    LineReader part;
    std::unique_ptr<ProgressRowView> row;
    JobHost* owner = nullptr;
    DirectoryContainer* container = nullptr;
    std::uint64_t linesRead = 0;
    std::uint64_t totalLines = 0;
    std::uint64_t nextPercentCheck = 0;  // no percent step comes before this line
    unsigned rowHeight = 24;
    PercentDisplay display;
    SearchState search;
    std::vector<unsigned char> decoded;  // a block of output on its way to the file
    OutputClaim claimedOutput;
    std::thread thread;
};
