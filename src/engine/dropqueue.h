#pragma once

#include "engine/jobsets.h"

#include <deque>
#include <functional>
#include <set>
#include <string>

class DirectoryContainer;
class JobHost;

namespace platform { class UiBridge; }

// The drop side of a host, the same for the main window and the headless
// host: the files of the drop being collected, the drop directory, the
// batches of completed drops and the jobs they started. A drop completed
// while a batch runs (inside one of its questions) waits for its own batch,
// with its own files and directory. Owning thread only (the user-interface
// thread of the main window).
class DropQueue {
public:
    // The host's part in a batch; both may be left empty.
    struct Hooks {
        // The panel whose list shows the outputs written into a directory;
        // none (null) without panels.
        std::function<DirectoryContainer*(const std::string& directory)> outputPanel;
        // Shows the failure that ended a batch early; empty: a message box
        // that no window owns.
        std::function<void(const std::string& text)> showFailure;
    };

    // `host` is what the batches and their jobs see; `bridge` carries the
    // workers' questions (none when the host answers them itself).
    DropQueue(JobHost& host, platform::UiBridge* bridge, Hooks hooks = {});
    DropQueue(const DropQueue&) = delete;
    DropQueue& operator=(const DropQueue&) = delete;

    // FileDropped: the path joins the drop being collected (once).
    void fileDropped(const std::string& path);
    void fileDropped(std::string&& path);
    // DropDirectorySet, and the hosts' setDropDirectory.
    void setDropDirectory(const std::string& directory);
    // The directory the batch running now writes into, whatever drop
    // directory has been set since it began; between batches the one set
    // last.
    std::string dropDirectory() const;
    // DropComplete: the collected files and the drop directory become a
    // batch of their own and the collection starts empty. The batch runs at
    // once, unless one runs already: then it runs once that one, and every
    // batch queued before it, has ended. A batch without files does nothing.
    void dropComplete();
    // The files of the drop being collected, in byte order.
    const std::set<std::string>& collectedFiles() const { return droppedFiles; }

    // A job's finish report (a null job removes nothing): the job leaves its
    // set and is deleted. True when this was the last job running.
    bool jobFinished(UUDecode* job);
    bool jobFinished(UUEncode* job);
    // The exit step: stops, refuses the workers' questions, joins and
    // deletes every job still running.
    void stopAll() { jobs.stopAll(); }

    JobSets& runningJobs() { return jobs; }
    const JobSets& runningJobs() const { return jobs; }

private:
    // One drop's files and the directory for their outputs.
    struct DropBatch {
        std::set<std::string> files;
        std::string directory;
    };

    void runBatch(const DropBatch& batch);

    JobHost& host;
    Hooks hooks;
    std::string dropDir;
    std::set<std::string> droppedFiles;
    // The batch running now (inside dropComplete), and the drops completed
    // while it runs, in order.
    const DropBatch* runningBatch = nullptr;
    std::deque<DropBatch> waitingBatches;
    JobSets jobs;
};
