#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform {

// A resource module: a Qt binary resource file (".rcc", or ".hlp" for a help
// library) found by name along the module search path, registered under a
// root of its own while the object lives. It stands in for a resource DLL:
// string table, menus, dialog templates, icons and help tables.
//
// Each module gets a root of its own, so the language module, kestalrc and the
// help library never collide and loading one module twice is harmless. Qt
// takes a resource file's name as text, which cannot carry a path that is no
// UTF-8: the module is opened by its bytes and handed to Qt as
// /proc/self/fd/N (Qt maps it while registering); without /proc the name as
// text is tried.
//
// The string table is the file "strings.txt" at the module's root: one
// "NUMBER<TAB>TEXT" per line, with \n, \t and \\ escapes; lines starting
// with '#' and empty lines are skipped.
class ResourceLibrary {
public:
    // Throws IAccessError when the module file is not found or is not a
    // valid resource file.
    explicit ResourceLibrary(const std::string& moduleName, const std::string& extension = ".rcc");
    ~ResourceLibrary();
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

    const std::string& moduleName() const { return moduleName_; }
    const std::string& fileName() const { return fileName_; }

    // The text of a string by number. A number the module lacks throws
    // IAccessError, as loading a missing string resource always did.
    std::string loadString(unsigned long id) const;
    bool hasString(unsigned long id) const;

    // Qt resource path of a file inside the module, e.g. ":/kestal-module-3/ui/330.ui".
    std::string resourcePath(const std::string& relative) const;
    bool hasResource(const std::string& relative) const;
    // The bytes of a file inside the module; throws IAccessError when absent.
    std::string readResource(const std::string& relative) const;

private:
    std::string moduleName_;
    std::string fileName_;
    std::string root_;  // "/kestal-module-N"
    // The name the module is registered with Qt under (see the constructor).
    std::string registeredName_;
    std::map<unsigned long, std::string> strings_;
};

// Where a module file is looked for, in order: the current directory, each
// directory of LIBPATH (split at ':'), the executable's directory,
// ../share/kestal from the executable (an installation under any prefix), the
// data directory compiled in. Returns the first existing path, or "".
std::string findModuleFile(const std::string& fileName);

// One line of a text file inside a module, with its number in the file
// (from 1) for messages about it.
struct ResourceLine {
    std::size_t number;
    std::string text;
};

// The lines of a text file inside a module (string table, menu, help table):
// LF or CR LF line ends; empty lines and lines starting with '#' left out.
std::vector<ResourceLine> resourceLines(const std::string& content);

// Parses a string table (format above) into id -> text. Malformed lines are
// skipped; a later line with the same number replaces an earlier one.
std::map<unsigned long, std::string> parseStringTable(const std::string& content);

} // namespace platform
