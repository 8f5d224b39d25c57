#pragma once

#include <functional>
#include <set>
#include <string>

// Whether an attribute word makes an entry a directory: only the directory
// bit alone does; a directory with any other bit counts as a file.
inline bool isDirectoryAttribute(unsigned long attributes) { return attributes == 0x10; }

// One entry of a directory listing. Only an entry whose attribute word is
// exactly a directory's counts as one; anything else is listed as a file.
class DirectoryEntry {
public:
    DirectoryEntry(std::string name, bool isDirectory);

    std::string name;
    bool isDirectory;

    // The panel's order: directories first, then names compared byte by byte
    // as unsigned values with only the letters A to Z folded to a to z; names
    // equal so (Readme.TXT, readme.txt) are ordered by their own bytes.
    bool operator<(const DirectoryEntry& other) const { return compare(*this, other) < 0; }
    static int compare(const DirectoryEntry& a, const DirectoryEntry& b);
};

// A directory and its entries: all but ".", with ".." where the directory
// has one. Every entry the system reports is kept: only identical names
// compare equal.
class RDirectory {
public:
    using EntrySet = std::set<DirectoryEntry>;

    // Replaces the entries by those of `directory`. Throws IAccessError when
    // it cannot be listed; the error id is the system's return code.
    void ReadDirectory(const std::string& directory);
    // A copy of the entries, in entry order.
    EntrySet Entries() const { return entries; }

    // The directory last read, exactly as it was passed.
    std::string path;

private:
    EntrySet entries;
};

// Appends "/" unless the path already ends with one; "" becomes "/".
// Returns 1 when it appended, 0 otherwise.
int AppendBackslash(std::string& path);

// The part of a path after its last "/" (the whole path when it has none).
std::string FileNameOf(const std::string& path);

// Shortens `path` in place to fit `width`, cutting the end of its directory
// part first, then the end of its file name, and marking the cut with three
// `fill` characters. `measure` gives the width of one character (one UTF-8
// sequence, or a single byte that is not part of one); a text's width is the
// sum of its characters'. The room kept for the marker is that of "..", so
// the result may be one fill character wider than `width`. When even ".."
// does not fit, the result is the marker alone.
void FitPathToWidth(unsigned width, const std::function<int(const std::string&)>& measure,
                    std::string& path, char fill);
