#include "engine/jobfiles.h"

#include <algorithm>
#include <cerrno>
#include <shared_mutex>
#include <unistd.h>

using OutputRegistry::Entry;
using OutputRegistry::Gone;
using OutputRegistry::goneAmong;
using OutputRegistry::Registry;
using OutputRegistry::registry;

namespace {

std::uint64_t newJobId()
{
    std::lock_guard lock(registry().mutex);
    return registry().nextId++;
}

// What a path names itself (a link is not followed: writing replaces it).
std::optional<FileIdentity> namedIdentity(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

} // namespace

JobFiles::JobFiles(std::shared_ptr<OutputBatch> batch, std::string label)
    : batch_(batch ? std::move(batch) : OutputBatch::start())
    , job_(newJobId())
    , label_(std::make_shared<const std::string>(std::move(label)))
{
}

JobFiles::~JobFiles()
{
    finish();
}

void JobFiles::finish()
{
    std::vector<OutputClaim> ended;
    {
        std::lock_guard held(mutex_);
        inputs_.clear();
        ended.swap(held_);
        // A claim the batch made for an output never opened passes to the
        // batch with the others.
        if (batchClaim_ && batchClaim_->claim)
            ended.push_back(std::move(batchClaim_->claim));
        batchClaim_.reset();
    }
    if (output_)
        ended.push_back(std::move(output_));
    outputFromBatch_ = false;
    outputPath_.clear();
    if (ended.empty())
        return;
    {
        // The job reads and writes nothing more: to other batches its files
        // are ordinary files from now on, and no message names it. Its batch
        // keeps them from its other jobs, so that no job of one drop writes
        // over a file another of them read or wrote, until its last job ends.
        Registry& registry = OutputRegistry::registry();
        std::lock_guard lock(registry.mutex);
        for (OutputClaim& claim : ended) {
            const auto entry = registry.entries.find(claim.id_);
            if (entry != registry.entries.end())
                entry->second.running = false;
        }
    }
    batch_->keep(std::move(ended));
}

void JobFiles::reserveInputs(std::size_t count)
{
    {
        std::lock_guard lock(registry().mutex);
        registry().reserve(count);
    }
    std::lock_guard held(mutex_);
    inputs_.reserve(inputs_.size() + count);
    held_.reserve(held_.size() + count);
}

void JobFiles::addInput(const std::string& path)
{
    enterInput(path, nullptr);
}

void JobFiles::addInput(const std::string& path, const struct stat& opened)
{
    enterInput(path, &opened);
}

void JobFiles::enterInput(const std::string& path, const struct stat* opened)
{
    Entry entry;
    entry.key = batch_->inputKey(path);
    entry.batch = batch_->id_;
    entry.job = job_;
    entry.label = label_;
    if (path != entry.key)
        entry.path = path;
    struct stat status {};
    if (opened == nullptr && ::stat(path.c_str(), &status) == 0)
        opened = &status;
    if (opened != nullptr) {
        entry.snapshot(*opened);
        entry.identityKnown = true;
    }
    Registry& registry = OutputRegistry::registry();
    // Not while a job deletes its sources (see DeleteSources).
    std::shared_lock entering(registry.entering);
    std::unique_lock lock(registry.mutex);
    const std::uint64_t id = registry.add(std::move(entry));
    // The entry's own string, which stays as it is while the job holds the
    // entry: the job's table of inputs views it instead of copying it.
    const std::string_view named = registry.entries.at(id).pathOf();
    lock.unlock();
    entering.unlock();
    std::lock_guard held(mutex_);
    inputs_.emplace(named, id);
    held_.push_back(OutputClaim(id));
}

std::uint64_t JobFiles::inputEntry(const std::string& path) const
{
    {
        std::lock_guard held(mutex_);
        if (const auto input = inputs_.find(path); input != inputs_.end())
            return input->second;
    }
    // Another spelling of one of the inputs.
    const std::string key = batch_->keyOf(path);
    std::lock_guard lock(registry().mutex);
    return registry().inputOf(key, job_, [](const Entry&) { return true; });
}

bool JobFiles::isInputAsTaken(const std::string& path) const
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && isInputAsTaken(path, status);
}

bool JobFiles::isInputAsTaken(const std::string& path, const struct stat& opened) const
{
    const std::uint64_t id = inputEntry(path);
    Entry now;
    now.snapshot(opened);
    Registry& registry = OutputRegistry::registry();
    std::lock_guard lock(registry.mutex);
    const auto entry = registry.entries.find(id);
    return entry != registry.entries.end() && entry->second.identityKnown && entry->second.sameSnapshot(now);
}

