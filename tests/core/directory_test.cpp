/*
 * Tests the directory listing pieces: the DirectoryEntry order, the directory attribute check, the
 * path helpers, and RDirectory::ReadDirectory run against real temporary directories. The order
 * puts directories first, then compares names with only A to Z folded to lower case, and settles a
 * tie after folding by the unfolded bytes. FitPathToWidth takes a measuring callback, so its cuts
 * can be checked with fixed or proportional widths and no font. Failed reads are expected to throw
 * IAccessError carrying an id, a loaded text and one location, and to leave the directory with its
 * path set and no entries.
 */
#include "core/directory.h"

#include "core/language.h"
#include "platform/iexception.h"
#include "support/fixtures.h"
#include "support/ordinaryuser.h"

#include <QString>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::LanguageFixture;
using testing_support::TempDir;

namespace {

// Reduces entries to name and directory-flag pairs, so a whole listing, order included, can be
// compared in one EXPECT_EQ.
std::vector<std::pair<std::string, bool>> listed(const RDirectory& directory)
{
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& entry : directory.Entries())
        out.emplace_back(entry.name, entry.isDirectory);
    return out;
}

struct OrderCase {
    const char* a;
    bool aDir;
    const char* b;
    bool bDir;
    int expected;  // Compare(a, b)
};

TEST(DirectoryEntryTest, Order)
{
    const OrderCase cases[] = {
        {"-dash", true, "..", true, -1},       // 0x2D before 0x2E
        {"..", true, "0dir", true, -1},        // digits after the dots
        {"..", true, "a", true, -1},
        {"zzz", true, "aaa", false, -1},       // directories first
        {"aaa", false, "zzz", true, 1},
        {"Readme.TXT", false, "readme.txt", false, -1},  // a case tie goes by bytes
        {"docs", true, "Docs", true, 1},
        {"aB", false, "Ab", false, 1},         // 'B' 0x42 against 'b' 0x62 decides
        {"ab", false, "AB", false, 1},
        {"same", false, "same", false, 0},
        {"alpha", false, "Zeta", false, -1},   // compared as alpha and zeta
        {"abc", false, "abcd", false, -1},
        {"_x", false, "Ax", false, -1},        // folded to lower case, not upper
        {"[", false, "a", false, -1},
        {"z", false, "\xC3\xA9", false, -1},   // bytes above 127 compare unsigned
        {"\xC3\x89", false, "\xC3\xA9", false, -1},  // only A to Z are folded
        {"", false, "a", false, -1},
    };
    // Each case is checked both ways round and through operator<, so compare must be antisymmetric
    // and agree with less-than. ".." has no fixed first place: it sorts among directories by its
    // bytes, which puts "-dash" before it. For "_x" against "Ax", folding gives "_x" against "ax",
    // and 0x5F is below 0x61, so the result is -1; folding to upper case would give 0x41 and the
    // opposite answer.
    for (const auto& c : cases) {
        const DirectoryEntry a(c.a, c.aDir);
        const DirectoryEntry b(c.b, c.bDir);
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(DirectoryEntry::compare(a, b), c.expected);
        EXPECT_EQ(DirectoryEntry::compare(b, a), -c.expected);
        EXPECT_EQ(a < b, c.expected < 0);
    }
}

TEST(DirectoryEntryTest, OnlyTheBareDirectoryAttributeIsADirectory)
{
    // Only the exact value 0x10 counts as a directory; 0x10 with any other bit set, such as 0x11
    // or 0x30, does not.
    const std::pair<unsigned long, bool> cases[] = {
        {0x10, true}, {0x11, false}, {0x12, false}, {0x14, false},
        {0x30, false}, {0x00, false}, {0x01, false}, {0x20, false},
    };
    for (const auto& [attributes, isDirectory] : cases)
        EXPECT_EQ(isDirectoryAttribute(attributes), isDirectory) << std::hex << attributes;
}

TEST(PathHelpersTest, AppendBackslash)
{
    const struct {
        const char* in;
        const char* out;
        int result;
    } cases[] = {
        {"/data/", "/data/", 0},
        {"/data", "/data/", 1},
        {"/", "/", 0},
        {"", "/", 1},
        {"relative", "relative/", 1},
        {"/data//", "/data//", 0},
    };
    // AppendBackslash appends "/" only when the path does not already end in one, and returns 1
    // when it appended and 0 otherwise. An empty path becomes "/", and a doubled trailing slash is
    // left alone.
    for (const auto& c : cases) {
        std::string path = c.in;
        EXPECT_EQ(AppendBackslash(path), c.result) << c.in;
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(PathHelpersTest, FileNameOf)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/data/report.txt", "report.txt"},
        {"report.txt", "report.txt"},
        {"/data/", ""},
        {"/", ""},
        {"", ""},
        {"/a/b.c/d", "d"},
        {"/data/\xff\xfe.bin", "\xff\xfe.bin"},
    };
    // The name is whatever follows the last "/", or the whole text when there is none, and it is
    // empty when the path ends in "/". Dots in directory parts and bytes that are not UTF-8 make
    // no difference.
    for (const auto& [path, name] : cases)
        EXPECT_EQ(FileNameOf(path), name) << path;
}

