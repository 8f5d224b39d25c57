#pragma once

#include <string>

// Every file that the jobs of the program read or write, so that no job
// writes a file another job reads or writes. Entries are made through a
// job's JobFiles and held by OutputClaim objects; a job's entries outlive
// the job for as long as its batch has a job left (see OutputBatch).
//
// Paths are compared by key: absolute, with the directory part resolved (and
// letter case folded on a file system that ignores it), so two spellings of
// one file meet. A key is taken once, when the entry is
// made, and the same key is removed, so a directory link that changes in
// between cannot leave an entry behind.
namespace OutputRegistry {

std::string Key(const std::string& path);
// The key of a directory, and the key of a name in it: Key(dir + name) is
// KeyIn(DirectoryKey(dir), name), without resolving the directory again.
// Where the directory's file system takes names that differ only in case
// for one file, keys fold the case of their letters.
std::string DirectoryKey(const std::string& directory);
std::string KeyIn(const std::string& directoryKey, const std::string& name);

// Whether any job has an entry for the path (for tests and diagnostics).
bool IsClaimed(const std::string& path);

} // namespace OutputRegistry
