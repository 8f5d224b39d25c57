// The floor for a decoder: each INPUT opened, looked at (fstat), read to its
// end in blocks of a mebibyte and closed, in turn, and BYTES written to
// OUTPUT (created or emptied) alongside the reading, a mebibyte at a time
// (45 bytes for each 62 characters read, the rest at the end), the way a
// decoder that hands each decoded block to the file goes. Nothing is decoded: what is left is the
// kernel's copying and the file system's work, which no decoder can avoid.
// Given a set's parts instead of the one file they split, it shows what the
// parts cost the machine itself. With --head N each input's first N bytes
// are read once before the whole of it, as a decoder that first looks at
// the start of every dropped file to tell what it is, and only then reads
// the files of a set, must.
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
    constexpr std::size_t block = 1 << 20;
    std::size_t head = 0;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--head") == 0) {
        char* end = nullptr;
        const unsigned long long asked = std::strtoull(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || asked == 0 || asked > block) {
            std::fprintf(stderr, "readwrite: --head takes a number of bytes from 1 to %zu: %s\n", block, argv[2]);
            return 2;
        }
        head = static_cast<std::size_t>(asked);
        first = 3;
    }
    if (argc < first + 3) {
        std::fprintf(stderr, "usage: readwrite [--head N] OUTPUT BYTES INPUT...\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long long total = std::strtoull(argv[first + 1], &end, 10);
    if (end == argv[first + 1] || *end != '\0') {
        std::fprintf(stderr, "readwrite: BYTES must be a number: %s\n", argv[first + 1]);
        return 2;
    }
    const int out = ::open(argv[first], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "readwrite: %s: %s\n", argv[first], std::strerror(errno));
        return 1;
    }
    std::vector<char> buffer(block);
    std::vector<char> start(head);
    unsigned long long read = 0;
    unsigned long long written = 0;
    // Whole blocks while reading, as a decoder that fills its output block
    // before it writes; `all` at the end writes the rest.
    const auto writeDue = [&](unsigned long long due, bool all) {
        while (written < due && (all || due - written >= block)) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<unsigned long long>(due - written, block));
            if (!WriteAll(out, buffer.data(), chunk))
                return false;
            written += chunk;
        }
        return true;
    };
    for (int i = first + 2; i < argc; ++i) {
        const int in = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (in < 0 || ::fstat(in, &status) != 0) {
            std::fprintf(stderr, "readwrite: %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        if (head != 0 && ::pread(in, start.data(), head, 0) < 0) {
            std::fprintf(stderr, "readwrite: %s: %s\n", argv[i], std::strerror(errno));
            return 1;
        }
        // Whole blocks until one comes back short: a file that gave less
        // than asked and all it had at the look is at its end, as a reader
        // that knows the size sees it, without a read that returns nothing.
        const unsigned long long size = static_cast<unsigned long long>(status.st_size);
        unsigned long long readHere = 0;
        for (;;) {
            const ssize_t n = ::read(in, buffer.data(), block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                std::fprintf(stderr, "readwrite: read failed: %s\n", std::strerror(errno));
                return 1;
            }
            read += static_cast<unsigned long long>(n);
            readHere += static_cast<unsigned long long>(n);
            // A full line of 62 characters gives 45 bytes; the rest of
            // BYTES goes after the last input.
            const unsigned long long due = std::min(total, read / 62 * 45);
            if (!writeDue(due, false)) {
                std::fprintf(stderr, "readwrite: write failed: %s\n", std::strerror(errno));
                return 1;
            }
            if (n == 0 || (static_cast<std::size_t>(n) < block && readHere >= size))
                break;
        }
        ::close(in);
    }
    if (!writeDue(total, true)) {
        std::fprintf(stderr, "readwrite: write failed: %s\n", std::strerror(errno));
        return 1;
    }
    if (::close(out) != 0) {
        std::fprintf(stderr, "readwrite: close failed: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
