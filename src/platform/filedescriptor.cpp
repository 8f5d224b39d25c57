/*
 * Implements the owning descriptor. A move hands the number over with take(), which leaves -1 in
 * the source so only one owner ever closes it. close() sets -1 before closing, so a second call,
 * or the destructor after it, returns 0.
 */
#include "platform/filedescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // Without this check, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        close();
        fd_ = other.take();
    }
    return *this;
}

FileDescriptor FileDescriptor::open(const std::string& path, int flags, mode_t mode, int& error)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    // errno is read right after open, before another call can change it.
    error = fd < 0 ? errno : 0;
    return FileDescriptor(fd);
}

int FileDescriptor::take()
{
    return std::exchange(fd_, -1);
}

int FileDescriptor::close()
{
    if (fd_ < 0)
        return 0;
    // close(2) is not repeated on EINTR: on Linux the descriptor is gone
    // either way, and a second close could hit one another thread opened.
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
}

ssize_t FileDescriptor::read(int fd, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

int FileDescriptor::WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write that makes no progress is reported as EIO rather than looping forever.
        if (written == 0)
            return EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace platform
