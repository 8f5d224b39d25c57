// The classification on arbitrary file bytes: it must end, never read past
// what it was given, and give one of its three answers with a name that
// cannot leave the drop directory.
#include "engine/processfiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchFile()
{
    static const std::string path = "/tmp/kestal-classify-fuzz-" + std::to_string(::getpid());
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = ScratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::string name;
    const auto kind = ProcessFiles::Classify(path, name);
    if (kind != ProcessFiles::FirstPart && kind != ProcessFiles::ContinuationPart && kind != ProcessFiles::PlainFile)
        std::abort();
    if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        std::abort();
    if (kind == ProcessFiles::FirstPart && name.empty() && ProcessFiles::FallbackName(path).empty())
        std::abort();
    return 0;
}
