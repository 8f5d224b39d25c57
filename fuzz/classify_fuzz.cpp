// The classification on arbitrary file bytes: it must end, never read past
// what it was given, and give one of its three answers with a name that
// cannot leave the drop directory.
#include "engine/processfiles.h"

#include "memoryfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    if (!file.write(data, size))
        return 0;
    const std::string path = file.path();

    std::string name;
    const auto kind = ProcessFiles::Classify(path, name);
    if (kind != ProcessFiles::FirstPart && kind != ProcessFiles::ContinuationPart && kind != ProcessFiles::PlainFile)
        std::abort();
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        std::abort();
    if (kind == ProcessFiles::FirstPart && name.empty() && ProcessFiles::fallbackName(path).empty())
        std::abort();
    return 0;
}
