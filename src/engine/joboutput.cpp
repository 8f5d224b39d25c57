#include "engine/jobfiles.h"

#include <cerrno>
#include <utility>

// The job's output: the batch's claim of it, opening it, keeping it under
// its name or dropping it.

using OutputRegistry::Gone;
using OutputRegistry::goneAmong;
using OutputRegistry::Registry;

OutputClaim JobFiles::claimJobOutput(const std::string& path, std::string* otherJob, struct stat& named)
{
    auto look = std::make_unique<BatchClaim>();
    std::vector<std::string> keys{batch_->jobOutputKey(path, look->directory)};
    std::optional<FileIdentity> identity;
    if (::lstat(path.c_str(), &named) == 0)
        identity = FileIdentity{named.st_dev, named.st_ino};
    else
        named.st_mode = 0;
    std::vector<OutputClaim> claims = claimKeys(std::move(keys), {identity}, nullptr, otherJob);
    if (claims.empty())
        return OutputClaim();
    look->id = claims.front().id_;
    look->path = path;
    look->named = identity;
    look->link = S_ISLNK(named.st_mode);
    look->nameMax = batch_->nameMax(path.substr(0, path.rfind('/') + 1));
    batchClaim_ = std::move(look);
    return std::move(claims.front());
}

void JobFiles::holdJobOutput(OutputClaim&& claim)
{
    if (batchClaim_ && claim && claim.id_ == batchClaim_->id)
        batchClaim_->claim = std::move(claim);
    else
        hold(std::move(claim));
}

JobFiles::Opening JobFiles::openOutput(OutputFile& file, OutputName name, OutputFile::FlushMode mode)
{
    if (name.claim && name.made.isOpen()) {
        // New and empty, made under the claim: nobody else's file.
        Opening opening;
        if (file.adopt(name.path, std::move(name.made), mode) != OutputFile::OpenResult::opened) {
            opening.result = Opening::failed;
            opening.error = file.error();
            return opening;
        }
        output_ = std::move(name.claim);
        outputPath_ = std::move(name.path);
        return opening;
    }
    if (name.claim)
        return openClaimed(file, name.path, std::move(name.claim), mode, name.unfinished);
    if (name.unfinished && batchClaim_ && batchClaim_->claim && batchClaim_->path == name.path) {
        const std::unique_ptr<BatchClaim> claimed = std::move(batchClaim_);
        if (std::optional<Opening> opening = openBatchClaimed(file, *claimed, mode))
            return std::move(*opening);
        // Looked at again below; the batch's claim stays the job's.
        hold(std::move(claimed->claim));
    }
    return openLooked(file, name.path, mode, name.unfinished);
}

std::optional<JobFiles::Opening> JobFiles::openBatchClaimed(OutputFile& file, BatchClaim& claimed,
                                                           OutputFile::FlushMode mode)
{
    // The claim's look answers for the name while the directory is the one
    // its key was made under; a link is followed by the full look.
    const std::size_t nameStart = claimed.path.rfind('/') + 1;
    FileIdentity directory;
    if (claimed.link || !claimed.directory
        || !identityOf(nameStart == 0 ? std::string(".") : claimed.path.substr(0, nameStart), directory)
        || directory != *claimed.directory)
        return std::nullopt;
    // Whose the file is, asked of the registry now, under the key the claim
    // was made with: a job that entered the name since is met here.
    Opening opening;
    Holder holder = Holder::nobody;
    {
        const FileIdentity* named = claimed.named ? &*claimed.named : nullptr;
        const Gone gone = goneAmong({named});
        Registry& registry = OutputRegistry::registry();
        std::lock_guard lock(registry.mutex);
        const auto entry = registry.entries.find(claimed.claim.id_);
        if (entry == registry.entries.end())
            return std::nullopt;
        holder = registry.whoHolds(entry->second.key, named, gone, asker(), &opening.otherJob);
    }
    if (holder != Holder::nobody) {
        opening.result = holder == Holder::otherJob ? Opening::othersFile : Opening::ownFile;
        hold(std::move(claimed.claim));
        return opening;
    }
    if (file.openUnfinished(claimed.path, mode, claimed.nameMax) != OutputFile::OpenResult::opened) {
        opening.result = Opening::failed;
        opening.error = file.error();
        hold(std::move(claimed.claim));
        return opening;
    }
    output_ = std::move(claimed.claim);
    outputFromBatch_ = true;
    outputPath_ = std::move(claimed.path);
    return opening;
}

