#include "engine/outputregistry.h"

#include "engine/outputfile.h"

#include <QChar>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <linux/magic.h>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <string_view>
#include <utility>

namespace {

struct Entry {
    std::string key;
    std::uint64_t batch = 0;
    std::uint64_t job = 0;
    bool output = false;
    // False once the job has ended: the entry (a file it wrote, a run of
    // names) then binds the other jobs of its own batch only, until the last
    // of them ends.
    bool running = true;
    // An output the job has written.
    bool written = false;
    std::shared_ptr<const std::string> label;  // the job's, shared by its entries
    // The path as the job named it, where the identity was taken; empty
    // when it is the key itself (most inputs: one string less for each).
    std::string path;
    // What an input was when its batch took it, to recognise it again.
    bool identityKnown = false;
    FileIdentity identity;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    // A run of numbered names, `key` + the number text of first to last
    // (see PartNumberText), entered as one.
    bool isRun = false;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// The ways a key may read as a stem and a part number: the number is the
// key's last three or more digits, with no leading zero beyond three.
template <class Visit>
void forEachNumbering(const std::string& key, Visit visit)
{
    std::size_t digits = 0;
    while (digits < key.size() && digits < 10 && key[key.size() - 1 - digits] >= '0'
           && key[key.size() - 1 - digits] <= '9')
        ++digits;
    for (std::size_t length = 3; length <= digits; ++length) {
        const std::size_t start = key.size() - length;
        if (length > 3 && key[start] == '0')
            continue;
        std::uint64_t number = 0;  // at most ten digits: no overflow
        for (std::size_t i = start; i < key.size(); ++i)
            number = number * 10 + static_cast<std::uint64_t>(key[i] - '0');
        if (number <= 0xFFFFFFFFull)
            visit(std::string_view(key).substr(0, start), static_cast<std::uint32_t>(number));
    }
}

// Identity, size and modification time: a number of a deleted file may be
// given to the next new one, so the number alone does not tell them apart.
void snapshot(const struct stat& status, Entry& entry)
{
    entry.identity = {status.st_dev, status.st_ino};
    entry.size = status.st_size;
    entry.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

bool snapshot(const std::string& path, Entry& entry)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    snapshot(status, entry);
    return true;
}

// What a path names itself (a link is not followed: writing replaces it).
std::optional<FileIdentity> entryIdentity(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

// The job a message may name: one that is queued or running; a finished
// job of the batch is named by nothing.
std::string labelOf(const Entry& entry)
{
    return entry.running ? *entry.label : std::string();
}

const std::string& pathOf(const Entry& entry)
{
    return entry.path.empty() ? entry.key : entry.path;
}

// Whether the entry's file still has the identity entered (a file removed
// since leaves its number free for a new one).
bool stillThere(const Entry& entry)
{
    FileIdentity followed;
    return entryIdentity(pathOf(entry)) == entry.identity
        || (identityOf(pathOf(entry), followed) && followed == entry.identity);
}

bool sameSnapshot(const Entry& a, const Entry& b)
{
    return a.identity == b.identity && a.size == b.size && a.modified == b.modified;
}

struct IdentityHash {
    std::size_t operator()(const FileIdentity& identity) const
    {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(identity.inode) * 1000003u
                                          ^ static_cast<std::uint64_t>(identity.device));
    }
};

template <class Value>
using TextMap = std::unordered_map<std::string, Value, OutputRegistry::TextHash, std::equal_to<>>;

struct Registry {
    std::mutex mutex;
    std::uint64_t nextId = 1;
    std::unordered_map<std::uint64_t, Entry> entries;
    // Views of the entries' own keys: an entry's node, and its key, stay in
    // place until the entry is removed, after its views.
    std::unordered_multimap<std::string_view, std::uint64_t> byKey;
    // The same files by identity, so that a second name (a hard link) meets
    // the first.
    std::unordered_multimap<FileIdentity, std::uint64_t, IdentityHash> byIdentity;
    // Runs of numbered names by their stem's key; and the single entries
    // whose keys read as a stem and a number, by stem and number, so that a
    // run and a single name are checked against each other without going
    // through the run's names one by one.
    TextMap<std::vector<std::uint64_t>> runsByStem;
    TextMap<std::multimap<std::uint32_t, std::uint64_t>> numbered;

