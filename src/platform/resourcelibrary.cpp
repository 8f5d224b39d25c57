/*
 * Finds a resource module file along a search path, registers it with Qt's resource system under a
 * root unique to each ResourceLibrary object, and reads its string table. The constructor runs
 * findModuleFile, then registers the file, first by a /proc/self/fd descriptor name and, if that
 * cannot be tried, by its decoded text name. It then parses strings.txt through resourceLines and
 * parseStringTable into strings_. Later lookups build their path with resourcePath, which puts ':'
 * and the root in front. The destructor unregisters with the same name and root, so
 * registeredName_ and root_ must not change after construction.
 */
#include "platform/resourcelibrary.h"

#include "platform/iexception.h"

#include <QFile>
#include <QResource>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#ifndef KESTAL_DATADIR
#define KESTAL_DATADIR "/usr/local/share/kestal"
#endif

namespace platform {
namespace {

// Shared by every ResourceLibrary; the atomic increment gives each constructor a distinct number
// even across threads, so the first module gets /kestal-module-1, the next /kestal-module-2, and
// roots never repeat within a run.
std::atomic<unsigned> nextModuleNumber{1};

// The error_code overload reports failure instead of throwing, so a missing path or an access
// error both give false and the search moves on; a directory of the wanted name is also rejected.
bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// On failure, for instance without /proc, returns empty and the caller skips both
// executable-relative directories; a binary at /opt/k/bin/kestal gives /opt/k/bin.
std::string executableDirectory()
{
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return exe.parent_path().string();
}

// Backslash followed by n, t, r or another backslash becomes one character; any other pair is kept
// as written, so a backslash and q stay two characters, and a lone trailing backslash is copied
// because the i + 1 check fails.
std::string unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            switch (next) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += next; break;
            }
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Returns the first candidate in directory order, so an earlier directory shadows later ones. A
// hit in '.' is made absolute so it stays valid if the working directory changes; other hits are
// returned as joined, relative if the LIBPATH entry was.
std::string findModuleFile(const std::string& fileName)
{
    std::vector<std::string> directories;
    directories.push_back(".");
    if (const char* libpath = std::getenv("LIBPATH")) {
        std::string list = libpath;
        std::size_t start = 0;
        // Empty pieces from a leading, doubled or trailing colon are dropped: LIBPATH "a::b:"
        // yields a, empty, b, empty, and only a and b are added; the last piece has no colon and
        // ends the loop.
        while (start <= list.size()) {
            const std::size_t colon = list.find(':', start);
            const std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!dir.empty())
                directories.push_back(dir);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
    }
    if (const std::string exeDir = executableDirectory(); !exeDir.empty()) {
        directories.push_back(exeDir);
        // The installed data directory as seen from an installed executable,
        // so an installation under another prefix finds its modules too.
        directories.push_back(exeDir + "/../share/kestal");
    }
    directories.push_back(KESTAL_DATADIR);

    for (const auto& dir : directories) {
        const std::string candidate = dir + "/" + fileName;
        if (isRegularFile(candidate))
            return dir == "." ? std::filesystem::absolute(candidate).lexically_normal().string() : candidate;
    }
    return {};
}

// Numbers count every physical line, skipped ones too, so messages match the file as seen in an
// editor. A final newline ends the loop without an extra empty line, and a line holding only a
// carriage return becomes empty and is skipped.
std::vector<ResourceLine> resourceLines(const std::string& content)
{
    std::vector<ResourceLine> lines;
    std::size_t pos = 0;
    std::size_t number = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            lines.push_back({number, std::move(line)});
    }
    return lines;
}

