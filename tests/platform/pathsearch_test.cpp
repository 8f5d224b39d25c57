/*
 * Tests DosSearchPath, which looks for a file name in a colon-separated list of directories, given
 * directly or through an environment variable. On a find it returns 0 and the found path; on
 * failure it returns an error code and leaves result as it was. The PathSearch fixture builds each
 * tree inside a temporary directory and makes its "cwd" subdirectory the current one, so relative
 * entries and the current-directory flag resolve inside that tree.
 */
#include "platform/pathsearch.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using platform::DosSearchPath;
namespace Flags = platform::SearchFlags;
using testing_support::TempDir;

namespace {

class PathSearch : public testing::Test {
protected:
    // Saves the working directory first so the destructor can return to it. root is declared
    // before previous_, so the temporary tree already exists when the body switches into it.
    PathSearch() : previous_(std::filesystem::current_path())
    {
        std::filesystem::create_directories(root.path() / "cwd");
        std::filesystem::current_path(root.path() / "cwd");
    }
    // Runs before root is removed, so the process never keeps a deleted directory as its working
    // directory. The variable is cleared even when a test stopped early.
    ~PathSearch() override
    {
        std::filesystem::current_path(previous_);
        unsetenv("KESTAL_SEARCH_TEST");
    }
    // Can be called again on an existing directory, since create_directories accepts one, so tests
    // call dir with the same name only to get its path.
    std::string dir(const std::string& name) const
    {
        const auto path = root.path() / name;
        std::filesystem::create_directories(path);
        return path.string();
    }
    // Writes one byte so the file exists as a regular file, and returns its full path for
    // comparison with the search result.
    std::string put(const std::string& directory, const std::string& name = "kestal.ini") const
    {
        const auto path = std::filesystem::path(dir(directory)) / name;
        std::ofstream(path) << "x";
        return path.string();
    }
    TempDir root;
private:
    std::filesystem::path previous_;
};

TEST_F(PathSearch, TheFirstDirectoryInOrderWins)
{
    const std::string a = dir("a"), b = dir("b");
    put("b");
    const std::string inA = put("a");
    std::string result = "unchanged";
    // Both a and b hold the file; the search stops at a, the first entry in the list.
    EXPECT_EQ(DosSearchPath(0, a + ":" + b, "kestal.ini", result), 0u);
    EXPECT_EQ(result, inA);

    const std::string inCwd = put("cwd");
    // With currentDirectoryFirst, the file in the working directory beats both list entries.
    EXPECT_EQ(DosSearchPath(Flags::currentDirectoryFirst, a + ":" + b, "kestal.ini", result), 0u);
    EXPECT_EQ(result, inCwd);
    EXPECT_EQ(DosSearchPath(0, b, "kestal.ini", result), 0u);
    // The result is the list entry joined with the file name, spelled as the entry was given.
    EXPECT_EQ(result, (std::filesystem::path(b) / "kestal.ini").string());
}

TEST_F(PathSearch, ListFromAVariableAndRelativeEntries)
{
    const std::string inRelative = put("cwd/rel");
    // The empty entries at the start and end and the missing directory are passed over. "rel" is
    // taken relative to the working directory, so it finds cwd/rel/kestal.ini.
    setenv("KESTAL_SEARCH_TEST", "::/nonexistent:rel:", 1);
    std::string result;
    EXPECT_EQ(DosSearchPath(Flags::environmentVariable, "KESTAL_SEARCH_TEST", "kestal.ini", result), 0u);
    // Compared through canonical, since the result may keep the relative spelling of the entry.
    EXPECT_EQ(std::filesystem::canonical(result), std::filesystem::canonical(inRelative));

    unsetenv("KESTAL_SEARCH_TEST");
    result = "unchanged";
    // An unset variable gives the code 2 and does not touch result.
    EXPECT_EQ(DosSearchPath(Flags::environmentVariable, "KESTAL_SEARCH_TEST", "kestal.ini", result), 2u);
    EXPECT_EQ(result, "unchanged");
}

TEST_F(PathSearch, DirectoriesThatCannotBeSearchedArePassedOverOnlyWhenAsked)
{
    // Permissions do not stop root, so a loop of links stands for a directory
    // that cannot be read.
    const auto loop = root.path() / "loop";
    // A link that points at itself: any path through it fails with ELOOP.
    std::filesystem::create_directory_symlink(loop, loop);
    const std::string good = dir("good");
    const std::string found = put("good");
    const std::string list = loop.string() + ":" + good;

    std::string result;
    // With ignoreErrors, the failing entry is skipped and the search goes on to good.
    EXPECT_EQ(DosSearchPath(Flags::ignoreErrors, list, "kestal.ini", result), 0u);
    EXPECT_EQ(result, found);
    result.clear();
    // Without the flag, the first error ends the search and its errno value is returned as is.
    EXPECT_EQ(DosSearchPath(0, list, "kestal.ini", result), static_cast<unsigned long>(ELOOP));
    EXPECT_EQ(result, "");
}

TEST_F(PathSearch, ADirectoryOfThatNameIsNoMatch)
{
    // A directory named like the file must not satisfy the search, so a alone gives 2.
    dir("a/kestal.ini");
    const std::string found = put("b");
    std::string result;
    EXPECT_EQ(DosSearchPath(0, dir("a") + ":" + dir("b"), "kestal.ini", result), 0u);
    EXPECT_EQ(result, found);
    EXPECT_EQ(DosSearchPath(0, dir("a"), "kestal.ini", result), 2u);
}

} // namespace
