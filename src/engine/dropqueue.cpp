#include "engine/dropqueue.h"

#include "engine/processfiles.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"

#include <exception>
#include <utility>

namespace {

// True when the report took the last running job away.
template <class Job>
bool finish(JobSets& jobs, Job* job)
{
    const bool running = !jobs.empty();
    jobs.finished(job);
    return running && jobs.empty();
}

} // namespace

DropQueue::DropQueue(JobHost& host, platform::UiBridge* bridge, Hooks hooks)
    : host(host)
    , hooks(std::move(hooks))
    , jobs(bridge)
{
}

void DropQueue::fileDropped(const std::string& path)
{
    droppedFiles.insert(path);
}

void DropQueue::fileDropped(std::string&& path)
{
    droppedFiles.insert(std::move(path));
}

void DropQueue::setDropDirectory(const std::string& directory)
{
    dropDir = directory;
}

std::string DropQueue::dropDirectory() const
{
    // The jobs of a running batch write into its own directory, whatever
    // drop directory the panels have set since it began.
    return runningBatch != nullptr ? runningBatch->directory : dropDir;
}

void DropQueue::dropComplete()
{
    // The batch owns its files and its drop directory from here on: a drop
    // handled while it runs (inside one of its questions) collects and
    // queues a batch of its own and cannot change this one.
    waitingBatches.push_back({std::exchange(droppedFiles, {}), dropDir});
    if (runningBatch != nullptr)
        return;  // it starts once the running batch has ended
    while (!waitingBatches.empty()) {
        DropBatch batch = std::move(waitingBatches.front());
        waitingBatches.pop_front();
        runningBatch = &batch;
        runBatch(batch);
        runningBatch = nullptr;
    }
}

void DropQueue::runBatch(const DropBatch& batch)
{
    if (batch.files.empty())
        return;
    DirectoryContainer* container = hooks.outputPanel ? hooks.outputPanel(batch.directory) : nullptr;
    std::string failure;
    try {
        ProcessFiles run(batch.files, &host, container, jobs.aUUDecodeSet, jobs.aUUEncodeList);
    } catch (const IException& exception) {
        failure = exception.text();
    } catch (const std::exception& exception) {
        // Not of the family the batch throws itself (a thread that cannot be
        // started, memory): shown the same way, never the end of the program.
        failure = exception.what();
    }
    if (failure.empty())
        return;
    // Jobs the batch started before the failure run on.
    if (hooks.showFailure) {
        hooks.showFailure(failure);
        return;
    }
    platform::MessageBox(failure, platform::MessageIcon::none)
        .title("ProcessFiles( droppedFiles, &ProgressSetCanvas, this, container, aUUDecodeSet, "
               "aUUEncodeList )")
        .show();
}

bool DropQueue::jobFinished(UUDecode* job)
{
    return finish(jobs, job);
}

bool DropQueue::jobFinished(UUEncode* job)
{
    return finish(jobs, job);
}
