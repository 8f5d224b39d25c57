#pragma once

#include "engine/decodegroup.h"
#include "engine/handoffbudget.h"
#include "engine/jobfiles.h"
#include "engine/overwriteanswer.h"
#include "platform/messagebox.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

class DirectoryContainer;
class JobFiles;
class JobHost;
class UUDecode;
class UUEncode;

// The batch built for one completed drop or selection. The constructor does
// the whole batch on the user-interface thread: it sorts the dropped files
// into first parts, continuation parts and plain files, gathers the parts into
// one group per output file, asks the questions the settings call for, and
// starts one decode job per group and then one encode job per plain file.
class ProcessFiles {
public:
    enum Classification { FirstPart = 0, ContinuationPart = 1, PlainFile = 2 };

    using GroupSet = std::set<UUDecodeGroup, UUDecodeGroup::KeyLess>;

    // Classification looks at this many lines, each read with this limit.
    // Each file is opened with O_NONBLOCK, so a FIFO cannot stall the batch.
    // A line of exactly 510 characters leaves its line end to be read as an
    // empty line, as a fixed-size line buffer does.
    static constexpr unsigned classifyLines = 512;
    static constexpr std::size_t classifyLineLimit = 510;

    ProcessFiles(const std::set<std::string>& droppedFiles, JobHost* owner, DirectoryContainer* container,
                 std::set<UUDecode*>& aUUDecodeSet, std::set<UUEncode*>& aUUEncodeList);
    ProcessFiles(const ProcessFiles&) = delete;
    ProcessFiles& operator=(const ProcessFiles&) = delete;

    // The kind of a file from its first lines; `name` is set from the
    // "begin " lines that name a file (and left alone by one that does not)
    // until data has followed one: a later begin line is another file's.
    // `shortRun`, when given, tells whether a file without a begin line and
    // without eight full lines has data lines that end at an "end" line
    // (trailing blanks may be stripped; the zero-length line alone counts):
    // the last part of a split file, when the part before it says so.
    // `dataLines`, when given, counts the full data lines of an encoder's
    // shape seen in the lines examined. `opened`, when given, gets what
    // fstat said of the file read (nothing when it could not be opened).
    // `whole`, when given, gets all the bytes of a part that the lines
    // examined took in whole (a small regular file); it is left empty
    // otherwise. `descriptor`, when given, gets the open descriptor of a
    // part that is a regular file not taken in whole, for a later reader
    // (its offset at the start: regular files are read at offsets).
    // `cutFirstPart`, when given, tells whether a file without eight full
    // lines ends in a begin line followed by full lines only (and empty
    // ones), without an "end": the first part of a split file, when the
    // file after it continues it.
    static Classification Classify(const std::string& path, std::string& name, bool* shortRun = nullptr,
                                   unsigned* dataLines = nullptr, std::optional<struct stat>* opened = nullptr,
                                   platform::IoBuffer* whole = nullptr,
                                   platform::FileDescriptor* descriptor = nullptr, bool* cutFirstPart = nullptr);
    // The name a later group gets when an earlier one of the batch writes
    // `name` already: "name (2).ext", "name (3).ext", ..., fitted to the
    // directory's file system.
    static std::string nextFreeName(const std::string& directory, const std::string& name,
                                    const std::function<bool(const std::string&)>& taken);
    // A name from a begin line shortened to what the directory's file system
    // takes (255 bytes on most), keeping its extension.
    static std::string fitName(const std::string& directory, const std::string& name);
    // The same with the file system's longest name (nameMaxOf) known.
    static std::string fitName(std::size_t most, const std::string& name);
    // Whether a part's data reaches an "end" line (the line "end" itself).
    static bool dataEndsIn(const std::string& path);
    // Whether `path` begins with the rest of a line that `previous` ends
    // in, cut off without its line end: the two make one line, or `path`
    // holds nothing but that line's end.
    static bool continuesCutLine(const std::string& previous, const std::string& path);

