/*
 * Tests IniProfile, which reads and writes key=value pairs grouped under [application] sections of
 * one file. Reads are checked through a table of file contents; each entry names the key and
 * either the expected value or nullopt, when elementWithKey must throw IAccessError. Writes
 * through addOrReplaceElementsWithKeys are checked against the exact bytes on disk. Content the
 * profile does not understand stays in place, any value survives a round trip, keys and names the
 * format cannot hold are refused, and a failed write leaves both the file and the object as they
 * were.
 */
#include "platform/iexception.h"
#include "platform/profile.h"
#include "support/filesizelimit.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <sys/stat.h>

using platform::IniProfile;
using testing_support::FileSizeLimit;
using testing_support::readFile;
using testing_support::TempDir;

namespace {

// One read case. name becomes the gtest parameter name, so it must be made of letters, digits or
// underscores and be unique among the cases.
struct ReadCase {
    const char* name;
    std::string content;
    std::string key;
    std::optional<std::string> expected;  // nullopt: the key is missing
};

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FindsTheValueOrFails)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    IniProfile profile(dir.write("kestal.ini", c.content));
    // Lets elementWithKey(key) without an application name look in the [Kestal] section.
    profile.setDefaultApplicationName("Kestal");
    if (c.expected) {
        EXPECT_EQ(profile.elementWithKey(c.key), *c.expected);
    } else {
        EXPECT_THROW(profile.elementWithKey(c.key), IAccessError);
    }
}

// Besides the plain cases: the key " k " is trimmed to match k while its value keeps both blanks,
// and of two [Kestal] sections only the first is read. A backslash at the end of a value stays a
// backslash. BinaryJunk passes its length, 13, because the literal holds a NUL that would
// otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    testing::Values(
        ReadCase{"NoTrailingNewline", "[Kestal]\nk=v", "k", "v"},
        ReadCase{"KeyWithBlanksValueWithEquals", "[Kestal]\nconfirm Exit=a=b", "confirm Exit", "a=b"},
        ReadCase{"EmptyValueIsAValue", "[Kestal]\nk=\n", "k", ""},
        ReadCase{"Escapes", "[Kestal]\nk=a\\nb\\tc\\\\d\\re\n", "k", "a\nb\tc\\d\re"},
        ReadCase{"UnknownEscapeKept", "[Kestal]\nk=C:\\dir\\\n", "k", "C:\\dir\\"},
        ReadCase{"ValueKeepsItsBlanks", "[Kestal]\n k = v \n", "k", " v "},
        ReadCase{"CrLfLines", "[Kestal]\r\nk=v\r\n", "k", "v"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Kestal]\nk=v\n", "k", "v"},
        ReadCase{"FirstOfTwoIsRead", "[Kestal]\nk=1\n[Kestal]\nk=2\n", "k", "1"},
        ReadCase{"KeyBeforeAnySection", "k=v\n[Kestal]\n", "k", std::nullopt},
        ReadCase{"KeyOfAnotherApplication", "[Other]\nk=v\n[Kestal]\n", "k", std::nullopt},
        ReadCase{"CommentIsNoKey", "[Kestal]\n;k=v\n#k=w\n", "k", std::nullopt},
        ReadCase{"KeyIsCaseSensitive", "[Kestal]\nK=v\n", "k", std::nullopt},
        ReadCase{"BinaryJunk", std::string("\x00\xff[\x01=\n\x80]=\r\r\n[", 13), "k", std::nullopt}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(Profile, OpeningCreatesAMissingFileEmptyAndRefusesADirectory)
{
    TempDir dir;
    const std::string path = (dir.path() / "new.ini").string();
    // Opening a path that does not exist creates it as an empty file.
    IniProfile profile(path);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    // A directory, and a file inside a missing directory, both throw IAccessError at construction.
    EXPECT_THROW(IniProfile(dir.str()), IAccessError);
    EXPECT_THROW(IniProfile((dir.path() / "missing-dir" / "x.ini").string()), IAccessError);
}

