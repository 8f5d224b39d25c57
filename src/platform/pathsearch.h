#pragma once

#include <string>

namespace platform {

// Control flags of DosSearchPath.
namespace SearchFlags {
constexpr unsigned long currentDirectoryFirst = 1;  // look in the current directory before the list
constexpr unsigned long environmentVariable = 2;    // the path argument names a variable holding the list
constexpr unsigned long ignoreErrors = 4;           // pass over directories that cannot be read
} // namespace SearchFlags

// Looks for a file along a list of directories separated by ':' (the list
// itself, or with SearchFlags::environmentVariable the name of the variable
// that holds it; an unset variable is an empty list). Empty entries are
// skipped. Returns 0 and the full path of the first match (a file that is
// not a directory) in `result`; 2 when there is none. Without
// SearchFlags::ignoreErrors a directory that cannot be searched (no access,
// an I/O error, a loop of links) ends the search with that error's code (5
// for no access, otherwise errno); with it, the directory is passed over.
// `result` is unchanged unless the file is found.
unsigned long DosSearchPath(unsigned long flags, const std::string& pathOrVariable, const std::string& fileName,
                            std::string& result);

} // namespace platform
