/*
 * Tests the DOS-style calls in platform against real temporary files: the DirectorySearch
 * find-first/find-next loop, the attribute words from DosQueryPathInfo, DosDelete, and
 * returnCodeOf, which maps errno values to return codes. Codes are compared as numbers: 2 for a
 * missing name, 3 for a missing or non-directory path component and 5 for denied access, while
 * some errno values pass through unchanged. The permission test runs its checks inside
 * asOrdinaryUser and reads the result as a number.
 */
#include "platform/dosfs.h"

#include "support/fixtures.h"
#include "support/ordinaryuser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::asOrdinaryUser;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Collects every record of one search and hands back the code that ended it, so a clean end
// (noMoreFiles) can be told apart from a failure. Each record is copied before DosFindNext
// overwrites it.
std::vector<FindRecord> searchAll(const std::string& directory, unsigned long& finalCode)
{
    std::vector<FindRecord> records;
    DirectorySearch search;
    FindRecord record;
    unsigned long rc = search.DosFindFirst(directory, record);
    // If DosFindFirst fails, no records are returned and finalCode holds its error.
    while (rc == ReturnCode::noError) {
        records.push_back(record);
        rc = search.DosFindNext(record);
    }
    finalCode = rc;
    return records;
}

TEST(DosFsTest, SearchReportsDotsFirstExceptAtTheRoot)
{
    TempDir temp;
    temp.write("file", "x");
    fs::create_directory(temp.path() / "sub");
    unsigned long rc = 0;
    // The trailing slash is accepted, and the four records are ".", "..", "file" and "sub".
    const auto records = searchAll(temp.str() + "/", rc);
    EXPECT_EQ(rc, ReturnCode::noMoreFiles);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].name, ".");
    EXPECT_EQ(records[1].name, "..");
    EXPECT_EQ(records[0].attributes, FileDirectory);
    EXPECT_EQ(records[1].attributes, FileDirectory);
    for (std::size_t i = 2; i < records.size(); ++i) {
        EXPECT_NE(records[i].name, ".");
        EXPECT_NE(records[i].name, "..");
        EXPECT_EQ(records[i].attributes, records[i].name == "sub" ? FileDirectory : 0u);
    }

    // At "/" neither dot entry is reported.
    const auto atRoot = searchAll("/", rc);
    EXPECT_EQ(rc, ReturnCode::noMoreFiles);
    for (const auto& record : atRoot) {
        EXPECT_NE(record.name, ".");
        EXPECT_NE(record.name, "..");
    }
}

TEST(DosFsTest, AttributeWords)
{
    TempDir temp;
    const std::string file = temp.write("file", "x");
    const auto dir = temp.path() / "dir";
    fs::create_directory(dir);
    ::chmod(dir.c_str(), 0555);  // a directory never gets the read-only bit
    fs::create_directory_symlink(dir, temp.path() / "dirlink");
    fs::create_symlink(file, temp.path() / "filelink");

    // Only the directory bit 0x10 is expected. Links report their target's type, and dir stays
    // 0x10 although mode 0555 makes it unwritable.
    const std::pair<std::string, unsigned long> cases[] = {
        {file, 0x00},
        {dir.string(), 0x10},
        {(temp.path() / "dirlink").string(), 0x10},
        {(temp.path() / "filelink").string(), 0x00},
    };
    for (const auto& [path, expected] : cases) {
        // Seeded with 0xFF so that a call which never writes the word fails the comparison.
        unsigned long attributes = 0xFF;
        EXPECT_EQ(DosQueryPathInfo(path, attributes), ReturnCode::noError) << path;
        EXPECT_EQ(attributes, expected) << path;
    }

    unsigned long rc = 0;
    // The search, given no trailing slash, must agree with DosQueryPathInfo about links.
    for (const auto& record : searchAll(temp.str(), rc)) {
        if (record.name == "dirlink" || record.name == "dir") {
            EXPECT_EQ(record.attributes, FileDirectory) << record.name;
        } else if (record.name == "file" || record.name == "filelink") {
            EXPECT_EQ(record.attributes, 0u) << record.name;
        }
    }
}

