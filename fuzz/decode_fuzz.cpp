// The decode job's part loop on arbitrary part bytes, with the output going
// to /dev/null. The loop must end, and every failure must be one the loop
// reports; the outcome must agree with what the loop reported.
// Before that, every form of the full-line decoder this processor runs must
// agree with the scalar one on 60-byte windows of the input: on what the
// characters showed, and on the 45 bytes when all were codes.
#include "engine/groupdecoder.h"

#include "core/language.h"
#include "engine/linedecode.h"
#include "engine/outputfile.h"
#include "memoryfile.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class CountingEvents : public GroupDecoder::Events {
public:
    void Failure(const IException&) override { ++failures; }
    void Problem(GroupDecoder::PartProblem, const std::string&, int) override { ++failures; }
    unsigned failures = 0;
};

namespace linedecode = uucodec::linedecode;

constexpr std::size_t lineChars = 60;
constexpr std::size_t lineBytes = 45;

void ExpectFormsAgree(const std::vector<linedecode::FullLineFunction>& forms, const char* chars)
{
    unsigned char expected[lineBytes];
    const unsigned found = linedecode::FunctionOf(linedecode::Form::scalar)(chars, expected);
    for (const auto decode : forms) {
        unsigned char out[lineBytes];
        if (decode(chars, out) != found)
            std::abort();
        if ((found & linedecode::foundNotACode) == 0 && std::memcmp(out, expected, lineBytes) != 0)
            std::abort();
    }
}

void CompareLineDecoders(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<linedecode::FullLineFunction> forms = [] {
        std::vector<linedecode::FullLineFunction> supported;
        for (const auto form : {linedecode::Form::sse41, linedecode::Form::avx2}) {
            if (const auto decode = linedecode::FunctionOf(form))
                supported.push_back(decode);
        }
        return supported;
    }();
    // Windows at the first 128 offsets and the last 128 (the very last ends
    // where the input does, so a read past it is caught), each also folded
    // onto the 65 codes, so the bytes are compared even where the input is
    // no uuencoded text.
    const std::size_t windows = size < lineChars ? 0 : std::min<std::size_t>(size - lineChars + 1, 256);
    for (std::size_t w = 0; w < windows; ++w) {
        const std::size_t at = w < 128 ? w : size - lineChars - (w - 128);
        const char* window = reinterpret_cast<const char*>(data + at);
        ExpectFormsAgree(forms, window);
        char folded[lineChars];
        for (std::size_t i = 0; i < lineChars; ++i)
            folded[i] = static_cast<char>(32 + static_cast<std::uint8_t>(window[i]) % 65);
        ExpectFormsAgree(forms, folded);
    }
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
    CompareLineDecoders(data, size);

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