std::uint64_t JobFiles::inputBytes() const
{
    std::vector<std::uint64_t> ids;
    {
        std::lock_guard held(mutex_);
        ids.reserve(inputs_.size());
        for (const auto& input : inputs_)
            ids.push_back(input.second);
    }
    std::uint64_t sum = 0;
    Registry& registry = OutputRegistry::registry();
    std::lock_guard lock(registry.mutex);
    for (const std::uint64_t id : ids) {
        const auto entry = registry.entries.find(id);
        if (entry != registry.entries.end() && entry->second.identityKnown && entry->second.size > 0)
            sum += static_cast<std::uint64_t>(entry->second.size);
    }
    return sum;
}

JobFiles::NameLook JobFiles::lookAt(const std::string& path) const
{
    NameLook look;
    look.path = path;
    look.key = batch_->keyOf(path);
    // What the name is itself and what it leads to: one look when it is not
    // a link (or names nothing, which leaves nothing to follow either), two
    // for a link.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return look;
    look.named = FileIdentity{status.st_dev, status.st_ino};
    if (S_ISLNK(status.st_mode) && ::stat(path.c_str(), &status) != 0)
        return look;
    look.followed = FileIdentity{status.st_dev, status.st_ino};
    look.mode = status.st_mode;
    return look;
}

JobFiles::Holder JobFiles::whoHolds(const NameLook& look, std::string* otherJob) const
{
    return whoHolds(look.key, look.followed ? &*look.followed : nullptr, otherJob);
}

JobFiles::Holder JobFiles::whoHolds(const std::string& key, const FileIdentity* identity, std::string* otherJob) const
{
    const Gone gone = goneAmong({identity});
    std::lock_guard lock(registry().mutex);
    return registry().whoHolds(key, identity, gone, asker(), otherJob);
}

bool JobFiles::inUse(const std::string& path, std::string* otherJob) const
{
    const std::string key = batch_->keyOf(path);
    const std::optional<FileIdentity> named = namedIdentity(path);
    const FileIdentity* identity = named ? &*named : nullptr;
    const Gone gone = goneAmong({identity});
    std::lock_guard lock(registry().mutex);
    const Entry* other = registry().conflict(key, identity, gone, asker());
    if (other != nullptr && otherJob != nullptr)
        *otherJob = other->labelOf();
    return other != nullptr;
}

JobFiles::SourceRefusal JobFiles::DeleteSources(const std::vector<std::string>& paths,
                                                std::vector<std::pair<std::string, int>>& failed)
{
    failed.clear();
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths)
        keys.push_back(batch_->keyOf(path));

    Registry& registry = OutputRegistry::registry();
    // Held while checking and deleting, so no batch takes one of the files
    // as its input in between; the registry's lock is held for the check
    // alone, and no file is looked at under it.
    std::unique_lock entering(registry.entering);
    std::vector<Entry> now(paths.size());
    std::vector<int> errors(paths.size(), 0);
    std::vector<const FileIdentity*> identities(paths.size(), nullptr);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        struct stat status {};
        if (::stat(paths[i].c_str(), &status) == 0) {
            now[i].snapshot(status);
            identities[i] = &now[i].identity;
        } else {
            errors[i] = errno;
        }
    }
    const Gone gone = goneAmong(identities);
    const OutputRegistry::Asker deleting = asker(OutputRegistry::Asker::Purpose::deleting);
    {
        std::lock_guard lock(registry.mutex);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            std::string otherJob;
            if (registry.whoHolds(keys[i], identities[i], gone, deleting, &otherJob) != Holder::nobody)
                return {SourceRefusal::held, paths[i], otherJob};
            if (identities[i] == nullptr) {
                // Nothing is left to delete; that alone endangers no other
                // file.
                failed.emplace_back(paths[i], errors[i]);
                continue;
            }
            // The job may have taken the file under two spellings, which
            // FUSE exFAT gives two inode numbers: any of its entries of the
            // key that is the file as it is now will do.
            const auto asTaken = [&](const Entry& entry) { return entry.identityKnown && entry.sameSnapshot(now[i]); };
            if (registry.inputOf(keys[i], job_, asTaken) == 0)
                return {SourceRefusal::changed, paths[i], std::string()};
        }
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (identities[i] != nullptr && ::unlink(paths[i].c_str()) != 0)
            failed.emplace_back(paths[i], errno);
    }
    return {};
}

