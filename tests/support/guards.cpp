/*
 * Guards that each save one of the program's globals (settings, languageLibrary, stopFlag) when
 * made and put it back when destroyed, plus a test environment that measures worker stack depth
 * over the whole run. A guard holds only the previous value, so nested guards restore correctly
 * only when destroyed in reverse order.
 */
#include "support/guards.h"

#include "core/commands.h"
#include "core/language.h"
#include "platform/workerthread.h"

#include <cstdio>
#include <utility>

namespace testing_support {

SettingsGuard::SettingsGuard(const std::string& fileName, SettingsProfile::Create create)
    : previous_(settings),
      profile_(std::make_unique<SettingsProfile>(fileName, create))
{
    // Set only once the profile exists: if opening it throws, the global is never touched.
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

void WorkerStackCheck::SetUp()
{
    platform::WorkerThread::measureStackUse(true);
}

void WorkerStackCheck::TearDown()
{
    const std::size_t deepest = platform::WorkerThread::deepestStackUse();
    platform::WorkerThread::measureStackUse(false);
    EXPECT_LE(deepest, platform::WorkerThread::stackSize() / 2)
        << "a worker used " << deepest << " bytes of its " << platform::WorkerThread::stackSize() << " byte stack";
    // Printed only when some worker measured any depth, so runs without workers stay quiet.
    if (deepest > 0)
        std::printf("deepest worker stack: %zu of %zu bytes\n", deepest, platform::WorkerThread::stackSize());
}

} // namespace testing_support
