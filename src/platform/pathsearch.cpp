/*
 * Searches a ':'-separated list of directories for a file. It first builds the directories in
 * order, resolving relative entries against the current directory, then tries each candidate with
 * stat and stops at the first one that is not a directory, or at the first error it does not pass
 * over.
 */
#include "platform/pathsearch.h"

#include "platform/currentdirectory.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr unsigned long fileNotFound = 2;
constexpr unsigned long accessDenied = 5;

std::string join(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

} // namespace

unsigned long DosSearchPath(unsigned long flags, const std::string& pathOrVariable, const std::string& fileName,
                            std::string& result)
{
    std::string list = pathOrVariable;
    if (flags & SearchFlags::environmentVariable) {
        const char* value = std::getenv(pathOrVariable.c_str());
        list = value != nullptr ? value : "";
    }

    // Read once per call, so relative entries follow the directory that is current now: with
    // "/home/u" and the list "/bin:tools", the search tries "/bin" and then "/home/u/tools".
    std::string here = currentDirectory();
    if (here.empty())
        here = ".";
    std::vector<std::string> directories;
    if (flags & SearchFlags::currentDirectoryFirst)
        directories.push_back(here);
    std::size_t start = 0;
    // The <= lets the entry after the last colon be read; a trailing colon or an empty list gives
    // only empty entries, which are skipped.
    while (start <= list.size()) {
        std::size_t colon = list.find(':', start);
        if (colon == std::string::npos)
            colon = list.size();
        std::string directory = list.substr(start, colon - start);
        if (!directory.empty())
            directories.push_back(directory[0] == '/' ? directory : join(here, directory));
        start = colon + 1;
    }

    for (const std::string& directory : directories) {
        const std::string candidate = join(directory, fileName);
        struct stat status {};
        if (::stat(candidate.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                result = candidate;
                return 0;
            }
            // A directory with the file's name is no match; the search goes on to the next
            // directory.
            continue;
        }
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR || (flags & SearchFlags::ignoreErrors))
            continue;
        // Every code other than no access is the errno value, passed on as it is.
        return error == EACCES ? accessDenied : static_cast<unsigned long>(error);
    }
    return fileNotFound;
}

} // namespace platform
