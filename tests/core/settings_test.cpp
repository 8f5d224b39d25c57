/*
 * Tests SettingsProfile against real files in a temporary directory. The cases cover creating a
 * file of defaults, reading each number key by its own rule, reading escaped texts, and refusing
 * files with a missing key or junk. They also check that changes stay in memory until the profile
 * is destroyed, and that a failed final write is reported in a message box and on stderr. Reads
 * running on another thread while options change must always see whole values. defaultsFile is the
 * expected content of a new file, and withKey derives variants from it.
 */
#include "core/language.h"
#include "platform/iexception.h"
#include "core/settings.h"
#include "support/casenames.h"
#include "support/filesizelimit.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <atomic>
#include <limits>

using testing_support::FileSizeLimit;
using testing_support::readFile;
using testing_support::ScriptedMessageBoxes;
using testing_support::TempDir;
using testing_support::defaultsFile;

namespace {

// The defaults file with one key's line replaced (or removed with nullopt).
std::string withKey(const std::string& key, const std::optional<std::string>& value)
{
    std::string text = defaultsFile;
    // Searching for "\n" + key + "=" matches the key only at a line start, and the + 1 skips that
    // newline. The key must therefore not be on the first line, and its line must end in a
    // newline.
    const std::size_t start = text.find("\n" + key + "=") + 1;
    const std::size_t end = text.find('\n', start) + 1;
    // For example, "max part-size" with "5000" turns "max part-size=32\n" into "max
    // part-size=5000\n", while nullopt drops the line.
    text.replace(start, end - start, value ? key + "=" + *value + "\n" : std::string());
    return text;
}

TEST(Settings, ANewFileHoldsExactlyTheTwelveDefaults)
{
    TempDir dir;
    const std::string path = (dir.path() / "kestal.ini").string();
    {
        SettingsProfile profile(path, SettingsProfile::Create::yes);
        // The file is complete as soon as the constructor returns, and destroying an unchanged
        // profile leaves it byte for byte the same.
        EXPECT_EQ(readFile(path), defaultsFile);
        EXPECT_EQ(profile.Language(), "english");
        EXPECT_EQ(profile.ConfirmExit(), 1);
        EXPECT_EQ(profile.MaxPartSize(), 32);
        EXPECT_EQ(profile.DefaultLeftDir(), "");
        // english.rcc lies beside the test binaries, so the language list has it.
        EXPECT_EQ(profile.Languages(), std::set<std::string>{"english"});
    }
    EXPECT_EQ(readFile(path), defaultsFile);
}

struct NumberCase {
    const char* name;
    const char* key;
    const char* stored;
    std::function<long long(const SettingsProfile&)> get;
    long long read;
    const char* writtenBack;
};

class SettingsNumbers : public testing::TestWithParam<NumberCase> {};

TEST_P(SettingsNumbers, ReadByTheirRuleAndWrittenBack)
{
    // Each case stores one value, reads it through its getter, and then checks the line the
    // destructor writes back. For example, "max part-size" -5 reads as -5 but is written as
    // 4294967291, which is 2^32 - 5. Reading that text back is then clamped to 2147483647.
    const NumberCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.write("kestal.ini", withKey(c.key, std::string(c.stored)));
    {
        SettingsProfile profile(path, SettingsProfile::Create::no);
        EXPECT_EQ(c.get(profile), c.read);
    }
    EXPECT_EQ(readFile(path), withKey(c.key, std::string(c.writtenBack)));
}

// Each getter's result is widened to long long, so one NumberCase field can hold every key's type.
const auto exitMode = [](const SettingsProfile& p) -> long long { return p.ConfirmExit(); };
const auto outputName = [](const SettingsProfile& p) -> long long { return p.OutputFileName(); };
const auto fileDelete = [](const SettingsProfile& p) -> long long { return p.ConfirmFileDelete(); };
const auto partSize = [](const SettingsProfile& p) -> long long { return p.MaxPartSize(); };

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsNumbers,
    testing::Values(
        NumberCase{"ExitSevenIsOne", "confirm Exit", "7", exitMode, 1, "1"},
        NumberCase{"ExitTwo", "confirm Exit", "2", exitMode, 2, "2"},
        NumberCase{"ExitTextIsZero", "confirm Exit", "abc", exitMode, 0, "0"},
        NumberCase{"ExitEmptyIsZero", "confirm Exit", "", exitMode, 0, "0"},
        NumberCase{"OutputNameTwoIsZero", "output file-name", "2", outputName, 0, "0"},
        NumberCase{"OutputNameLeadingZero", "output file-name", "01", outputName, 1, "1"},
        NumberCase{"FlagKeptAsIs", "confirm file delete", "5", fileDelete, 5, "5"},
        NumberCase{"FlagBlanksSignAndTail", "confirm file delete", " \t+12abc", fileDelete, 12, "12"},
        NumberCase{"FlagNegative", "confirm file delete", "-3", fileDelete, -3, "-3"},
        NumberCase{"FlagAboveRange", "confirm file delete", "99999999999999999999", fileDelete, 2147483647, "2147483647"},
        NumberCase{"FlagBelowRange", "confirm file delete", "-2147483649", fileDelete, -2147483648LL, "-2147483648"},
        NumberCase{"PartSizeUnchecked", "max part-size", "5000", partSize, 5000, "5000"},
        NumberCase{"PartSizeNegativeWrittenUnsigned", "max part-size", "-5", partSize, -5, "4294967291"},
        NumberCase{"PartSizeUnsignedReadsClamped", "max part-size", "4294967291", partSize, 2147483647, "2147483647"}),
    [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(Settings, TextsAreReadAsStored)
{
    TempDir dir;
    SettingsProfile left(dir.write("a.ini", withKey("default left dir", std::string(" /a\\nb = c"))),
                         SettingsProfile::Create::no);
    // The stored backslash-n reads as a newline, and the leading blank and " = " stay part of the
    // value.
    EXPECT_EQ(left.DefaultLeftDir(), " /a\nb = c");
    left.closeWithoutWriting();

    SettingsProfile empty(dir.write("b.ini", withKey("language", std::string(""))), SettingsProfile::Create::no);
    EXPECT_EQ(empty.Language(), "");
    empty.closeWithoutWriting();
}

class SettingsMissingKey : public testing::TestWithParam<const char*> {};

TEST_P(SettingsMissingKey, FailsToLoadAndLeavesTheFile)
{
    TempDir dir;
    // A comment line, the defaults minus one key, and a second section make up the file. Loading
    // must throw and leave every byte as it was.
    const std::string content = "; mine\n" + withKey(GetParam(), std::nullopt) + "[Other]\nx=y\n";
    const std::string path = dir.write("kestal.ini", content);
    EXPECT_THROW(SettingsProfile(path, SettingsProfile::Create::no), IAccessError);
    EXPECT_EQ(readFile(path), content);
}

INSTANTIATE_TEST_SUITE_P(EveryKey, SettingsMissingKey,
                         testing::Values("default left dir", "default right dir", "confirm Exit",
                                         "confirm file delete", "uudecode confirm file-order",
                                         "uudecode overwrite Files", "uudecode delete source",
                                         "output file-name", "uuencode overwrite files",
                                         "enable multi-part output", "max part-size", "language"),
                         [](const auto& info) { return testing_support::caseName(info.param); });

TEST(Settings, BinaryJunkFailsToLoadAndIsNotWritten)
{
    TempDir dir;
    // The length 20 is given explicitly because the literal holds NUL bytes, which would otherwise
    // end the string early.
    const std::string junk("\x7f" "ELF\x02\x01\x01\x00\x00[Kestal\n=\xff\x00\x01\n", 20);
    const std::string path = dir.write("kestal.ini", junk);
    EXPECT_THROW(SettingsProfile(path, SettingsProfile::Create::no), IException);
    EXPECT_EQ(readFile(path), junk);
}

TEST(Settings, ChangesAndUnknownContentReachTheFileAtTheEnd)
{
    TempDir dir;
    // The file holds a leading comment, an unknown key placed before "language=", and a second
    // section with no final newline.
    std::string content = "# notes\n" + withKey("confirm Exit", std::string("0"));
    content.insert(content.find("language="), "window pos=10 20\n");
    content += "[Other]\nx=y";
    const std::string path = dir.write("kestal.ini", content);
    {
        SettingsProfile profile(path, SettingsProfile::Create::no);
        profile.SetConfirmExit(2);
        profile.SetDefaultLeftDir("/tmp/left\tdir");
        profile.SetMaxPartSize(4000000000u);
        EXPECT_EQ(readFile(path), content) << "changes stay in memory until the end";
    }
    std::string expected = "# notes\n" + withKey("confirm Exit", std::string("2"));
    // 18 is the length of "default left dir=\n" and 16 that of "max part-size=32". The tab is
    // stored escaped, 4000000000 stays unsigned, unknown lines keep their places, and a final
    // newline is added.
    expected.replace(expected.find("default left dir=\n"), 18, "default left dir=/tmp/left\\tdir\n");
    expected.replace(expected.find("max part-size=32"), 16, "max part-size=4000000000");
    expected.insert(expected.find("language="), "window pos=10 20\n");
    expected += "[Other]\nx=y\n";
    EXPECT_EQ(readFile(path), expected);
}

TEST(Settings, AFailedWriteAtTheEndIsReportedAndTheRunStillEnds)
{
    testing_support::LanguageFixture language;
    ScriptedMessageBoxes boxes;
    TempDir dir;
    const auto home = dir.path() / "gone";
    std::filesystem::create_directory(home);
    const std::string path = (home / "kestal.ini").string();
    std::filesystem::copy_file(dir.write("defaults", defaultsFile), path);
    // The profile is on the heap so that its destructor, which does the final write, runs inside
    // EXPECT_NO_THROW after its directory has been removed.
    auto* profile = new SettingsProfile(path, SettingsProfile::Create::no);
    profile->SetConfirmExit(0);
    std::filesystem::remove_all(home);  // nowhere left to write to

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(delete profile);
    const std::string errors = testing::internal::GetCapturedStderr();

    // Exactly one error box with an OK button is expected, and stderr must carry the same message.
    ASSERT_EQ(boxes.count(), 1u);
    const auto box = boxes.shown()[0];
    EXPECT_EQ(box.icon, platform::MessageIcon::error);
    EXPECT_EQ(box.buttons, platform::MessageButtons::ok);
    EXPECT_NE(box.text.find("could not be saved to " + path), std::string::npos) << box.text;
    EXPECT_NE(errors.find("could not be saved to " + path), std::string::npos) << errors;
}

TEST(Settings, ACreateThatCannotWriteFailsAndLeavesNoHalfFile)
{
    TempDir dir;
    const std::string path = (dir.path() / "kestal.ini").string();
    {
        // While FileSizeLimit(40) is in force, creating must throw, and afterwards readFile finds
        // no text at the path.
        FileSizeLimit limit(40);
        EXPECT_THROW(SettingsProfile(path, SettingsProfile::Create::yes), IAccessError);
    }
    EXPECT_EQ(readFile(path), "");
}

// The notebook changes options on the user-interface thread while job workers
// read them; every read sees one whole value, old or new (run under TSan).
TEST(Settings, OptionsChangeWhileAnotherThreadReadsThem)
{
    TempDir dir;
    SettingsProfile profile(dir.write("kestal.ini", testing_support::defaultsFile), SettingsProfile::Create::no);
    // The two texts differ greatly in length, so a torn read would show up as a value equal to
    // neither.
    const std::string texts[] = {"/a/short", std::string(300, 'x')};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const std::int32_t size = profile.MaxPartSize();
            EXPECT_TRUE(size == 32 || size == 5000) << size;
            EXPECT_LE(profile.OutputFileName(), 1);
            const std::string left = profile.DefaultLeftDir();
            EXPECT_TRUE(left.empty() || left == texts[0] || left == texts[1]) << left.size();
            EXPECT_LE(profile.Languages().size(), 1u);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        profile.SetMaxPartSize(i % 2 ? 5000 : 32);
        profile.SetOutputFileName(static_cast<std::uint8_t>(i % 2));
        profile.SetDefaultLeftDir(texts[i % 2]);
        profile.SetLanguage(texts[i % 2]);
    }
    done = true;
    reader.join();
}

TEST(Settings, NumberConversion)
{
    // toNumber skips leading whitespace, including "\n" and "\v", takes an optional sign, and
    // stops at the first non-digit, so "\n\v 42 7" gives 42. Text with no digits gives 0, and
    // results outside the int32 range are clamped to its ends.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", 0}, {"x1", 0}, {"-", 0}, {"+7", 7}, {"\n\v 42 7", 42}, {"007", 7},
        {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-99999999999999999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(SettingsProfile::toNumber(text), value) << '"' << text << '"';
}

} // namespace
