#include "engine/filekeys.h"

#include <QChar>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace {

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

} // namespace

namespace FileKeys {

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
        unresolved_ = FileKeys::directoryKey(path);
        return unresolved_;
    }
    if (known == resolved_.end() || known->second.identity != identity) {
        // The identity first: a link changed after it leaves a key that no
        // longer matches, which the next look resolves again.
        Resolved resolved{FileKeys::directoryKey(path), identity};
        known = resolved_.insert_or_assign(std::move(path), std::move(resolved)).first;
    }
    if (resolvedFrom != nullptr)
        *resolvedFrom = &known->second.identity;
    return known->second.key;
}

} // namespace FileKeys
