#pragma once

#include "platform/messagebox.h"
#include "support/guards.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace platform { class ResourceLibrary; }

namespace testing_support {

// A fresh directory below the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Full path of a file inside, written with the given bytes.
    std::string write(const std::string& name, const std::string& bytes) const;
private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);

// A directory on a file system that takes names differing only in letter
// case for one file: a FAT image loop-mounted by the kernel, or an exFAT
// image mounted through FUSE, where the machine lets a test mount one.
// Otherwise mounted() is false and why() says what was missing.
class CaseInsensitiveDir {
public:
    // `exfat`: only exFAT through FUSE, whose names ignore the case of every
    // letter (vfat on Linux tells non-ASCII letters of different case apart).
    enum class Kind { any, exfat };
    explicit CaseInsensitiveDir(Kind kind = Kind::any);
    ~CaseInsensitiveDir();
    CaseInsensitiveDir(const CaseInsensitiveDir&) = delete;
    CaseInsensitiveDir& operator=(const CaseInsensitiveDir&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    // The mount point, ending in "/".
    std::string str() const { return mountPoint_ + "/"; }
private:
    TempDir dir_;
    std::string mountPoint_;
    std::string loopDevice_;
    std::string why_;
    bool mounted_ = false;
};

// A settings file exactly as Kestal writes a new one: the twelve keys with
// their defaults.
extern const char* const defaultsFile;

// Loads english.rcc (built beside the test binaries) into the global
// languageLibrary for the fixture's lifetime, and gives back the library that
// was there before.
class LanguageFixture {
public:
    LanguageFixture();
    ~LanguageFixture();
    LanguageFixture(const LanguageFixture&) = delete;
    LanguageFixture& operator=(const LanguageFixture&) = delete;
    // Hands the library to whoever deletes it from here on (the main window
    // does as it goes); the global is still given back at the end.
    platform::ResourceLibrary* release() { return library_.release(); }
private:
    std::unique_ptr<platform::ResourceLibrary> library_;
    LanguageLibraryGuard guard_;
};

// Replaces the message-box handler for its lifetime: every box is recorded,
// and answered with the next scripted answer (the box's default button once
// the script runs out). On the user-interface thread the events posted so far
// are handled first, as inside a real box's event loop.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(std::vector<platform::MessageResult> answers = {});
    ~ScriptedMessageBoxes();
    void push(platform::MessageResult answer);
    std::vector<platform::MessageBoxRequest> shown() const;
    std::size_t count() const;
private:
    struct State;
    std::shared_ptr<State> state_;
    platform::MessageBoxHandler previous_;
};

} // namespace testing_support
