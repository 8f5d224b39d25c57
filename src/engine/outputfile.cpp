#include "engine/outputfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

bool IdentityOf(const std::string& path, FileIdentity& identity)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

bool IdentityOf(int fd, FileIdentity& identity)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

bool ExistsForReading(const std::string& path)
{
    // Non-blocking, so a FIFO under the name cannot stall the probe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

OutputFile::~OutputFile()
{
    Close();
}

OutputFile::OpenResult OutputFile::Open(const std::string& path, FlushMode mode,
                                        const std::vector<FileIdentity>& protect)
{
    Close();
    fd_ = -1;
    error_ = 0;
    path_ = path;
    mode_ = mode;
    used_ = 0;
    bytesWritten_ = 0;
    identity_ = {};

    // O_NONBLOCK keeps a FIFO without a reader from stalling the job here;
    // the flag is taken off again once the file is open.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == ELOOP) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (::unlink(path.c_str()) != 0) {
                error_ = errno;
                return OpenResult::failed;
            }
            fd = ::open(path.c_str(), flags | O_EXCL, 0666);
        } else {
            errno = ELOOP;
        }
    }
    if (fd < 0) {
        error_ = errno;
        return OpenResult::failed;
    }

    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error_ = errno;
        ::close(fd);
        return OpenResult::failed;
    }
    const FileIdentity identity{status.st_dev, status.st_ino};
    // Checked on the open file, before truncation, so neither a second name
    // (a hard link) nor a rename in between can make us empty a protected file.
    if (std::find(protect.begin(), protect.end(), identity) != protect.end()) {
        ::close(fd);
        return OpenResult::protectedFile;
    }
    if (S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
        error_ = errno;
        ::close(fd);
        return OpenResult::failed;
    }
    const int fileFlags = ::fcntl(fd, F_GETFL);
    if (fileFlags >= 0)
        ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK);

    fd_ = fd;
    identity_ = identity;
    if (buffer_.size() != bufferSize)
        buffer_.resize(bufferSize);
    return OpenResult::opened;
}

std::string OutputFile::ErrorText() const
{
    return std::generic_category().message(error_);
}

void OutputFile::Fail(int error)
{
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

bool OutputFile::WriteAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
            return false;
        }
        if (written == 0) {
            Fail(EIO);
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size)
{
    if (!Good())
        return false;
    const char* bytes = static_cast<const char*>(data);
    bytesWritten_ += size;
    if (used_ + size > buffer_.size()) {
        if (!Flush())
            return false;
        if (size >= buffer_.size())
            return WriteAll(bytes, size);
    }
    std::memcpy(buffer_.data() + used_, bytes, size);
    used_ += size;
    return true;
}

bool OutputFile::WriteLine(std::string_view text)
{
    if (!Write(text) || !Write("\r\n", 2))
        return false;
    return mode_ == FlushMode::perLine ? Flush() : true;
}

bool OutputFile::WriteEndedLine(std::string_view line)
{
    if (mode_ == FlushMode::perLine && used_ == 0) {
        if (!Good())
            return false;
        bytesWritten_ += line.size();
        return WriteAll(line.data(), line.size());
    }
    if (!Write(line))
        return false;
    return mode_ == FlushMode::perLine ? Flush() : true;
}

bool OutputFile::Flush()
{
    if (!Good())
        return false;
    const std::size_t size = used_;
    used_ = 0;
    return WriteAll(buffer_.data(), size);
}

bool OutputFile::Close()
{
    if (fd_ < 0)
        return error_ == 0;
    if (error_ == 0)
        Flush();
    if (::close(fd_) != 0)
        Fail(errno);
    fd_ = -1;
    used_ = 0;
    return error_ == 0;
}
