#pragma once

#include <dirent.h>

#include <string>

// The control program's file services as the rest of Kestal asks for them:
// a directory search one entry at a time, a path query and delete. Results
// are the original return codes, so messages and callers keep their numbers.
namespace platform {

namespace ReturnCode {
constexpr unsigned long noError = 0;
constexpr unsigned long fileNotFound = 2;
constexpr unsigned long pathNotFound = 3;
constexpr unsigned long accessDenied = 5;
constexpr unsigned long noMoreFiles = 18;
constexpr unsigned long sharingViolation = 32;
constexpr unsigned long driveLocked = 108;
} // namespace ReturnCode

// Attribute word bits. A directory carries FileDirectory and nothing else.
constexpr unsigned long FileReadOnly = 0x01;
constexpr unsigned long FileDirectory = 0x10;

// One record of a directory search: the entry's name and attribute word.
struct FindRecord {
    std::string name;
    unsigned long attributes = 0;
};

// A directory search. "." and ".." come first in every directory but the
// root, which has neither, whatever the file system itself reports.
class DirectorySearch {
public:
    DirectorySearch() = default;
    ~DirectorySearch() { DosFindClose(); }
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Opens the directory and fills the first record. Returns 0, 18 for a
    // directory without entries, or the failure's return code.
    unsigned long DosFindFirst(const std::string& directory, FindRecord& record);
    // The next record: 0, 18 at the end, or the failure's return code.
    unsigned long DosFindNext(FindRecord& record);
    // Releases the search; harmless when none is open.
    void DosFindClose();

private:
    DIR* dir = nullptr;
    std::string directory;
    int pendingDots = 0;  // how many of ".", ".." are still to be reported
};

// The attribute word of a path (symbolic links followed), or a return code.
unsigned long DosQueryPathInfo(const std::string& path, unsigned long& attributes);

// Removes a file (never a directory).
unsigned long DosDelete(const std::string& path);

// The return code for an errno that a call on `path` gave. ENOENT is 2 when
// the path's parent directory exists and 3 when it does not.
unsigned long returnCodeOf(int error, const std::string& path);

} // namespace platform