// Every piece measures one unit, so each width below is a character count.
int oneUnit(const std::string&) { return 1; }

TEST(FitPathToWidthTest, ExamplesInAFixedWidthFont)
{
    const std::string path = "/data/archive/report.txt";  // 24 characters
    const std::pair<unsigned, const char*> cases[] = {
        {100, "/data/archive/report.txt"},
        {24, "/data/archive/report.txt"},
        {18, "/data.../report.txt"},      // "archive" and the "/" before it cut
        {13, ".../report.txt"},           // the whole directory part cut
        {12, "/report.tx..."},            // and the last character of the name
        {3, "/..."},
        {2, "..."},
        {1, "..."},                       // narrower than "..": the marker alone
        {0, "..."},
    };
    // The marker is budgeted as two units though three fill characters are written. At width 18,
    // "/data" (5) + 2 + "/report.txt" (11) = 18 fits. At width 12 no directory is left to cut, so
    // the name itself loses its last character: 10 + 2 = 12. At widths 1 and 0 only the marker
    // remains.
    for (const auto& [width, expected] : cases) {
        std::string fitted = path;
        FitPathToWidth(width, oneUnit, fitted, '.');
        EXPECT_EQ(fitted, expected) << "width " << width;
    }

    std::string noSlash = "verylongname.txt";
    // With no "/" the text is cut from its end: "verylo" (6) + 2 = 8.
    FitPathToWidth(8, oneUnit, noSlash, '.');
    EXPECT_EQ(noSlash, "verylo...");

    std::string empty;
    FitPathToWidth(0, oneUnit, empty, '.');
    EXPECT_EQ(empty, "");
}

TEST(FitPathToWidthTest, WidthsAreSumsOfCharacterWidths)
{
    // A proportional font: "m" is wide, everything else one unit. The room
    // kept for the marker is that of "..", whatever the fill character is.
    const auto measure = [](const std::string& c) { return c == "m" ? 5 : 1; };
    std::string path = "/mm/ab/x";  // 16 units
    // The fill character is repeated three times as the marker, which is why "#" appears here in
    // place of ".".
    FitPathToWidth(15, measure, path, '#');
    EXPECT_EQ(path, "/mm###/x");  // "/ab" cut: 2 + 13 <= 15
    path = "/mm/ab/x";
    FitPathToWidth(14, measure, path, '#');
    EXPECT_EQ(path, "/m###/x");   // one wide "m" more: 2 + 8 <= 14
}

bool isValidUtf8(const std::string& text)
{
    // Invalid UTF-8 is replaced during the QString round trip, so the bytes come back different
    // whenever a cut splits a multi-byte character.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toUtf8()
        == QByteArray(text.data(), static_cast<int>(text.size()));
}

TEST(FitPathToWidthTest, EveryWidthEndsWithOneMarkerAndWholeCharacters)
{
    const std::string path = "/m\xC3\xA4rchen/\xE2\x82\xAC-kurs/\xF0\x9F\x98\x80 gr\xC3\xBC\xC3\x9F.txt";
    // Widths 0 to 40 are all tried. Each result that was cut must be valid UTF-8, hold a run of
    // three fill characters, and have no fill character after that run.
    for (unsigned width = 0; width <= 40; ++width) {
        std::string fitted = path;
        FitPathToWidth(width, oneUnit, fitted, '~');
        if (fitted == path)
            continue;
        EXPECT_TRUE(isValidUtf8(fitted)) << "width " << width;
        const auto marker = fitted.find("~~~");
        EXPECT_NE(marker, std::string::npos) << fitted;
        EXPECT_EQ(fitted.find('~', marker + 3), std::string::npos) << fitted;
    }
    // Bytes that are no UTF-8 are single characters and survive as they are.
    std::string raw = "/\xff\xfe\xfd\xfc/n";
    // Each byte that is not UTF-8 counts as one unit: "/" plus one byte (2) + marker (2) + "/n"
    // (2) = 6.
    FitPathToWidth(6, oneUnit, raw, '.');
    EXPECT_EQ(raw, "/\xff.../n");
}

class RDirectoryTest : public ::testing::Test {
protected:
    LanguageFixture language;
    TempDir temp;
};

