#pragma once

#include "engine/decode.h"
#include "headlesshost.h"
#include "platform/messagebox.h"
#include "core/settings.h"
#include "support/fixtures.h"
#include "support/guards.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// Uuencoded text for tests, written independently of the encoder.
struct UuStyle {
    std::string lineEnd = "\r\n";
    char zero = ' ';             // the character for the value 0 (' ' or '`')
    bool zeroLineAlways = false; // sharutils ends every file with a zero line
};

// The data lines for `data`: full lines of 45 bytes, a short last line, and
// the zero-length line when the size is a multiple of 45 (or always).
std::vector<std::string> uuDataLines(const std::string& data, const UuStyle& style = {});
// The whole text as Kestal writes it: creator, table, begin, data, end, size.
std::string kestalText(const std::string& data, const std::string& name, const UuStyle& style = {});
std::string joinLines(const std::vector<std::string>& lines, const std::string& lineEnd = "\r\n");
// Language text `id` with its placeholders filled, as a job's box shows it.
std::string filledText(unsigned long id, const std::vector<std::string>& values);

// One decode job at a time without a display: language, settings, scripted
// message boxes, a headless host whose drop directory is out/ below a
// temporary directory.
class DecodeHarness {
public:
    DecodeHarness();

    std::string part(const std::string& name, const std::string& bytes) const { return dir.write(name, bytes); }
    std::string out(const std::string& name) const { return outDir + name; }

    struct Result {
        bool finished = false;
        UUDecode::Outcome outcome = UUDecode::Outcome::running;
        bool outputExists = false;
        std::string output;                 // the output file's bytes
        std::vector<std::string> messages;  // texts of the boxes this job showed
        std::vector<platform::MessageBoxRequest> boxes;
        std::vector<std::string> created;   // FileCreated paths
        RowRecord::Snapshot row;
    };
    // Runs one job on the parts (decoded in path order), waits for it and
    // deletes it.
    Result Decode(const std::vector<std::string>& parts, const std::string& outputPath);
    Result Decode(const std::vector<std::string>& parts) { return Decode(parts, out("out.bin")); }

    TempDir dir;
    std::string outDir;  // ends in "/"
    LanguageFixture language;
    ScriptedMessageBoxes boxes;
    SettingsGuard profile{dir.str() + "/kestal.ini"};
    StopFlagGuard stop;
    std::unique_ptr<HeadlessJobHost> host;
};

} // namespace testing_support
