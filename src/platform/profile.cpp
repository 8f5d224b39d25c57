/*
 * Reads a profile file whole into a Document of lines; each line keeps its raw text beside what
 * parse recognized in it, and reads are answered from that copy. A write applies set to a copy of
 * the document and serializes it from the raw texts. It then replaces the file through a temporary
 * file and a rename, and only after that keeps the copy, so the object and the file stay alike
 * when the write throws. Names that would not parse back unchanged are refused before anything is
 * written.
 */
#include "platform/profile.h"

#include "platform/filedescriptor.h"
#include "platform/iexception.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimBlanks(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Our own reason for a profile name that is no regular file; no errno says it.
constexpr int notRegularFile = -1;

IAccessError systemError(const std::string& what, const std::string& fileName, int error)
{
    // The marker has no strerror text, so it gets its own words and the code EINVAL.
    const std::string reason = error == notRegularFile ? "it is no regular file" : std::strerror(error);
    IAccessError exception(what + " " + fileName + ": " + reason,
                           static_cast<unsigned long>(error == notRegularFile ? EINVAL : error));
    exception.addLocation({__FILE__, "IniProfile", static_cast<unsigned long>(__LINE__)});
    return exception;
}

bool readWholeFile(const std::string& fileName, std::string& content, int& error)
{
    // Not blocking: a FIFO of that name would otherwise hold the start
    // until some other program writes to it.
    const FileDescriptor fd = FileDescriptor::open(fileName, O_RDONLY | O_NONBLOCK, 0, error);
    if (!fd.isOpen())
        return false;
    struct stat status {};
    // When fstat fails the status stays zeroed, so the name is then reported as no regular file.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        // A directory, FIFO, socket or device (a link to /dev/zero would be
        // read without end) is no settings file.
        error = S_ISDIR(status.st_mode) ? EISDIR : notRegularFile;
        return false;
    }
    content.clear();
    char buffer[65536];
    // Reads in 64 KiB chunks until read returns 0; the content was cleared first, so only this
    // file's bytes are collected.
    for (;;) {
        const ssize_t n = fd.read(buffer, sizeof buffer);
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Keys and application names the line format can hold: they come back
// unchanged from a read of what was written.
bool isStorableKey(const std::string& key)
{
    // A key with outer blanks would come back trimmed, and one starting with '[', ';' or '#' could
    // read back as a header or a comment, so these are refused; an '=' would split the key.
    if (key.empty() || key != trimBlanks(key))
        return false;
    if (key[0] == '[' || key[0] == ';' || key[0] == '#')
        return false;
    return key.find_first_of("=\n\r") == std::string::npos;
}

bool isStorableApplication(const std::string& name)
{
    // Brackets and line ends could change how the header line "[name]" reads back, so they are
    // refused, like outer blanks, which parse would trim.
    return !name.empty() && name == trimBlanks(name) && name.find_first_of("[]\n\r") == std::string::npos;
}

} // namespace

std::string IniProfile::escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string IniProfile::unescape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text has nothing after it to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default:
            // Not one of ours (a hand-edited path, say): keep it as typed.
            out += '\\';
            // Skipping the ++i lets the character after the kept backslash be read on the next
            // turn, so an unknown pair such as a backslash and an x stays two characters.
            continue;
        }
        ++i;
    }
    return out;
}

IniProfile::Document IniProfile::parse(const std::string& content)
{
    Document document;
    std::size_t pos = 0;
    int section = -1;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            end = content.size();
        Line line;
        // raw keeps the byte-order mark and any carriage return, so serialize writes an unchanged
        // line back exactly as read; only the copy in text is cleaned.
        line.raw = content.substr(pos, end - pos);
        pos = end + 1;

        std::string text = line.raw;
        // Only the first line can carry the mark.
        if (document.lines.empty() && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);  // a byte-order mark left by an editor
        if (!text.empty() && text.back() == '\r')
            text.pop_back();

        const std::string trimmed = trimBlanks(text);
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            line.isHeader = true;
            line.name = trimBlanks(trimmed.substr(1, trimmed.size() - 2));
            section = static_cast<int>(document.sections.size());
            document.sections.push_back(line.name);
        } else if (section >= 0 && !trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#') {
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos) {
                line.isEntry = true;
                // The key is trimmed but the value is not: "key = v" gives the key "key" and the
                // value " v".
                line.name = trimBlanks(text.substr(0, equals));
                line.value = unescape(text.substr(equals + 1));
            }
        }
        line.section = section;
        document.lines.push_back(std::move(line));
    }
    return document;
}

std::string IniProfile::serialize(const Document& document)
{
    std::string out;
    for (const Line& line : document.lines) {
        out += line.raw;
        // Every line, the last one too, gets a '\n', so a file without a final line feed gains one
        // on its first write.
        out += '\n';
    }
    return out;
}

const IniProfile::Line* IniProfile::find(const Document& document, const std::string& application,
                                         const std::string& key)
{
    for (const Line& line : document.lines) {
        // Of two equal keys in sections of one name, the first in file order wins, the same line
        // that set replaces.
        if (line.isEntry && line.name == key && document.sections[static_cast<std::size_t>(line.section)] == application)
            return &line;
    }
    return nullptr;
}

