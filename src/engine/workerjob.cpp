/*
 * Runs a job's work on a thread of its own and takes the job through its ending steps on every
 * path. The constructor takes a row from the host. startWorker runs runWorker, and joinWorker
 * waits for it. runWorker shows the row and calls Run. An exception from Run goes to workFailed
 * and then to an error box. After that come workEnded, the shrink of an area that growProgressArea
 * grew, any deferred file announcement and, last, postFinished. The box helpers all end in
 * showBox, which places the box on the row and applies the job's style.
 */
#include "engine/workerjob.h"

#include "core/commands.h"
#include "core/language.h"
#include "engine/jobview.h"
#include "platform/iexception.h"
#include "platform/threadpriority.h"

#include <system_error>
#include <utility>

WorkerJob::WorkerJob(JobHost* owner, DirectoryContainer* container, BoxStyle boxStyle)
    : row(owner->createProgressRow()), owner(owner), container(container), boxStyle(boxStyle)
{
    rowHeight = row->heightOfRow();
}

WorkerJob::~WorkerJob()
{
    // The derived job has joined already; this only covers a constructor
    // that failed after the start.
    joinWorker();
}

void WorkerJob::startWorker()
{
    try {
        thread.start([this] { runWorker(); });
    } catch (...) {
        // No worker will shrink the area again.
        if (areaGrown)
            owner->shrinkProgressArea(rowHeight);
        throw;
    }
}

void WorkerJob::joinWorker()
{
    thread.join();
}

void WorkerJob::runWorker()
{
    try {
        row->showProgressSetCanvas();
        row->moveArmTo(0);
        Run();
    } catch (const std::exception& exception) {
        workFailed();
        // The box is shown inside its own try, so a failure while showing it cannot let an
        // exception leave the worker.
        try {
            showError(exception.what());
        } catch (...) {
        }
    }
    workEnded();
    if (areaGrown) {
        platform::setThreadPriority(platform::ThreadPriority::regular);
        owner->shrinkProgressArea(rowHeight);
    }
    if (!endFile.empty())
        announceFile(std::exchange(endFile, std::string()));
    postFinished();
}

void WorkerJob::growProgressArea()
{
    owner->growProgressArea(rowHeight);
    areaGrown = true;
}

void WorkerJob::announceFile(const std::string& path)
{
    owner->postFileCreated(container, path);
}

void WorkerJob::showSource(const std::string& path)
{
    row->setSourceText(path, PathFit::fitted);
    if (!row->sourceTextVisible())
        row->showTextsAndIndicator();
}

void WorkerJob::showBox(platform::MessageBox box) const
{
    // Without a row, the box has no owner.
    box.owner(row ? row->messageOwner() : nullptr);
    if (boxStyle == BoxStyle::titledFixed)
        box.title(boxTitle()).fixed();
    box.show();
}

void WorkerJob::showError(const std::string& text) const
{
    showBox(platform::MessageBox(text, platform::MessageIcon::error));
}

void WorkerJob::showFailure(const IException& exception) const
{
    showBox(platform::MessageBox::failure(exception));
}

void WorkerJob::showText(unsigned long textId, const std::vector<std::string>& values) const
{
    showError(fillText(loadText(textId), values));
}

void WorkerJob::showPathError(unsigned long textId, const std::string& path, int error) const
{
    std::vector<std::string> values{path};
    // An error of 0 means there is no system reason, and the text gets the path alone.
    if (error != 0)
        values.push_back(std::generic_category().message(error));
    showText(textId, values);
}
