#pragma once

#include <string>

namespace platform {

// The process's current directory, whatever its length; empty when it
// cannot be told (removed, or a parent not searchable).
std::string currentDirectory();

} // namespace platform
