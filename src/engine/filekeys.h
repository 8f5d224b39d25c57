#pragma once

#include "engine/outputfile.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The keys under which the run's files meet. A key is absolute, with the
// directory part resolved, and letter case folded where the directory's file
// system takes names that differ only in case for one file (Unicode simple
// case folding); so two spellings of a file meet. Where a directory folds
// case its key ends in "/?", and the names in it are folded too.
//
// Whether a directory folds case is found out once per directory for the
// run: FAT and exFAT by their type; ext4, tmpfs, btrfs, XFS, F2FS and overlay
// by the directory's case-folding flag; any other file system (a FUSE exFAT
// mount among them) by creating a file of small letters and looking for it in
// capitals. FUSE exFAT gives one file a different inode number per spelling,
// which is why keys fold case as well as identities meeting.
namespace FileKeys {

std::string keyOf(const std::string& path);
// The key of a directory, and the key of a name in it: keyOf(dir + name) is
// keyIn(directoryKey(dir), name), without resolving the directory again.
std::string directoryKey(const std::string& directory);
std::string keyIn(const std::string& directoryKey, const std::string& name);

// Hashes strings and views alike, so that a map keyed by strings is
// searched with a view, without a string made for it.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Keys of many paths with each directory resolved once, as keyOf gives them.
// With `recheck`, a directory met again is looked at (one stat, which
// follows links) and resolved anew when it is no longer the directory it
// was: a link to it that changed, a current directory that changed. Without
// it, for the paths of one step, a directory is resolved once and for all.
// Not thread-safe.
class KeyMaker {
public:
    explicit KeyMaker(bool recheck) : recheck_(recheck) {}
    std::string keyOf(const std::string& path);
    // The same, and the identity of the directory the key was resolved
    // from in `directory` (nothing when it could not be looked at).
    std::string keyOf(const std::string& path, std::optional<FileIdentity>& directory);
    // As FileKeys::directoryKey.
    std::string directoryKey(const std::string& directory);

private:
    struct Resolved {
        std::string key;
        FileIdentity identity;
    };
    // The key of a directory, valid until the next call; `identity`, when
    // given, is set to that of the directory it was resolved from (null
    // when the directory could not be looked at).
    const std::string& resolvedKey(std::string_view directory, const FileIdentity** identity = nullptr);

    const bool recheck_;
    // Searched with views of the paths, without a string made for each.
    std::unordered_map<std::string, Resolved, TextHash, std::equal_to<>> resolved_;
    std::string unresolved_;  // the key of a directory that could not be looked at
};

} // namespace FileKeys