JobFiles::Opening JobFiles::openLooked(OutputFile& file, const std::string& path, OutputFile::FlushMode mode,
                                       bool unfinished)
{
    Opening opening;
    // One key for the look and the claim: the name's directory is resolved
    // once.
    const NameLook look = lookAt(path);
    switch (whoHolds(look, &opening.otherJob)) {
    case Holder::nobody:
        break;
    case Holder::ownInput:
    case Holder::ownOutput:
        opening.result = Opening::ownFile;
        return opening;
    case Holder::otherJob:
        opening.result = Opening::othersFile;
        return opening;
    }
    OutputClaim claim = claimOutput(look, &opening.otherJob);
    if (!claim) {
        opening.result = Opening::othersFile;
        return opening;
    }
    return openClaimed(file, path, std::move(claim), mode, unfinished);
}

OutputFile::Protect JobFiles::mustStay(Holder& found, std::string& otherJob) const
{
    return [this, &found, &otherJob](const FileIdentity& identity) {
        found = whoHolds(std::string(), &identity, &otherJob);
        return found != Holder::nobody;
    };
}

JobFiles::Opening JobFiles::openClaimed(OutputFile& file, const std::string& path, OutputClaim&& claim,
                                        OutputFile::FlushMode mode, bool unfinished)
{
    Opening opening;
    // Checked again on the open file, before it is emptied: a file put
    // under the name meanwhile, or one known under another name.
    Holder found = Holder::nobody;
    const OutputFile::OpenResult result = unfinished
        ? file.openUnfinished(path, mode, batch_->nameMax(path.substr(0, path.rfind('/') + 1)))
        : file.open(path, mode, mustStay(found, opening.otherJob));
    switch (result) {
    case OutputFile::OpenResult::opened:
        output_ = std::move(claim);
        outputPath_ = path;
        return opening;
    case OutputFile::OpenResult::protectedFile:
        opening.result = found == Holder::otherJob ? Opening::othersFile : Opening::ownFile;
        return opening;
    case OutputFile::OpenResult::failed:
        break;
    }
    opening.result = Opening::failed;
    opening.error = file.error();
    return opening;
}

JobFiles::Opening JobFiles::keepOutput(OutputFile& file, OutputFile::NameSync sync,
                                       const OutputFile::Replaceable& replaceable)
{
    Opening opening;
    if (file.unfinished()) {
        Holder found = Holder::nobody;
        OutputFile::Refusal refusal = OutputFile::Refusal::none;
        if (!file.commit(mustStay(found, opening.otherJob), replaceable, &refusal, sync)) {
            opening.result = refusal != OutputFile::Refusal::protectedFile ? Opening::failed
                : found == Holder::otherJob                               ? Opening::othersFile
                                                                          : Opening::ownFile;
            opening.error = file.error();
            if (refusal == OutputFile::Refusal::taken) {
                opening.taken = true;
                opening.error = EEXIST;
                return opening;
            }
            dropOutput(file);
            return opening;
        }
    }
    const FileIdentity identity = file.identity();
    keep(std::move(output_), outputPath_, &identity);
    outputFromBatch_ = false;
    outputPath_.clear();
    return opening;
}

bool JobFiles::renameOutput(OutputFile& file, const std::string& path, std::string* otherJob)
{
    OutputClaim claim = claimOutput(path, otherJob);
    if (!claim)
        return false;
    // The batch's claim of the former name stays the job's, as in dropOutput.
    if (std::exchange(outputFromBatch_, false))
        hold(std::move(output_));
    output_ = std::move(claim);
    outputPath_ = path;
    file.setFinalPath(path);
    return true;
}

void JobFiles::dropOutput(OutputFile& file)
{
    file.discard();
    // The batch's claim keeps the name for the batch, as beside a claim of
    // the job's own that goes.
    if (std::exchange(outputFromBatch_, false))
        hold(std::move(output_));
    output_.release();
    outputPath_.clear();
}
