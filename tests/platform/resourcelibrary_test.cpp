/*
 * Tests the string tables and modules behind platform::ResourceLibrary: the text format that
 * parseStringTable reads, loading "english" and its numbered strings, and failure on a missing or
 * malformed module. It also checks the search order findModuleFile uses and loading from a
 * directory whose name is no UTF-8. One test pins down every string id the program loads and how
 * many "%#" places each holds.
 */
#include "core/language.h"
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
    const auto table = platform::parseStringTable(
        "# comment\n10\tplain\r\n11\tline\\none\\ttab\\\\slash\n\nbad line\nx1\tno\n12\t\n");
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table.at(10), "plain");
    EXPECT_EQ(table.at(11), "line\none\ttab\\slash");
    EXPECT_EQ(table.at(12), "");
}

TEST(ResourceLibrary, LoadsTheEnglishModuleAndItsStrings)
{
    platform::ResourceLibrary library("english");
    EXPECT_NE(library.loadString(5001).find("broken"), std::string::npos);
    try {
        // A missing id must throw IAccessError; FAIL runs only if the call returns.
        library.loadString(999999);
        FAIL() << "a missing string must throw";
    } catch (const IAccessError&) {
    }
}

TEST(ResourceLibrary, TheEnglishModuleHoldsEveryTextTheProgramLoads)
{
    // Every string id the program loads by number, with the number of "%#"
    // places the code fills: a missing id would fail the window or the
    // command that needs it, a missing place would drop a value the user
    // must see.
    const std::pair<unsigned long, std::size_t> texts[] = {
        {256, 0},   {1013, 0},  {3000, 0},  {3001, 0},  {3002, 0},  {3003, 0},  {3004, 0},
        {3005, 0},  {3006, 0},  {3007, 1},  {3008, 0},  {3009, 0},  {3010, 0},  {3012, 0},
        {3013, 0},  {3014, 1},  {3020, 2},  {5001, 0},  {5002, 0},  {5003, 0},  {5004, 0},
        {5005, 0},  {5006, 0},  {5007, 1},  {5010, 1},  {5011, 2},  {5012, 2},  {5013, 2},
        {5014, 1},  {5015, 2},  {5016, 2},  {5020, 1},  {5021, 2},  {5022, 2},  {5023, 1},
        {5024, 3},  {5026, 4},  {5027, 2},  {5028, 0},  {32874, 0}, {32875, 2}, {32930, 0},
        {32931, 0}, {32932, 1}, {32933, 2}, {32962, 0}, {32964, 0}, {32965, 0}, {32967, 0},
        {32990, 0}, {32991, 0}, {32995, 0}, {32996, 2}, {33003, 1},
    };
    platform::ResourceLibrary library("english");
    for (const auto& [id, places] : texts) {
        // ASSERT stops at the first missing id, since loadString would then throw instead of
        // returning a text to count.
        ASSERT_TRUE(library.hasString(id)) << id;
        const std::string text = library.loadString(id);
        EXPECT_FALSE(text.empty()) << id;
        std::size_t found = 0;
        // Counts "%#" without overlap: each search resumes two past the last find, so "%#%#"
        // counts 2.
        for (auto at = text.find("%#"); at != std::string::npos; at = text.find("%#", at + 2))
            ++found;
        EXPECT_EQ(found, places) << id << ": " << text;
    }
}

TEST(ResourceLibrary, MissingOrInvalidModuleThrowsAccessError)
{
    EXPECT_THROW(platform::ResourceLibrary("no-such-language"), IAccessError);

    TempDir dir;
    dir.write("junk.rcc", "this is not a resource file");
    const auto old = std::filesystem::current_path();
    // Switches into the directory holding junk.rcc for the load, then back afterwards.
    std::filesystem::current_path(dir.path());
    EXPECT_THROW(platform::ResourceLibrary("junk"), IAccessError);
    std::filesystem::current_path(old);
}

TEST(ResourceLibrary, LibpathIsSearchedBeforeTheExecutableDirectory)
{
    TempDir dir;
    std::filesystem::copy_file(platform::findModuleFile("english.rcc"), dir.path() / "other.rcc");
    // Without LIBPATH the copy is not found, which shows that the later hit comes from LIBPATH.
    // The nonexistent entry placed first shows that a missing directory is passed over.
    ASSERT_EQ(platform::findModuleFile("other.rcc"), "");
    setenv("LIBPATH", ("/nonexistent:" + dir.str()).c_str(), 1);
    EXPECT_EQ(platform::findModuleFile("other.rcc"), (dir.path() / "other.rcc").string());
    // Cleared so later tests see the default search.
    unsetenv("LIBPATH");
}

TEST(ResourceLibrary, AModuleInADirectoryWhoseNameIsNoUtf8Loads)
{
    TempDir dir;
    const auto odd = dir.path() / "caf\xe9";  // Latin-1: no valid UTF-8
    std::filesystem::create_directory(odd);
    std::filesystem::copy_file(platform::findModuleFile("english.rcc"), odd / "other.rcc");
    setenv("LIBPATH", odd.c_str(), 1);
    {
        platform::ResourceLibrary first("other");
        // fileName keeps the raw bytes of the directory name.
        EXPECT_EQ(first.fileName(), (odd / "other.rcc").string());
        EXPECT_EQ(first.loadString(5001), platform::ResourceLibrary("english").loadString(5001));
        EXPECT_TRUE(first.hasResource("menus/1013.txt"));
        // A second load of the same module while the first is held, as the
        // language list does, and its release leave the first one whole.
        { platform::ResourceLibrary second("other"); }
        EXPECT_FALSE(first.readResource("menus/1013.txt").empty());
    }
    unsetenv("LIBPATH");
}

} // namespace
