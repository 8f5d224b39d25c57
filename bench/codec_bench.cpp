// The inner loops of the codec: encoding lines of 45 bytes, and decoding a
// file of encoded lines through the decode job's own reader.
#include "engine/decode.h"
#include "engine/uucodec.h"
#include "engine/outputfile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::string RandomBytes(std::size_t size)
{
    std::mt19937 random(12345);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Lines as the encoder writes them, with the zero-length line and the end.
std::string EncodedText(const std::string& data)
{
    std::string text = "begin 644 bench.bin\r\n";
    char line[64];
    unsigned char chunk[48] = {};
    for (std::size_t pos = 0; pos <= data.size(); pos += uucodec::lineBytes) {
        const std::size_t n = std::min(uucodec::lineBytes, data.size() - pos);
        std::copy_n(data.data() + pos, n, chunk);
        chunk[n] = chunk[n + 1] = 0;
        text.append(line, uucodec::EncodeLine(chunk, n, line));
        text += "\r\n";
        if (n == 0)
            break;
    }
    return text + "end\r\n";
}

void EncodeLines(benchmark::State& state)
{
    const std::string data = RandomBytes(static_cast<std::size_t>(state.range(0)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    char line[64];
    for (auto _ : state) {
        for (std::size_t pos = 0; pos + uucodec::lineBytes <= data.size(); pos += uucodec::lineBytes)
            benchmark::DoNotOptimize(uucodec::EncodeLine(bytes + pos, uucodec::lineBytes, line));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(EncodeLines)->Arg(1 << 20);

// The decoder as a job uses it, minus the worker and the row.
class BenchDecoder : public UUDecode {
public:
    explicit BenchDecoder(const UUDecodeGroup& group) : UUDecode(group) {}
};

void DecodeFile(benchmark::State& state)
{
    const std::string path = std::filesystem::temp_directory_path() / ("kestal-codec-bench-" + std::to_string(::getpid()));
    const std::string text = EncodedText(RandomBytes(static_cast<std::size_t>(state.range(0))));
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    const UUDecodeGroup group("/dev/null", std::make_shared<UUDecodeGroup::PartSet>(UUDecodeGroup::PartSet{path}));

    for (auto _ : state) {
        BenchDecoder decoder(group);
        decoder.SetTotalLines(text.size() / 62);
        OutputFile output;
        output.Open("/dev/null");
        auto found = decoder.OpenPart(path);
        while (found == UUDecode::Search::runFound && decoder.Decode(output) == 1)
            found = decoder.SeekEncodedData();
        output.Close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    std::remove(path.c_str());
}
BENCHMARK(DecodeFile)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
