#include "engine/outputfile.h"

#include <algorithm>
#include <utility>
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
    error_ = 0;
    path_ = path;
    mode_ = mode;
    used_ = 0;
    bytesWritten_ = 0;
    identity_ = {};

    // O_NONBLOCK keeps a FIFO without a reader from stalling the job here;
    // the flag is taken off again once the file is open.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
    int error = 0;
    platform::FileDescriptor fd = platform::FileDescriptor::Open(path, flags, 0666, error);
    if (!fd.IsOpen() && error == ELOOP) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            if (::unlink(path.c_str()) != 0) {
                error_ = errno;
                return OpenResult::failed;
            }
            fd = platform::FileDescriptor::Open(path, flags | O_EXCL, 0666, error);
        }
    }
    if (!fd.IsOpen()) {
        error_ = error;
        return OpenResult::failed;
    }

    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0) {
        error_ = errno;
        return OpenResult::failed;
    }
    const FileIdentity identity{status.st_dev, status.st_ino};
    // Checked on the open file, before truncation, so neither a second name
    // (a hard link) nor a rename in between can make us empty a protected file.
    if (std::find(protect.begin(), protect.end(), identity) != protect.end())
        return OpenResult::protectedFile;
    if (S_ISREG(status.st_mode) && ::ftruncate(fd.Get(), 0) != 0) {
        error_ = errno;
        return OpenResult::failed;
    }
    const int fileFlags = ::fcntl(fd.Get(), F_GETFL);
    if (fileFlags >= 0)
        ::fcntl(fd.Get(), F_SETFL, fileFlags & ~O_NONBLOCK);

    fd_ = std::move(fd);
    identity_ = identity;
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
    if (const int error = fd_.WriteAll(data, size); error != 0) {
        Fail(error);
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size)
{
    if (!Good())
        return false;
    if (size == 0)
        return true;
    const char* bytes = static_cast<const char*>(data);
    bytesWritten_ += size;
    if (used_ + size > buffer_.size() && buffer_.size() < bufferSize) {
        // The buffer grows with what is written, so a small output (and an
        // encoder's, flushed line by line) costs little memory.
        std::size_t grown = std::max<std::size_t>(buffer_.size() * 2, 4096);
        while (grown < used_ + size && grown < bufferSize)
            grown *= 2;
        buffer_.resize(std::min(grown, bufferSize));
    }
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
    if (!fd_.IsOpen())
        return error_ == 0;
    if (error_ == 0)
        Flush();
    if (const int error = fd_.Close(); error != 0)
        Fail(error);
    used_ = 0;
    return error_ == 0;
}
