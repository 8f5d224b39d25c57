#pragma once

#include <string>

// The files that running jobs are writing. A job claims an output path before
// it opens it for writing and releases it once the file is closed, so two jobs
// never write one file at the same time. Paths are compared after making them
// absolute and resolving the directory part, so two spellings of one file
// meet.
namespace OutputRegistry {

// True when the path was free and is now claimed by the caller.
bool Claim(const std::string& path);
void Release(const std::string& path);
bool IsClaimed(const std::string& path);

// The key under which a path is claimed.
std::string Key(const std::string& path);

} // namespace OutputRegistry
