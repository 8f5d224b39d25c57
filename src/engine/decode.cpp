#include "engine/decode.h"

#include "core/commands.h"
#include "core/directory.h"
#include "engine/jobview.h"
#include "core/language.h"
#include "engine/outputregistry.h"
#include "engine/overwriteanswer.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/threadpriority.h"
#include "core/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned long sourceNotDeletedText = 5010;
constexpr unsigned long outputNotCreatedText = 5011;
constexpr unsigned long partNotOpenedText = 5012;
constexpr unsigned long outputWriteFailedText = 5013;
constexpr unsigned long outputIsPartText = 5014;
constexpr unsigned long outputBusyText = 5015;
constexpr unsigned long partReadFailedText = 5016;
constexpr unsigned long nameInUseText = 5023;
constexpr unsigned long outputIncompleteText = 5030;
constexpr unsigned long partShrankText = 5031;
constexpr unsigned long strayLineText = 5032;
constexpr unsigned long dataAfterEndText = 5033;
constexpr unsigned long missingPartsText = 5034;
constexpr unsigned long repeatedPartText = 5035;
constexpr unsigned long outputReplacedText = 5040;
constexpr unsigned long partReplacedText = 5041;
constexpr unsigned long partHeldText = 5042;
constexpr unsigned long stoppedText = 5043;
constexpr unsigned long boxTitleText = 5045;
constexpr unsigned long outputOfDropText = 5046;

UUDecode::Outcome outcomeOf(GroupDecoder::Outcome outcome)
{
    switch (outcome) {
    case GroupDecoder::Outcome::complete: return UUDecode::Outcome::complete;
    case GroupDecoder::Outcome::incomplete: return UUDecode::Outcome::incomplete;
    case GroupDecoder::Outcome::failed: return UUDecode::Outcome::failed;
    case GroupDecoder::Outcome::stopped: return UUDecode::Outcome::stopped;
    case GroupDecoder::Outcome::doubtful: return UUDecode::Outcome::doubtful;
    }
    return UUDecode::Outcome::refused;
}

} // namespace

UUDecode::UUDecode(const UUDecodeGroup& group, JobHost* owner, DirectoryContainer* container)
    : WorkerJob(owner, container, BoxStyle::titledFixed), group(group)
{
    growProgressArea();
    startWorker();
}

UUDecode::~UUDecode()
{
    joinWorker();
}

std::uint64_t UUDecode::estimateLines(std::uint64_t totalBytes)
{
    const std::uint64_t lines = totalBytes / 62;
    if (lines >= 50)
        return lines - 50;
    // Below 3100 bytes: the 32-bit wrap that keeps a small job's display at 0%.
    return static_cast<std::uint32_t>(lines - 50);
}

std::uint64_t UUDecode::estimateLines(const UUDecodeGroup::PartSet& parts)
{
    return estimateLines(sizeOfParts(parts));
}

std::uint64_t UUDecode::sizeOfParts(const UUDecodeGroup::PartSet& parts)
{
    std::uint64_t sum = 0;
    for (const std::string& path : parts) {
        // O_NONBLOCK: a FIFO among the parts must not stall the estimate.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat status {};
        if (::fstat(fd, &status) == 0 && status.st_size > 0)
            sum += static_cast<std::uint64_t>(status.st_size);
        ::close(fd);
    }
    return sum;
}

void UUDecode::EstimateTotalLines()
{
    // The sizes the batch took when it entered the parts; no part is
    // looked at again for an estimate.
    partBytes = group.files() ? group.files()->inputBytes() : group.Parts() ? sizeOfParts(*group.Parts()) : 0;
    if (decoder)
        decoder->setTotalLines(estimateLines(partBytes));
}

std::string UUDecode::boxTitle() const
{
    // With many jobs' boxes open at once, the title tells whose each is.
    const std::string part = !currentPart.empty() ? currentPart
        : group.Parts() && !group.Parts()->empty() ? *group.Parts()->begin()
                                                   : std::string();
    const std::vector<std::string> names{FileNameOf(group.Key()), FileNameOf(part)};
    try {
        return fillText(loadText(boxTitleText), names);
    } catch (const std::exception&) {
        // Without the language module the box must still come up.
        return names[0] + " < " + names[1];
    }
}

