#pragma once

#include "headlesshost.h"
#include "core/settings.h"
#include "support/fixtures.h"
#include "support/guards.h"
#include "support/testdata.h"

#include <cstdint>
#include <memory>
#include <string>

class UUEncode;

namespace testing_support {

// Everything an encode job needs without a display: a temporary directory
// with an input and an output directory, the language library, scripted
// message boxes, a fresh settings file with its defaults, and a headless host
// whose drop directory is the output directory.
class EncodeHarness {
public:
    EncodeHarness();

    // Writes an input file below in/ and answers its full path.
    std::string input(const std::string& name, const std::string& bytes) const;
    // Full path of a name in the output directory.
    std::string out(const std::string& name) const { return outDir + name; }

    struct Result {
        std::uint64_t inputBytes = 0;
        std::uint64_t outputBytes = 0;
        std::uint32_t parts = 0;
        bool finished = false;
    };
    // Starts one job on `path`, waits for its EncodeFinished and deletes it.
    Result Encode(const std::string& path);
    // Waits for the next finished job and hands it over undeleted.
    UUEncode* waitFinished();

    TempDir dir;
    std::string inDir;
    std::string outDir;  // ends in "/"
    LanguageFixture language;
    ScriptedMessageBoxes boxes;
    SettingsGuard profile{dir.str() + "/kestal.ini"};
    StopFlagGuard stop;
    HeadlessJobHost host;
};

} // namespace testing_support
