#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace platform { class ResourceLibrary; }

// The class library's own resource module "kestalrc" (the platform layer's
// texts), loaded at start-up and released when the run ends.
extern platform::ResourceLibrary* classLibraryResources;

// Looks for the settings file: in the current directory and along PATH,
// then along KESTAL_INI. Found: the name becomes the full path found.
bool FindIniFile(std::string& fileName);

// Finds or (when the user agrees) creates the settings file and builds the
// one SettingsProfile into `settings`. False when the program is to end; the
// failure has then been shown to the user.
bool OpenSettings();

// Builds the main window. It may throw IAccessError (its resources cannot be
// loaded) or IInvalidRequest (the help library cannot be opened; the window
// has said so itself). Its destructor deletes `settings` and
// `languageLibrary`, which the run hands over to it.
using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

// The whole run: open the settings, load the language module and
// "kestalrc", build the main window, run the message loop of the running
// QApplication, delete the main window. Every start-up failure shows its
// message and returns 1 without writing the settings file; a normal run
// returns 0.
int runKestal(const MainWindowFactory& makeMainWindow);

// The start-up messages. They are the program's own texts, because the
// language module may be the very file that is missing.
namespace StartupText {
std::string settingsNotFound();
std::string settingsCorrupt();
std::string settingsNotCreated(const std::string& reason);
std::string languageMissing(const std::string& language);
std::string resourceModuleMissing();
std::string applicationResourcesMissing(const std::string& language);
} // namespace StartupText