TEST(DosFsTest, PermissionsSeenByAnOrdinaryUser)
{
    TempDir temp;
    const std::string file = temp.write("ro", "x");
    ::chmod(file.c_str(), 0444);
    const auto locked = temp.path() / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0);
    ::chmod(temp.path().c_str(), 0555);

    // Exit codes: 0 all as expected, otherwise the number of the failed check.
    const int result = asOrdinaryUser([&] {
        unsigned long attributes = 0;
        if (DosQueryPathInfo(file, attributes) != 0 || attributes != FileReadOnly)
            return 1;
        unsigned long rc = 0;
        bool seen = false;
        for (const auto& record : searchAll(temp.str(), rc)) {
            if (record.name == "ro")
                seen = record.attributes == FileReadOnly;
        }
        if (!seen)
            return 2;
        DirectorySearch search;
        FindRecord record;
        if (search.DosFindFirst(locked.string(), record) != ReturnCode::accessDenied)
            return 3;
        if (DosDelete(file) != ReturnCode::accessDenied)  // its directory is not writable
            return 4;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(DosFsTest, ReturnCodesOfRealCalls)
{
    TempDir temp;
    const std::string file = temp.write("file", "x");
    fs::create_directory(temp.path() / "dir");
    // a and b point to each other, so resolving a loops and ELOOP is passed back unchanged.
    fs::create_symlink(temp.path() / "b", temp.path() / "a");
    fs::create_symlink(temp.path() / "a", temp.path() / "b");
    const std::string missing = temp.str() + "/missing";
    const std::string missingParent = temp.str() + "/missing/x";
    const std::string throughFile = file + "/x";
    const std::string loop = temp.str() + "/a";

    unsigned long attributes = 0;
    EXPECT_EQ(DosQueryPathInfo(missing, attributes), 2u);
    // A trailing slash after a missing name still gives 2, not 3.
    EXPECT_EQ(DosQueryPathInfo(missing + "/", attributes), 2u);
    EXPECT_EQ(DosQueryPathInfo(missingParent, attributes), 3u);
    EXPECT_EQ(DosQueryPathInfo(throughFile, attributes), 3u);
    EXPECT_EQ(DosQueryPathInfo(loop, attributes), static_cast<unsigned long>(ELOOP));
    // The empty path counts as a missing path, giving 3.
    EXPECT_EQ(DosQueryPathInfo("", attributes), 3u);

    DirectorySearch search;
    FindRecord record;
    EXPECT_EQ(search.DosFindFirst(missing, record), 2u);
    EXPECT_EQ(search.DosFindFirst(missingParent, record), 3u);
    // A regular file cannot be searched as a directory, giving 3.
    EXPECT_EQ(search.DosFindFirst(file, record), 3u);
    EXPECT_EQ(search.DosFindFirst(loop, record), static_cast<unsigned long>(ELOOP));
    // With no open search, DosFindNext ends at once with noMoreFiles.
    EXPECT_EQ(search.DosFindNext(record), ReturnCode::noMoreFiles);  // nothing open

    EXPECT_EQ(DosDelete(missing), 2u);
    EXPECT_EQ(DosDelete(missingParent), 3u);
    // DosDelete refuses a directory with 5 and leaves it in place.
    EXPECT_EQ(DosDelete((temp.path() / "dir").string()), 5u);
    EXPECT_TRUE(fs::exists(temp.path() / "dir"));
    EXPECT_EQ(DosDelete(file), 0u);
    EXPECT_FALSE(fs::exists(file));
    // A link is deleted, not what it points to.
    const std::string target = temp.write("target", "t");
    fs::create_symlink(target, temp.path() / "link");
    EXPECT_EQ(DosDelete((temp.path() / "link").string()), 0u);
    EXPECT_TRUE(fs::exists(target));
}

TEST(DosFsTest, ErrnoMapping)
{
    TempDir temp;
    // errno values with no mapping of their own, such as ELOOP, EIO and ENAMETOOLONG, come back
    // unchanged.
    const std::pair<int, unsigned long> cases[] = {
        {0, 0},
        {ENOTDIR, 3},
        {EACCES, 5}, {EPERM, 5}, {EROFS, 5}, {EISDIR, 5},
        {EBUSY, 32}, {ETXTBSY, 32},
        {ENOMEDIUM, 108},
        {ELOOP, ELOOP}, {EIO, EIO}, {ENAMETOOLONG, ENAMETOOLONG},
    };
    for (const auto& [error, code] : cases)
        EXPECT_EQ(returnCodeOf(error, temp.str() + "/x"), code) << error;
    // ENOENT depends on whether the parent exists.
    EXPECT_EQ(returnCodeOf(ENOENT, temp.str() + "/x"), 2u);
    // temp/x does not exist, so the parent of temp/x/y is missing and the code is 3 rather than 2.
    EXPECT_EQ(returnCodeOf(ENOENT, temp.str() + "/x/y"), 3u);
    EXPECT_EQ(returnCodeOf(ENOENT, "relative-missing"), 2u);  // parent: the current directory
}

} // namespace
