#pragma once

#include "platform/messagebox.h"
#include "platform/workerthread.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class DirectoryContainer;
class IException;
class JobHost;
class ProgressRowView;

// What every job has, whatever it codes: a worker thread of its own, a
// progress row of its own in the host's progress area, its reports to the
// host, a stop request and its message boxes. UUDecode and UUEncode derive
// from it and add only what they do.
//
// Made on the user-interface thread, which creates the row. The job starts
// its worker as the last step of its constructor, once it is whole, and
// joins it as the first step of its destructor, before its own members go.
// The worker shows the row, runs Run(), and whatever Run() throws is shown
// in a box, so the job still takes its ending steps: an exception that left
// the worker would end the whole program, and a job that never reports its
// end would never leave the host. Then the area the job grew shrinks again,
// and the finished report is the worker's last act on the job.
class WorkerJob {
public:
    virtual ~WorkerJob();
    WorkerJob(const WorkerJob&) = delete;
    WorkerJob& operator=(const WorkerJob&) = delete;

    // Asks a running worker to end early (used when the program ends with
    // jobs running). The encoder looks at it at every line; a decode job
    // ends through its stop ticket instead.
    void requestStop() { stopRequested = true; }

protected:
    // How the job's boxes stand: on their own, or titled with the job's
    // boxTitle and not movable, for a job whose boxes come many at a time.
    enum class BoxStyle { plain, titledFixed };

    WorkerJob(JobHost* owner, DirectoryContainer* container, BoxStyle boxStyle);

    // The last step of the derived constructor; throws when no thread can
    // be had, and then shrinks the area again if the job grew it.
    void startWorker();
    // The first step of the derived destructor.
    void joinWorker();

    // The job's own steps, on the worker, after the row is shown.
    virtual void Run() = 0;
    // An exception left Run(): undo what it left half done, before the
    // exception is shown.
    virtual void workFailed() {}
    // Every path, before the area shrinks.
    virtual void workEnded() {}
    // The job's finished report to the host, the worker's last act.
    virtual void postFinished() = 0;

    // Grows the host's progress area by the row; shrunk again at the end.
    void growProgressArea();
    // FileCreated to the output panel now, or once the area has shrunk.
    void announceFile(const std::string& path);
    void announceAtEnd(const std::string& path) { endFile = path; }
    bool stopIsRequested() const { return stopRequested; }
    // The source the row names; the texts and the indicator appear with
    // the first one.
    void showSource(const std::string& path);

    // The job's boxes, owned by its row and standing as its style says.
    virtual std::string boxTitle() const { return {}; }
    void showBox(platform::MessageBox box) const;
    void showError(const std::string& text) const;
    void showFailure(const IException& exception) const;
    // Language text `textId` filled with `values`, as an error box.
    void showText(unsigned long textId, const std::vector<std::string>& values) const;
    // The same with the path, and the system's reason when `error` is set.
    void showPathError(unsigned long textId, const std::string& path, int error) const;

    std::unique_ptr<ProgressRowView> row;
    JobHost* const owner;
    DirectoryContainer* const container;

private:
    // The worker's body.
    void runWorker();

    const BoxStyle boxStyle;
    unsigned rowHeight = 24;
    bool areaGrown = false;
    std::string endFile;  // announced after the area has shrunk, if set
    std::atomic<bool> stopRequested{false};
    platform::WorkerThread thread;
};