bool UUDecode::openOutput(const std::string& path)
{
    if (!group.files()) {
        group.setFiles(std::make_shared<JobFiles>(nullptr, path));
        for (const std::string& partPath : *group.Parts())
            group.files()->addInput(partPath);
    }
    // Written under a name of its own until it is done, so that neither a
    // stop nor a crash leaves a short file under the name of a whole one;
    // never over one of the job's parts (in any spelling, under any name),
    // nor over a file another job that is queued or running reads or writes.
    const JobFiles::Opening opening = group.files()->openOutput(
        output, JobFiles::OutputName(path, JobFiles::OutputName::Writing::unfinished), OutputFile::FlushMode::buffered);
    reportOpening(opening, outputNotCreatedText);
    return static_cast<bool>(opening);
}

void UUDecode::reportOpening(const JobFiles::Opening& opening, unsigned long failedText)
{
    const std::string& path = outputName;
    switch (opening.result) {
    case JobFiles::Opening::done:
        break;
    case JobFiles::Opening::ownFile:
        showText(outputIsPartText, {path});
        break;
    case JobFiles::Opening::othersFile:
        // A job that has ended is named by nothing.
        if (opening.otherJob.empty())
            showText(outputOfDropText, {path});
        else
            showText(outputBusyText, {path, opening.otherJob});
        break;
    case JobFiles::Opening::failed:
        showPathError(opening.error == EISDIR ? outputNotCreatedText : failedText, path, opening.error);
        break;
    }
}

bool UUDecode::finishOutput(Outcome& result)
{
    const std::string& path = outputName;
    if (result == Outcome::stopped) {
        group.files()->dropOutput(output);
        showText(stoppedText, {path});
        return false;
    }
    if (!output.good()) {
        result = Outcome::failed;
        showPathError(outputWriteFailedText, path, output.error());
        group.files()->dropOutput(output);
        return false;
    }
    // The finished file takes its name, and no other job writes it again.
    // The name must be on disk before a part is deleted; otherwise a crash
    // can at worst leave the whole file under its unfinished name beside
    // the parts, and the directory need not be synced for each small job.
    for (;;) {
        // What stands under the name now is replaced only where the
        // overwrite setting, read now, or the answer about that very file
        // lets it be.
        const OutputFile::Replaceable replaceable{settings != nullptr && settings->DecodeOverwriteFiles() != 0,
                                                  group.files()->replaceable()};
        const JobFiles::Opening kept = group.files()->keepOutput(
            output, deletesSources(result) ? OutputFile::NameSync::withDirectory : OutputFile::NameSync::fileOnly,
            replaceable);
        if (kept)
            return true;
        if (!kept.taken) {
            result = Outcome::failed;
            reportOpening(kept, outputWriteFailedText);
            return false;
        }
        if (!askAboutTakenName(result))
            return false;
    }
}

bool UUDecode::askAboutTakenName(Outcome& result)
{
    const FileIdentity found = output.takenBy();
    for (;;) {
        std::string newName;
        const OverwriteAnswer answer
            = overwriteAnswerOf(owner->AskOverwrite(outputName, outputName, newName), newName);
        switch (answer) {
        case OverwriteAnswer::overwrite:
            group.files()->mayReplace(found);
            return true;
        case OverwriteAnswer::newName: {
            if (newName.find('/') == std::string::npos)
                newName = outputName.substr(0, outputName.rfind('/') + 1) + newName;
            std::string otherJob;
            if (!group.files()->renameOutput(output, newName, &otherJob)) {
                showText(nameInUseText, {newName});
                continue;
            }
            outputName = newName;
            return true;
        }
        case OverwriteAnswer::cancelAll:
            requestDecodeStop();
            break;
        case OverwriteAnswer::skip:
            break;
        }
        // Left out: nothing is written, and every part stays.
        group.files()->dropOutput(output);
        result = Outcome::refused;
        return false;
    }
}

bool UUDecode::deletesSources(Outcome result)
{
    return result == Outcome::complete && settings != nullptr && settings->DecodeDeleteSource() != 0;
}

void UUDecode::DeleteSources()
{
    // Nothing is deleted unless the output on disk is still the file that
    // was written and every part is still the file that was read.
    if (!output.stillInPlace()) {
        showText(outputReplacedText, {group.Key()});
        return;
    }
    if (!replacedPart.empty()) {
        showText(partReplacedText, {replacedPart});
        return;
    }
    std::vector<std::pair<std::string, int>> failed;
    const JobFiles::SourceRefusal refusal
        = group.files()->DeleteSources(std::vector<std::string>(group.Parts()->begin(), group.Parts()->end()), failed);
    switch (refusal.reason) {
    case JobFiles::SourceRefusal::none:
        break;
    case JobFiles::SourceRefusal::held:
        showText(partHeldText, {refusal.path, refusal.otherJob});
        return;
    case JobFiles::SourceRefusal::changed:
        showText(partReplacedText, {refusal.path});
        return;
    }
    for (const auto& failure : failed) {
        platform::MessageBox(fillText(loadText(sourceNotDeletedText), FileNameOf(failure.first)),
                             platform::MessageIcon::error)
            .owner(owner ? owner->ownerWindow() : nullptr, owner ? owner->ownerTitle() : std::string())
            .fixed()
            .show();
    }
}

