#include "engine/decode.h"

#include "core/commands.h"
#include "core/directory.h"
#include "engine/jobview.h"
#include "core/language.h"
#include "engine/outputregistry.h"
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
#include <system_error>
#include <unistd.h>

namespace {

constexpr unsigned long sourceNotDeletedText = 5010;
constexpr unsigned long outputNotCreatedText = 5011;
constexpr unsigned long partNotOpenedText = 5012;
constexpr unsigned long outputWriteFailedText = 5013;
constexpr unsigned long outputIsPartText = 5014;
constexpr unsigned long outputBusyText = 5015;
constexpr unsigned long partReadFailedText = 5016;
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


} // namespace

UUDecode::UUDecode(const UUDecodeGroup& group, JobHost* owner, DirectoryContainer* container)
    : group(group), owner(owner), container(container)
{
    row = owner->CreateProgressRow();
    rowHeight = row->RowHeight();
    owner->growProgressArea(rowHeight);
    try {
        thread = std::thread([this] { Run(); });
    } catch (...) {
        // No worker will shrink the area again.
        owner->shrinkProgressArea(rowHeight);
        throw;
    }
}

UUDecode::~UUDecode()
{
    if (thread.joinable())
        thread.join();
}

std::uint64_t UUDecode::EstimateLines(std::uint64_t totalBytes)
{
    const std::uint64_t lines = totalBytes / 62;
    if (lines >= 50)
        return lines - 50;
    // Below 3100 bytes: the 32-bit wrap that keeps a small job's display at 0%.
    return static_cast<std::uint32_t>(lines - 50);
}

std::uint64_t UUDecode::EstimateLines(const UUDecodeGroup::PartSet& parts)
{
    return EstimateLines(PartBytes(parts));
}

std::uint64_t UUDecode::PartBytes(const UUDecodeGroup::PartSet& parts)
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
    partBytes = group.Files() ? group.Files()->InputBytes() : group.Parts() ? PartBytes(*group.Parts()) : 0;
    decoder.SetTotalLines(EstimateLines(partBytes));
}

std::string UUDecode::BoxTitle() const
{
    // With many jobs' boxes open at once, the title tells whose each is.
    const std::string part = !currentPart.empty() ? currentPart
        : group.Parts() && !group.Parts()->empty() ? *group.Parts()->begin()
                                                   : std::string();
    const std::vector<std::string> names{FileNameOf(group.Key()), FileNameOf(part)};
    try {
        return FillText(LoadText(boxTitleText), names);
    } catch (const std::exception&) {
        // Without the language module the box must still come up.
        return names[0] + " < " + names[1];
    }
}

void UUDecode::ShowError(const std::string& text)
{
    platform::MessageBox(text, platform::MessageIcon::error)
        .owner(row ? row->MessageOwner() : nullptr)
        .title(BoxTitle())
        .fixed()
        .show();
}

void UUDecode::ShowFailure(const IException& exception)
{
    platform::MessageBox::Failure(exception)
        .owner(row ? row->MessageOwner() : nullptr)
        .title(BoxTitle())
        .fixed()
        .show();
}

void UUDecode::ReportPath(unsigned long textId, const std::string& path, int error)
{
    std::vector<std::string> values{path};
    if (error != 0)
        values.push_back(std::generic_category().message(error));
    ShowError(FillText(LoadText(textId), values));
}

bool UUDecode::OpenOutput(const std::string& path)
{
    if (!group.Files()) {
        group.SetFiles(std::make_shared<JobFiles>(nullptr, path));
        for (const std::string& partPath : *group.Parts())
            group.Files()->AddInput(partPath);
    }
    // Written under a name of its own until it is done, so that neither a
    // stop nor a crash leaves a short file under the name of a whole one;
    // never over one of the job's parts (in any spelling, under any name),
    // nor over a file another job reads, writes or has written.
    const JobFiles::Opening opening
        = group.Files()->OpenOutput(output, path, OutputFile::FlushMode::buffered, true);
    ReportOpening(opening, outputNotCreatedText);
    return static_cast<bool>(opening);
}

void UUDecode::ReportOpening(const JobFiles::Opening& opening, unsigned long failedText)
{
    const std::string& path = group.Key();
    switch (opening.result) {
    case JobFiles::Opening::done:
        break;
    case JobFiles::Opening::ownFile:
        ShowError(FillText(LoadText(outputIsPartText), path));
        break;
    case JobFiles::Opening::othersFile:
        ShowError(FillText(LoadText(outputBusyText), std::vector<std::string>{path, opening.otherJob}));
        break;
    case JobFiles::Opening::failed:
        ReportPath(opening.error == EISDIR ? outputNotCreatedText : failedText, path, opening.error);
        break;
    }
}

bool UUDecode::FinishOutput(Outcome& result)
{
    const std::string& path = group.Key();
    if (result == Outcome::stopped) {
        group.Files()->DropOutput(output);
        ShowError(FillText(LoadText(stoppedText), path));
        return false;
    }
    if (!output.Good()) {
        result = Outcome::failed;
        ReportPath(outputWriteFailedText, path, output.Error());
        group.Files()->DropOutput(output);
        return false;
    }
    // The finished file takes its name, and no other job writes it again.
    const JobFiles::Opening kept = group.Files()->KeepOutput(output);
    if (!kept) {
        result = Outcome::failed;
        ReportOpening(kept, outputWriteFailedText);
        return false;
    }
    return true;
}

