#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// A file in memory that the engine opens by path like any other: the fuzz
// inputs leave nothing behind on disk.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("kestal-fuzz", MFD_CLOEXEC)) {}
    ~MemoryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content; false when the file could not be written.
    bool write(const std::uint8_t* data, std::size_t size)
    {
        if (fd_ < 0 || ::ftruncate(fd_, 0) != 0)
            return false;
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};
