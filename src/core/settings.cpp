/*
 * Keeps every option in memory as atomics or locked values, filled either by reading an INI
 * profile or by writing the defaults, and writes all twelve keys back in one replacement. The
 * constructor reads or writes according to Create, then builds the language list. The destructor
 * writes everything unless closeWithoutWriting has dropped the profile first, after which WriteAll
 * throws instead. toNumber turns each stored text into a 32-bit number clamped to its limits.
 */
#include "core/settings.h"

#include "core/commands.h"
#include "core/language.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/profile.h"
#include "platform/resourcelibrary.h"

#include <cctype>
#include <cstdio>
#include <limits>

SettingsProfile* settings = nullptr;

namespace {

// The profile's default application name, under which the keys below are read and written without
// naming it on each call.
const char* const applicationName = "Kestal";

// The twelve keys; their exact letters and case are the file format.
const char* const keyDefaultLeftDir = "default left dir";
const char* const keyDefaultRightDir = "default right dir";
const char* const keyConfirmExit = "confirm Exit";
const char* const keyConfirmFileDelete = "confirm file delete";
const char* const keyDecodeConfirmFileOrder = "uudecode confirm file-order";
const char* const keyDecodeOverwriteFiles = "uudecode overwrite Files";
const char* const keyDecodeDeleteSource = "uudecode delete source";
const char* const keyOutputFileName = "output file-name";
const char* const keyEncodeOverwriteFiles = "uuencode overwrite files";
const char* const keyMultiPartOutput = "enable multi-part output";
const char* const keyMaxPartSize = "max part-size";
const char* const keyLanguage = "language";

// fillText fills the two "%#" marks in order: the settings file's name, then the exception's text.
const char* const saveFailedBuiltIn =
    "The settings could not be saved to %#.\n%#\nThe changes made during this run are lost.";

} // namespace