void UUDecode::DeleteSources()
{
    // Nothing is deleted unless the output on disk is still the file that
    // was written and every part is still the file that was read.
    if (!output.StillInPlace()) {
        ShowError(FillText(LoadText(outputReplacedText), group.Key()));
        return;
    }
    if (!replacedPart.empty()) {
        ShowError(FillText(LoadText(partReplacedText), replacedPart));
        return;
    }
    std::vector<std::pair<std::string, int>> failed;
    const JobFiles::SourceRefusal refusal
        = group.Files()->DeleteSources(std::vector<std::string>(group.Parts()->begin(), group.Parts()->end()), failed);
    switch (refusal.reason) {
    case JobFiles::SourceRefusal::none:
        break;
    case JobFiles::SourceRefusal::held:
        ShowError(FillText(LoadText(partHeldText), std::vector<std::string>{refusal.path, refusal.otherJob}));
        return;
    case JobFiles::SourceRefusal::changed:
        ShowError(FillText(LoadText(partReplacedText), refusal.path));
        return;
    }
    for (const auto& failure : failed) {
        platform::MessageBox(FillText(LoadText(sourceNotDeletedText), FileNameOf(failure.first)),
                             platform::MessageIcon::error)
            .owner(owner ? owner->Window() : nullptr, owner ? owner->Title() : std::string())
            .fixed()
            .show();
    }
}

void UUDecode::PartStarted(const std::string& path)
{
    // A part swapped for another file while the job runs must not be
    // deleted as if it had been read.
    // Checked on the part open now, as fstat gives it.
    if (replacedPart.empty() && group.Files()) {
        const struct stat* opened = decoder.Part().Status();
        if (opened == nullptr || !group.Files()->IsInputAsTaken(path, *opened))
            replacedPart = path;
    }
    currentPart = path;
    row->SetSourceText(path, PathFit::fitted);
    if (!row->SourceTextVisible())
        row->ShowTextsAndIndicator();
}

void UUDecode::Percent(unsigned percent)
{
    row->ShowPercent(percent);
}

void UUDecode::Failure(const IException& exception)
{
    ShowFailure(exception);
}

void UUDecode::Problem(GroupDecoder::PartProblem problem, const std::string& path, int error)
{
    currentPart = path;
    switch (problem) {
    case GroupDecoder::PartProblem::notOpened:
        ReportPath(partNotOpenedText, path, error);
        break;
    case GroupDecoder::PartProblem::readFailed:
        ReportPath(partReadFailedText, path, error);
        break;
    case GroupDecoder::PartProblem::shrank:
        ShowError(FillText(LoadText(partShrankText), path));
        break;
    }
}

void UUDecode::Doubt(GroupDecoder::Doubt doubt, const std::string& path, const std::string& next)
{
    const std::string& outputPath = group.Key();
    doubtShown = true;
    switch (doubt) {
    case GroupDecoder::Doubt::strayLine:
    case GroupDecoder::Doubt::cutLine:
        ShowError(FillText(LoadText(strayLineText), std::vector<std::string>{path, outputPath}));
        break;
    case GroupDecoder::Doubt::afterEnd:
        ShowError(FillText(LoadText(dataAfterEndText), std::vector<std::string>{path, outputPath}));
        break;
    case GroupDecoder::Doubt::repeatedPart:
        ShowError(FillText(LoadText(repeatedPartText), std::vector<std::string>{path, outputPath}));
        break;
    case GroupDecoder::Doubt::missingPart:
        ShowError(FillText(LoadText(missingPartsText), std::vector<std::string>{path, next, outputPath}));
        break;
    }
}

void UUDecode::Run()
{
    const std::string outputPath = group.Key();
    Outcome result = Outcome::refused;
    bool outputWritten = false;

    // Whatever goes wrong in here, the job still takes its ending steps: an
    // exception that left the worker would end the whole program, and a job
    // that never reports its end would never leave the main window.
    try {
        row->ShowProgressSetCanvas();
        row->MoveArmTo(0);
        row->SetOutputText(outputPath, PathFit::fitted);
        const bool outputOpen = group.Parts() && OpenOutput(outputPath);
        EstimateTotalLines();
        platform::SetThreadPriority(platform::ThreadPriority::idle);

        // Nothing is decoded without an output; the parts stay as they are.
        if (outputOpen) {
            decoder.ExpectInput(partBytes);
            switch (decoder.DecodeParts(*group.Parts(), output, *this)) {
            case GroupDecoder::Outcome::complete:
                result = Outcome::complete;
                break;
            case GroupDecoder::Outcome::incomplete:
                result = Outcome::incomplete;
                break;
            case GroupDecoder::Outcome::failed:
                result = Outcome::failed;
                break;
            case GroupDecoder::Outcome::stopped:
                result = Outcome::stopped;
                break;
            case GroupDecoder::Outcome::doubtful:
                result = Outcome::doubtful;
                break;
            }
            outputWritten = FinishOutput(result);
            // A short output passed off as the file would cost the user the
            // parts it came from; say so, and keep them.
            if (result == Outcome::incomplete && !doubtShown)
                ShowError(FillText(LoadText(outputIncompleteText), outputPath));
        }

        if (outputWritten && result == Outcome::complete && settings != nullptr
            && settings->DecodeDeleteSource() != 0)
            DeleteSources();
        if (!output.Close() && outputWritten && result != Outcome::failed) {
            result = Outcome::failed;
            ReportPath(outputWriteFailedText, outputPath, output.Error());
        }
    } catch (const std::exception& exception) {
        result = Outcome::failed;
        if (group.Files())
            group.Files()->DropOutput(output);
        output.Close();
        try {
            ShowError(exception.what());
        } catch (...) {
        }
    }
    outcome = result;
    platform::SetThreadPriority(platform::ThreadPriority::regular);
    owner->shrinkProgressArea(rowHeight);
    group.ReleaseParts();
    group.ReleaseFiles();
    // Only a file that took its final name is on disk to be listed.
    if (outputWritten)
        owner->PostFileCreated(container, outputPath);
    owner->PostDecodeFinished(this);
}
