/*
 * Keeps the run's file entries in one table and indexes them four ways: single entries by key and
 * by identity, single keys that read as a stem and part number by that reading, and runs by stem.
 * add and remove keep every index in step, and each question (whoHolds, conflict, conflictInRun,
 * hasEntry) walks those indexes under the registry mutex without touching the disk. goneAmong is
 * the one place that looks at the disk, after releasing the lock. OutputClaim and OutputBatch hold
 * entry numbers and remove them under the lock, and a batch also caches keys and name limits for
 * its jobs under its own mutex.
 */
#include "engine/outputregistry.h"

#include <algorithm>
#include <sys/stat.h>

namespace OutputRegistry {

namespace {

// The ways a key may read as a stem and a part number: the number is the
// key's last three or more digits, with no leading zero beyond three.
template <class Visit>
void forEachNumbering(const std::string& key, Visit visit)
{
    // Counts at most ten trailing digits, so the number below always fits in 64 bits.
    std::size_t digits = 0;
    while (digits < key.size() && digits < 10 && key[key.size() - 1 - digits] >= '0'
           && key[key.size() - 1 - digits] <= '9')
        ++digits;
    // Example: "clip0042" has four trailing digits; length 3 reads as ("clip0", 42), and length 4
    // is skipped for its leading zero. "a1234" reads both as ("a1", 234) and as ("a", 1234).
    for (std::size_t length = 3; length <= digits; ++length) {
        const std::size_t start = key.size() - length;
        if (length > 3 && key[start] == '0')
            continue;
        std::uint64_t number = 0;  // at most ten digits: no overflow
        for (std::size_t i = start; i < key.size(); ++i)
            number = number * 10 + static_cast<std::uint64_t>(key[i] - '0');
        // Ten digits may exceed 32 bits (9999999999), and such a reading is dropped.
        if (number <= 0xFFFFFFFFull)
            visit(std::string_view(key).substr(0, start), static_cast<std::uint32_t>(number));
    }
}

// Whether the file at `path` still has the identity entered: what the path
// names itself (a link is not followed: writing replaces it), or where it
// leads.
bool stillThere(const std::string& path, const FileIdentity& identity)
{
    struct stat status {};
    // The entered identity may be the link's own or its target's, so both are tried.
    if (::lstat(path.c_str(), &status) == 0 && FileIdentity{status.st_dev, status.st_ino} == identity)
        return true;
    FileIdentity followed;
    return identityOf(path, followed) && followed == identity;
}

bool forbids(const Entry& entry, const Asker& asker)
{
    // A job's own outputs never forbid it. Its own inputs, like other jobs' entries, forbid while
    // the job runs, and within the asker's batch they forbid after it ends too.
    if (entry.job == asker.job && entry.output)
        return false;
    return entry.running || entry.batch == asker.batch;
}

template <class Index, class Value>
void unindex(Index& index, const Value& value, std::uint64_t id)
{
    // Several entries can share a value, so only the pair carrying this id is erased.
    auto [first, last] = index.equal_range(value);
    for (; first != last; ++first) {
        if (first->second == id) {
            index.erase(first);
            return;
        }
    }
}

} // namespace

void Entry::snapshot(const struct stat& status)
{
    identity = {status.st_dev, status.st_ino};
    size = status.st_size;
    // Nanoseconds since the epoch, which a 64-bit count holds for centuries.
    modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

bool Entry::sameSnapshot(const Entry& other) const
{
    return identity == other.identity && size == other.size && modified == other.modified;
}

Registry& registry()
{
    static Registry* registry = new Registry;
    return *registry;
}

Gone goneAmong(const std::vector<const FileIdentity*>& identities)
{
    struct Known {
        std::uint64_t id;
        std::string path;
        FileIdentity identity;
    };
    // Paths and identities are copied under the lock so that the stat calls below run without it.
    std::vector<Known> known;
    {
        Registry& registry = OutputRegistry::registry();
        std::lock_guard lock(registry.mutex);
        for (const FileIdentity* identity : identities) {
            if (identity == nullptr)
                continue;
            auto [first, last] = registry.byIdentity.equal_range(*identity);
            for (; first != last; ++first) {
                const Entry& entry = registry.entries.at(first->second);
                known.push_back({first->second, entry.pathOf(), entry.identity});
            }
        }
    }
    Gone gone;
    for (const Known& entry : known) {
        if (!stillThere(entry.path, entry.identity))
            gone.push_back(entry.id);
    }
    // Sorted, because forEach looks ids up with binary_search.
    std::sort(gone.begin(), gone.end());
    return gone;
}

void Registry::reserve(std::size_t more)
{
    // A table too small grows at least to twice its entries: a batch of
    // thousands of one-part groups asks for one more each time, and room
    // for exactly that would rehash the tables every few groups.
    const auto grow = [more](auto& table) {
        // Example: 1000 entries in 1024 buckets at load factor 1 and more = 30 gives wanted 1030 >
        // 1024, so the table reserves max(1030, 2000) = 2000.
        const std::size_t wanted = table.size() + more;
        if (static_cast<double>(wanted) > static_cast<double>(table.bucket_count()) * table.max_load_factor())
            table.reserve(std::max(wanted, 2 * table.size()));
    };
    grow(entries);
    grow(byKey);
    grow(byIdentity);
}

std::uint64_t Registry::add(Entry added)
{
    // Entries and batches draw from one counter starting at 1, so no two share a number and 0, an
    // empty claim, is never given.
    const std::uint64_t id = nextId++;
    // byKey holds views of this key; the map node stays put until remove erases it.
    const Entry& entry = entries.emplace(id, std::move(added)).first->second;
    if (entry.isRun) {
        // A run is found through its stem only, never through byKey or numbered.
        runsByStem[entry.key].push_back(id);
    } else {
        byKey.emplace(entry.key, id);
        // Each reading of the key is indexed, so a run of its stem can meet it by number.
        forEachNumbering(entry.key, [&](std::string_view stem, std::uint32_t number) {
            auto numbers = numbered.find(stem);
            if (numbers == numbered.end())
                numbers = numbered.emplace(std::string(stem), std::multimap<std::uint32_t, std::uint64_t>()).first;
            numbers->second.emplace(number, id);
        });
    }
    if (entry.identityKnown)
        byIdentity.emplace(entry.identity, id);
    return id;
}

void Registry::remove(std::uint64_t id)
{
    // An unknown id is ignored.
    const auto entry = entries.find(id);
    if (entry == entries.end())
        return;
    // The entry is erased only after all indexes, so this key and the views of it stay valid
    // meanwhile.
    const std::string& key = entry->second.key;
    if (entry->second.isRun) {
        auto runs = runsByStem.find(key);
        std::erase(runs->second, id);
        if (runs->second.empty())
            runsByStem.erase(runs);
    } else {
        unindex(byKey, key, id);
        // The same key gives the same readings as in add, so each find hits.
        forEachNumbering(key, [&](std::string_view stem, std::uint32_t number) {
            auto numbers = numbered.find(stem);
            unindex(numbers->second, number, id);
            if (numbers->second.empty())
                numbered.erase(numbers);
        });
    }
    if (entry->second.identityKnown)
        unindex(byIdentity, entry->second.identity, id);
    entries.erase(entry);
}

// A known identity is unindexed before it is replaced, so the entry is never listed under two
// identities.
void Registry::setIdentity(Entry& entry, std::uint64_t id, const FileIdentity& identity)
{
    if (entry.identityKnown)
        unindex(byIdentity, entry.identity, id);
    entry.identity = identity;
    entry.identityKnown = true;
    byIdentity.emplace(identity, id);
}

// Every entry for the key or the identity (but the entries `gone`), until
// `visit` says true; that entry, or null.
template <class Visit>
const Entry* Registry::forEach(const std::string& key, const FileIdentity* identity, const Gone& gone,
                               Visit visit) const
{
    // Order: entries under the key, then runs covering a numbered reading of the key, then entries
    // of the same identity. `gone` filters the identity step only, so an entry met by key counts
    // even when its file has gone.
    auto [first, last] = byKey.equal_range(key);
    for (; first != last; ++first) {
        const Entry& entry = entries.at(first->second);
        if (visit(entry))
            return &entry;
    }
    const Entry* inRun = nullptr;
    forEachNumbering(key, [&](std::string_view stem, std::uint32_t number) {
        const auto runs = runsByStem.find(stem);
        // Once one run has been accepted, the remaining readings are skipped.
        if (inRun != nullptr || runs == runsByStem.end())
            return;
        for (const std::uint64_t id : runs->second) {
            const Entry& run = entries.at(id);
            // Example: a run "clip" 1 to 20 covers key "clip007", read as ("clip", 7).
            if (run.first <= number && number <= run.last && visit(run)) {
                inRun = &run;
                return;
            }
        }
    });
    if (inRun != nullptr || identity == nullptr)
        return inRun;
    auto [from, to] = byIdentity.equal_range(*identity);
    for (; from != to; ++from) {
        const Entry& entry = entries.at(from->second);
        if (!std::binary_search(gone.begin(), gone.end(), from->second) && visit(entry))
            return &entry;
    }
    return nullptr;
}

Holder Registry::whoHolds(const std::string& key, const FileIdentity* identity, const Gone& gone,
                          const Asker& asker, std::string* otherJob) const
{
    Holder holder = Holder::nobody;
    forEach(key, identity, gone, [&](const Entry& entry) {
        // When deleting, the asker's own entries never count. When writing, an own input or
        // written output settles the answer, and an unwritten own output is passed over.
        if (entry.job == asker.job) {
            if (asker.deleting())
                return false;
            if (!entry.output)
                holder = Holder::ownInput;
            else if (entry.written)
                holder = Holder::ownOutput;
            // The job's own file is named before another job's.
            return holder != Holder::nobody;
        }
        // When writing, the search goes on after another job's entry, so that a later own entry
        // can still replace otherJob. When deleting, the first running entry of another job ends
        // it.
        const bool holds = asker.deleting() ? entry.running : forbids(entry, asker);
        if (holder == Holder::nobody && holds) {
            holder = Holder::otherJob;
            if (otherJob != nullptr)
                *otherJob = entry.labelOf();
        }
        return asker.deleting() && holds;
    });
    return holder;
}

const Entry* Registry::conflict(const std::string& key, const FileIdentity* identity, const Gone& gone,
                                const Asker& asker) const
{
    return forEach(key, identity, gone, [&](const Entry& entry) { return forbids(entry, asker); });
}

std::pair<std::uint32_t, const Entry*> Registry::conflictInRun(const std::string& stem, std::uint32_t first,
                                                               std::uint32_t last, const Asker& asker) const
{
    std::pair<std::uint32_t, const Entry*> found{0, nullptr};
    if (const auto numbers = numbered.find(stem); numbers != numbered.end()) {
        // The multimap is ordered by number, so the first forbidding single entry is the lowest.
        for (auto at = numbers->second.lower_bound(first); at != numbers->second.end() && at->first <= last; ++at) {
            const Entry& entry = entries.at(at->second);
            if (forbids(entry, asker)) {
                found = {at->first, &entry};
                break;
            }
        }
    }
    if (const auto runs = runsByStem.find(stem); runs != runsByStem.end()) {
        for (const std::uint64_t id : runs->second) {
            const Entry& run = entries.at(id);
            if (run.first > last || run.last < first || !forbids(run, asker))
                continue;
            // The run blocks from the start of its overlap with the range. Example: asked 5 to 9,
            // a run 7 to 12 gives 7, which beats a single name at 8.
            const std::uint32_t at = std::max(first, run.first);
            if (found.second == nullptr || at < found.first)
                found = {at, &run};
        }
    }
    return found;
}

bool Registry::hasEntry(const std::string& key) const
{
    // Identity and `gone` play no part here: only key and run matches count.
    return forEach(key, nullptr, {}, [](const Entry&) { return true; }) != nullptr;
}

bool isClaimed(const std::string& path)
{
    const std::string key = FileKeys::keyOf(path);
    Registry& registry = OutputRegistry::registry();
    std::lock_guard lock(registry.mutex);
    return registry.hasEntry(key);
}

} // namespace OutputRegistry

using OutputRegistry::registry;

// The source is left empty (0), so its destructor removes nothing.
OutputClaim::OutputClaim(OutputClaim&& other) noexcept
    : id_(std::exchange(other.id_, 0))
{
}

OutputClaim& OutputClaim::operator=(OutputClaim&& other) noexcept
{
    if (this != &other) {
        // This claim's own entry goes before it takes the other's.
        release();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void OutputClaim::release()
{
    if (id_ == 0)
        return;
    std::lock_guard lock(registry().mutex);
    registry().remove(std::exchange(id_, 0));
}

std::shared_ptr<OutputBatch> OutputBatch::start()
{
    std::lock_guard lock(registry().mutex);
    // Batch numbers come from the entries' counter, under the same lock.
    return std::shared_ptr<OutputBatch>(new OutputBatch(registry().nextId++));
}

OutputBatch::~OutputBatch()
{
    // The entries of a batch of thousands of parts go under one hold of
    // the lock, not one each.
    std::lock_guard lock(registry().mutex);
    // Zeroing each id keeps the claim's destructor from calling release, which would lock the
    // registry mutex again while it is held here.
    for (OutputClaim& claim : kept_)
        registry().remove(std::exchange(claim.id_, 0));
}

std::string OutputBatch::keyOf(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return keys_.keyOf(path);
}

std::string OutputBatch::directoryKey(const std::string& directory)
{
    std::lock_guard lock(mutex_);
    return keys_.directoryKey(directory);
}

std::string OutputBatch::inputKey(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return inputKeys_.keyOf(path);
}

std::string OutputBatch::jobOutputKey(const std::string& path, std::optional<FileIdentity>& directory)
{
    std::lock_guard lock(mutex_);
    return jobOutputKeys_.keyOf(path, directory);
}

std::size_t OutputBatch::nameMax(const std::string& directory)
{
    std::lock_guard lock(mutex_);
    // Cached per directory string, so each name is asked of the file system once per batch.
    auto known = nameMax_.find(directory);
    if (known == nameMax_.end())
        known = nameMax_.emplace(directory, nameMaxOf(directory)).first;
    return known->second;
}

void OutputBatch::keep(std::vector<OutputClaim>&& claims)
{
    std::lock_guard lock(mutex_);
    // The first hand-over takes the whole vector; later ones are appended.
    if (kept_.empty()) {
        kept_ = std::move(claims);
        return;
    }
    kept_.insert(kept_.end(), std::make_move_iterator(claims.begin()), std::make_move_iterator(claims.end()));
}

