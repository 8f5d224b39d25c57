#include "engine/outputregistry.h"

#include "engine/jobfiles.h"
#include "engine/outputbatch.h"
#include "engine/outputclaim.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

struct Entry {
    std::string key;
    std::uint64_t batch = 0;
    std::uint64_t job = 0;
    bool output = false;
    // False once the job has ended: the entry then binds its own batch only.
    bool running = true;
    std::string label;
};

struct Registry {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, Entry> entries;
    std::unordered_multimap<std::string, std::uint64_t> byKey;

    std::uint64_t Add(Entry entry)
    {
        const std::uint64_t id = nextId++;
        byKey.emplace(entry.key, id);
        entries.emplace(id, std::move(entry));
        return id;
    }

    void Remove(std::uint64_t id)
    {
        const auto entry = entries.find(id);
        if (entry == entries.end())
            return;
        auto [first, last] = byKey.equal_range(entry->second.key);
        for (; first != last; ++first) {
            if (first->second == id) {
                byKey.erase(first);
                break;
            }
        }
        entries.erase(entry);
    }

    // The entry that forbids `job` of `batch` to write the key, if any.
    const Entry* Conflict(const std::string& key, std::uint64_t batch, std::uint64_t job) const
    {
        auto [first, last] = byKey.equal_range(key);
        for (; first != last; ++first) {
            const Entry& entry = entries.at(first->second);
            if (entry.job == job && entry.output)
                continue;
            if (entry.batch == batch || entry.running)
                return &entry;
        }
        return nullptr;
    }
};

// Never destroyed: jobs still running when the program ends may release
// their claims after static objects are gone.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

namespace OutputRegistry {

std::string Key(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec)
        return path;
    const auto parent = std::filesystem::weakly_canonical(p.parent_path(), ec);
    if (ec)
        return p.lexically_normal().string();
    return (parent / p.filename()).string();
}

bool IsClaimed(const std::string& path)
{
    const std::string key = Key(path);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.byKey.count(key) != 0;
}

} // namespace OutputRegistry

OutputClaim::OutputClaim(OutputClaim&& other) noexcept
    : id_(std::exchange(other.id_, 0)), key_(std::move(other.key_))
{
}

OutputClaim& OutputClaim::operator=(OutputClaim&& other) noexcept
{
    if (this != &other) {
        Release();
        id_ = std::exchange(other.id_, 0);
        key_ = std::move(other.key_);
    }
    return *this;
}

void OutputClaim::Release()
{
    if (id_ == 0)
        return;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.Remove(std::exchange(id_, 0));
}

std::shared_ptr<OutputBatch> OutputBatch::Start()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return std::shared_ptr<OutputBatch>(new OutputBatch(registry.nextId++));
}

void OutputBatch::Keep(std::vector<OutputClaim>&& claims)
{
    std::lock_guard lock(mutex_);
    for (OutputClaim& claim : claims)
        kept_.push_back(std::move(claim));
}

namespace {

std::uint64_t NewJobId()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.nextId++;
}

} // namespace

JobFiles::JobFiles(std::shared_ptr<OutputBatch> batch, std::string label)
    : batch_(batch ? std::move(batch) : OutputBatch::Start()), job_(NewJobId()), label_(std::move(label))
{
}

JobFiles::~JobFiles()
{
    {
        Registry& registry = TheRegistry();
        std::lock_guard lock(registry.mutex);
        for (const OutputClaim& claim : held_) {
            const auto entry = registry.entries.find(claim.id_);
            if (entry != registry.entries.end())
                entry->second.running = false;
        }
    }
    batch_->Keep(std::move(held_));
}

void JobFiles::AddInput(const std::string& path)
{
    std::string key = OutputRegistry::Key(path);
    Registry& registry = TheRegistry();
    std::unique_lock lock(registry.mutex);
    const std::uint64_t id = registry.Add({key, batch_->Id(), job_, false, true, label_});
    lock.unlock();
    std::lock_guard held(mutex_);
    held_.push_back(OutputClaim(id, std::move(key)));
}

std::vector<OutputClaim> JobFiles::ClaimOutputs(const std::vector<std::string>& paths, std::size_t* refused,
                                                std::string* otherJob)
{
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths)
        keys.push_back(OutputRegistry::Key(path));

    std::vector<OutputClaim> claims;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Two of the paths naming one file would have one job write it twice.
        bool repeated = false;
        for (std::size_t j = 0; j < i && !repeated; ++j)
            repeated = keys[j] == keys[i];
        const Entry* other = registry.Conflict(keys[i], batch_->Id(), job_);
        if (other != nullptr || repeated) {
            if (refused != nullptr)
                *refused = i;
            if (otherJob != nullptr)
                *otherJob = other != nullptr ? other->label : label_;
            return {};
        }
    }
    claims.reserve(keys.size());
    for (std::string& key : keys) {
        const std::uint64_t id = registry.Add({key, batch_->Id(), job_, true, true, label_});
        claims.push_back(OutputClaim(id, std::move(key)));
    }
    return claims;
}

OutputClaim JobFiles::ClaimOutput(const std::string& path, std::string* otherJob)
{
    std::vector<OutputClaim> claims = ClaimOutputs({path}, nullptr, otherJob);
    return claims.empty() ? OutputClaim() : std::move(claims.front());
}

bool JobFiles::InUse(const std::string& path, std::string* otherJob) const
{
    const std::string key = OutputRegistry::Key(path);
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* other = registry.Conflict(key, batch_->Id(), job_);
    if (other != nullptr && otherJob != nullptr)
        *otherJob = other->label;
    return other != nullptr;
}

void JobFiles::Keep(OutputClaim&& claim)
{
    if (!claim)
        return;
    std::lock_guard lock(mutex_);
    held_.push_back(std::move(claim));
}