std::vector<OutputClaim> JobFiles::claimOutputs(const std::vector<std::string>& paths, std::size_t* refused,
                                                std::string* otherJob)
{
    std::vector<std::string> keys;
    std::vector<std::optional<FileIdentity>> identities;
    keys.reserve(paths.size());
    identities.reserve(paths.size());
    for (const std::string& path : paths) {
        keys.push_back(batch_->keyOf(path));
        identities.push_back(namedIdentity(path));
    }
    return claimKeys(std::move(keys), identities, refused, otherJob);
}

std::vector<OutputClaim> JobFiles::claimKeys(std::vector<std::string>&& keys,
                                             const std::vector<std::optional<FileIdentity>>& identities,
                                             std::size_t* refused, std::string* otherJob)
{
    // Two of the paths naming one file would have one job write it twice;
    // a single path (a decode output) needs no table to tell.
    std::size_t repeated = keys.size();
    if (keys.size() > 1) {
        std::unordered_map<std::string_view, std::size_t> seen;
        seen.reserve(keys.size());
        for (std::size_t i = 0; i < keys.size() && repeated == keys.size(); ++i) {
            if (!seen.emplace(keys[i], i).second)
                repeated = i;
        }
    }
    std::vector<const FileIdentity*> known(keys.size(), nullptr);
    for (std::size_t i = 0; i < keys.size() && i < identities.size(); ++i)
        known[i] = identities[i] ? &*identities[i] : nullptr;
    const Gone gone = goneAmong(known);

    // Every check and every entry under one hold of the lock: the names are
    // taken together or not at all, and no other job comes in between.
    std::vector<OutputClaim> claims;
    Registry& registry = OutputRegistry::registry();
    std::lock_guard lock(registry.mutex);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Entry* other = registry.conflict(keys[i], known[i], gone, asker());
        if (other != nullptr || i == repeated) {
            if (refused != nullptr)
                *refused = i;
            if (otherJob != nullptr)
                *otherJob = other != nullptr ? other->labelOf() : *label_;
            return {};
        }
    }
    claims.reserve(keys.size());
    for (std::string& key : keys) {
        Entry entry;
        entry.key = std::move(key);
        entry.batch = batch_->id_;
        entry.job = job_;
        entry.output = true;
        entry.label = label_;
        claims.push_back(OutputClaim(registry.add(std::move(entry))));
    }
    return claims;
}

OutputClaim JobFiles::claimOutput(const std::string& path, std::string* otherJob)
{
    std::vector<OutputClaim> claims = claimOutputs({path}, nullptr, otherJob);
    return claims.empty() ? OutputClaim() : std::move(claims.front());
}

OutputClaim JobFiles::claimOutput(const NameLook& look, std::string* otherJob)
{
    std::vector<OutputClaim> claims = claimKeys({look.key}, {look.named}, nullptr, otherJob);
    return claims.empty() ? OutputClaim() : std::move(claims.front());
}

OutputClaim JobFiles::claimRun(const std::string& directory, const std::string& stem, std::uint32_t first,
                               std::uint32_t count, std::uint32_t* refusedAt, std::string* otherJob)
{
    if (count == 0)
        return {};
    Entry run;
    run.key = FileKeys::keyIn(batch_->directoryKey(directory), stem);
    run.batch = batch_->id_;
    run.job = job_;
    run.output = true;
    run.label = label_;
    run.isRun = true;
    run.first = first;
    run.last = static_cast<std::uint32_t>(std::min<std::uint64_t>(0xFFFFFFFFull, std::uint64_t{first} + count - 1));

    Registry& registry = OutputRegistry::registry();
    std::lock_guard lock(registry.mutex);
    const auto [at, other] = registry.conflictInRun(run.key, run.first, run.last, asker());
    if (other != nullptr) {
        if (refusedAt != nullptr)
            *refusedAt = at;
        if (otherJob != nullptr)
            *otherJob = other->labelOf();
        return {};
    }
    return OutputClaim(registry.add(std::move(run)));
}

void JobFiles::hold(OutputClaim&& claim)
{
    if (!claim)
        return;
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(claim));
}

void JobFiles::keep(OutputClaim&& claim, const std::string& path, const FileIdentity* identity)
{
    if (!claim)
        return;
    {
        Registry& registry = OutputRegistry::registry();
        std::lock_guard lock(registry.mutex);
        const auto entry = registry.entries.find(claim.id_);
        if (entry != registry.entries.end()) {
            entry->second.written = true;
            if (identity != nullptr) {
                // A path that is its key is not kept twice.
                if (path != entry->second.key)
                    entry->second.path = path;
                registry.setIdentity(entry->second, claim.id_, *identity);
            }
        }
    }
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(claim));
}