    // The output name a "begin " line gives: the rest of the line after the
    // mode without trailing blanks, cut to its last path component (after the
    // last "/" or "\" and a drive letter's colon), since the name comes from
    // outside and must not lead out of the drop directory. False when the
    // line has no octal mode or no usable name.
    static bool nameFromBeginLine(std::string_view line, std::string& name);

    // The output name of a first part whose "begin " lines name nothing: the
    // part's own file name without its extension, or with ".out" appended
    // when it has none.
    static std::string fallbackName(const std::string& partPath);

    int ConfirmFileOrder(const std::string& outputPath);
    int AskOrphanPart(const std::string& partPath);
    OverwriteAnswer AskOverwrite(const std::string& outputPath, std::string& newName);
    // Called at every cancellation, just before the pass that met it ends
    // the batch by returning false; it starts nothing and changes no group.
    void CancelBatch() {}

    const GroupSet& groupsToDecode() const { return decodeGroups; }

private:
    // What classification learned of a file: what fstat said of it (nothing
    // when it could not be opened), and its bytes or open descriptor when it
    // is a part the budget may hand on.
    struct ClassifiedFile {
        std::optional<struct stat> opened;
        platform::IoBuffer whole;
        platform::FileDescriptor descriptor;
    };

    // The steps of the batch, in the constructor's order.
    // Makes the heap ready for what a drop of many files keeps of each.
    void prepareHeap(std::size_t files);
    // Pass 1: sorts the dropped files into groups of parts and plain files;
    // false when the batch was cancelled.
    bool sortFiles(const std::set<std::string>& droppedFiles);
    // Pass 2: asks each group's questions and starts its decode job; false
    // when the batch was cancelled.
    bool examineGroups();
    // Pass 3: one encode job per plain file.
    void startEncodeJobs();

    // The group a first part opens, under its name fitted and made free.
    const UUDecodeGroup& openGroup(const std::string& firstPart, std::string name);
    // Adds a part to its group, handed on as the budget allows.
    void handOn(const UUDecodeGroup& group, const std::string& path, ClassifiedFile& file, std::size_t filesLeft);
    // Examines one group of pass 2 until it is started, skipped or the batch
    // is cancelled; false when the batch ends.
    bool examineGroup(std::string key);
    void cancelFromPass2();
    // Enters every file of the batch's jobs in the output registry.
    void registerFiles();
    void addInput(JobFiles& files, const std::string& path) const;
    // Runs `start`, which creates a job; a job that cannot be started is
    // reported and left out.
    void startJob(const std::string& path, const std::function<void()>& start);
    void showBatchMessage(const std::string& text, platform::MessageIcon icon);
    // A batch question with OK and Cancel: 1 for OK, 2 for Cancel.
    int askOkCancel(const std::string& text, platform::MessageIcon icon);

    GroupSet decodeGroups;
    std::set<std::string> encodeFiles;
    // The batch in the output registry; each job holds it too, so its
    // files stay reserved until the last job of the batch has ended.
    std::shared_ptr<OutputBatch> batchFiles = OutputBatch::start();
    std::map<std::string, std::shared_ptr<JobFiles>> encodeJobFiles;
    // What fstat said of each plain file as classification read it: the
    // identity under which the registry takes it, without a second look.
    // (A part's goes to its group, handed on.) By views of the dropped
    // paths, which outlive it.
    std::unordered_map<std::string_view, struct stat> classified;
    // What the batch may keep of the parts it hands on to their jobs.
    HandOffBudget handOff = HandOffBudget::forBatch();
    // From this many files on, the heap is made ready for what the batch
    // and its jobs keep of each file (a small file's bytes read ahead among
    // it), about heapPerFile bytes.
    static constexpr std::size_t heapPreparedFrom = 256;
    static constexpr std::size_t heapPerFile = 4096;
    JobHost* owner;
    DirectoryContainer* container;
    std::set<UUDecode*>& decodeJobs;
    std::set<UUEncode*>& encodeJobs;
    std::string targetDirectory;
    std::size_t targetNameMax = 0;  // nameMaxOf the target directory, looked up at the first group
};
