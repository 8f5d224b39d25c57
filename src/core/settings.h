#pragma once

#include "core/lockedvalue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace platform { class IniProfile; }

// Every user option of Kestal and the only reader and writer of the settings
// file. One instance lives in `settings` from start-up to the end of a run.
//
// Job workers read options while the settings notebook may change them on
// the user-interface thread, so each option is read and written as one
// indivisible value: the numbers as atomics of their width, the texts and the
// language list under a lock of their own.
class SettingsProfile {
public:
    enum class Create { no, yes };

    // Opens (creating when missing) the profile file. Create::yes writes the
    // defaults; Create::no reads every key. Any failure throws (IException
    // family); a failed read writes nothing.
    SettingsProfile(const std::string& fileName, Create create);
    // Writes every option back. A failure is reported (message box and
    // standard error) and the destructor still returns.
    ~SettingsProfile();
    SettingsProfile(const SettingsProfile&) = delete;
    SettingsProfile& operator=(const SettingsProfile&) = delete;

    void WriteDefaults();
    void WriteAll();  // throws on the first key that cannot be written
    void BuildLanguageList();

    // Closes the settings file without writing it: for a run that ends during
    // start-up, which must leave the file as it was. Later writes throw.
    void closeWithoutWriting();

    std::string DefaultLeftDir() const { return defaultLeftDir; }
    void SetDefaultLeftDir(const std::string& dir) { defaultLeftDir = dir; }
    std::string DefaultRightDir() const { return defaultRightDir; }
    void SetDefaultRightDir(const std::string& dir) { defaultRightDir = dir; }
    std::string Language() const { return languageName; }
    void SetLanguage(const std::string& name) { languageName = name; }
    std::set<std::string> Languages() const { return languages; }

    std::uint8_t ConfirmExit() const { return confirmExit; }
    void SetConfirmExit(std::uint8_t mode) { confirmExit = mode; }
    std::uint8_t OutputFileName() const { return outputFileName; }
    void SetOutputFileName(std::uint8_t mode) { outputFileName = mode; }
    std::int32_t ConfirmFileDelete() const { return confirmFileDelete; }
    void SetConfirmFileDelete(std::int32_t on) { confirmFileDelete = on; }
    std::int32_t DecodeConfirmFileOrder() const { return decodeConfirmFileOrder; }
    void SetDecodeConfirmFileOrder(std::int32_t on) { decodeConfirmFileOrder = on; }
    std::int32_t DecodeOverwriteFiles() const { return decodeOverwriteFiles; }
    void SetDecodeOverwriteFiles(std::int32_t on) { decodeOverwriteFiles = on; }
    std::int32_t DecodeDeleteSource() const { return decodeDeleteSource; }
    void SetDecodeDeleteSource(std::int32_t on) { decodeDeleteSource = on; }
    std::int32_t EncodeOverwriteFiles() const { return encodeOverwriteFiles; }
    void SetEncodeOverwriteFiles(std::int32_t on) { encodeOverwriteFiles = on; }
    std::int32_t MultiPartOutput() const { return multiPartOutput; }
    void SetMultiPartOutput(std::int32_t on) { multiPartOutput = on; }
    // Kilobytes. Stored and compared as an unsigned 32-bit value.
    std::int32_t MaxPartSize() const { return maxPartSize; }
    void SetMaxPartSize(std::uint32_t kilobytes) { maxPartSize = static_cast<std::int32_t>(kilobytes); }

    // The text reported when the settings cannot be written at the end of a
    // run (language string, or a built-in English one without it).
    static constexpr unsigned long SaveFailedText = 3020;

    // The decimal conversion of the settings file: leading blanks skipped, an
    // optional sign, the digits up to the first other character; no digits
    // give 0, and values beyond 32 bits give the nearest limit.
    static std::int32_t toNumber(const std::string& text);

private:
    std::string fileName;
    std::unique_ptr<platform::IniProfile> profile;

    LockedValue<std::string> defaultLeftDir;
    LockedValue<std::string> defaultRightDir;
    LockedValue<std::string> languageName;
    std::atomic<std::uint8_t> confirmExit{1};
    std::atomic<std::uint8_t> outputFileName{1};
    LockedValue<std::set<std::string>> languages;
    std::atomic<std::int32_t> confirmFileDelete{1};
    std::atomic<std::int32_t> decodeConfirmFileOrder{1};
    std::atomic<std::int32_t> decodeOverwriteFiles{0};
    std::atomic<std::int32_t> decodeDeleteSource{0};
    std::atomic<std::int32_t> encodeOverwriteFiles{0};
    std::atomic<std::int32_t> multiPartOutput{1};
    std::atomic<std::int32_t> maxPartSize{32};
};

// The one settings object; null until start-up has opened the settings file.
extern SettingsProfile* settings;
