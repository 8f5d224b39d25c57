#pragma once

#include "engine/decodegroup.h"
#include "engine/groupdecoder.h"
#include "engine/jobfiles.h"
#include "engine/outputfile.h"
#include "engine/workerjob.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class DirectoryContainer;
class IException;
class JobHost;

// One decode job: restores one output file from the parts of one group, on a
// worker thread of its own, with a progress row of its own.
//
// Made on the user-interface thread by the batch; the job grows the progress
// area by its row at once. The worker decodes every run of encoded lines of
// every part, in path order, into the output (with the part loop of
// GroupDecoder), and posts FileCreated and then DecodeFinished (with the job)
// as its last act. Whoever receives DecodeFinished deletes the job on the
// user-interface thread; the destructor joins the worker first.
class UUDecode : public WorkerJob, private GroupDecoder::Events {
public:
    // How the job ended; readable once DecodeFinished has arrived.
    enum class Outcome {
        running,
        complete,    // the whole data, as far as the text tells
        incomplete,  // reported: the data does not reach its end, or is short of its size line
        failed,      // reported: a run, a part or the output failed
        stopped,     // a stop request ended it
        refused,     // reported: the output was not opened (another job's file, or it cannot be created)
        doubtful,    // reported: the text leaves doubt that the output is the original
    };

    UUDecode(const UUDecodeGroup& group, JobHost* owner, DirectoryContainer* container);
    ~UUDecode() override;
    UUDecode(const UUDecode&) = delete;
    UUDecode& operator=(const UUDecode&) = delete;

    void EstimateTotalLines();
    // Deletes every part, reporting each that cannot be deleted.
    void DeleteSources();

    // The line estimate behind the percent display: the sizes of the parts
    // that can be opened, summed, divided by 62, less 50. Below 3100 bytes
    // the subtraction wraps as it always did in 32 bits, which keeps the
    // display of a small job at 0%.
    static std::uint64_t estimateLines(const UUDecodeGroup::PartSet& parts);
    static std::uint64_t estimateLines(std::uint64_t totalBytes);
    // The sizes of the parts that can be opened, summed.
    static std::uint64_t sizeOfParts(const UUDecodeGroup::PartSet& parts);

    const UUDecodeGroup& decodeGroup() const { return group; }
    Outcome result() const { return outcome.load(); }

private:
    // The worker's body between showing the row and the ending steps.
    void Run() override;
    void workFailed() override;
    void workEnded() override;
    void postFinished() override;

    // The part loop's reports, on the worker.
    void partStarted(const std::string& path) override;
    void percent(unsigned percent) override;
    void failure(const IException& exception) override;
    void problem(GroupDecoder::PartProblem problem, const std::string& path, int error) override;
    void doubt(GroupDecoder::Doubt doubt, const std::string& path, const std::string& next) override;

    bool openOutput(const std::string& path);
    // Whether a job that ended so goes on to delete its parts.
    static bool deletesSources(Outcome result);
    // Gives the decoded output its final name, or removes it after a stop
    // or a failed write; false when no output was left.
    bool finishOutput(Outcome& result);
    // A file the overwrite answer did not cover stands under the output's
    // name as it is to take it (another program's, another spelling the
    // file system takes for the name): the overwrite question about it.
    // True when the output is to try again (replacing that file, or under
    // a new name); false when it is left out.
    bool askAboutTakenName(Outcome& result);
    // The message for an output that was not opened or kept, if any.
    void reportOpening(const JobFiles::Opening& opening, unsigned long failedText);
    // "OUTPUT from PART" (string 5045): the title of the job's boxes, the
    // output's file name and that of the part the message is about (the
    // first part before any is read), so that many open boxes can be told
    // apart.
    std::string boxTitle() const override;

    UUDecodeGroup group;
    // Taken when the job is made: a stop request made later passes it by.
    StopTicket stopTicket;
    // Made by the worker when it runs, with the job's stop ticket, and gone
    // once the work has ended: a batch makes all its jobs before most of
    // them run, and keeps every finished job until the batch ends, and the
    // decoder is most of a job's size.
    std::unique_ptr<GroupDecoder> decoder;
    OutputFile output;
    // The output's path: the group's, or a name the user chose instead when
    // a file came under it while the job ran.
    std::string outputName;
    std::uint64_t partBytes = 0;  // the parts' sizes, summed
    bool doubtShown = false;      // a message already said what is missing or in doubt
    // The first part found swapped for another file, if any.
    std::string replacedPart;
    std::string currentPart;
    std::atomic<Outcome> outcome{Outcome::running};
};
