// Round trip through damage: the fuzzer's data is encoded by the encoder's
// own part loop at a part size it chooses, one damage that the text can show
// is done to the parts (an empty or a text line put in, a line taken out,
// trailing blanks stripped, LF line ends, a part twice or left out, mail
// around a part, a byte that is no code character), and the parts are
// decoded as one batch. An output the decoder calls complete must be the
// data, byte for byte; anything else it must report.
#include "engine/decode.h"
#include "engine/outputfile.h"
#include "engine/partencoder.h"

#include "core/language.h"
#include "core/settings.h"
#include "headlesshost.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/resourcelibrary.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string scratch;  // a directory of this process's own, made once

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Parts named as the encode job names them, in one directory.
class ScratchParts : public PartEncoder::Parts {
public:
    ScratchParts(std::string directory, PartEncoder::Split split) : directory(std::move(directory)), split(split) {}

    PartEncoder::Opened OpenPart(OutputFile& output, std::uint32_t number) override
    {
        char name[32];
        std::snprintf(name, sizeof name, "f.%03u", number);
        const std::string path = directory + name;
        if (number > 2000 || output.open(path) != OutputFile::OpenResult::opened)
            return PartEncoder::Opened::failed;
        paths.push_back(path);
        return PartEncoder::Opened::opened;
    }
    bool closePart(OutputFile& output) override { return output.close(); }
    PartEncoder::Split currentSplit() const override { return split; }
    void statusUnreadable() override { std::abort(); }

    std::vector<std::string> paths;

private:
    std::string directory;
    PartEncoder::Split split;
};

using Lines = std::vector<std::string>;

Lines splitLines(const std::string& text)
{
    Lines lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string join(const Lines& lines, const char* lineEnd)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

struct Part {
    std::string name;
    Lines lines;
    const char* lineEnd = "\r\n";
};

// One damage of the kinds a file meets in mail and editors.
void damage(std::vector<Part>& parts, unsigned kind, unsigned where, unsigned what)
{
    if (parts.empty())
        return;
    const char* texts[] = {"Hello there", "-- ", "MIME-Version: 1.0", "> quoted", "MY TEXT", "M", "end of story",
                           "begin 644 other.bin"};
    const char badBytes[] = {'a', 'z', '{', '|', '~', '\x7f', '\x80', '\xff', '\t', '\0'};
    Part& part = parts[where % parts.size()];
    const std::size_t line = part.lines.empty() ? 0 : (where / 7) % (part.lines.size() + 1);
    switch (kind % 9) {
    case 0:
        break;
    case 1:
        part.lines.insert(part.lines.begin() + static_cast<std::ptrdiff_t>(line), "");
        break;
    case 2:
        part.lines.insert(part.lines.begin() + static_cast<std::ptrdiff_t>(line), texts[what % std::size(texts)]);
        break;
    case 3:
        if (line < part.lines.size())
            part.lines.erase(part.lines.begin() + static_cast<std::ptrdiff_t>(line));
        break;
    case 4:
        for (Part& p : parts)
            for (std::string& l : p.lines)
                while (!l.empty() && l.back() == ' ')
                    l.pop_back();
        break;
    case 5:
        part.lineEnd = "\n";
        break;
    case 6:
        parts.push_back({part.name + " copy", part.lines, part.lineEnd});
        break;
    case 7:
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(where % parts.size()));
        break;
    case 8:
        if (what % 2 == 0) {
            Lines mail{"From: someone@example.org", "Subject: part", "Message-ID: <1@example.org>", ""};
            mail.insert(mail.end(), part.lines.begin(), part.lines.end());
            mail.insert(mail.end(), {"", "-- ", "Someone", "Somewhere"});
            part.lines = mail;
        } else if (line < part.lines.size() && part.lines[line].size() > 1) {
            std::string& l = part.lines[line];
            l[1 + (what / 2) % (l.size() - 1)] = badBytes[(what / 2) % std::size(badBytes)];
        }
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static platform::ResourceLibrary library("english");
    languageLibrary = &library;
    char directory[] = "/dev/shm/kestal-roundtrip-XXXXXX";
    char onDisk[] = "/tmp/kestal-roundtrip-XXXXXX";
    const char* made = ::mkdtemp(directory);
    if (made == nullptr)
        made = ::mkdtemp(onDisk);
    if (made == nullptr)
        std::abort();
    scratch = std::string(made) + "/";
    static SettingsProfile profile(scratch + "kestal.ini", SettingsProfile::Create::yes);
    profile.SetDecodeOverwriteFiles(1);
    profile.SetEncodeOverwriteFiles(1);
    profile.SetDecodeConfirmFileOrder(0);
    settings = &profile;
    platform::setMessageBoxHandler([](const platform::MessageBoxRequest& request) {
        return platform::defaultAnswer(request);
    });
    std::atexit([] {
        settings->closeWithoutWriting();
        std::error_code ec;
        fs::remove_all(scratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 5)
        return 0;
    const unsigned partKb = bytes[0] % 5;  // 0: one part
    const unsigned kind = bytes[1];
    const unsigned where = bytes[2] | (bytes[3] << 8);
    const unsigned what = bytes[4];
    const std::string data(reinterpret_cast<const char*>(bytes + 5), size - 5);

    // A directory of its own for every input: what a job wrote stays taken
    // for the rest of the program's run.
    static unsigned long runs = 0;
    std::error_code ec;
    fs::remove_all(scratch + "run" + std::to_string(runs), ec);
    const std::string run = scratch + "run" + std::to_string(++runs) + "/";
    const std::string encoded = run + "encoded/";
    const std::string dropped = run + "dropped/";
    const std::string output = run + "out/";
    fs::create_directories(encoded);
    fs::create_directories(dropped);
    fs::create_directories(output);

    const std::string input = run + "f.bin";
    writeAll(input, data);
    ScratchParts parts(encoded, PartEncoder::Split{partKb != 0, partKb});
    {
        const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            std::abort();
        PartEncoder encoder(fd, "f.bin");
        const PartEncoder::Status status = encoder.Run(parts);
        ::close(fd);
        if (status != PartEncoder::Status::ok)
            return 0;  // more parts than the fuzzer takes
    }

    std::vector<Part> texts;
    for (const std::string& path : parts.paths)
        texts.push_back({fs::path(path).filename().string(), splitLines(readAll(path)), "\r\n"});
    damage(texts, kind, where, what);
    std::set<std::string> droppedFiles;
    for (const Part& part : texts) {
        writeAll(dropped + part.name, join(part.lines, part.lineEnd));
        droppedFiles.insert(dropped + part.name);
    }
    if (droppedFiles.empty())
        return 0;

    // A batch that fails as a whole is a fault of the batch, whatever the text.
    DropQueue::Hooks hooks;
    hooks.showFailure = [](const std::string&) { std::abort(); };
    HeadlessJobHost host(output, std::move(hooks));
    for (const std::string& path : droppedFiles)
        host.drops.fileDropped(path);
    host.drops.dropComplete();
    bool wrong = false;
    host.waitForJobs(std::chrono::minutes(5), [&](const HeadlessJobHost::FinishedJob& job) {
        if (const auto* decode = std::get_if<UUDecode*>(&job)) {
            if ((*decode)->result() == UUDecode::Outcome::complete && readAll((*decode)->decodeGroup().Key()) != data) {
                std::fprintf(stderr, "complete but wrong: %s\n", (*decode)->decodeGroup().Key().c_str());
                wrong = true;
            }
        }
    });
    if (wrong)
        std::abort();
    return 0;
}
