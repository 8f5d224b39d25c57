#include "engine/outputfile.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

bool identityOf(const std::string& path, FileIdentity& identity)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

bool identityOf(int fd, FileIdentity& identity)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

bool existsForReading(const std::string& path)
{
    // Non-blocking, so a FIFO under the name cannot stall the probe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::size_t nameMaxOf(const std::string& directory)
{
    const long limit = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

namespace {

// Random enough that two runs, or two jobs of one run, seldom pick one
// name (a name that exists is never taken, only tried again). One
// generator for the process: seeding one per worker thread cost each
// short job more than its whole output name.
std::uint64_t nextRandom()
{
    static std::atomic<std::uint64_t> state{std::uint64_t{std::random_device{}()} << 32
                                            ^ static_cast<std::uint64_t>(::getpid())};
    // splitmix64 over a shared counter.
    std::uint64_t z = state.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

OutputFile::~OutputFile()
{
    // An output that never got its final name is no output.
    if (unfinished())
        discard();
    close();
}

void OutputFile::reset(const std::string& path, FlushMode mode)
{
    close();
    error_ = 0;
    path_ = path;
    mode_ = mode;
    used_ = 0;
    bytesWritten_ = 0;
    identity_ = {};
    finalPath_.clear();
}

OutputFile::OpenResult OutputFile::open(const std::string& path, FlushMode mode,
                                        const std::vector<FileIdentity>& protect)
{
    return open(path, mode, [&protect](const FileIdentity& identity) {
        return std::find(protect.begin(), protect.end(), identity) != protect.end();
    });
}

OutputFile::OpenResult OutputFile::open(const std::string& path, FlushMode mode, const Protect& protect)
{
    reset(path, mode);

    // O_NONBLOCK keeps a FIFO without a reader from stalling the job here;
    // the flag is taken off again once the file is open, where it counts.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
    int error = 0;
    platform::FileDescriptor fd = platform::FileDescriptor::open(path, flags, 0666, error);
    if (!fd.isOpen() && error == ELOOP) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (::unlink(path.c_str()) != 0) {
                error_ = errno;
                return OpenResult::failed;
            }
            fd = platform::FileDescriptor::open(path, flags | O_EXCL, 0666, error);
        }
    }
    if (!fd.isOpen()) {
        error_ = error;
        return OpenResult::failed;
    }

    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        error_ = errno;
        return OpenResult::failed;
    }
    const FileIdentity identity{status.st_dev, status.st_ino};
    // Checked on the open file, before truncation, so neither a second name
    // (a hard link) nor a rename in between can make us empty a protected file.
    if (protect && protect(identity))
        return OpenResult::protectedFile;
    // A file just made is empty already; an encoder opens one for every part.
    if (S_ISREG(status.st_mode) && status.st_size != 0 && ::ftruncate(fd.get(), 0) != 0) {
        error_ = errno;
        return OpenResult::failed;
    }
    // Blocking writes again where the flag would change them (a FIFO, a
    // device): a regular file's writes do not heed it, and an encoder opens
    // one for every part. Of the flags F_SETFL changes the file was opened
    // with O_NONBLOCK alone, so none need be read first and kept.
    if (!S_ISREG(status.st_mode))
        ::fcntl(fd.get(), F_SETFL, 0);

    fd_ = std::move(fd);
    identity_ = identity;
    return OpenResult::opened;
}

OutputFile::OpenResult OutputFile::adopt(const std::string& path, platform::FileDescriptor&& fd, FlushMode mode)
{
    reset(path, mode);
    struct stat status {};
    if (!fd.isOpen() || ::fstat(fd.get(), &status) != 0) {
        error_ = fd.isOpen() ? errno : EBADF;
        return OpenResult::failed;
    }
    fd_ = std::move(fd);
    identity_ = {status.st_dev, status.st_ino};
    return OpenResult::opened;
}

OutputFile::OpenResult OutputFile::openUnfinished(const std::string& finalPath, FlushMode mode, std::size_t nameMax)
{
    reset(finalPath, mode);

    const std::size_t nameStart = finalPath.rfind('/') + 1;  // 0 without a slash
    static constexpr std::string_view marker = ".kestal-unfinished-";
    constexpr std::size_t suffixLength = 6;
    const std::size_t most = nameMax != 0 ? nameMax : nameMaxOf(finalPath.substr(0, nameStart));
    const std::size_t room = most > marker.size() + suffixLength + 1 ? most - marker.size() - suffixLength : 1;
    std::size_t keep = finalPath.size() - nameStart;
    if (keep > room) {
        keep = room;
        // Not inside a character of several bytes.
        while (keep > 0 && (static_cast<unsigned char>(finalPath[nameStart + keep]) & 0xC0) == 0x80)
            --keep;
    }
    // The name is made once; each attempt writes its suffix anew.
    std::string path;
    path.reserve(nameStart + keep + marker.size() + suffixLength);
    path.append(finalPath, 0, nameStart + keep).append(marker);
    const std::size_t suffixStart = path.size();
    path.resize(suffixStart + suffixLength);

    // Small letters and digits only, so that no two of these names are one
    // file on a file system that ignores case.
    static constexpr char characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t random = nextRandom();
        for (std::size_t i = suffixStart; i < path.size(); ++i) {
            path[i] = characters[random % (sizeof characters - 1)];
            random /= sizeof characters - 1;
        }
        int error = 0;
        platform::FileDescriptor fd
            = platform::FileDescriptor::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, error);
        if (!fd.isOpen()) {
            if (error == EEXIST)
                continue;
            error_ = error;
            return OpenResult::failed;
        }
        struct stat status {};
        if (::fstat(fd.get(), &status) != 0) {
            error_ = errno;
            ::unlink(path.c_str());
            return OpenResult::failed;
        }
        fd_ = std::move(fd);
        identity_ = {status.st_dev, status.st_ino};
        finalPath_ = std::move(path_);
        path_ = std::move(path);
        return OpenResult::opened;
    }
    error_ = EEXIST;
    return OpenResult::failed;
}

