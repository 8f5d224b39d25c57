#include "support/guards.h"

#include "core/commands.h"
#include "core/language.h"

#include <utility>

namespace testing_support {

SettingsGuard::SettingsGuard(const std::string& fileName, SettingsProfile::Create create)
    : previous_(settings),
      profile_(std::make_unique<SettingsProfile>(fileName, create))
{
    settings = profile_.get();
}

SettingsGuard::~SettingsGuard()
{
    // The global never points at a profile being destroyed.
    settings = previous_;
}

LanguageLibraryGuard::LanguageLibraryGuard(platform::ResourceLibrary* library)
    : previous_(std::exchange(languageLibrary, library))
{
}

LanguageLibraryGuard::~LanguageLibraryGuard()
{
    languageLibrary = previous_;
}

StopFlagGuard::StopFlagGuard()
    : previous_(stopFlag.exchange(0))
{
}

StopFlagGuard::~StopFlagGuard()
{
    stopFlag = previous_;
}

} // namespace testing_support
