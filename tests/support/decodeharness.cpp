/*
 * Builds uuencoded test input without using the encoder, and runs single decode jobs through a
 * headless host. uuDataLines cuts the data into lines of up to 45 bytes; each line starts with a
 * length character and holds four characters for every three bytes. kestalText wraps those lines
 * in Kestal's header and trailer. Decode records how many boxes, created files and rows existed
 * before its job ran, and reports only the ones added after that.
 */
#include "support/decodeharness.h"

#include "core/commands.h"
#include "core/language.h"
#include "engine/decode.h"
#include "engine/encode.h"

#include <filesystem>

namespace testing_support {

namespace {

// Splits three bytes into four 6-bit values, high bits first; for example "Cat" (0x43 0x61 0x74)
// gives 16, 54, 5 and 52.
void encodeGroup(const unsigned char* in, char* out)
{
    out[0] = static_cast<char>(in[0] >> 2);
    out[1] = static_cast<char>(((in[0] & 3) << 4) | (in[1] >> 4));
    out[2] = static_cast<char>(((in[1] & 15) << 2) | (in[2] >> 6));
    out[3] = static_cast<char>(in[2] & 63);
}

char code(int value, char zero)
{
    // Maps 0..63 to printable characters by adding 32, except 0, which becomes the style's zero
    // character; for example 16 gives '0' and 45 gives 'M'.
    return value == 0 ? zero : static_cast<char>(value + 32);
}

} // namespace

std::vector<std::string> uuDataLines(const std::string& data, const UuStyle& style)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < data.size(); at += 45) {
        // The last line can be short; for example, 50 bytes give one line of 45 and one line of 5.
        const std::size_t n = std::min<std::size_t>(45, data.size() - at);
        std::string line(1, code(static_cast<int>(n), style.zero));
        // A short tail is padded with zero bytes to fill a whole group, so 5 bytes give two
        // groups, which is 8 characters after the length character.
        for (std::size_t k = 0; k < n; k += 3) {
            unsigned char group[3] = {0, 0, 0};
            for (std::size_t b = 0; b < 3 && k + b < n; ++b)
                group[b] = static_cast<unsigned char>(data[at + k + b]);
            char chars[4];
            encodeGroup(group, chars);
            for (char c : chars)
                line += code(c, style.zero);
        }
        lines.push_back(line);
    }
    // When the size is a multiple of 45, which includes empty data, a line holding only the zero
    // character is added at the end; empty data therefore gives just that one line.
    if (style.zeroLineAlways || data.size() % 45 == 0)
        lines.emplace_back(1, style.zero);
    return lines;
}

std::string filledText(unsigned long id, const std::vector<std::string>& values)
{
    return fillText(loadText(id), values);
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& lineEnd)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

std::string kestalText(const std::string& data, const std::string& name, const UuStyle& style)
{
    std::vector<std::string> lines{"Created with Kestal", "", "table", " !\"#$%&'()*+,-./0123456789:;<=>?",
                                   "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_", "begin 644 " + name};
    for (const std::string& line : uuDataLines(data, style))
        lines.push_back(line);
    lines.push_back("end");
    lines.push_back("original file size " + std::to_string(data.size()) + " bytes");
    return joinLines(lines, style.lineEnd);
}

DecodeHarness::DecodeHarness()
    : outDir(dir.str() + "/out/")
{
    std::filesystem::create_directories(outDir);
    host = std::make_unique<HeadlessJobHost>(outDir);
}

DecodeHarness::Result DecodeHarness::Decode(const std::vector<std::string>& parts, const std::string& outputPath)
{
    const std::size_t boxesBefore = boxes.count();
    const std::size_t createdBefore = host->createdFiles().size();
    const std::size_t rowsBefore = host->rows().size();
    auto partSet = std::make_shared<UUDecodeGroup::PartSet>(parts.begin(), parts.end());
    // The job reports to the host; it is deleted and the stop flag cleared only if it finishes
    // within the two-minute wait, and otherwise it is left alone.
    auto* job = new UUDecode(UUDecodeGroup(outputPath, partSet), host.get(), nullptr);

    Result result;
    HeadlessJobHost::FinishedJob finished;
    result.finished = host->nextFinished(finished, std::chrono::minutes(2));
    if (result.finished) {
        result.outcome = job->result();
        delete job;
        stopFlag = 0;
    }
    // symlink_status makes a symlink at the output path count as existing even when it points
    // nowhere.
    result.outputExists = std::filesystem::exists(std::filesystem::symlink_status(outputPath));
    if (result.outputExists)
        result.output = readFile(outputPath);
    const auto shown = boxes.shown();
    // Only the boxes after the count taken before the job are credited to it.
    for (std::size_t i = boxesBefore; i < shown.size(); ++i) {
        result.messages.push_back(shown[i].text);
        result.boxes.push_back(shown[i]);
    }
    const auto created = host->createdFiles();
    result.created.assign(created.begin() + static_cast<std::ptrdiff_t>(createdBefore), created.end());
    const auto rows = host->rows();
    // A row snapshot is taken only if the job added a row, and then it is the last row.
    if (rows.size() > rowsBefore)
        result.row = rows.back()->get();
    return result;
}

} // namespace testing_support
