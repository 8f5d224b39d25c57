// The inner loops of the codec: encoding lines of 45 bytes, decoding full
// lines, and decoding a file of encoded lines through the decode job's own
// part loop.
#include "engine/groupdecoder.h"
#include "engine/linedecode.h"
#include "engine/outputfile.h"
#include "engine/uucodec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string randomBytes(std::size_t size)
{
    // A fixed seed gives every run and every benchmark the same bytes, so their results can be
    // compared.
    std::mt19937 random(12345);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Data lines as the encoder writes them, each with its CR LF.
std::string dataLines(const std::string& data)
{
    std::string text;
    char line[64];
    unsigned char chunk[48] = {};
    // The loop runs while pos <= size, so a size that is an exact multiple of lineBytes still gets
    // a last line with a count of zero, after which the n == 0 check ends the loop; for 1 << 20
    // bytes there are 23301 full lines and a last one of 31 bytes, so no empty line is written.
    for (std::size_t pos = 0; pos <= data.size(); pos += uucodec::lineBytes) {
        const std::size_t n = std::min(uucodec::lineBytes, data.size() - pos);
        std::copy_n(data.data() + pos, n, chunk);
        // Clears the two bytes after the data, so bytes left from the previous chunk never follow
        // a short last chunk.
        chunk[n] = chunk[n + 1] = 0;
        text.append(line, uucodec::encodeLine(chunk, n, line));
        text += "\r\n";
        if (n == 0)
            break;
    }
    return text;
}

void encodeLines(benchmark::State& state)
{
    const std::string data = randomBytes(static_cast<std::size_t>(state.range(0)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    char line[64];
    for (auto _ : state) {
        // Only whole lines are encoded; for 1 << 20 bytes that is 23301 lines, leaving the last 31
        // bytes out.
        for (std::size_t pos = 0; pos + uucodec::lineBytes <= data.size(); pos += uucodec::lineBytes)
            benchmark::DoNotOptimize(uucodec::encodeLine(bytes + pos, uucodec::lineBytes, line));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(encodeLines)->Arg(1 << 20);

// The line decoder alone: encoded bytes in per second.
void decodeLines(benchmark::State& state)
{
    const std::string text = dataLines(randomBytes(static_cast<std::size_t>(state.range(0))));
    std::vector<std::string_view> lines;
    // Splitting relies on every line ending in CR LF, as dataLines writes them.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.emplace_back(text.data() + at, end - at);
        at = end + 2;
    }
    const uucodec::LineDecoder decoder;
    // Room for maxLineOutput per line keeps the running offset inside the buffer whatever each
    // line decodes to.
    std::vector<unsigned char> out(lines.size() * uucodec::maxLineOutput);
    for (auto _ : state) {
        std::size_t used = 0;
        for (std::string_view line : lines)
            used += decoder.decodeLine(line, out.data() + used).bytes;
        benchmark::DoNotOptimize(used);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(decodeLines)->Arg(1 << 20);

// The full-line decoder alone, in each form this processor has: encoded
// bytes in per second.
void decodeFullLines(benchmark::State& state)
{
    const auto form = static_cast<uucodec::linedecode::Form>(state.range(1));
    const auto decode = uucodec::linedecode::functionOf(form);
    if (decode == nullptr) {
        state.SkipWithError("not supported here");
        return;
    }
    state.SetLabel(uucodec::linedecode::nameOf(form));
    const std::string text = dataLines(randomBytes(static_cast<std::size_t>(state.range(0))));
    std::vector<const char*> lines;
    // Steps a whole full line plus CR LF at a time and stops before the short last line; the + 1
    // hands the decoder each line without its first character.
    for (std::size_t at = 0; at + uucodec::fullLineChars + 2 <= text.size(); at += uucodec::fullLineChars + 2)
        lines.push_back(text.data() + at + 1);
    std::vector<unsigned char> out(lines.size() * uucodec::lineBytes);
    for (auto _ : state) {
        unsigned found = 0;
        unsigned char* to = out.data();
        for (const char* line : lines) {
            // ORing the results keeps one value for every line, so the calls cannot be dropped as
            // unused.
            found |= decode(line, to);
            to += uucodec::lineBytes;
        }
        benchmark::DoNotOptimize(found);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines.size() * (uucodec::fullLineChars + 2)));
}
// Four runs of 1 MiB each, one for each form from 0 to 3; a form with no function here is skipped
// by the check at the top.
BENCHMARK(decodeFullLines)->ArgsProduct({{1 << 20}, {0, 1, 2, 3}});

// The part loop as the job runs it, without the worker and the row.
void decodeFile(benchmark::State& state)
{
    // The process id in the name keeps benchmarks run side by side from sharing one file.
    const std::string path = std::filesystem::temp_directory_path() / ("kestal-codec-bench-" + std::to_string(::getpid()));
    const std::string text
        = "begin 644 bench.bin\r\n" + dataLines(randomBytes(static_cast<std::size_t>(state.range(0)))) + "end\r\n";
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    const UUDecodeGroup::PartSet parts{path};

    for (auto _ : state) {
        // A fresh decoder, event set and output each iteration, so no state carries from one pass
        // to the next.
        GroupDecoder decoder;
        decoder.setTotalLines(text.size() / 62);
        decoder.expectInput(text.size());
        GroupDecoder::Events events;
        OutputFile output;
        // Writing to /dev/null leaves the decode loop's own cost, without any disk writes.
        output.open("/dev/null");
        benchmark::DoNotOptimize(decoder.decodeParts(parts, output, events));
        output.close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::remove(path.c_str());
}
BENCHMARK(decodeFile)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
