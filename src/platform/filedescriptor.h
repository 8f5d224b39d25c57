#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace platform {

// An open POSIX file descriptor that closes itself. Reads and writes go on
// through EINTR, so a signal handled meanwhile never looks like a failure.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.take()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    // open(2) with O_CLOEXEC added; the errno of a failure is in `error`.
    static FileDescriptor open(const std::string& path, int flags, mode_t mode, int& error);

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Gives the descriptor up without closing it.
    int take();
    // 0, or the errno of close(2).
    int close();

    // read(2) repeated over EINTR: bytes read, 0 at the end, -1 with errno.
    ssize_t read(void* buffer, std::size_t size) const { return read(fd_, buffer, size); }
    // Writes everything: 0, or the errno of the failure (EIO when the
    // system wrote nothing without saying why).
    int WriteAll(const void* data, std::size_t size) const { return WriteAll(fd_, data, size); }

    static ssize_t read(int fd, void* buffer, std::size_t size);
    static int WriteAll(int fd, const void* data, std::size_t size);

private:
    int fd_ = -1;
};

} // namespace platform
