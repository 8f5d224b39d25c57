// The decoder's search, batches and lookahead on arbitrary part bytes, driven
// the way a decode job drives them, with the output going to /dev/null. The
// loop must end, and every failure must be one of the decoder's exceptions.
#include "engine/decode.h"

#include "core/language.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

class FuzzDecoder : public UUDecode {
public:
    explicit FuzzDecoder(const UUDecodeGroup& group) : UUDecode(group) {}
};

std::string ScratchFile()
{
    static const std::string path = "/tmp/kestal-decode-fuzz-" + std::to_string(::getpid());
    return path;
}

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
    const std::string path = ScratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // One decoder for all inputs, as a job uses one for all its parts: its
    // buffers are large, and making them afresh would dominate the run.
    static FuzzDecoder decoder(
        UUDecodeGroup("/dev/null", std::make_shared<UUDecodeGroup::PartSet>(UUDecodeGroup::PartSet{path})));
    decoder.SetTotalLines(size % 7 == 0 ? 0 : size / 62);
    static OutputFile output;
    if (!output.IsOpen() && output.Open("/dev/null") != OutputFile::OpenResult::opened)
        return 0;

    // As the job's loop: decode after a search that reached a run (or
    // failed), search again after a window without one, until the part ends.
    bool decodeNext = true;
    try {
        decodeNext = decoder.OpenPart(path) != UUDecode::Search::windowEnded;
    } catch (const IInvalidRequest&) {
    }
    unsigned rounds = 0;
    do {
        if (++rounds > size + 10)
            std::abort();  // every round reads at least one line
        if (decodeNext) {
            try {
                if (decoder.Decode(output) == 0)
                    std::abort();  // no stop was requested and /dev/null takes everything
            } catch (const IInvalidRequest&) {
            }
        }
        try {
            decodeNext = decoder.SeekEncodedData() != UUDecode::Search::windowEnded;
        } catch (const IInvalidRequest&) {
            decodeNext = true;
        }
    } while (decoder.Part().Good());
    return 0;
}
