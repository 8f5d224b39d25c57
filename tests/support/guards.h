#pragma once

#include <gtest/gtest.h>

#include "core/settings.h"

#include <memory>
#include <string>

namespace platform { class ResourceLibrary; }

namespace testing_support {

// The program's globals that tests set are given back by these guards when
// they go, so a test that stops at a failed assertion leaves the next test the
// state it found.

// Opens a settings file (a new one with the defaults unless told otherwise)
// and makes it the global `settings` for the guard's lifetime.
class SettingsGuard {
public:
    explicit SettingsGuard(const std::string& fileName,
                           SettingsProfile::Create create = SettingsProfile::Create::yes);
    ~SettingsGuard();
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;
    SettingsProfile* operator->() const { return profile_.get(); }
    SettingsProfile& operator*() const { return *profile_; }
    SettingsProfile* get() const { return profile_.get(); }
    // Hands the profile to whoever deletes it from here on (the main window
    // does as it goes); the guard still gives the global back at its end.
    SettingsProfile* release() { return profile_.release(); }
private:
    SettingsProfile* previous_;
    std::unique_ptr<SettingsProfile> profile_;
};

// Makes `languageLibrary` the given library (none with nullptr) and gives
// back the one that was there before.
class LanguageLibraryGuard {
public:
    explicit LanguageLibraryGuard(platform::ResourceLibrary* library);
    ~LanguageLibraryGuard();
    LanguageLibraryGuard(const LanguageLibraryGuard&) = delete;
    LanguageLibraryGuard& operator=(const LanguageLibraryGuard&) = delete;
private:
    platform::ResourceLibrary* previous_;
};

// Clears `stopFlag` and gives back the value it had.
class StopFlagGuard {
public:
    StopFlagGuard();
    ~StopFlagGuard();
    StopFlagGuard(const StopFlagGuard&) = delete;
    StopFlagGuard& operator=(const StopFlagGuard&) = delete;
private:
    int previous_;
};

// Every test program watches how deep its workers' stacks go: a job whose
// stack use passes half the fixed worker stack fails the run here rather than
// overflowing in use, where the input is larger or a message box deeper.
class WorkerStackCheck : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

} // namespace testing_support
