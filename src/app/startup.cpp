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
platform::MessageResult ShowStartupMessage(const std::string& text,
                                           platform::MessageButtons buttons = platform::MessageButtons::ok)
{
    return platform::MessageBox(text, platform::MessageIcon::error).buttons(buttons).show();
}

// A run that ends during start-up leaves the settings file as it was.
int EndStartup()
{
    if (settings != nullptr) {
        settings->CloseWithoutWriting();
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
int EndWithUnexpected(const std::string& text)
{
    std::fprintf(stderr, "kestal: %s\n", text.c_str());
    ShowStartupMessage(text);
    return EndStartup();
}

} // namespace

namespace StartupText {

std::string SettingsNotFound()
{
    return "kestal.ini not found !\nSelect OK to create a new one or Cancel to exit Kestal.";
}

std::string SettingsCorrupt()
{
    return "Couldn't load INI data, INI-file may be corrupt.\n"
           "Delete the corrupted Kestal.ini and restart Kestal to create a new one.\n"
           "Select OK to exit Kestal.";
}

std::string SettingsNotCreated(const std::string& reason)
{
    return "kestal.ini cannot be created in the current directory.\n" + reason + "\nSelect OK to exit Kestal.";
}

std::string LanguageMissing(const std::string& language)
{
    return "Couldn't find file " + language + moduleExtension + " !\n"
           + "Please make sure that the file is either in the current directory or in a path specified in the "
             "LIBPATH environment variable.";
}

std::string ResourceModuleMissing()
{
    return std::string("Couldn't load resource file ") + classLibraryModule + moduleExtension + " !"
           + "\nPlease make sure that the path where this file is located is included in the LIBPATH environment "
             "variable.";
}

std::string ApplicationResourcesMissing(const std::string& language)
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
            if (ShowStartupMessage(StartupText::SettingsNotFound(), platform::MessageButtons::okCancel)
                == platform::MessageResult::cancel)
                return false;
            try {
                settings = new SettingsProfile(name, SettingsProfile::Create::yes);
            } catch (const std::exception& error) {
                // A directory without write permission, a full disk: say so,
                // rather than call a file that was never made corrupt.
                ShowStartupMessage(StartupText::SettingsNotCreated(error.what()));
                return false;
            }
        }
    } catch (const std::exception&) {
        ShowStartupMessage(StartupText::SettingsCorrupt());
        return false;
    }
    return true;
}

int RunKestal(const MainWindowFactory& makeMainWindow)
{
    if (!OpenSettings())
        return 1;

    const std::string language = settings->Language();
    try {
        languageLibrary = new platform::ResourceLibrary(language);
    } catch (const std::exception&) {
        ShowStartupMessage(StartupText::LanguageMissing(language));
        return EndStartup();
    }
    // The language module is also the user resource library: menus, dialogs,
    // icons and help tables are all taken from languageLibrary.

    try {
        classLibraryResources = new platform::ResourceLibrary(classLibraryModule);
    } catch (const IAccessError&) {
        ShowStartupMessage(StartupText::ResourceModuleMissing());
        return EndStartup();
    } catch (const std::exception& error) {
        return EndWithUnexpected(error.what());
    }

    std::unique_ptr<QWidget> mainWindow;
    try {
        mainWindow = makeMainWindow();
    } catch (const IAccessError&) {
        ShowStartupMessage(StartupText::ApplicationResourcesMissing(language));
        return EndStartup();
    } catch (const IInvalidRequest&) {
        return EndStartup();  // the main window has shown its own message
    } catch (const std::exception& error) {
        return EndWithUnexpected(error.what());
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
