// The floor for an encoder that writes one line at a time: COUNT writes of
// one 63-byte line (61 characters and CR LF) to FILE, nothing else. It prints
// the seconds taken, so compare.sh can set an encoder's time against it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: writeloop FILE COUNT\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long long count = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0') {
        std::fprintf(stderr, "writeloop: COUNT must be a number: %s\n", argv[2]);
        return 2;
    }
    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "writeloop: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    char line[63];
    std::memset(line, 'M', 61);
    line[61] = '\r';
    line[62] = '\n';

    const auto start = std::chrono::steady_clock::now();
    for (unsigned long long i = 0; i < count; ++i) {
        if (::write(fd, line, sizeof line) != static_cast<ssize_t>(sizeof line)) {
            std::fprintf(stderr, "writeloop: write failed: %s\n", std::strerror(errno));
            return 1;
        }
    }
    if (::close(fd) != 0) {
        std::fprintf(stderr, "writeloop: close failed: %s\n", std::strerror(errno));
        return 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", seconds.count());
    return 0;
}
