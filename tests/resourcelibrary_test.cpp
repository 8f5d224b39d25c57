/*
 * Tests the numbered string table parser and the resource library: reading numbered, tab-separated
 * lines with escapes, loading the english module, throwing IAccessError for a missing string or an
 * unusable module, and searching LIBPATH before the executable's directory.
 */
#include "language.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using testing_support::TempDir;

namespace {

TEST(StringTable, ParsesNumbersTextsAndEscapes)
{
    const auto table = platform::ParseStringTable(
        "# comment\n10\tplain\r\n11\tline\\none\\ttab\\\\slash\n\nbad line\nx1\tno\n12\t\n");
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(10), "plain");
    EXPECT_EQ(table.at(11), "line\none\ttab\\slash");
    // A number followed by a tab and nothing else still makes an entry, with an empty text.
    EXPECT_EQ(table.at(12), "");
}

TEST(ResourceLibrary, LoadsTheEnglishModuleAndItsStrings)
{
    platform::ResourceLibrary library("english");
    EXPECT_NE(library.LoadString(5001).find("broken"), std::string::npos);
    try {
        library.LoadString(999999);
        FAIL() << "a missing string must throw";
    } catch (const IAccessError&) {
    }
}

TEST(ResourceLibrary, MissingOrInvalidModuleThrowsAccessError)
{
    EXPECT_THROW(platform::ResourceLibrary("no-such-language"), IAccessError);

    TempDir dir;
    dir.write("junk.rcc", "this is not a resource file");
    const auto old = std::filesystem::current_path();
    // With dir as the working directory the lookup reaches junk.rcc, so the throw comes from its
    // content; the old directory is set back afterwards because the whole process shares one
    // working directory.
    std::filesystem::current_path(dir.path());
    EXPECT_THROW(platform::ResourceLibrary("junk"), IAccessError);
    std::filesystem::current_path(old);
}

TEST(ResourceLibrary, LibpathIsSearchedBeforeTheExecutableDirectory)
{
    TempDir dir;
    std::filesystem::copy_file(platform::FindModuleFile("english.rcc"), dir.path() / "other.rcc");
    // Before LIBPATH is set the copy is not found, so the later match can only come through
    // LIBPATH; the leading "/nonexistent" entry shows that a missing directory is passed over.
    ASSERT_EQ(platform::FindModuleFile("other.rcc"), "");
    setenv("LIBPATH", ("/nonexistent:" + dir.str()).c_str(), 1);
    EXPECT_EQ(platform::FindModuleFile("other.rcc"), (dir.path() / "other.rcc").string());
    unsetenv("LIBPATH");
}

} // namespace
