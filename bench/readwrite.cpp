// The floor for a decoder: INPUT read to its end in blocks of a mebibyte
// and BYTES written to OUTPUT (created or emptied) alongside, in the same
// proportion as the reading, the way a decoder that hands each decoded block
// to the file goes. Nothing is decoded: what is left is the kernel's copying
// and the file system's work, which no decoder can avoid.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: readwrite INPUT OUTPUT BYTES\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long long total = std::strtoull(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') {
        std::fprintf(stderr, "readwrite: BYTES must be a number: %s\n", argv[3]);
        return 2;
    }
    const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0) {
        std::fprintf(stderr, "readwrite: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const int out = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "readwrite: %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    constexpr std::size_t block = 1 << 20;
    std::vector<char> buffer(block);
    const unsigned long long inputSize = static_cast<unsigned long long>(status.st_size);
    unsigned long long read = 0;
    unsigned long long written = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::fprintf(stderr, "readwrite: read failed: %s\n", std::strerror(errno));
            return 1;
        }
        read += static_cast<unsigned long long>(n);
        // The share of the output that goes with what was read so far; all of
        // it at the end of the input.
        const unsigned long long due = n == 0 || inputSize == 0
            ? total
            : std::min(total, static_cast<unsigned long long>(static_cast<double>(total) * static_cast<double>(read)
                                                              / static_cast<double>(inputSize)));
        while (written < due) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<unsigned long long>(due - written, block));
            if (!WriteAll(out, buffer.data(), chunk)) {
                std::fprintf(stderr, "readwrite: write failed: %s\n", std::strerror(errno));
                return 1;
            }
            written += chunk;
        }
        if (n == 0)
            break;
    }
    if (::close(out) != 0) {
        std::fprintf(stderr, "readwrite: close failed: %s\n", std::strerror(errno));
        return 1;
    }
    ::close(in);
    return 0;
}
