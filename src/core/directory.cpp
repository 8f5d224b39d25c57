#include "core/directory.h"

#include "core/language.h"
#include "platform/dosfs.h"
#include "platform/iexception.h"

#include <vector>

namespace {

// Where a listing failure is reported to have been raised: the source file,
// function and line the program's error records have always given for it, so
// a report reads the same whatever this file's layout.
const IException::Location readDirectoryFailure{"src/directory", "RDirectory::ReadDirectory()", 195};

unsigned char folded(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

unsigned long listingErrorText(unsigned long returnCode)
{
    switch (returnCode) {
    case platform::ReturnCode::fileNotFound: return 5003;
    case platform::ReturnCode::pathNotFound: return 5004;
    case platform::ReturnCode::driveLocked: return 5005;
    default: return 5006;
    }
}

// Length of the character that starts at `pos`: a whole UTF-8 sequence, or
// one byte when the bytes there are no valid sequence head and tail. Cutting
// inside a sequence would leave a broken character on screen.
std::size_t characterLength(const std::string& text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (pos + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

} // namespace

DirectoryEntry::DirectoryEntry(std::string name, bool isDirectory)
    : name(std::move(name)), isDirectory(isDirectory)
{
}

int DirectoryEntry::compare(const DirectoryEntry& a, const DirectoryEntry& b)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory ? -1 : 1;
    const std::size_t common = std::min(a.name.size(), b.name.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = folded(a.name[i]);
        const unsigned char y = folded(b.name[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size() ? -1 : 1;
    // Names equal but for the case of A to Z are two entries on Linux; the
    // bytes decide, so neither hides the other.
    const int bytes = a.name.compare(b.name);
    return bytes == 0 ? 0 : (bytes < 0 ? -1 : 1);
}

void RDirectory::ReadDirectory(const std::string& directory)
{
    entries.clear();
    path = directory;

    std::string searchPath = directory;
    AppendBackslash(searchPath);

    platform::DirectorySearch search;
    platform::FindRecord record;
    unsigned long rc = search.DosFindFirst(searchPath, record);
    while (rc == platform::ReturnCode::noError) {
        if (record.name != ".")
            entries.emplace(std::move(record.name), isDirectoryAttribute(record.attributes));
        rc = search.DosFindNext(record);
    }
    search.DosFindClose();

    if (rc != platform::ReturnCode::noMoreFiles) {
        IAccessError error(loadText(listingErrorText(rc)), rc);
        error.addLocation(readDirectoryFailure);
        throw error;
    }
}

int AppendBackslash(std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return 0;
    path += '/';
    return 1;
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void FitPathToWidth(unsigned width, const std::function<int(const std::string&)>& measure,
                    std::string& path, char fill)
{
    struct Unit {
        std::size_t offset;
        std::size_t length;
        long long width;
    };
    std::vector<Unit> units;
    long long total = 0;
    for (std::size_t pos = 0; pos < path.size();) {
        const std::size_t length = characterLength(path, pos);
        const long long w = measure(path.substr(pos, length));
        units.push_back({pos, length, w});
        total += w;
        pos += length;
    }
    if (total <= static_cast<long long>(width))
        return;

    const long long dots = 2LL * measure(std::string(1, '.'));

    // The text is: directory units [0, dirCount), then the tail [tailBegin,
    // tailEnd): the last "/" and the file name. The directory part goes from
    // its end first; once it is gone the tail loses characters from its end.
    std::size_t slash = units.size();
    for (std::size_t i = units.size(); i-- > 0;) {
        if (units[i].length == 1 && path[units[i].offset] == '/') {
            slash = i;
            break;
        }
    }
    const bool hasSlash = slash != units.size();
    std::size_t dirCount = hasSlash ? slash : 0;
    const std::size_t tailBegin = hasSlash ? slash : 0;
    std::size_t tailEnd = units.size();
    bool nameCut = false;

    do {
        if (hasSlash && dirCount > 0) {
            total -= units[--dirCount].width;
        } else if (tailEnd > tailBegin) {
            total -= units[--tailEnd].width;
            nameCut = true;
        } else {
            break;  // nothing is left; even ".." does not fit
        }
    } while (dots + total > static_cast<long long>(width));

    const std::string marker(3, fill);
    const auto bytesOf = [&](std::size_t from, std::size_t to) {
        if (from >= to)
            return std::string();
        const std::size_t begin = units[from].offset;
        const std::size_t end = units[to - 1].offset + units[to - 1].length;
        return path.substr(begin, end - begin);
    };
    std::string result = bytesOf(0, dirCount);
    if (nameCut)
        result += bytesOf(tailBegin, tailEnd) + marker;
    else
        result += marker + bytesOf(tailBegin, tailEnd);
    path = std::move(result);
}