void IniProfile::set(Document& document, const std::string& application, const std::string& key,
                     const std::string& value)
{
    // The replaced line is written without any blanks the old one had around its '='.
    const std::string raw = key + "=" + escape(value);
    for (Line& line : document.lines) {
        if (line.isEntry && line.name == key && document.sections[static_cast<std::size_t>(line.section)] == application) {
            line.raw = raw;
            line.value = value;
            return;
        }
    }

    Line entry;
    entry.raw = raw;
    entry.isEntry = true;
    entry.name = key;
    entry.value = value;

    // A new key goes after the last entry of the application's first section,
    // so comments and blank lines that follow the section stay after it.
    int section = -1;
    for (std::size_t i = 0; i < document.sections.size(); ++i) {
        if (document.sections[i] == application) {
            section = static_cast<int>(i);
            break;
        }
    }
    if (section >= 0) {
        std::size_t insertAt = 0;
        for (std::size_t i = 0; i < document.lines.size(); ++i) {
            const Line& line = document.lines[i];
            // The new line goes after the last header or entry of the first section of that name,
            // wherever that section sits; a later section of the same name has another index and
            // is not considered.
            if (line.section == section && (line.isHeader || line.isEntry))
                insertAt = i + 1;
        }
        entry.section = section;
        document.lines.insert(document.lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
        return;
    }

    Line header;
    header.raw = "[" + application + "]";
    header.isHeader = true;
    header.name = application;
    // A new section takes the next index, so sections stays in the order its headers appear in
    // lines.
    header.section = static_cast<int>(document.sections.size());
    document.sections.push_back(application);
    entry.section = header.section;
    document.lines.push_back(std::move(header));
    document.lines.push_back(std::move(entry));
}

IniProfile::IniProfile(std::string fileName)
    : fileName_(std::move(fileName))
{
    std::string content;
    int error = 0;
    if (!readWholeFile(fileName_, content, error)) {
        // Every error but a missing file is fatal; for a missing file, O_EXCL creates it so that
        // one made meanwhile by another process is not truncated.
        if (error != ENOENT)
            throw systemError("Cannot read the profile file", fileName_, error);
        // Like the original profile open: a missing file is created empty.
        int createError = 0;
        const FileDescriptor fd = FileDescriptor::open(fileName_, O_WRONLY | O_CREAT | O_EXCL, 0666, createError);
        if (!fd.isOpen() && createError != EEXIST)
            throw systemError("Cannot create the profile file", fileName_, createError);
        // EEXIST means the file appeared between the two calls, so it is read after all; a file
        // created here leaves the content empty.
        if (!fd.isOpen() && !readWholeFile(fileName_, content, error))
            throw systemError("Cannot read the profile file", fileName_, error);
    }
    document_ = parse(content);
}

const std::string& IniProfile::applicationOrDefault(const std::string& application) const
{
    return application.empty() ? defaultApplication_ : application;
}

std::string IniProfile::elementWithKey(const std::string& key, const std::string& application) const
{
    const std::string& app = applicationOrDefault(application);
    if (const Line* line = find(document_, app, key))
        return line->value;
    IAccessError exception("The key \"" + key + "\" of application \"" + app + "\" is not in the profile file "
                               + fileName_ + ".",
                           2);
    exception.addLocation({__FILE__, "IniProfile::elementWithKey()", static_cast<unsigned long>(__LINE__)});
    throw exception;
}

void IniProfile::addOrReplaceElementsWithKeys(const std::vector<std::pair<std::string, std::string>>& elements,
                                              const std::string& application)
{
    const std::string& app = applicationOrDefault(application);
    // All changes go into a copy, so an invalid name met halfway, or a failed write, leaves
    // document_ untouched; an empty list checks no names and still rewrites the file with the
    // current content.
    Document changed = document_;
    for (const auto& [key, value] : elements) {
        if (!isStorableKey(key) || !isStorableApplication(app)) {
            IInvalidParameter exception("The profile cannot store the key \"" + key + "\" of application \"" + app + "\".", 1);
            exception.addLocation({__FILE__, "IniProfile::addOrReplaceElementsWithKeys()", static_cast<unsigned long>(__LINE__)});
            throw exception;
        }
        set(changed, app, key, value);
    }
    writeFile(serialize(changed));
    document_ = std::move(changed);
}

void IniProfile::writeFile(const std::string& content) const
{
    // Write through a symbolic link to the file it names, so that a profile
    // kept elsewhere and linked here stays where it is.
    std::string target = fileName_;
    // realpath fails for a file that does not exist yet, and the name is then used as given.
    if (char* resolved = ::realpath(fileName_.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    const std::size_t slash = target.rfind('/');
    // "/p" gives directory "/" and base "p"; a bare name "p" gives "." and "p".
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // A new profile gets 0644; an existing one keeps its permission bits, set with fchmod because
    // mkostemp creates the file with owner-only access.
    mode_t mode = 0644;
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0)
        mode = status.st_mode & 07777;

    std::string temporary = directory + "/." + base + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.isOpen())
        throw systemError("Cannot write the profile file", fileName_, errno);

    // The first error is kept: a write or fsync error wins over a close error, and the rename
    // happens only when everything before it succeeded.
    int error = fd.WriteAll(content.data(), content.size());
    if (error == 0 && (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0))
        error = errno;
    const int closeError = fd.close();
    if (error == 0)
        error = closeError;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        error = errno;
    // On any failure the temporary file is removed, and the old profile is left as it was.
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw systemError("Cannot write the profile file", fileName_, error);
    }

    // Make the rename itself durable; a failure here loses nothing already written.
    int ignored = 0;
    const FileDescriptor directoryFd = FileDescriptor::open(directory, O_RDONLY | O_DIRECTORY, 0, ignored);
    if (directoryFd.isOpen())
        ::fsync(directoryFd.get());
}

} // namespace platform