TEST(Profile, ANameThatIsNoRegularFileIsRefusedAtOnce)
{
    // A FIFO would block the read until someone writes to it, a device such
    // as /dev/zero would be read without end: both fail the open instead.
    TempDir dir;
    const std::string fifo = (dir.path() / "fifo.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = (dir.path() / "device.ini").string();
    std::filesystem::create_symlink("/dev/zero", device);
    // Each path must throw an IAccessError whose text names the refusal; reaching ADD_FAILURE
    // means the open succeeded.
    for (const std::string& path : {fifo, device}) {
        try {
            IniProfile profile(path);
            ADD_FAILURE() << "opened " << path;
        } catch (const IAccessError& error) {
            EXPECT_NE(error.text().find("no regular file"), std::string::npos) << error.text();
        }
    }
    // The refused open leaves the FIFO and the link as they were, neither replaced nor removed.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_symlink(device));
}

TEST(Profile, WritesKeepUnknownContentInItsPlace)
{
    TempDir dir;
    const std::string original =
        "; my notes\n"
        "[Other]\n"
        "colour=blue\n"
        "[Kestal]\n"
        "old key=kept\n"
        "language=french\n"
        "junk line without equals\n"
        "\n"
        "[Tail]\r\n"
        "x=\\q\n";
    const std::string path = dir.write("kestal.ini", original);
    IniProfile profile(path);
    profile.setDefaultApplicationName("Kestal");
    // An existing key is replaced on its own line.
    profile.addOrReplaceElementsWithKeys({{"language", "english"}});
    // A new key goes right after the section's last key line, ahead of the junk line and the blank
    // line that follow it.
    profile.addOrReplaceElementsWithKeys({{"max part-size", "32"}});
    // A section that does not exist is appended at the end of the file, after the untouched [Tail]
    // with its CR and raw backslash.
    profile.addOrReplaceElementsWithKeys({{"k", "v"}}, "New");

    EXPECT_EQ(readFile(path),
              "; my notes\n"
              "[Other]\n"
              "colour=blue\n"
              "[Kestal]\n"
              "old key=kept\n"
              "language=english\n"
              "max part-size=32\n"
              "junk line without equals\n"
              "\n"
              "[Tail]\r\n"
              "x=\\q\n"
              "[New]\n"
              "k=v\n");
    // Naming the application reads from a section other than the default one.
    EXPECT_EQ(profile.elementWithKey("colour", "Other"), "blue");
}

TEST(Profile, AnyValueSurvivesAWriteAndARead)
{
    TempDir dir;
    const std::string path = (dir.path() / "kestal.ini").string();
    const std::string values[] = {
        "",
        "plain",
        "line\nbreak and\r\ncrlf",
        "tab\there \\ back\\nslash",
        std::string("nul\0byte \xff\xfe", 11),
        "/dir with = sign/",
        "\\",
    };
    {
        // This profile is destroyed before the reread, so the values checked below must come from
        // the file and not from memory.
        IniProfile profile(path);
        // Each value is written by its own call, naming the section because no default application
        // is set.
        for (std::size_t i = 0; i < std::size(values); ++i)
            profile.addOrReplaceElementsWithKeys({{"key " + std::to_string(i), values[i]}}, "Kestal");
    }
    IniProfile reread(path);
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(reread.elementWithKey("key " + std::to_string(i), "Kestal"), values[i]) << i;
}

TEST(Profile, KeysTheFormatCannotHoldAreRefused)
{
    TempDir dir;
    IniProfile profile((dir.path() / "p.ini").string());
    profile.setDefaultApplicationName("Kestal");
    // Each key is refused: empty, holding '=', starting with '[', holding a line break, starting
    // with a blank, or starting with ';'.
    for (const std::string key : {"", "a=b", "[x", "line\nbreak", " padded", ";comment"})
        EXPECT_THROW(profile.addOrReplaceElementsWithKeys({{key, "v"}}), IInvalidParameter) << key;
    // An application name holding ']' is refused as well.
    EXPECT_THROW(profile.addOrReplaceElementsWithKeys({{"k", "v"}}, "App]"), IInvalidParameter);
    // Refused calls write nothing, so the file created at open stays empty.
    EXPECT_EQ(readFile((dir.path() / "p.ini").string()), "");
}

TEST(Profile, AFailedWriteThrowsAndLeavesTheOldFileAndObject)
{
    TempDir dir;
    const std::string original = "[Kestal]\nk=old\n";
    const std::string path = dir.write("kestal.ini", original);
    IniProfile profile(path);
    profile.setDefaultApplicationName("Kestal");
    {
        // While limit is in scope, the write of a 100-byte value is expected to fail with
        // IAccessError. The scope ends before the checks, so the later write is not limited.
        FileSizeLimit limit(8);
        EXPECT_THROW(profile.addOrReplaceElementsWithKeys({{"k", std::string(100, 'x')}}), IAccessError);
    }
    // The file on disk is byte for byte the original.
    EXPECT_EQ(readFile(path), original);
    // The object still returns the old value, not the one whose write failed.
    EXPECT_EQ(profile.elementWithKey("k"), "old");
    // Only kestal.ini is left in the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "temporary file left behind";

    // After a failure, the same object still writes.
    profile.addOrReplaceElementsWithKeys({{"k", "new"}});
    EXPECT_EQ(readFile(path), "[Kestal]\nk=new\n");
}

TEST(Profile, WritingThroughASymbolicLinkKeepsTheLink)
{
    TempDir dir;
    const std::string target = dir.write("real.ini", "[Kestal]\nk=1\n");
    const auto link = dir.path() / "kestal.ini";
    std::filesystem::create_symlink(target, link);
    IniProfile profile(link.string());
    // Writing through the link updates the target and keeps kestal.ini a link rather than
    // replacing it with a regular file.
    profile.addOrReplaceElementsWithKeys({{"k", "2"}}, "Kestal");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(target), "[Kestal]\nk=2\n");
}

} // namespace
