/*
 * Calls getcwd with a 4096-byte buffer that doubles on each ERANGE; any other failure gives an
 * empty string.
 */
#include "platform/currentdirectory.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform {

std::string currentDirectory()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

} // namespace platform
