/*
 * Maps POSIX file calls onto the return codes and attribute words declared in dosfs.h.
 * DirectorySearch wraps opendir and readdir and adds its own "." and ".." entries.
 * DosQueryPathInfo wraps stat and DosDelete wraps unlink, and returnCodeOf turns each errno into a
 * code. A search starts with DosFindFirst, which closes any earlier one, and DosFindNext then
 * reads on until it returns 18.
 */
#include "platform/dosfs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool isDirectoryPath(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a write by this user would be refused for a reason of rights
// rather than because the entry is gone.
bool writeRefused(int dirFd, const char* name)
{
    // AT_EACCESS checks with the effective user and group. Any failure other than the four listed
    // (ENOENT, for one) counts as not refused, so the entry gets no read-only bit.
    if (::faccessat(dirFd, name, W_OK, AT_EACCESS) == 0)
        return false;
    return errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY;
}

} // namespace

unsigned long returnCodeOf(int error, const std::string& path)
{
    switch (error) {
    case 0:
        return ReturnCode::noError;
    // Trailing slashes are dropped before the parent is taken. Examples: for "/a/b/c", a "/a/b"
    // that is a directory gives 2, otherwise 3; "x" checks "."; "/x" checks "/"; "///" trims to
    // nothing and gives 3.
    case ENOENT: {
        std::string trimmed = path;
        while (!trimmed.empty() && trimmed.back() == '/')
            trimmed.pop_back();
        if (trimmed.empty())
            return ReturnCode::pathNotFound;
        const auto slash = trimmed.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string(".")
            : slash == 0                                      ? std::string("/")
                                                              : trimmed.substr(0, slash);
        return isDirectoryPath(parent) ? ReturnCode::fileNotFound : ReturnCode::pathNotFound;
    }
    case ENOTDIR:
        return ReturnCode::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:  // deleting a directory as a file was refused this way too
        return ReturnCode::accessDenied;
    case EBUSY:
    case ETXTBSY:
        return ReturnCode::sharingViolation;
    case ENOMEDIUM:
        return ReturnCode::driveLocked;
    default:
        // Any other errno is passed on as its own number.
        return static_cast<unsigned long>(error);
    }
}

unsigned long DirectorySearch::DosFindFirst(const std::string& path, FindRecord& record)
{
    // Closing first lets one object run a new search after an old one.
    DosFindClose();
    directory = path;
    dir = ::opendir(path.c_str());
    if (dir == nullptr)
        return returnCodeOf(errno, path);

    // Compare identities rather than texts, so "/..", "//" and "/./" are the
    // root as well.
    struct stat self {};
    struct stat root {};
    // fstat on the open handle compares the directory actually being read, not a second lookup of
    // its name.
    const bool isRoot = ::fstat(::dirfd(dir), &self) == 0 && ::stat("/", &root) == 0
        && self.st_dev == root.st_dev && self.st_ino == root.st_ino;
    pendingDots = isRoot ? 0 : 2;
    return DosFindNext(record);
}

unsigned long DirectorySearch::DosFindNext(FindRecord& record)
{
    if (dir == nullptr)
        return ReturnCode::noMoreFiles;
    if (pendingDots > 0) {
        // pendingDots 2 gives ".", then 1 gives "..", then 0 hands over to readdir.
        record.name = pendingDots == 2 ? "." : "..";
        record.attributes = FileDirectory;
        --pendingDots;
        return ReturnCode::noError;
    }
    for (;;) {
        // Cleared so that a null from readdir can tell the end (errno still 0) from a failure.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            return errno == 0 ? ReturnCode::noMoreFiles : returnCodeOf(errno, directory);
        const char* name = entry->d_name;
        // The system's own dot entries are skipped: they were already reported, or must not appear
        // for the root.
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;

        bool isDirectory = entry->d_type == DT_DIR;
        // d_type is DT_UNKNOWN on file systems that do not fill it in. fstatat without
        // AT_SYMLINK_NOFOLLOW follows the link, so a link to a directory lists as a directory.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Follow links; a dangling one is listed as a file.
            struct stat info {};
            isDirectory = ::fstatat(::dirfd(dir), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        record.name = name;
        // A directory gets FileDirectory alone, never the read-only bit.
        record.attributes = isDirectory ? FileDirectory
                                        : (writeRefused(::dirfd(dir), name) ? FileReadOnly : 0);
        return ReturnCode::noError;
    }
}

void DirectorySearch::DosFindClose()
{
    if (dir != nullptr)
        ::closedir(dir);
    dir = nullptr;
    // Together with the null handle, a DosFindNext after closing returns 18.
    pendingDots = 0;
}

unsigned long DosQueryPathInfo(const std::string& path, unsigned long& attributes)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return returnCodeOf(errno, path);
    // stat follows links, so a link to a directory reports FileDirectory.
    if (S_ISDIR(info.st_mode))
        attributes = FileDirectory;
    else
        attributes = writeRefused(AT_FDCWD, path.c_str()) ? FileReadOnly : 0;
    return ReturnCode::noError;
}

unsigned long DosDelete(const std::string& path)
{
    // unlink does not remove directories; its failure goes through returnCodeOf like any other.
    if (::unlink(path.c_str()) != 0)
        return returnCodeOf(errno, path);
    return ReturnCode::noError;
}

} // namespace platform