std::int32_t SettingsProfile::toNumber(const std::string& text)
{
    // For example "  -17abc" skips the blanks, takes the sign and stops at "a", giving -17.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a 64-bit magnitude and stop growing once past the limits.
    constexpr std::int64_t beyond = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 2;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Once magnitude reaches beyond it stops growing, so a long run of digits cannot overflow:
        // "99999999999" stops at 9999999999 and clamps to 2147483647.
        if (magnitude < beyond)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    // "-2147483648" keeps its whole magnitude, since beyond lies above it, so it passes the lower
    // check exactly.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

SettingsProfile::SettingsProfile(const std::string& fileName, Create create)
    : fileName(fileName),
      profile(std::make_unique<platform::IniProfile>(fileName))
{
    profile->setDefaultApplicationName(applicationName);

    if (create == Create::yes) {
        WriteDefaults();
    } else {
        // Non-numeric text in any of these keys reads as 0.
        const auto number = [this](const char* key) { return toNumber(profile->elementWithKey(key)); };
        defaultLeftDir = profile->elementWithKey(keyDefaultLeftDir);
        defaultRightDir = profile->elementWithKey(keyDefaultRightDir);
        const std::int32_t exitMode = number(keyConfirmExit);
        // Only 0 and 2 are kept as read; every other number, negative or large, becomes 1.
        confirmExit = exitMode == 0 ? 0 : exitMode == 2 ? 2 : 1;
        confirmFileDelete = number(keyConfirmFileDelete);
        decodeConfirmFileOrder = number(keyDecodeConfirmFileOrder);
        decodeOverwriteFiles = number(keyDecodeOverwriteFiles);
        decodeDeleteSource = number(keyDecodeDeleteSource);
        // Only 1 stays 1; any other number, 2 or -1 for instance, becomes 0.
        outputFileName = number(keyOutputFileName) == 1 ? 1 : 0;
        encodeOverwriteFiles = number(keyEncodeOverwriteFiles);
        multiPartOutput = number(keyMultiPartOutput);
        // Any 32-bit value is kept here, negatives included, with no range check.
        maxPartSize = number(keyMaxPartSize);
        languageName = profile->elementWithKey(keyLanguage);
    }

    BuildLanguageList();
}

SettingsProfile::~SettingsProfile()
{
    // The profile is null after closeWithoutWriting; then nothing is written and no error is
    // shown.
    if (!profile)
        return;
    try {
        WriteAll();
    } catch (const IException& exception) {
        // The run ends either way; but the user must learn that the options
        // changed during it did not reach the file.
        std::string text = saveFailedBuiltIn;
        try {
            // The language string replaces the built-in text only when the library has it; any
            // failure while fetching it keeps the built-in text.
            if (languageLibrary != nullptr && languageLibrary->hasString(SaveFailedText))
                text = languageLibrary->loadString(SaveFailedText);
        } catch (...) {
        }
        text = fillText(text, std::vector<std::string>{fileName, exception.text()});
        std::fprintf(stderr, "kestal: %s\n", text.c_str());
        // The error is already on standard error, so a failing message box is swallowed and the
        // destructor still returns.
        try {
            platform::MessageBox(text, platform::MessageIcon::error).show();
        } catch (...) {
        }
    } catch (...) {
        // A failure outside the IException family has no text, so only a fixed English line is
        // printed.
        std::fprintf(stderr, "kestal: the settings could not be saved to %s.\n", fileName.c_str());
    }
}

void SettingsProfile::closeWithoutWriting()
{
    // With the profile gone, the destructor skips writing and WriteAll throws.
    profile.reset();
}

// The two start directories are not reset: they are written with whatever they hold, which is
// empty for a freshly constructed object.
void SettingsProfile::WriteDefaults()
{
    confirmExit = 1;
    confirmFileDelete = 1;
    decodeConfirmFileOrder = 1;
    decodeOverwriteFiles = 0;
    decodeDeleteSource = 0;
    outputFileName = 1;
    encodeOverwriteFiles = 0;
    multiPartOutput = 1;
    maxPartSize = 32;
    languageName = "english";
    WriteAll();
}

// maxPartSize is written as unsigned, so a stored -1 appears in the file as 4294967295, and
// toNumber reads that back as 2147483647.
void SettingsProfile::WriteAll()
{
    // Reached by any write after closeWithoutWriting.
    if (!profile)
        throw IInvalidRequest("The settings file " + fileName + " is closed.");
    // One replacement of the file for all twelve keys: a failure leaves the
    // file as it was instead of half of the options updated.
    profile->addOrReplaceElementsWithKeys({
        {keyDefaultLeftDir, defaultLeftDir.load()},
        {keyDefaultRightDir, defaultRightDir.load()},
        {keyConfirmExit, std::to_string(static_cast<int>(confirmExit.load()))},
        {keyConfirmFileDelete, std::to_string(confirmFileDelete.load())},
        {keyDecodeConfirmFileOrder, std::to_string(decodeConfirmFileOrder.load())},
        {keyDecodeOverwriteFiles, std::to_string(decodeOverwriteFiles.load())},
        {keyDecodeDeleteSource, std::to_string(decodeDeleteSource.load())},
        {keyOutputFileName, std::to_string(static_cast<int>(outputFileName.load()))},
        {keyEncodeOverwriteFiles, std::to_string(encodeOverwriteFiles.load())},
        {keyMultiPartOutput, std::to_string(multiPartOutput.load())},
        {keyMaxPartSize, std::to_string(static_cast<std::uint32_t>(maxPartSize.load()))},
        {keyLanguage, languageName.load()},
    });
}

// Works on a copy of the list and stores it whole, so readers never see a half-built set; when the
// english module fails to load, the list stays as it was.
void SettingsProfile::BuildLanguageList()
{
    // Only English is offered; it is listed when its module can be loaded.
    try {
        // Only whether the load succeeds matters; the probe is released at the end of the try
        // block.
        platform::ResourceLibrary probe("english");
        std::set<std::string> names = languages;
        names.insert("english");
        languages = std::move(names);
    } catch (...) {
    }
}