std::map<unsigned long, std::string> parseStringTable(const std::string& content)
{
    std::map<unsigned long, std::string> table;
    for (const ResourceLine& entry : resourceLines(content)) {
        const std::string& line = entry.text;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;
        char* numberEnd = nullptr;
        const std::string number = line.substr(0, tab);
        // The whole text before the tab must be consumed, so "12a" before the tab skips the line;
        // "42", a tab, then text with an escaped n gives id 42 with a real newline.
        const unsigned long id = std::strtoul(number.c_str(), &numberEnd, 10);
        if (numberEnd == nullptr || *numberEnd != '\0')
            continue;
        table[id] = unescape(line.substr(tab + 1));
    }
    return table;
}

ResourceLibrary::ResourceLibrary(const std::string& moduleName, const std::string& extension)
    : moduleName_(moduleName)
{
    // The extension is appended as given, so it must carry its own dot.
    const std::string wanted = moduleName + extension;
    fileName_ = findModuleFile(wanted);
    if (fileName_.empty())
        throw IAccessError("Resource module " + wanted + " not found.", 2);

    root_ = "/kestal-module-" + std::to_string(nextModuleNumber++);
    // Qt takes the file's name as text, which cannot carry every byte path
    // (a directory name that is no UTF-8): the module is handed over as the
    // descriptor of the file opened by its bytes. Qt maps or reads the file
    // while it registers it, so the descriptor is closed right after.
    const QString root = QString::fromStdString(root_);
    bool registered = false;
    // O_CLOEXEC keeps the descriptor out of any child process started while it is open.
    const int fd = ::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        registeredName_ = "/proc/self/fd/" + std::to_string(fd);
        registered = QResource::registerResource(QString::fromStdString(registeredName_), root);
        ::close(fd);
    }
    // The text name is tried only when the open failed or /proc is absent; if /proc exists and Qt
    // rejected the descriptor, the file counts as invalid and error 193 follows.
    if (!registered && (fd < 0 || !std::filesystem::exists("/proc/self/fd"))) {
        // Without /proc the name as text is the way left.
        registeredName_ = QFile::decodeName(QByteArray::fromStdString(fileName_)).toStdString();
        registered = QResource::registerResource(QString::fromStdString(registeredName_), root);
    }
    if (!registered)
        throw IAccessError("Resource module " + fileName_ + " is not a valid resource file.", 193);

    // Read through QResource, not QFile: the file engine QFile sets up on
    // its first use costs every start of the program, headless ones too.
    const QResource table(QString::fromStdString(resourcePath("strings.txt")));
    // A module without strings.txt leaves strings_ empty, so every loadString on it throws.
    if (table.isValid())
        strings_ = parseStringTable(table.uncompressedData().toStdString());
}

ResourceLibrary::~ResourceLibrary()
{
    QResource::unregisterResource(QString::fromStdString(registeredName_), QString::fromStdString(root_));
}

std::string ResourceLibrary::loadString(unsigned long id) const
{
    const auto it = strings_.find(id);
    if (it == strings_.end()) {
        // The missing id doubles as the error number, and the location is recorded before
        // throwing.
        IAccessError error("String " + std::to_string(id) + " not found in resource module " + moduleName_ + ".", id);
        error.addLocation({__FILE__, "ResourceLibrary::LoadString()", static_cast<unsigned long>(__LINE__)});
        throw error;
    }
    return it->second;
}

bool ResourceLibrary::hasString(unsigned long id) const
{
    return strings_.count(id) != 0;
}

std::string ResourceLibrary::resourcePath(const std::string& relative) const
{
    // For module 1 and "strings.txt" this gives ":/kestal-module-1/strings.txt".
    return ":" + root_ + "/" + relative;
}

bool ResourceLibrary::hasResource(const std::string& relative) const
{
    return QFile::exists(QString::fromStdString(resourcePath(relative)));
}

std::string ResourceLibrary::readResource(const std::string& relative) const
{
    QFile file(QString::fromStdString(resourcePath(relative)));
    // Any open failure is reported as not found with error number 2.
    if (!file.open(QIODevice::ReadOnly))
        throw IAccessError("Resource " + relative + " not found in resource module " + moduleName_ + ".", 2);
    return file.readAll().toStdString();
}

} // namespace platform
