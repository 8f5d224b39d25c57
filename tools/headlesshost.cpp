/*
 * Implements a widgetless JobHost that jobs call from worker threads. Each call records what it
 * was given under mutex_, or under a row's own mutex for progress rows. Dialog questions are
 * answered from queued scripted replies, or else from a default. Finish reports go into finished_
 * and wake nextFinished. waitForJobs drains them on the caller's thread and hands each to
 * drops.jobFinished, stopping once jobs is empty or the time runs out.
 */
#include "headlesshost.h"

#include <utility>

RowRecord::Snapshot RowRecord::get() const
{
    // Copying under the lock gives the caller a consistent view while workers keep writing.
    std::lock_guard lock(mutex_);
    return data_;
}

void RecordingProgressRow::showProgressSetCanvas()
{
    std::lock_guard lock(record_->mutex_);
    record_->data_.canvasShown = true;
}

void RecordingProgressRow::moveArmTo(unsigned tick)
{
    std::lock_guard lock(record_->mutex_);
    record_->data_.armTicks.push_back(tick);
}

void RecordingProgressRow::showPercent(unsigned percent)
{
    std::lock_guard lock(record_->mutex_);
    record_->data_.percents.push_back(percent);
    // A percent is also appended to armTicks, so that list interleaves moveArmTo ticks and
    // percents in call order.
    record_->data_.armTicks.push_back(percent);
}

void RecordingProgressRow::setSourceText(const std::string& path, PathFit fit)
{
    std::lock_guard lock(record_->mutex_);
    // The source text is replaced on each call, while output texts are appended.
    record_->data_.sourceText = path;
    record_->data_.sourceFit = fit;
}

void RecordingProgressRow::setOutputText(const std::string& path, PathFit fit)
{
    std::lock_guard lock(record_->mutex_);
    record_->data_.outputTexts.push_back(path);
    record_->data_.outputFits.push_back(fit);
}

bool RecordingProgressRow::sourceTextVisible() const
{
    std::lock_guard lock(record_->mutex_);
    return record_->data_.textsShown;
}

void RecordingProgressRow::showTextsAndIndicator()
{
    std::lock_guard lock(record_->mutex_);
    record_->data_.textsShown = true;
}

HeadlessJobHost::HeadlessJobHost(const std::string& dropDirectory, DropQueue::Hooks hooks)
    : drops(*this, nullptr, std::move(hooks))
{
    drops.setDropDirectory(dropDirectory);
}

void HeadlessJobHost::growProgressArea(unsigned)
{
    // The counters are atomic, so no lock is needed.
    ++growCount_;
}

void HeadlessJobHost::shrinkProgressArea(unsigned)
{
    ++shrinkCount_;
}

std::unique_ptr<ProgressRowView> HeadlessJobHost::createProgressRow()
{
    // The record is shared, so it outlives the row, which belongs to the job.
    auto record = std::make_shared<RowRecord>();
    {
        std::lock_guard lock(mutex_);
        rows_.push_back(record);
    }
    return std::make_unique<RecordingProgressRow>(std::move(record));
}

void HeadlessJobHost::postFileCreated(DirectoryContainer*, const std::string& path)
{
    std::lock_guard lock(mutex_);
    createdFiles_.push_back(path);
}

void HeadlessJobHost::postDecodeFinished(UUDecode* job)
{
    {
        std::lock_guard lock(mutex_);
        // The notify comes after the lock is released, so a woken waiter does not block on it at
        // once.
        finished_.emplace_back(job);
    }
    finishedChanged_.notify_all();
}

void HeadlessJobHost::postEncodeFinished(UUEncode* job)
{
    {
        std::lock_guard lock(mutex_);
        finished_.emplace_back(job);
    }
    finishedChanged_.notify_all();
}

