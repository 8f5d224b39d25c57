// Round trip through damage: the fuzzer's data is encoded by the encoder's
// own part loop at a part size it chooses, one damage that the text can show
// is done to the parts (an empty or a text line put in, a line taken out,
// trailing blanks stripped, LF line ends, a part twice or left out, mail
// around a part, a byte that is no code character, blanks or a tab after
// every line, a line made longer, a byte-order mark before a part, the parts
// cut apart inside lines as splitters that count bytes do), and the parts
// are decoded as one batch. An output the decoder calls complete must be the
// data, byte for byte; anything else it must report. Where the damage leaves
// the text as good as the encoder wrote it, the output must be complete.
#include "engine/decode.h"
#include "engine/outputfile.h"
#include "engine/partencoder.h"

#include "core/language.h"
#include "core/settings.h"
#include "headlesshost.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/resourcelibrary.h"

#include <algorithm>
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
    std::string text;  // as written: the lines, then what is done to the bytes
};

constexpr unsigned damageKinds = 13;

// Damage after which the text still holds all the encoder wrote, and no more
// than editors and splitters add: the output must then be complete.
bool leavesTextIntact(unsigned kind)
{
    switch (kind % damageKinds) {
    case 0:   // none
    case 5:   // LF line ends
    case 9:   // blanks or a tab after every line
    case 11:  // a byte-order mark before a part
    case 12:  // parts cut apart inside lines
        return true;
    default:
        return false;
    }
}

// One damage of the kinds a file meets in mail, editors and splitters.
void damage(std::vector<Part>& parts, unsigned kind, unsigned where, unsigned what)
{
    if (parts.empty())
        return;
    const char* texts[] = {"Hello there", "-- ", "MIME-Version: 1.0", "> quoted", "MY TEXT", "M", "end of story",
                           "begin 644 other.bin"};
    const char badBytes[] = {'a', 'z', '{', '|', '~', '\x7f', '\x80', '\xff', '\t', '\0'};
    Part& part = parts[where % parts.size()];
    const std::size_t line = part.lines.empty() ? 0 : (where / 7) % (part.lines.size() + 1);
    switch (kind % damageKinds) {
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
    case 9: {
        const char* appended[] = {" ", "   ", "\t", " \t"};
        for (Part& p : parts)
            for (std::string& l : p.lines)
                l += appended[what % std::size(appended)];
        break;
    }
    case 10:
        // Quoted-printable left in the text: "=" written as "=3D", or a
        // line longer by a few characters.
        if (line < part.lines.size() && !part.lines[line].empty()) {
            std::string& l = part.lines[line];
            const std::size_t equals = l.find('=');
            if (equals != std::string::npos && what % 2 == 0)
                l.insert(equals + 1, "3D");
            else
                l.append(std::string(2 + what % 4, "=3D"[what % 3]));
        }
        break;
    }
    for (Part& p : parts)
        p.text = join(p.lines, p.lineEnd);
    switch (kind % damageKinds) {
    case 11:
        part.text.insert(0, "\xEF\xBB\xBF");
        break;
    case 12:
        // Each part's last bytes go to the start of the next one: 1 leaves
        // the LF alone, 2 the line end, more cut the line (or an "end").
        for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
            const std::size_t moved = std::min<std::size_t>(1 + (what + 7 * k) % 70, parts[k].text.size());
            parts[k + 1].text.insert(0, parts[k].text.substr(parts[k].text.size() - moved));
            parts[k].text.resize(parts[k].text.size() - moved);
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
        writeAll(dropped + part.name, part.text);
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
            const UUDecode::Outcome result = (*decode)->result();
            if (result == UUDecode::Outcome::complete && readAll((*decode)->decodeGroup().Key()) != data) {
                std::fprintf(stderr, "complete but wrong: %s\n", (*decode)->decodeGroup().Key().c_str());
                wrong = true;
            } else if (result != UUDecode::Outcome::complete && leavesTextIntact(kind)) {
                std::fprintf(stderr, "intact text reported (outcome %d): %s\n", static_cast<int>(result),
                             (*decode)->decodeGroup().Key().c_str());
                wrong = true;
            }
        }
    });
    if (wrong)
        std::abort();
    return 0;
}