    // Room for `more` entries beyond those there, so that a batch entering
    // thousands of inputs does not rehash the tables again and again. A
    // table too small grows at least to twice its entries: a batch of
    // thousands of one-part groups asks for one more each time, and room
    // for exactly that would rehash the tables every few groups.
    void reserve(std::size_t more)
    {
        const auto grow = [more](auto& table) {
            const std::size_t wanted = table.size() + more;
            if (static_cast<double>(wanted) > static_cast<double>(table.bucket_count()) * table.max_load_factor())
                table.reserve(std::max(wanted, 2 * table.size()));
        };
        grow(entries);
        grow(byKey);
        grow(byIdentity);
    }

    std::uint64_t add(Entry added)
    {
        const std::uint64_t id = nextId++;
        const Entry& entry = entries.emplace(id, std::move(added)).first->second;
        if (entry.isRun) {
            runsByStem[entry.key].push_back(id);
        } else {
            byKey.emplace(entry.key, id);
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

    template <class Index, class Value>
    static void unindex(Index& index, const Value& value, std::uint64_t id)
    {
        auto [first, last] = index.equal_range(value);
        for (; first != last; ++first) {
            if (first->second == id) {
                index.erase(first);
                return;
            }
        }
    }

    void remove(std::uint64_t id)
    {
        const auto entry = entries.find(id);
        if (entry == entries.end())
            return;
        const std::string& key = entry->second.key;
        if (entry->second.isRun) {
            auto runs = runsByStem.find(key);
            std::erase(runs->second, id);
            if (runs->second.empty())
                runsByStem.erase(runs);
        } else {
            unindex(byKey, key, id);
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

    void setIdentity(Entry& entry, std::uint64_t id, const FileIdentity& identity)
    {
        if (entry.identityKnown)
            unindex(byIdentity, entry.identity, id);
        entry.identity = identity;
        entry.identityKnown = true;
        byIdentity.emplace(identity, id);
    }

    // Every entry for the key or the identity (a file removed since, whose
    // number may now be another file's, no longer counts), until `visit`
    // says true; that entry, or null.
    template <class Visit>
    const Entry* forEach(const std::string& key, const FileIdentity* identity, Visit visit) const
    {
        auto [first, last] = byKey.equal_range(key);
        for (; first != last; ++first) {
            const Entry& entry = entries.at(first->second);
            if (visit(entry))
                return &entry;
        }
        const Entry* inRun = nullptr;
        forEachNumbering(key, [&](std::string_view stem, std::uint32_t number) {
            const auto runs = runsByStem.find(stem);
            if (inRun != nullptr || runs == runsByStem.end())
                return;
            for (const std::uint64_t id : runs->second) {
                const Entry& run = entries.at(id);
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
            if (stillThere(entry) && visit(entry))
                return &entry;
        }
        return nullptr;
    }

    // The first entry for the key or the identity that `rule` picks.
    template <class Rule>
    const Entry* find(const std::string& key, const FileIdentity* identity, Rule rule) const
    {
        return forEach(key, identity, rule);
    }

    // The first number of first to last under `stem` at which an entry
    // that `rule` picks stands, with that entry.
    template <class Rule>
    std::pair<std::uint32_t, const Entry*> findInRun(const std::string& stem, std::uint32_t first,
                                                     std::uint32_t last, Rule rule) const
    {
        std::pair<std::uint32_t, const Entry*> found{0, nullptr};
        if (const auto numbers = numbered.find(stem); numbers != numbered.end()) {
            for (auto at = numbers->second.lower_bound(first); at != numbers->second.end() && at->first <= last;
                 ++at) {
                const Entry& entry = entries.at(at->second);
                if (rule(entry)) {
                    found = {at->first, &entry};
                    break;
                }
            }
        }
        if (const auto runs = runsByStem.find(stem); runs != runsByStem.end()) {
            for (const std::uint64_t id : runs->second) {
                const Entry& run = entries.at(id);
                if (run.first > last || run.last < first || !rule(run))
                    continue;
                const std::uint32_t at = std::max(first, run.first);
                if (found.second == nullptr || at < found.first)
                    found = {at, &run};
            }
        }
        return found;
    }

    bool forbids(const Entry& entry, std::uint64_t batch, std::uint64_t job) const
    {
        if (entry.job == job && entry.output)
            return false;
        return entry.running || entry.batch == batch;
    }

    // The entry that forbids `job` of `batch` to write the file, if any: an
    // entry of a job still queued or running, or a file that a finished job
    // of the same batch wrote. What a job of another batch wrote is an
    // ordinary file once that job has ended. The job's own outputs are its
    // own affair.
    const Entry* conflict(const std::string& key, const FileIdentity* identity, std::uint64_t batch,
                          std::uint64_t job) const
    {
        return find(key, identity, [&](const Entry& entry) { return forbids(entry, batch, job); });
    }

    // The entry of another job that still needs the file, if any: one that
    // will read it or is reading it, or writes it now.
    const Entry* holder(const std::string& key, const FileIdentity* identity, std::uint64_t job) const
    {
        return find(key, identity, [&](const Entry& entry) { return entry.job != job && entry.running; });
    }
};

// Whether a directory's file system takes names that differ only in the
// case of their letters for one file (FAT, exFAT, a case-folding directory).
// Known file systems answer from their type; any other is probed once by
// creating a file of small letters and looking for it in capitals.
bool probeIgnoresCase(const std::string& directory)
{
    struct statfs fs {};
    if (::statfs(directory.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case 0x2011BAB0UL:  // exFAT
        return true;
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 share the number
    case TMPFS_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case 0xF2F52010UL: {  // F2FS
        // These fold case only in a directory marked for it.
        const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        const bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
        ::close(fd);
        return folds;
    }
    default:
        break;
    }
    static std::atomic<unsigned> serial{0};
    const std::string probe = "/.kestal-case-probe-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    std::string capitals = probe;
    for (char& c : capitals)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    const int fd = ::open((directory + probe).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    struct stat status {};
    const bool folds = ::lstat((directory + capitals).c_str(), &status) == 0;
    ::unlink((directory + probe).c_str());
    return folds;
}

bool ignoresCase(const std::string& directory)
{
    static std::mutex mutex;
    static auto* known = new std::map<std::string, bool>;
    {
        std::lock_guard lock(mutex);
        const auto found = known->find(directory);
        if (found != known->end())
            return found->second;
    }
    const bool folds = probeIgnoresCase(directory);
    std::lock_guard lock(mutex);
    return known->emplace(directory, folds).first->second;
}

// The code point of the UTF-8 character at `at` and its length in bytes;
// a length of 0 where the bytes are no character (a stray continuation byte,
// an overlong form, a surrogate, a sequence cut short).
std::pair<char32_t, std::size_t> utf8At(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    if (length == 0 || at + length > text.size())
        return {0, 0};
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

void appendUtf8(std::string& text, char32_t code)
{
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Unicode simple case folding, as a file system that ignores case compares
// names (Äpfel and äpfel are one); bytes that are no UTF-8 stay as they are.
// The file system has the last word all the same: outputs are made with
// O_EXCL and take their names without replacing.
std::string foldCase(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
            ++at;
            continue;
        }
        const auto [code, length] = utf8At(text, at);
        if (length == 0) {
            folded += static_cast<char>(c);
            ++at;
            continue;
        }
        appendUtf8(folded, QChar::toCaseFolded(code));
        at += length;
    }
    return folded;
}

// Never destroyed: jobs still running when the program ends may release
// their claims after static objects are gone.
Registry& theRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

namespace OutputRegistry {

std::string directoryKey(const std::string& directory)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(directory.empty() ? "." : directory, ec);
    if (ec)
        return directory;
    std::string key = std::filesystem::weakly_canonical(p, ec).string();
    if (ec)
        key = p.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    if (ignoresCase(key))
        key = foldCase(key) + "/?";
    else
        key += "/";
    return key;
}

namespace {

std::string keyInDirectory(const std::string& directoryKey, std::string_view name)
{
    // A directory key that ends in "/?" folds the case of its names.
    const bool folds = directoryKey.size() >= 2 && directoryKey.compare(directoryKey.size() - 2, 2, "/?") == 0;
    const std::size_t kept = folds ? directoryKey.size() - 1 : directoryKey.size();
    std::string key;
    key.reserve(kept + name.size());
    key.append(directoryKey, 0, kept);
    if (folds)
        key += foldCase(name);
    else
        key += name;
    return key;
}

// The directory part and the name of a path, as keys take them: a path that
// ends in "." or ".." is a directory. Views of the path.
std::pair<std::string_view, std::string_view> splitForKey(std::string_view path)
{
    const std::size_t nameStart = path.rfind('/') + 1;  // 0 without a slash
    const std::string_view name = path.substr(nameStart);
    if (name == "." || name == "..")
        return {path, std::string_view()};
    return {path.substr(0, nameStart), name};
}

} // namespace

std::string keyIn(const std::string& directoryKey, const std::string& name)
{
    return keyInDirectory(directoryKey, name);
}

std::string keyOf(const std::string& path)
{
    const auto [directory, name] = splitForKey(path);
    return keyInDirectory(directoryKey(std::string(directory)), name);
}

std::string KeyMaker::keyOf(const std::string& path)
{
    const auto [directory, name] = splitForKey(path);
    return keyInDirectory(resolvedKey(directory), name);
}

std::string KeyMaker::keyOf(const std::string& path, std::optional<FileIdentity>& directory)
{
    const auto [directoryPart, name] = splitForKey(path);
    const FileIdentity* identity = nullptr;
    std::string key = keyInDirectory(resolvedKey(directoryPart, &identity), name);
    directory = identity != nullptr ? std::optional<FileIdentity>(*identity) : std::nullopt;
    return key;
}

std::string KeyMaker::directoryKey(const std::string& directory)
{
    return resolvedKey(directory);
}

const std::string& KeyMaker::resolvedKey(std::string_view directory, const FileIdentity** resolvedFrom)
{
    if (resolvedFrom != nullptr)
        *resolvedFrom = nullptr;
    auto known = resolved_.find(directory);
    if (!recheck_ && known != resolved_.end()) {
        if (resolvedFrom != nullptr)
            *resolvedFrom = &known->second.identity;
        return known->second.key;
    }
    std::string path(directory);
    FileIdentity identity;
    if (!identityOf(path.empty() ? "." : path, identity)) {
        unresolved_ = OutputRegistry::directoryKey(path);
        return unresolved_;
    }
    if (known == resolved_.end() || known->second.identity != identity) {
        // The identity first: a link changed after it leaves a key that no
        // longer matches, which the next look resolves again.
        Resolved resolved{OutputRegistry::directoryKey(path), identity};
        known = resolved_.insert_or_assign(std::move(path), std::move(resolved)).first;
    }
    if (resolvedFrom != nullptr)
        *resolvedFrom = &known->second.identity;
    return known->second.key;
}

bool isClaimed(const std::string& path)
{
    const std::string key = keyOf(path);
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.find(key, nullptr, [](const Entry&) { return true; }) != nullptr;
}

} // namespace OutputRegistry

OutputClaim::OutputClaim(OutputClaim&& other) noexcept
    : id_(std::exchange(other.id_, 0))
{
}

OutputClaim& OutputClaim::operator=(OutputClaim&& other) noexcept
{
    if (this != &other) {
        release();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void OutputClaim::release()
{
    if (id_ == 0)
        return;
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    registry.remove(std::exchange(id_, 0));
}

std::shared_ptr<OutputBatch> OutputBatch::start()
{
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    return std::shared_ptr<OutputBatch>(new OutputBatch(registry.nextId++));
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
    auto known = nameMax_.find(directory);
    if (known == nameMax_.end())
        known = nameMax_.emplace(directory, nameMaxOf(directory)).first;
    return known->second;
}

void OutputBatch::keep(std::vector<OutputClaim>&& claims)
{
    std::lock_guard lock(mutex_);
    if (kept_.empty()) {
        kept_ = std::move(claims);
        return;
    }
    kept_.insert(kept_.end(), std::make_move_iterator(claims.begin()), std::make_move_iterator(claims.end()));
}

OutputBatch::~OutputBatch()
{
    // The entries of a batch of thousands of parts go under one hold of
    // the lock, not one each.
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    for (OutputClaim& claim : kept_)
        registry.remove(std::exchange(claim.id_, 0));
}

namespace {

std::uint64_t newJobId()
{
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.nextId++;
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
        Registry& registry = theRegistry();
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
        Registry& registry = theRegistry();
        std::lock_guard lock(registry.mutex);
        registry.reserve(count);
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
    entry.batch = batch_->id();
    entry.job = job_;
    entry.label = label_;
    if (path != entry.key)
        entry.path = path;
    if (opened != nullptr) {
        snapshot(*opened, entry);
        entry.identityKnown = true;
    } else {
        entry.identityKnown = snapshot(path, entry);
    }
    Registry& registry = theRegistry();
    std::unique_lock lock(registry.mutex);
    const std::uint64_t id = registry.add(std::move(entry));
    // The entry's own string, which stays as it is while the job holds the
    // entry: the job's table of inputs views it instead of copying it.
    const std::string_view named = pathOf(registry.entries.at(id));
    lock.unlock();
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
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    auto [first, last] = registry.byKey.equal_range(key);
    for (; first != last; ++first) {
        const Entry& entry = registry.entries.at(first->second);
        if (entry.job == job_ && !entry.output)
            return first->second;
    }
    return 0;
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
    snapshot(opened, now);
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    const auto entry = registry.entries.find(id);
    return entry != registry.entries.end() && entry->second.identityKnown && sameSnapshot(entry->second, now);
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
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    for (const std::uint64_t id : ids) {
        const auto entry = registry.entries.find(id);
        if (entry != registry.entries.end() && entry->second.identityKnown && entry->second.size > 0)
            sum += static_cast<std::uint64_t>(entry->second.size);
    }
    return sum;
}

JobFiles::SourceRefusal JobFiles::DeleteSources(const std::vector<std::string>& paths,
                                                std::vector<std::pair<std::string, int>>& failed)
{
    failed.clear();
    std::vector<std::string> keys;
    keys.reserve(paths.size());
    for (const std::string& path : paths)
        keys.push_back(batch_->keyOf(path));

    Registry& registry = theRegistry();
    // Held while checking and deleting, so no batch takes one of the files
    // as its input in between.
    std::lock_guard lock(registry.mutex);
    std::vector<bool> gone(paths.size(), false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Entry now;
        const bool exists = snapshot(paths[i], now);
        const int error = errno;
        if (const Entry* holder = registry.holder(keys[i], exists ? &now.identity : nullptr, job_))
            return {SourceRefusal::held, paths[i], *holder->label};
        if (!exists) {
            // Nothing is left to delete; that alone endangers no other file.
            gone[i] = true;
            failed.emplace_back(paths[i], error);
            continue;
        }
        // The job may have taken the file under two spellings, which FUSE
        // exFAT gives two inode numbers: any of its entries of the key that
        // is the file as it is now will do.
        bool asTaken = false;
        auto [first, last] = registry.byKey.equal_range(keys[i]);
        for (; first != last && !asTaken; ++first) {
            const Entry& entry = registry.entries.at(first->second);
            asTaken = entry.job == job_ && !entry.output && entry.identityKnown && sameSnapshot(entry, now);
        }
        if (!asTaken)
            return {SourceRefusal::changed, paths[i], std::string()};
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!gone[i] && ::unlink(paths[i].c_str()) != 0)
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
        identities.push_back(entryIdentity(path));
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

    // Every check and every entry under one hold of the lock: the names are
    // taken together or not at all, and no other job comes in between.
    std::vector<OutputClaim> claims;
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const FileIdentity* identity
            = i < identities.size() && identities[i].has_value() ? &*identities[i] : nullptr;
        const Entry* other = registry.conflict(keys[i], identity, batch_->id(), job_);
        if (other != nullptr || i == repeated) {
            if (refused != nullptr)
                *refused = i;
            if (otherJob != nullptr)
                *otherJob = other != nullptr ? labelOf(*other) : *label_;
            return {};
        }
    }
    claims.reserve(keys.size());
    for (std::string& key : keys) {
        Entry entry;
        entry.key = std::move(key);
        entry.batch = batch_->id();
        entry.job = job_;
        entry.output = true;
        entry.label = label_;
        claims.push_back(OutputClaim(registry.add(std::move(entry))));
    }
    return claims;
}

OutputClaim JobFiles::claimRun(const std::string& directory, const std::string& stem, std::uint32_t first,
                               std::uint32_t count, std::uint32_t* refusedAt, std::string* otherJob)
{
    if (count == 0)
        return {};
    Entry run;
    run.key = OutputRegistry::keyIn(batch_->directoryKey(directory), stem);
    run.batch = batch_->id();
    run.job = job_;
    run.output = true;
    run.label = label_;
    run.isRun = true;
    run.first = first;
    run.last = static_cast<std::uint32_t>(std::min<std::uint64_t>(0xFFFFFFFFull, std::uint64_t{first} + count - 1));

    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    const auto [at, other] = registry.findInRun(run.key, run.first, run.last, [&](const Entry& entry) {
        return registry.forbids(entry, batch_->id(), job_);
    });
    if (other != nullptr) {
        if (refusedAt != nullptr)
            *refusedAt = at;
        if (otherJob != nullptr)
            *otherJob = labelOf(*other);
        return {};
    }
    return OutputClaim(registry.add(std::move(run)));
}

OutputClaim JobFiles::claimOutput(const std::string& path, std::string* otherJob)
{
    std::vector<OutputClaim> claims = claimOutputs({path}, nullptr, otherJob);
    return claims.empty() ? OutputClaim() : std::move(claims.front());
}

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

bool JobFiles::inUse(const std::string& path, std::string* otherJob) const
{
    const std::string key = batch_->keyOf(path);
    const std::optional<FileIdentity> identity = entryIdentity(path);
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    const Entry* other = registry.conflict(key, identity ? &*identity : nullptr, batch_->id(), job_);
    if (other != nullptr && otherJob != nullptr)
        *otherJob = labelOf(*other);
    return other != nullptr;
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
        Registry& registry = theRegistry();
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

namespace {

// Whose the file of this key or identity is for `job` of `batch`, as
// JobFiles::WhoHolds says; the registry is locked.
JobFiles::Holder holderIn(const Registry& registry, const std::string& key, const FileIdentity* identity,
                          std::uint64_t batch, std::uint64_t job, std::string* otherJob)
{
    using Holder = JobFiles::Holder;
    Holder holder = Holder::nobody;
    registry.forEach(key, identity, [&](const Entry& entry) {
        if (entry.job == job) {
            if (!entry.output)
                holder = Holder::ownInput;
            else if (entry.written)
                holder = Holder::ownOutput;
            // The job's own file is named before another job's.
            return holder != Holder::nobody;
        }
        if (holder == Holder::nobody && registry.forbids(entry, batch, job)) {
            holder = Holder::otherJob;
            if (otherJob != nullptr)
                *otherJob = labelOf(entry);
        }
        return false;
    });
    return holder;
}

} // namespace

JobFiles::Holder JobFiles::holderOf(const std::string& key, const FileIdentity* identity, std::string* otherJob) const
{
    Registry& registry = theRegistry();
    std::lock_guard lock(registry.mutex);
    return holderIn(registry, key, identity, batch_->id(), job_, otherJob);
}

JobFiles::Holder JobFiles::whoHolds(const std::string& path, std::string* otherJob) const
{
    FileIdentity identity;
    const bool exists = identityOf(path, identity);
    return holderOf(batch_->keyOf(path), exists ? &identity : nullptr, otherJob);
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
    return holderOf(look.key, look.followed ? &*look.followed : nullptr, otherJob);
}

OutputClaim JobFiles::claimOutput(const NameLook& look, std::string* otherJob)
{
    std::vector<OutputClaim> claims = claimKeys({look.key}, {look.named}, nullptr, otherJob);
    return claims.empty() ? OutputClaim() : std::move(claims.front());
}

std::optional<JobFiles::Opening> JobFiles::openClaimed(OutputFile& file, BatchClaim& claimed,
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
        Registry& registry = theRegistry();
        std::lock_guard lock(registry.mutex);
        const auto entry = registry.entries.find(claimed.claim.id_);
        if (entry == registry.entries.end())
            return std::nullopt;
        holder = holderIn(registry, entry->second.key, claimed.named ? &*claimed.named : nullptr, batch_->id(), job_,
                          &opening.otherJob);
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

JobFiles::Opening JobFiles::openOutput(OutputFile& file, const std::string& path, OutputFile::FlushMode mode,
                                       bool unfinished)
{
    if (unfinished && batchClaim_ && batchClaim_->claim && batchClaim_->path == path) {
        const std::unique_ptr<BatchClaim> claimed = std::move(batchClaim_);
        if (std::optional<Opening> opening = openClaimed(file, *claimed, mode))
            return std::move(*opening);
        // Looked at again below; the batch's claim stays the job's.
        hold(std::move(claimed->claim));
    }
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

JobFiles::Opening JobFiles::openOutput(OutputFile& file, const NameLook& look, OutputClaim&& claim,
                                       OutputFile::FlushMode mode, platform::FileDescriptor&& made)
{
    if (!claim)
        return openOutput(file, look.path, mode, false);
    if (made.isOpen()) {
        // New and empty, made under the claim: nobody else's file.
        Opening opening;
        if (file.adopt(look.path, std::move(made), mode) != OutputFile::OpenResult::opened) {
            opening.result = Opening::failed;
            opening.error = file.error();
            return opening;
        }
        output_ = std::move(claim);
        outputPath_ = look.path;
        return opening;
    }
    return openClaimed(file, look.path, std::move(claim), mode, false);
}

JobFiles::Opening JobFiles::openClaimed(OutputFile& file, const std::string& path, OutputClaim&& claim,
                                        OutputFile::FlushMode mode, bool unfinished)
{
    Opening opening;
    // Checked again on the open file, before it is emptied: a file put
    // under the name meanwhile, or one known under another name.
    Holder found = Holder::nobody;
    const auto mustStay = [&](const FileIdentity& identity) {
        found = holderOf(std::string(), &identity, &opening.otherJob);
        return found != Holder::nobody;
    };
    const OutputFile::OpenResult result = unfinished
        ? file.openUnfinished(path, mode, batch_->nameMax(path.substr(0, path.rfind('/') + 1)))
        : file.open(path, mode, mustStay);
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
        const auto mustStay = [&](const FileIdentity& identity) {
            found = holderOf(std::string(), &identity, &opening.otherJob);
            return found != Holder::nobody;
        };
        if (!file.commit(mustStay, replaceable, &refusal, sync)) {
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
    // The batch's claim of the former name stays the job's, as in DropOutput.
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
