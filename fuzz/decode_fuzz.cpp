// The decode job's part loop on arbitrary part bytes, with the output going
// to /dev/null. The loop must end, and every failure must be one the loop
// reports; the outcome must agree with what the loop reported.
#include "engine/groupdecoder.h"

#include "core/language.h"
#include "engine/outputfile.h"
#include "memoryfile.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class CountingEvents : public GroupDecoder::Events {
public:
    void Failure(const IException&) override { ++failures; }
    void Problem(GroupDecoder::PartProblem, const std::string&, int) override { ++failures; }
    unsigned failures = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The exception texts come from the language module; without it the
    // decoder still throws, with the loader's text.
    try {
        static platform::ResourceLibrary library("english");
        languageLibrary = &library;
    } catch (const IException&) {
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static MemoryFile file;
    if (!file.Write(data, size))
        return 0;
    static OutputFile output;
    if (!output.IsOpen() && output.Open("/dev/null") != OutputFile::OpenResult::opened)
        return 0;

    // The input as one part, and twice, under two names, as two parts of one
    // group: data that continues in a further part.
    const std::string path = file.Path();
    const UUDecodeGroup::PartSet one{path};
    const UUDecodeGroup::PartSet two{path, "/proc/self/../self" + path.substr(std::string("/proc/self").size())};
    for (const auto* parts : {&one, &two}) {
        GroupDecoder decoder;
        decoder.SetTotalLines(size % 7 == 0 ? 0 : size / 62);
        decoder.ExpectInput(size);
        CountingEvents events;
        const auto outcome = decoder.DecodeParts(*parts, output, events);
        if (outcome == GroupDecoder::Outcome::stopped)
            std::abort();  // no stop was requested and /dev/null takes everything
        if ((outcome == GroupDecoder::Outcome::failed) != (events.failures > 0))
            std::abort();
    }
    return 0;
}