void UUDecode::partStarted(const std::string& path)
{
    // A part swapped for another file while the job runs must not be
    // deleted as if it had been read. Checked on the part open now, as
    // fstat gives it; a part the batch handed on was checked as it opened
    // (its bytes and its descriptor are by construction the file the batch
    // took; one opened again by name was compared with the batch's look).
    if (replacedPart.empty() && group.files() && !decoder->partTakenFromBatch()) {
        const struct stat* opened = decoder->part().status();
        if (opened == nullptr || !group.files()->isInputAsTaken(path, *opened))
            replacedPart = path;
    }
    currentPart = path;
    showSource(path);
}

void UUDecode::percent(unsigned percent)
{
    row->showPercent(percent);
}

void UUDecode::failure(const IException& exception)
{
    showFailure(exception);
}

void UUDecode::problem(GroupDecoder::PartProblem problem, const std::string& path, int error)
{
    currentPart = path;
    switch (problem) {
    case GroupDecoder::PartProblem::notOpened:
        showPathError(partNotOpenedText, path, error);
        break;
    case GroupDecoder::PartProblem::readFailed:
        showPathError(partReadFailedText, path, error);
        break;
    case GroupDecoder::PartProblem::shrank:
        showText(partShrankText, {path});
        break;
    }
}

void UUDecode::doubt(GroupDecoder::Doubt doubt, const std::string& path, const std::string& next)
{
    const std::string& outputPath = group.Key();
    doubtShown = true;
    switch (doubt) {
    case GroupDecoder::Doubt::strayLine:
    case GroupDecoder::Doubt::cutLine:
        showText(strayLineText, {path, outputPath});
        break;
    case GroupDecoder::Doubt::afterEnd:
        showText(dataAfterEndText, {path, outputPath});
        break;
    case GroupDecoder::Doubt::repeatedPart:
        showText(repeatedPartText, {path, outputPath});
        break;
    case GroupDecoder::Doubt::missingPart:
        showText(missingPartsText, {path, next, outputPath});
        break;
    }
}

void UUDecode::Run()
{
    outputName = group.Key();
    const std::string& outputPath = outputName;
    Outcome result = Outcome::refused;
    bool outputWritten = false;

    decoder = std::make_unique<GroupDecoder>(stopTicket);
    row->setOutputText(outputPath, PathFit::fitted);
    const bool outputOpen = group.Parts() && openOutput(outputPath);
    EstimateTotalLines();
    platform::setThreadPriority(platform::ThreadPriority::idle);

    // Nothing is decoded without an output; the parts stay as they are.
    if (outputOpen) {
        decoder->expectInput(partBytes);
        decoder->readPartsFrom(group.partsRead().get());
        decoder->expectBeginName(group.beginName());
        result = outcomeOf(decoder->decodeParts(*group.Parts(), output, *this));
        decoder->readPartsFrom(nullptr);
        group.releasePartsRead();
        decoder->releaseBuffers();
        outputWritten = finishOutput(result);
        // Only a file that took its final name is on disk to be listed.
        if (outputWritten)
            announceAtEnd(outputPath);
        // A short output passed off as the file would cost the user the
        // parts it came from; say so, and keep them.
        if (result == Outcome::incomplete && !doubtShown)
            showText(outputIncompleteText, {outputPath});
    }

    if (outputWritten && deletesSources(result))
        DeleteSources();
    if (!output.close() && outputWritten && result != Outcome::failed) {
        result = Outcome::failed;
        showPathError(outputWriteFailedText, outputPath, output.error());
    }
    outcome = result;
}

void UUDecode::workFailed()
{
    outcome = Outcome::failed;
    if (group.files())
        group.files()->dropOutput(output);
    output.close();
}

void UUDecode::workEnded()
{
    // A finished job waits for its batch to end: it keeps no more than it
    // must.
    decoder.reset();
    std::string().swap(currentPart);
    std::string().swap(replacedPart);
    group.releasePartsRead();
    group.releaseParts();
    // Its files are ordinary files to other batches from here on, though
    // the batch may still hold the group while it asks about later ones.
    if (group.files())
        group.files()->finish();
    group.releaseFiles();
}

void UUDecode::postFinished()
{
    owner->postDecodeFinished(this);
}
