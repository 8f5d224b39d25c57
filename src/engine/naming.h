#pragma once

#include "engine/jobfiles.h"
#include "engine/overwriteanswer.h"
#include "platform/messagebox.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class JobHost;

// The rules by which an encode job names its output parts, and PartNames,
// which applies them for one job.

// The part number as text: at least three digits, zeros in front
// ("000", "001", ..., "999", "1000").
std::string partNumberText(std::uint32_t partNumber);

// Automatic names: when the first dot of the file name is followed by one
// to three characters, they are replaced by the part number; otherwise the
// part number is appended to the whole name.
std::string applyExtensionRule(const std::string& fileName, std::uint32_t partNumber);
// What applyExtensionRule puts before the part number.
std::string partStem(const std::string& fileName);

// Numbering from a name the user chose: when the first dot of the previous
// part's file name is followed by one to three characters, the number they
// begin with (0 when none) plus one is written so that it ends at the end
// of the name; otherwise the part number is appended. Directories are never
// changed.
std::string applyNumberingRule(const std::string& previousPath, std::uint32_t partNumber);

// The names of one encode job's parts, on the job's worker: automatic names
// from one run of numbers claimed for all the parts the input's size gives,
// or the names the user chooses in the output-file-name dialog (and numbers
// from); each name claimed among the run's files while it is chosen, and the
// overwrite question for a name that exists.
class PartNames {
public:
    // Shows one of the job's boxes and waits for it.
    using ShowBox = std::function<void(const std::string& text, platform::MessageIcon icon)>;

    // `outputDirectory` ends in a separator; `files` is the job's place
    // among the run's files.
    PartNames(JobHost* owner, std::string inputPath, std::string outputDirectory, std::shared_ptr<JobFiles> files,
              ShowBox showBox);

    // The open input, whose size gives the length of the automatic run; it
    // stays the caller's.
    void setInput(int fd) { inputFd = fd; }

    // The name of the next part: 0 with the name stored in `name` (the
    // previous part's name on the way in), 1 when the job is to stop (name
    // unchanged). The name stays claimed until releaseClaim.
    int NextOutputFileName(std::string& name);
    OverwriteAnswer AskOverwrite(const std::string& existingPath, std::string& newName);
    // The claim on the name last chosen has done its part (the part is
    // open, or it will not be).
    void releaseClaim();
    // Opens the part under the name last chosen, in place, on the look at
    // it and the claim its choice took; after a question, which may have
    // taken long, the name is looked at and claimed anew. The claim has then
    // done its part.
    JobFiles::Opening openChosen(OutputFile& output, OutputFile::FlushMode mode);

    // Names asked for so far.
    std::uint32_t partCount() const { return partCounter; }

    // How many parts an input of `inputSize` bytes gives, its begin line
    // `beginLength` characters long, by the same counting and part-size test
    // as the writing (one when the output is not split).
    static std::uint64_t expectedParts(std::uint64_t inputSize, std::size_t beginLength, bool multiPart,
                                       std::uint32_t maxPartSize);

private:
    // The output-file-name dialog; false when it was not ended with OK.
    bool askForName(std::string& candidate);
    // The next automatic name, claimed; false when none can be had.
    bool takeReservedName(std::string& candidate);
    // Claims `count` consecutive automatic names, from the first number
    // after the last run from which all are free; false when none is left.
    bool reserveRun(std::uint64_t count);
    // The parts the input gives, as its size and mode stand now.
    std::uint64_t inputParts() const;

    JobHost* owner;
    std::string inputPath;
    std::string outputDirectory;
    std::shared_ptr<JobFiles> files;
    ShowBox showBox;
    int inputFd = -1;
    std::uint32_t partCounter = 0;
    int autoNumbering = 0;
    // Automatic names claimed ahead: one run of consecutive numbers for all
    // the parts the input's size gives, so no other job's part comes
    // between two of this job's. The next name is `nextNumber`; the run
    // ends before `runEnd`.
    // A file that grew after its run was claimed names its further parts one
    // by one after the run.
    std::uint64_t nextNumber = 0;
    std::uint64_t runEnd = 0;
    // The name being chosen, claimed so no other job takes it meanwhile,
    // and the look the choice took at it; `lookHolds` while nothing has
    // waited since (no question).
    OutputClaim claimedName;
    JobFiles::NameLook chosen;
    bool lookHolds = false;
    // The part made new under the chosen name, where nothing stood, until
    // it is opened as the part (or removed, when it will not be).
    platform::FileDescriptor made;
};
