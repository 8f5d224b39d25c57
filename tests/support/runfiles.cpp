/*
 * Helpers that build uuencoded test parts and drive a decode batch headless through a
 * DecodeHarness. runBatch groups the dropped files, records the decode and encode jobs started and
 * the stop flag, then waits for the jobs. writeParts and splitParts spread one encoding's data
 * lines over part files, with begin in the first and end in the last.
 */
#include "support/runfiles.h"

#include "core/commands.h"

#include <algorithm>
#include <chrono>

namespace testing_support {

std::string mLines(std::size_t count)
{
    // Each line is the length character M and 60 characters, 61 in all, the shape dataLines
    // counts.
    return joinLines(std::vector<std::string>(count, "M" + std::string(60, 'A')));
}

Batch runBatch(DecodeHarness& h, const std::set<std::string>& dropped)
{
    Batch batch;
    {
        ProcessFiles files(dropped, h.host.get(), nullptr, h.host->jobs.aUUDecodeSet, h.host->jobs.aUUEncodeList);
        batch.groups = files.groupsToDecode();
    }
    batch.decodeStarted = h.host->jobs.aUUDecodeSet.size();
    batch.encodeStarted = h.host->jobs.aUUEncodeList.size();
    batch.stopFlagAfter = stopFlag.load();
    batch.finished = h.host->waitForJobs(std::chrono::minutes(2));
    return batch;
}

std::vector<std::string> writeParts(DecodeHarness& h, const std::string& data, const std::vector<std::string>& names,
                                    const std::string& outputName)
{
    const auto lines = uuDataLines(data);
    // Rounded up: 10 lines over 3 names gives 4 per part, so the parts take 4, 4 and 2 lines.
    const std::size_t per = (lines.size() + names.size() - 1) / names.size();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Clamped so trailing parts past the data still get written: 2 lines over 3 names gives 1
        // per part, and the third holds only end.
        const std::size_t from = std::min(lines.size(), i * per);
        const std::size_t to = std::min(lines.size(), from + per);
        std::string text = i == 0 ? "begin 644 " + outputName + "\r\n" : "";
        text += joinLines(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(from),
                                                   lines.begin() + static_cast<std::ptrdiff_t>(to)));
        if (i + 1 == names.size())
            text += "end\r\n";
        paths.push_back(h.part(names[i], text));
    }
    return paths;
}

Batch runInPlace(DecodeHarness& h, const std::set<std::string>& dropped)
{
    h.profile->SetDecodeConfirmFileOrder(0);
    h.host->setDropDirectory(h.dir.str() + "/");
    return runBatch(h, dropped);
}

std::vector<std::string> textsShown(const DecodeHarness& h)
{
    std::vector<std::string> texts;
    for (const auto& box : h.boxes.shown())
        texts.push_back(box.text);
    return texts;
}

std::vector<std::string> splitParts(DecodeHarness& h, const std::string& data, std::size_t linesPerPart,
                                    const std::string& stem)
{
    const auto lines = uuDataLines(data);
    std::vector<std::string> parts;
    // With no data lines the loop never runs and no part is written, not even begin.
    for (std::size_t at = 0, n = 1; at < lines.size(); at += linesPerPart, ++n) {
        std::string text = n == 1 ? "begin 644 x.bin\r\n" : "";
        const auto end = lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + linesPerPart));
        text += joinLines(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(at), end));
        // The last part is the one whose span reaches the end: 5 lines at 2 per part make x.001,
        // x.002 and x.003, with end in the third.
        if (at + linesPerPart >= lines.size())
            text += "end\r\n";
        parts.push_back(h.part(stem + ".00" + std::to_string(n), text));
    }
    return parts;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        // A last line without CR LF is still returned; text ending in CR LF gives no empty line
        // after it.
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::size_t dataLines(const std::string& text, char lengthChar)
{
    std::size_t count = 0;
    for (const auto& line : linesOf(text))
        count += line.size() == 61 && line[0] == lengthChar;
    return count;
}

} // namespace testing_support