int HeadlessJobHost::AskOverwrite(const std::string& existingPath, const std::string& sourcePath,
                                  std::string& newFileName)
{
    std::lock_guard lock(mutex_);
    // The question is recorded before an answer is chosen, even when the default is used.
    overwriteQuestions_.push_back({existingPath, sourcePath});
    OverwriteReply answer = defaultOverwrite_;
    if (!overwriteAnswers_.empty()) {
        answer = overwriteAnswers_.front();
        overwriteAnswers_.pop_front();
    }
    // The exchange clears the hook, so it runs only once. It runs with mutex_ held, so it must not
    // call a host method that locks mutex_ again, because std::mutex would deadlock.
    if (const auto before = std::exchange(beforeOverwriteAnswer_, nullptr))
        before();
    newFileName = answer.newFileName;
    return answer.result;
}

int HeadlessJobHost::askOutputFileName(const std::string& defaultDirectory, const std::string& sourcePath,
                                       std::string& fileName, bool& autoNumbering)
{
    std::lock_guard lock(mutex_);
    outputNameQuestions_.push_back({defaultDirectory, sourcePath});
    // With nothing queued, the default result 2 answers Cancel.
    OutputNameAnswer answer;
    if (!outputNameAnswers_.empty()) {
        answer = outputNameAnswers_.front();
        outputNameAnswers_.pop_front();
    }
    if (answer.before)
        answer.before();
    // fileName and autoNumbering are written only for OK (1); otherwise the caller's values stay
    // as they were.
    if (answer.result == 1) {
        fileName = answer.fileName;
        autoNumbering = answer.autoNumbering;
    }
    return answer.result;
}

void HeadlessJobHost::beforeNextOverwriteAnswer(std::function<void()> action)
{
    std::lock_guard lock(mutex_);
    beforeOverwriteAnswer_ = std::move(action);
}

void HeadlessJobHost::setDefaultOverwriteAnswer(OverwriteReply answer)
{
    std::lock_guard lock(mutex_);
    defaultOverwrite_ = std::move(answer);
}

void HeadlessJobHost::queueOverwriteAnswer(OverwriteReply answer)
{
    std::lock_guard lock(mutex_);
    overwriteAnswers_.push_back(std::move(answer));
}

void HeadlessJobHost::queueOutputNameAnswer(OutputNameAnswer answer)
{
    std::lock_guard lock(mutex_);
    outputNameAnswers_.push_back(std::move(answer));
}

std::vector<HeadlessJobHost::Question> HeadlessJobHost::overwriteQuestions() const
{
    std::lock_guard lock(mutex_);
    return overwriteQuestions_;
}

std::vector<HeadlessJobHost::Question> HeadlessJobHost::outputNameQuestions() const
{
    std::lock_guard lock(mutex_);
    return outputNameQuestions_;
}

std::vector<std::string> HeadlessJobHost::createdFiles() const
{
    std::lock_guard lock(mutex_);
    return createdFiles_;
}

std::vector<std::shared_ptr<RowRecord>> HeadlessJobHost::rows() const
{
    std::lock_guard lock(mutex_);
    return rows_;
}

bool HeadlessJobHost::nextFinished(FinishedJob& job, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups; false means the timeout passed with the queue
    // still empty.
    if (!finishedChanged_.wait_for(lock, timeout, [this] { return !finished_.empty(); }))
        return false;
    job = finished_.front();
    finished_.pop_front();
    return true;
}

bool HeadlessJobHost::waitForJobs(std::chrono::milliseconds timeout,
                                  const std::function<void(const FinishedJob&)>& seen)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!jobs.empty()) {
        // The time left is recomputed each round, so the whole wait stays within the timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        FinishedJob job;
        // With no time left, this returns false without waiting.
        if (left.count() <= 0 || !nextFinished(job, left))
            return false;
        if (seen)
            seen(job);
        // std::visit passes the decode or encode pointer to the matching jobFinished overload, on
        // this thread as the main window would.
        std::visit([this](auto* finished) { drops.jobFinished(finished); }, job);
    }
    return true;
}