bool OutputFile::commit(const Protect& protect, const Replaceable& replaceable, Refusal* refusal, NameSync sync)
{
    Refusal refused = Refusal::none;
    if (refusal != nullptr)
        *refusal = Refusal::none;
    if (!fd_.isOpen() || finalPath_.empty())
        return false;
    if (error_ == 0)
        flush();
    // On disk before the name says the file is done, and before the caller
    // may delete what it came from.
    if (error_ == 0 && ::fsync(fd_.get()) != 0)
        fail(errno);
    if (error_ != 0 || !renameOverFinal(protect, replaceable, refused)) {
        if (refusal != nullptr)
            *refusal = refused;
        return false;
    }
    path_ = std::move(finalPath_);
    finalPath_.clear();
    if (sync == NameSync::fileOnly)
        return true;

    // The new name is on disk too.
    const std::size_t nameStart = path_.rfind('/') + 1;
    const std::string directory = nameStart == 0 ? std::string(".") : path_.substr(0, nameStart);
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        // Some file systems cannot sync a directory (EINVAL); the rename
        // stands all the same.
        if (::fsync(dirFd) != 0 && errno != EINVAL && errno != EROFS)
            fail(errno);
        ::close(dirFd);
    }
    return error_ == 0;
}

int OutputFile::renameWithoutReplacing()
{
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The file system cannot rename without replacing (FUSE exFAT): the
    // name is made new, which it refuses when it is taken in any spelling
    // it takes for one, and the file renamed over that placeholder, which
    // is ours as long as it is the file made.
    int error = 0;
    platform::FileDescriptor placeholder = platform::FileDescriptor::open(
        finalPath_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600, error);
    if (!placeholder.isOpen())
        return error;
    FileIdentity made;
    const bool known = identityOf(placeholder.get(), made);
    placeholder.close();
    const auto stillOurs = [&] {
        struct stat named {};
        return known && ::lstat(finalPath_.c_str(), &named) == 0 && FileIdentity{named.st_dev, named.st_ino} == made;
    };
    // Another program that put its own file there since has the name.
    if (!stillOurs())
        return known ? EEXIST : EIO;
    if (::rename(path_.c_str(), finalPath_.c_str()) == 0)
        return 0;
    error = errno;
    if (stillOurs())
        ::unlink(finalPath_.c_str());
    return error;
}

bool OutputFile::renameOverFinal(const Protect& protect, const Replaceable& replaceable, Refusal& refusal)
{
    // A file that goes from under the name while we look is looked for
    // again; a few times, so that a name taken and freed over and over
    // cannot hold the job.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int error = renameWithoutReplacing();
        if (error == 0)
            return true;
        if (error != EEXIST) {
            fail(error);
            return false;
        }
        struct stat target {};
        if (::lstat(finalPath_.c_str(), &target) != 0) {
            if (errno == ENOENT)
                continue;
            fail(errno);
            return false;
        }
        if (S_ISDIR(target.st_mode)) {
            fail(EISDIR);
            return false;
        }
        // A link is replaced, never written through; but one that leads to
        // a file that must stay is left, as opening the output leaves it.
        const FileIdentity identity{target.st_dev, target.st_ino};
        FileIdentity followed;
        const bool leads = S_ISLNK(target.st_mode) && identityOf(finalPath_, followed);
        if (protect && (protect(identity) || (leads && protect(followed)))) {
            refusal = Refusal::protectedFile;
            return false;
        }
        // Only what the overwrite answer covered is replaced; anything else
        // under the name is the caller's to ask about.
        if (!replaceable.any && replaceable.file != identity && !(leads && replaceable.file == followed)) {
            takenBy_ = identity;
            refusal = Refusal::taken;
            return false;
        }
        if (::rename(path_.c_str(), finalPath_.c_str()) != 0) {
            fail(errno);
            return false;
        }
        return true;
    }
    fail(EEXIST);
    return false;
}

