// The decode job's part loop on arbitrary part bytes, with the output going
// to /dev/null. The loop must end, and every failure must be one the loop
// reports; the outcome must agree with what the loop reported.
// Before that, every form of the full-line decoder this processor runs must
// agree with the scalar one on 60-byte windows of the input, one line and
// four at a time: on what the characters showed, and on the bytes when all
// were codes.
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
    void failure(const IException&) override { ++failures; }
    void problem(GroupDecoder::PartProblem, const std::string&, int) override { ++failures; }
    unsigned failures = 0;
};

namespace linedecode = uucodec::linedecode;

constexpr std::size_t lineChars = 60;
constexpr std::size_t lineBytes = 45;

void expectFormsAgree(const std::vector<const linedecode::Implementation*>& forms, const char* const* lines)
{
    const linedecode::FullLineFunction scalar = linedecode::functionOf(linedecode::Form::scalar);
    unsigned char expected[4 * lineBytes];
    unsigned found[4];
    for (int k = 0; k < 4; ++k)
        found[k] = scalar(lines[k], expected + k * lineBytes);
    const unsigned together = found[0] | found[1] | found[2] | found[3];
    for (const auto* form : forms) {
        // One line (the others are the first line of other windows), then
        // four at once: the flags together, and the bytes of every line
        // when all four are codes only.
        unsigned char out[4 * lineBytes];
        if (form->line(lines[0], out) != found[0])
            std::abort();
        if ((found[0] & linedecode::foundNotACode) == 0 && std::memcmp(out, expected, lineBytes) != 0)
            std::abort();
        if (form->four(lines, out) != together)
            std::abort();
        if ((together & linedecode::foundNotACode) == 0 && std::memcmp(out, expected, sizeof out) != 0)
            std::abort();
    }
}

void compareLineDecoders(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<const linedecode::Implementation*> forms = [] {
        std::vector<const linedecode::Implementation*> supported;
        for (const auto form : {linedecode::Form::sse41, linedecode::Form::avx2, linedecode::Form::avx512}) {
            if (const auto* implementation = linedecode::implementationOf(form))
                supported.push_back(implementation);
        }
        return supported;
    }();
    // Windows at the first 64 offsets and the last 64 (the very last ends
    // where the input does, so a read past it is caught), each also folded
    // onto the 65 codes, so the bytes are compared even where the input is
    // no uuencoded text. Four lines at once take the window and those 61,
    // 123 and 184 bytes further on (lines of LF and CR LF ends), or the
    // window again where the input ends before.
    const std::size_t windows = size < lineChars ? 0 : std::min<std::size_t>(size - lineChars + 1, 128);
    const auto* text = reinterpret_cast<const char*>(data);
    for (std::size_t w = 0; w < windows; ++w) {
        const std::size_t at = w < 64 ? w : size - lineChars - (w - 64);
        const char* lines[4];
        for (std::size_t k = 0, next = at; k < 4; ++k) {
            lines[k] = text + (next + lineChars <= size ? next : at);
            next += k == 1 ? 62 : 61;
        }
        expectFormsAgree(forms, lines);
        char folded[4][lineChars];
        const char* foldedLines[4];
        for (int k = 0; k < 4; ++k) {
            for (std::size_t i = 0; i < lineChars; ++i)
                folded[k][i] = static_cast<char>(32 + static_cast<std::uint8_t>(lines[k][i]) % 65);
            foldedLines[k] = folded[k];
        }
        expectFormsAgree(forms, foldedLines);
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
    compareLineDecoders(data, size);

    static MemoryFile file;
    if (!file.write(data, size))
        return 0;
    static OutputFile output;
    if (!output.isOpen() && output.open("/dev/null") != OutputFile::OpenResult::opened)
        return 0;

    // The input as one part, and twice, under two names, as two parts of one
    // group: data that continues in a further part.
    const std::string path = file.path();
    const UUDecodeGroup::PartSet one{path};
    const UUDecodeGroup::PartSet two{path, "/proc/self/../self" + path.substr(std::string("/proc/self").size())};
    for (const auto* parts : {&one, &two}) {
        GroupDecoder decoder;
        decoder.setTotalLines(size % 7 == 0 ? 0 : size / 62);
        decoder.expectInput(size);
        CountingEvents events;
        const auto outcome = decoder.decodeParts(*parts, output, events);
        if (outcome == GroupDecoder::Outcome::stopped)
            std::abort();  // no stop was requested and /dev/null takes everything
        if ((outcome == GroupDecoder::Outcome::failed) != (events.failures > 0))
            std::abort();
    }
    return 0;
}
