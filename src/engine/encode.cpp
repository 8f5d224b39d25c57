#include "engine/encode.h"

#include "core/commands.h"
#include "core/directory.h"
#include "engine/jobview.h"
#include "engine/outputregistry.h"
#include "core/language.h"
#include "engine/uucodec.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/threadpriority.h"
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Texts of the messages an encode job shows.
constexpr unsigned long fstatFailedText = 32932;
constexpr unsigned long inputOpenFailedText = 32933;
constexpr unsigned long outputIsInputText = 5020;
constexpr unsigned long outputOpenFailedText = 5021;
constexpr unsigned long outputWriteFailedText = 5022;
constexpr unsigned long nameInUseText = 5023;
constexpr unsigned long inputReadFailedText = 5024;
constexpr unsigned long inputShrankText = 5026;
constexpr unsigned long stoppedText = 5027;
constexpr unsigned long notRegularText = 5028;

// The job's place among the batch's files; without one, a batch of its own.
std::shared_ptr<JobFiles> filesOf(const std::string& inputPath, std::shared_ptr<JobFiles> files)
{
    if (!files) {
        files = std::make_shared<JobFiles>(nullptr, inputPath);
        files->addInput(inputPath);
    }
    return files;
}

// Automatic names are put behind the directory as they stand; without its
// separator they would land beside the directory instead of in it.
std::string outputDirectoryOf(const JobHost& owner)
{
    std::string directory = owner.dropDirectory();
    AppendBackslash(directory);
    return directory;
}

} // namespace

UUEncode::UUEncode(const std::string& inputPath, JobHost* owner, DirectoryContainer* container,
                   std::shared_ptr<JobFiles> files)
    : WorkerJob(owner, container, BoxStyle::plain),
      inputPath(inputPath),
      files(filesOf(inputPath, std::move(files))),
      names(owner, inputPath, outputDirectoryOf(*owner), this->files,
            [this](const std::string& text, platform::MessageIcon icon) {
                showBox(platform::MessageBox(text, icon));
            })
{
    startWorker();
}

UUEncode::~UUEncode()
{
    joinWorker();
    if (inputFd >= 0)
        ::close(inputFd);
}

void UUEncode::reportOutputFailure(unsigned long textId, const OutputFile& output)
{
    showText(textId, {output.path(), output.errorText()});
}

bool UUEncode::openPartFile(OutputFile& output, const std::string& name)
{
    // Never the input or an earlier part (in any spelling, under any name),
    // nor a file another job reads, writes or has written; checked again on
    // the open file, so a name that came to point at one after it was chosen
    // is refused rather than emptied.
    const JobFiles::Opening opening = names.openChosen(output, OutputFile::FlushMode::perLine);
    switch (opening.result) {
    case JobFiles::Opening::done:
        return true;
    case JobFiles::Opening::ownFile:
        showText(outputIsInputText, {name});
        return false;
    case JobFiles::Opening::othersFile:
        showText(nameInUseText, {name});
        return false;
    case JobFiles::Opening::failed:
        break;
    }
    reportOutputFailure(outputOpenFailedText, output);
    return false;
}

bool UUEncode::closePart(OutputFile& output)
{
    if (!output.close()) {
        cutShort(PartEncoder::Status::outputFailed, output);
        return false;
    }
    // The part is written: no other job writes it again in this run.
    files->keepOutput(output);
    announceFile(partName);
    return true;
}

PartEncoder::Opened UUEncode::OpenPart(OutputFile& output, std::uint32_t number)
{
    if (names.NextOutputFileName(partName) != 0)
        return PartEncoder::Opened::stop;
    if (number == 1) {
        growProgressArea();
        row->setOutputText(partName, PathFit::fitted);
    } else {
        row->setOutputText(partName, PathFit::full);
    }
    if (!openPartFile(output, partName)) {
        // Nothing was written, so there is nothing to announce.
        names.releaseClaim();
        return PartEncoder::Opened::failed;
    }
    if (number == 1)
        platform::setThreadPriority(platform::ThreadPriority::idle);
    return PartEncoder::Opened::opened;
}

PartEncoder::Split UUEncode::currentSplit() const
{
    PartEncoder::Split split;
    split.multiPart = settings->MultiPartOutput() != 0;
    split.maxPartSize = static_cast<std::uint32_t>(settings->MaxPartSize());
    return split;
}

void UUEncode::percent(unsigned percent)
{
    row->showPercent(percent);
}

void UUEncode::headerFailed(const IException& exception)
{
    showFailure(exception);
}

void UUEncode::cutShort(PartEncoder::Status status, OutputFile& output)
{
    const std::string part = output.path();
    const std::string reason = output.errorText();
    // Removed before the message waits for its answer: a part without its
    // end must not be taken for a whole one, by the user or a decoder.
    files->dropOutput(output);
    switch (status) {
    case PartEncoder::Status::inputFailed:
        showText(inputReadFailedText, {inputPath, std::generic_category().message(encoder->inputError()), part});
        break;
    case PartEncoder::Status::inputShrank:
        showText(inputShrankText,
                 {inputPath, std::to_string(encoder->inputBytes()), std::to_string(encoder->inputSize()), part});
        break;
    case PartEncoder::Status::stopped:
        showText(stoppedText, {inputPath, part});
        break;
    case PartEncoder::Status::headerFailed:
    case PartEncoder::Status::unexpectedFailure:
        // Shown as the failure itself.
        break;
    default:
        showText(outputWriteFailedText, {part, reason});
        break;
    }
}

bool UUEncode::openInput(std::string& reason)
{
    // O_NONBLOCK keeps a FIFO without a writer from holding the worker in
    // open(2). Only a regular file has an end to encode up to: a FIFO or a
    // device such as /dev/zero would block the job or fill the disk.
    inputFd = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    int error = 0;
    if (inputFd < 0) {
        error = errno;
        // A socket is refused as "no such device or address"; what it is
        // tells the user more.
        if (error == ENXIO && ::stat(inputPath.c_str(), &status) == 0)
            error = 0;
    } else if (::fstat(inputFd, &status) != 0) {
        error = errno;
    }
    if (error == 0 && S_ISREG(status.st_mode)) {
        ::fcntl(inputFd, F_SETFL, ::fcntl(inputFd, F_GETFL) & ~O_NONBLOCK);
        return true;
    }
    if (inputFd >= 0) {
        ::close(inputFd);
        inputFd = -1;
    }
    if (error == 0 && S_ISDIR(status.st_mode))
        error = EISDIR;
    reason = error != 0 ? std::generic_category().message(error) : loadText(notRegularText);
    return false;
}

void UUEncode::Run()
{
    showSource(inputPath);
    if (std::string reason; !openInput(reason)) {
        showText(inputOpenFailedText, {FileNameOf(inputPath), reason});
        return;
    }
    names.setInput(inputFd);
    encoder = std::make_unique<PartEncoder>(inputFd, FileNameOf(inputPath));
    encoder->Run(*this);
    encoder->releaseBuffer();
}

void UUEncode::workFailed()
{
    names.releaseClaim();
}

void UUEncode::workEnded()
{
    if (inputFd >= 0) {
        ::close(inputFd);
        inputFd = -1;
    }
}

void UUEncode::postFinished()
{
    owner->postEncodeFinished(this);
}

void UUEncode::throwFstatException() const
{
    IAccessError error(fillText(loadText(fstatFailedText), FileNameOf(inputPath)), 1,
                       IException::Severity::unrecoverable);
    error.addLocation({"src/encode", "UUEncode::throwFstatException()", 68});
    throw error;
}