void OutputFile::discard()
{
    if (finalPath_.empty()) {
        // Written in place (an encoder's part): removed while the name still
        // holds the regular file written, never a file put there since, nor
        // a device or FIFO the output was written to.
        struct stat named {};
        if (identity_ != FileIdentity{} && ::lstat(path_.c_str(), &named) == 0 && S_ISREG(named.st_mode)
            && FileIdentity{named.st_dev, named.st_ino} == identity_)
            ::unlink(path_.c_str());
        fd_.close();
        identity_ = {};
        used_ = 0;
        return;
    }
    fd_.close();
    ::unlink(path_.c_str());
    path_ = std::move(finalPath_);
    finalPath_.clear();
    used_ = 0;
}

bool OutputFile::stillInPlace() const
{
    struct stat open {};
    struct stat named {};
    return fd_.isOpen() && ::fstat(fd_.get(), &open) == 0 && open.st_nlink > 0
        && ::lstat(path_.c_str(), &named) == 0 && FileIdentity{named.st_dev, named.st_ino} == identity_;
}

std::string OutputFile::errorText() const
{
    return std::generic_category().message(error_);
}

void OutputFile::fail(int error)
{
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

bool OutputFile::writeAll(const char* data, std::size_t size)
{
    if (const int error = fd_.WriteAll(data, size); error != 0) {
        fail(error);
        return false;
    }
    return true;
}

void OutputFile::growBuffer(std::size_t size)
{
    auto grown = std::make_unique_for_overwrite<char[]>(size);
    if (used_ != 0)
        std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    capacity_ = size;
}

bool OutputFile::write(const void* data, std::size_t size)
{
    if (!good())
        return false;
    if (size == 0)
        return true;
    const char* bytes = static_cast<const char*>(data);
    bytesWritten_ += size;
    // A block as large as the buffer goes to the file as it is; the buffer
    // is not made for it.
    if (used_ == 0 && size >= bufferSize)
        return writeAll(bytes, size);
    if (used_ + size > capacity_ && capacity_ < bufferSize) {
        // The buffer grows with what is written, so a small output (and an
        // encoder's, flushed line by line) costs little memory.
        std::size_t grown = std::max<std::size_t>(capacity_ * 2, 4096);
        while (grown < used_ + size && grown < bufferSize)
            grown *= 2;
        growBuffer(std::min(grown, bufferSize));
    }
    if (used_ + size > capacity_) {
        if (!flush())
            return false;
        if (size >= capacity_)
            return writeAll(bytes, size);
    }
    std::memcpy(buffer_.get() + used_, bytes, size);
    used_ += size;
    return true;
}

bool OutputFile::writeBlock(const void* data, std::size_t size)
{
    if (!good())
        return false;
    if (size == 0)
        return true;
    if (used_ != 0 && !flush())
        return false;
    bytesWritten_ += size;
    return writeAll(static_cast<const char*>(data), size);
}

bool OutputFile::writeLine(std::string_view text)
{
    if (!write(text) || !write("\r\n", 2))
        return false;
    return mode_ == FlushMode::perLine ? flush() : true;
}

bool OutputFile::writeEndedLine(std::string_view line)
{
    if (mode_ == FlushMode::perLine && used_ == 0) {
        if (!good())
            return false;
        bytesWritten_ += line.size();
        return writeAll(line.data(), line.size());
    }
    if (!write(line))
        return false;
    return mode_ == FlushMode::perLine ? flush() : true;
}

bool OutputFile::flush()
{
    if (!good())
        return false;
    const std::size_t size = used_;
    used_ = 0;
    return writeAll(buffer_.get(), size);
}

bool OutputFile::close()
{
    if (!fd_.isOpen())
        return error_ == 0;
    if (error_ == 0)
        flush();
    if (const int error = fd_.close(); error != 0)
        fail(error);
    used_ = 0;
    // A closed output holds no memory: a job waits, finished, until its
    // batch has ended, and a batch of thousands would keep every buffer.
    buffer_.reset();
    capacity_ = 0;
    return error_ == 0;
}
