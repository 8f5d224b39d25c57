#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// A profile (INI) file: "[Application]" section lines followed by
// "key=value" lines. Keys may hold blanks; a value is the rest of its line,
// with "\\", "\n", "\r" and "\t" standing for a backslash, a line feed, a
// carriage return and a tab, so any text survives. Every other line (comments,
// junk, keys of other programs) is kept as it was and written back in its
// place.
//
// A key is trimmed of surrounding blanks; of two equal keys the first is read
// and replaced; a new key goes after the last entry of its section, a new
// section at the end. A leading byte-order mark and the CR LF ends of lines left
// unchanged are kept. A name that is no regular file (a FIFO, a socket, a
// device) fails the open at once; the file is opened without blocking, so a
// FIFO cannot hold the start.
//
// The whole file is held in memory while the object lives. Every write
// replaces the file atomically: the new content goes into a temporary file in
// the same directory, which is flushed to disk and then renamed over the old
// one, so a crash or a full disk never leaves a half-written profile. The
// new file keeps the old one's permission bits; a profile that is a symbolic
// link is written through to the file it names. The price of never writing
// in place: a directory that allows no new files makes the write fail even
// when the file itself is writable. Writes go only through the several-keys
// call (one key is a list of one); nothing needs a single-key write or a
// key-exists query. A write that fails throws IAccessError and leaves both
// the file and the object as they were.
class IniProfile {
public:
    // Opens the file, creating an empty one when none exists. Throws
    // IAccessError when it can be neither read nor created.
    explicit IniProfile(std::string fileName);

    const std::string& fileName() const { return fileName_; }

    // The application used by reads and writes that name none.
    void setDefaultApplicationName(std::string name) { defaultApplication_ = std::move(name); }

    // The text stored under a key. A key that does not exist throws
    // IAccessError; a value of length 0 is a value.
    std::string elementWithKey(const std::string& key, const std::string& application = {}) const;

    // Stores texts under keys of one application (replacing each key's line
    // in its place, or adding it at the end of its application) with a single
    // rewrite of the file: all of them reach the file, or none does. Throws
    // IAccessError when the file cannot be written and IInvalidParameter for a
    // key or application name that the format cannot hold.
    void addOrReplaceElementsWithKeys(const std::vector<std::pair<std::string, std::string>>& elements,
                                      const std::string& application = {});

    // The in-memory form of a profile, exposed for tests and the fuzzer.
    struct Line {
        std::string raw;          // the line as read, without its '\n'
        int section = -1;         // index of the section it belongs to, -1 before the first
        bool isHeader = false;    // an "[Application]" line
        bool isEntry = false;     // a "key=value" line inside a section
        std::string name;         // application name (header) or key (entry)
        std::string value;        // unescaped value (entry)
    };
    struct Document {
        std::vector<Line> lines;
        std::vector<std::string> sections;  // name of each section, in file order
    };
    static Document parse(const std::string& content);
    static std::string serialize(const Document& document);
    static const Line* find(const Document& document, const std::string& application, const std::string& key);
    // Sets a key in the document (no file is touched).
    static void set(Document& document, const std::string& application, const std::string& key,
                    const std::string& value);

    static std::string escape(const std::string& text);
    static std::string unescape(const std::string& text);

private:
    const std::string& applicationOrDefault(const std::string& application) const;
    void writeFile(const std::string& content) const;

    std::string fileName_;
    std::string defaultApplication_;
    Document document_;
};

} // namespace platform