// The listing leaves out "." and keeps "..". A symlink to a directory counts as a directory, a
// dangling symlink counts as a file, hidden and non-UTF-8 names are kept, and ".hidden" comes
// before "alpha" because 0x2E is below 0x61.
TEST_F(RDirectoryTest, ListsInPanelOrderWithParentAndWithoutDot)
{
    namespace fs = std::filesystem;
    const fs::path root = temp.path();
    fs::create_directory(root / "sub");
    fs::create_directory(root / "-dash");
    temp.write("Beta", "b");
    temp.write("alpha", "a");
    temp.write(".hidden", "h");
    temp.write("\xff\xfe", "not UTF-8");
    fs::create_directory_symlink(root / "sub", root / "link");
    fs::create_symlink(root / "nowhere", root / "dangle");

    RDirectory directory;
    directory.ReadDirectory(temp.str());
    EXPECT_EQ(directory.path, temp.str());
    const std::vector<std::pair<std::string, bool>> expected = {
        {"-dash", true}, {"..", true}, {"link", true}, {"sub", true},
        {".hidden", false}, {"alpha", false}, {"Beta", false}, {"dangle", false},
        {"\xff\xfe", false},
    };
    EXPECT_EQ(listed(directory), expected);

    // Reading again replaces the entries.
    directory.ReadDirectory((root / "sub").string() + "/");
    // A second read keeps the path as given, trailing slash included.
    EXPECT_EQ(listed(directory), (std::vector<std::pair<std::string, bool>>{{"..", true}}));
    EXPECT_EQ(directory.path, (root / "sub").string() + "/");
}

TEST_F(RDirectoryTest, NamesDifferingInCaseOnlyAreAllListed)
{
    namespace fs = std::filesystem;
    temp.write("readme.txt", "2");
    temp.write("Readme.TXT", "1");
    temp.write("README.TXT", "0");
    temp.write("zeta", "z");
    fs::create_directory(temp.path() / "docs");
    fs::create_directory(temp.path() / "Docs");
    RDirectory directory;
    directory.ReadDirectory(temp.str());
    // Names that differ only in case are all kept. After folding they tie, so the unfolded bytes
    // decide, putting upper-case letters first.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"..", true}, {"Docs", true}, {"docs", true},
        {"README.TXT", false}, {"Readme.TXT", false}, {"readme.txt", false}, {"zeta", false},
    };
    EXPECT_EQ(listed(directory), expected);
}

TEST_F(RDirectoryTest, RootHasNeitherDotEntry)
{
    // "/", "" and "/.." must each give a non-empty listing with neither "." nor "..".
    for (const char* root : {"/", "", "/.."}) {
        RDirectory directory;
        directory.ReadDirectory(root);
        for (const auto& entry : directory.Entries()) {
            EXPECT_NE(entry.name, "..") << root;
            EXPECT_NE(entry.name, ".") << root;
        }
        EXPECT_FALSE(directory.Entries().empty());
    }
}

TEST_F(RDirectoryTest, FailuresThrowTheListingErrors)
{
    namespace fs = std::filesystem;
    temp.write("file", "x");
    // Two links pointing at each other make resolving either one fail with ELOOP.
    fs::create_symlink(temp.path() / "loop1", temp.path() / "loop2");
    fs::create_symlink(temp.path() / "loop2", temp.path() / "loop1");
    const struct {
        std::string path;
        unsigned long code;
        unsigned long text;
    } cases[] = {
        {temp.str() + "/missing", 2, 5003},
        {temp.str() + "/missing/deeper", 3, 5004},
        {temp.str() + "/file", 3, 5004},
        {temp.str() + "/loop1", ELOOP, 5006},
    };
    // Even after the throw, the directory keeps the requested path and has no entries. The error
    // must not be recoverable and must carry exactly one location.
    for (const auto& c : cases) {
        RDirectory directory;
        try {
            directory.ReadDirectory(c.path);
            ADD_FAILURE() << "no exception for " << c.path;
        } catch (const IAccessError& error) {
            EXPECT_EQ(error.errorId(), c.code) << c.path;
            EXPECT_EQ(error.text(), loadText(c.text)) << c.path;
            EXPECT_FALSE(error.isRecoverable());
            ASSERT_EQ(error.locations().size(), 1u);
            EXPECT_EQ(error.locations()[0].fileName, "src/directory");
            EXPECT_EQ(error.locations()[0].functionName, "RDirectory::ReadDirectory()");
            EXPECT_EQ(error.locations()[0].lineNumber, 195u);
        }
        EXPECT_EQ(directory.path, c.path);
        EXPECT_TRUE(directory.Entries().empty());
    }
}

TEST_F(RDirectoryTest, UnreadableDirectoryIsAccessDenied)
{
    const auto locked = temp.path() / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0);
    // 0: thrown as expected; 1: no exception; 2: wrong id; 3: wrong text.
    const int result = testing_support::asOrdinaryUser([&] {
        RDirectory directory;
        try {
            directory.ReadDirectory(locked.string());
        } catch (const IAccessError& error) {
            if (error.errorId() != 5)
                return 2;
            // The expected id is 5, paired with the same text as the symlink loop case.
            return error.text() == loadText(5006) ? 0 : 3;
        }
        return 1;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
