#include "engine/filekeys.h"
#include "support/fixtures.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <string>

namespace {

using testing_support::CaseInsensitiveDir;
using testing_support::TempDir;

// Two spellings of one file have one key; names that are two files keep two.
// Names need not exist: only their directories are looked at.
TEST(FileKeys, SpellingsOfOneFileMeetAndOthersDoNot)
{
    TempDir plain;
    std::filesystem::create_directories(plain.path() / "a");
    std::filesystem::create_directory_symlink("a", plain.path() / "link");
    const std::string d = plain.str() + "/";
    struct Case {
        const char* label;
        std::string first;
        std::string second;
        bool same;
    };
    std::vector<Case> cases = {
        {"with ..", d + "a/../f", d + "f", true},
        {"through a linked directory", d + "link/f", d + "a/f", true},
        {"a trailing dot of the directory", d + "a/./f", d + "a/f", true},
        {"letter case where the file system keeps it", d + "F", d + "f", false},
    };
    CaseInsensitiveDir folding;
    if (folding.mounted()) {
        cases.push_back({"letter case where the file system ignores it", folding.str() + "Read Me.TXT",
                         folding.str() + "read me.txt", true});
        // Bytes that are no UTF-8 stay as they are; the letters around them fold.
        cases.push_back({"bytes that are no UTF-8", folding.str() + "A\xFF\xC3Z", folding.str() + "a\xFF\xC3z", true});
        cases.push_back({"other bytes that are no UTF-8", folding.str() + "a\xFE", folding.str() + "a\xFF", false});
    } else {
        std::cout << "[ SKIPPED  ] letter case on a case-insensitive file system: " << folding.why() << "\n";
    }
    CaseInsensitiveDir exfat(CaseInsensitiveDir::Kind::exfat);
    if (exfat.mounted()) {
        cases.push_back({"letter case beyond ASCII", exfat.str() + "\xC3\x84pfel",  // Äpfel
                         exfat.str() + "\xC3\xA4pfel", true});                        // äpfel
        cases.push_back({"other letters beyond ASCII", exfat.str() + "\xC3\x84pfel", exfat.str() + "Apfel", false});
    } else {
        std::cout << "[ SKIPPED  ] letter case beyond ASCII on exFAT: " << exfat.why() << "\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FileKeys::keyOf(c.first) == FileKeys::keyOf(c.second), c.same);
        // A name in a directory resolved once has the key of the whole path.
        const std::size_t slash = c.first.rfind('/') + 1;
        EXPECT_EQ(FileKeys::keyIn(FileKeys::directoryKey(c.first.substr(0, slash)), c.first.substr(slash)),
                  FileKeys::keyOf(c.first));
    }
}

// A key maker resolves a directory once; with `recheck` it looks again and
// follows a link that has changed since, without it the first answer stands
// for the paths of one step.
TEST(FileKeys, AKeyMakerResolvesADirectoryAgainOnlyWhenItRechecks)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "a");
    std::filesystem::create_directories(dir.path() / "b");
    const auto link = dir.path() / "current";
    std::filesystem::create_directory_symlink("a", link);
    const std::string path = (link / "x").string();
    const std::string inA = (dir.path() / "a" / "x").string();
    const std::string inB = (dir.path() / "b" / "x").string();

    FileKeys::KeyMaker rechecking(true);
    FileKeys::KeyMaker once(false);
    std::optional<FileIdentity> resolvedFrom;
    EXPECT_EQ(rechecking.keyOf(path), FileKeys::keyOf(inA));
    EXPECT_EQ(once.keyOf(path, resolvedFrom), FileKeys::keyOf(inA));
    FileIdentity a;
    ASSERT_TRUE(identityOf((dir.path() / "a").string(), a));
    EXPECT_EQ(resolvedFrom, a) << "the directory the key was resolved from";

    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink("b", link);
    EXPECT_EQ(rechecking.keyOf(path), FileKeys::keyOf(inB));
    EXPECT_EQ(once.keyOf(path), FileKeys::keyOf(inA));

    EXPECT_EQ(once.keyOf((dir.path() / "gone" / "x").string(), resolvedFrom),
              FileKeys::keyOf((dir.path() / "gone" / "x").string()));
    EXPECT_FALSE(resolvedFrom) << "a directory that cannot be looked at";
}

} // namespace
