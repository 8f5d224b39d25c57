#include "app/startup.h"

#include "core/language.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "platform/pathsearch.h"
#include "platform/resourcelibrary.h"
#include "core/settings.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

platform::ResourceLibrary* classLibraryResources = nullptr;

namespace {

const char* const iniFileName = "kestal.ini";
const char* const classLibraryModule = "kestalrc";
const char* const moduleExtension = ".rcc";

// Start-up boxes stand on the desktop: no owner, no title, no help.
platform::MessageResult showStartupMessage(const std::string& text,
                                           platform::MessageButtons buttons = platform::MessageButtons::ok)
{
    return platform::MessageBox(text, platform::MessageIcon::error).buttons(buttons).show();
}

// A run that ends during start-up leaves the settings file as it was.
int endStartup()
{
    if (settings != nullptr) {
        settings->closeWithoutWriting();
        delete settings;
        settings = nullptr;
    }
    delete languageLibrary;
    languageLibrary = nullptr;
    delete classLibraryResources;
    classLibraryResources = nullptr;
    return 1;
}

// Failures that start-up has no message of its own for still end the run
// with a message instead of an abort.
int endWithUnexpected(const std::string& text)
{
    std::fprintf(stderr, "kestal: %s\n", text.c_str());
    showStartupMessage(text);
    return endStartup();
}

} // namespace

namespace StartupText {

std::string settingsNotFound()
{
    return "kestal.ini not found !\nSelect OK to create a new one or Cancel to exit Kestal.";
}

std::string settingsCorrupt()
{
    return "Couldn't load INI data, INI-file may be corrupt.\n"
           "Delete the corrupted Kestal.ini and restart Kestal to create a new one.\n"
           "Select OK to exit Kestal.";
}

std::string settingsNotCreated(const std::string& reason)
{
    return "kestal.ini cannot be created in the current directory.\n" + reason + "\nSelect OK to exit Kestal.";
}

std::string languageMissing(const std::string& language)
{
    return "Couldn't find file " + language + moduleExtension + " !\n"
           + "Please make sure that the file is either in the current directory or in a path specified in the "
             "LIBPATH environment variable.";
}

std::string resourceModuleMissing()
{
    return std::string("Couldn't load resource file ") + classLibraryModule + moduleExtension + " !"
           + "\nPlease make sure that the path where this file is located is included in the LIBPATH environment "
             "variable.";
}

std::string applicationResourcesMissing(const std::string& language)
{
    return "Couldn't load application resources from file " + language + moduleExtension + " !"
           + "\nPlease make sure that this file is a valid Kestal resource file.";
}

} // namespace StartupText

bool FindIniFile(std::string& fileName)
{
    using namespace platform::SearchFlags;
    std::string found;
    if (platform::DosSearchPath(currentDirectoryFirst | environmentVariable | ignoreErrors, "PATH", fileName, found) != 0
        && platform::DosSearchPath(environmentVariable | ignoreErrors, "KESTAL_INI", fileName, found) != 0)
        return false;
    fileName = found;
    return true;
}

bool OpenSettings()
{
    std::string name = iniFileName;
    try {
        if (FindIniFile(name)) {
            settings = new SettingsProfile(name, SettingsProfile::Create::no);
        } else {
            if (showStartupMessage(StartupText::settingsNotFound(), platform::MessageButtons::okCancel)
                == platform::MessageResult::cancel)
                return false;
            try {
                settings = new SettingsProfile(name, SettingsProfile::Create::yes);
            } catch (const std::exception& error) {
                // A directory without write permission, a full disk: say so,
                // rather than call a file that was never made corrupt.
                showStartupMessage(StartupText::settingsNotCreated(error.what()));
                return false;
            }
        }
    } catch (const std::exception&) {
        showStartupMessage(StartupText::settingsCorrupt());
        return false;
    }
    return true;
}

int runKestal(const MainWindowFactory& makeMainWindow)
{
    if (!OpenSettings())
        return 1;

    const std::string language = settings->Language();
    try {
        languageLibrary = new platform::ResourceLibrary(language);
    } catch (const std::exception&) {
        showStartupMessage(StartupText::languageMissing(language));
        return endStartup();
    }
    // The language module is also the user resource library: menus, dialogs,
    // icons and help tables are all taken from languageLibrary.

    try {
        classLibraryResources = new platform::ResourceLibrary(classLibraryModule);
    } catch (const IAccessError&) {
        showStartupMessage(StartupText::resourceModuleMissing());
        return endStartup();
    } catch (const std::exception& error) {
        return endWithUnexpected(error.what());
    }

    std::unique_ptr<QWidget> mainWindow;
    try {
        mainWindow = makeMainWindow();
    } catch (const IAccessError&) {
        showStartupMessage(StartupText::applicationResourcesMissing(language));
        return endStartup();
    } catch (const IInvalidRequest&) {
        return endStartup();  // the main window has shown its own message
    } catch (const std::exception& error) {
        return endWithUnexpected(error.what());
    }

    QApplication::exec();

    // The main window's destructor writes and deletes the settings and
    // releases the language module.
    mainWindow.reset();
    settings = nullptr;
    languageLibrary = nullptr;
    delete classLibraryResources;
    classLibraryResources = nullptr;
    return 0;
}
