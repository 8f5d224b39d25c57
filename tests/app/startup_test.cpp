/*
 * Tests the startup of runKestal: finding kestal.ini, offering to create it, loading the language
 * and class-library modules, building the main window through a factory, and turning each failure
 * into one error message box and exit code 1. The Startup fixture gives each test an empty current
 * directory and one directory each in PATH and KESTAL_INI, saves and restores those variables and
 * the working directory, and afterwards checks that the settings, languageLibrary and
 * classLibraryResources globals are null. ScriptedMessageBoxes answers boxes in a given order and
 * records what was asked. Parameterised suites cover the failure cases and FindIniFile's search
 * order.
 */
#include "app/startup.h"

#include "core/language.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"
#include "core/settings.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using testing_support::readFile;
using testing_support::ScriptedMessageBoxes;
using testing_support::TempDir;
using testing_support::defaultsFile;
namespace fs = std::filesystem;

namespace {

std::string withLanguage(const std::string& language)
{
    std::string text = defaultsFile;
    // 16 is the length of "language=english", so exactly that text is replaced; defaultsFile must
    // contain it, or find returns npos and replace throws.
    text.replace(text.find("language=english"), 16, "language=" + language);
    return text;
}

// Stands in for MainWindow: ends the message loop at once and, like the real
// one, deletes the settings (which writes them) and the language module.
class FakeMainWindow : public QWidget {
public:
    // A zero-delay timer on the application quits the message loop as soon as it starts, so each
    // run returns without user input.
    FakeMainWindow() { QTimer::singleShot(0, qApp, &QCoreApplication::quit); }
    ~FakeMainWindow() override
    {
        delete settings;
        delete languageLibrary;
    }
};

// A scratch world: the current directory, one PATH directory and one
// KESTAL_INI directory, all empty; the modules come from beside the binary.
class Startup : public testing::Test {
protected:
    Startup() : previousDir_(fs::current_path())
    {
        // Unset variables are kept as nullopt, so teardown can tell unset from empty and put each
        // back exactly.
        for (const char* name : {"PATH", "KESTAL_INI", "LIBPATH"}) {
            const char* value = std::getenv(name);
            previousEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        for (const char* sub : {"cwd", "path", "ini"})
            fs::create_directory(root.path() / sub);
        fs::current_path(cwd());
        setenv("PATH", path().c_str(), 1);
        setenv("KESTAL_INI", ini().c_str(), 1);
        // Unsetting LIBPATH keeps modules in directories listed there out of every test.
        unsetenv("LIBPATH");
    }
    ~Startup() override
    {
        fs::current_path(previousDir_);
        for (const auto& [name, value] : previousEnv_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // A run that failed after the settings were opened leaves nothing behind.
        EXPECT_EQ(settings, nullptr);
        EXPECT_EQ(languageLibrary, nullptr);
        EXPECT_EQ(classLibraryResources, nullptr);
    }
    std::string cwd() const { return (root.path() / "cwd").string(); }
    std::string path() const { return (root.path() / "path").string(); }
    std::string ini() const { return (root.path() / "ini").string(); }
    std::string cwdIni() const { return cwd() + "/kestal.ini"; }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line runs.
    void write(const std::string& file, const std::string& content) const { std::ofstream(file) << content; }

    // Counts how often the factory is called; duringConstruction runs inside the factory, before
    // the window exists, so a test can inspect the globals or throw there as the main window
    // would.
    int run(std::function<void()> duringConstruction = {})
    {
        return runKestal([this, duringConstruction]() -> std::unique_ptr<QWidget> {
            ++windowsBuilt;
            if (duringConstruction)
                duringConstruction();
            return std::make_unique<FakeMainWindow>();
        });
    }

    TempDir root;
    int windowsBuilt = 0;

private:
    fs::path previousDir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> previousEnv_;
};

// Startup boxes have no owner window, an empty title, no help id, the error icon and default
// button 1.
void expectStartupBox(const platform::MessageBoxRequest& box, const std::string& text,
                      MessageButtons buttons = MessageButtons::ok)
{
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.buttons, buttons);
    EXPECT_EQ(box.icon, MessageIcon::error);
    EXPECT_EQ(box.defaultButton, 1);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.title, "");
    EXPECT_EQ(box.helpId, 0u);
}

TEST_F(Startup, NotFoundAndCancelCreatesNothing)
{
    ScriptedMessageBoxes boxes({MessageResult::cancel});
    // Cancel on the not-found box ends the run with 1 before any window is built or file created.
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(boxes.count(), 1u);
    expectStartupBox(boxes.shown()[0],
                     "kestal.ini not found !\nSelect OK to create a new one or Cancel to exit Kestal.",
                     MessageButtons::okCancel);
    EXPECT_EQ(windowsBuilt, 0);
    EXPECT_TRUE(fs::is_empty(cwd()));
}

TEST_F(Startup, NotFoundAndOkCreatesTheDefaultsInTheCurrentDirectory)
{
    ScriptedMessageBoxes boxes({MessageResult::ok});
    // The check runs while the window is being built, so the defaults are already on disk in the
    // current directory by then.
    EXPECT_EQ(run([] { EXPECT_EQ(readFile("kestal.ini"), defaultsFile); }), 0);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(windowsBuilt, 1);
    EXPECT_EQ(readFile(cwdIni()), defaultsFile);
    // The new file goes to the current directory, never to a PATH directory.
    EXPECT_TRUE(fs::is_empty(path()));
}

TEST_F(Startup, ASettingsFileThatCannotBeCreatedIsSaidSoWithTheReason)
{
    // The current directory is gone: the creation fails even for root, whom
    // permission bits would not stop.
    fs::remove_all(cwd());
    ScriptedMessageBoxes boxes({MessageResult::ok, MessageResult::ok});
    // The first box is the not-found question, answered OK; the second reports that creation
    // failed.
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(boxes.count(), 2u);
    const std::string text = boxes.shown()[1].text;
    // rfind with position 0 only matches at the start, so this checks a prefix; the system's text
    // for ENOENT must follow, and the corrupt-file message must not appear.
    EXPECT_EQ(text.rfind("kestal.ini cannot be created in the current directory.\n", 0), 0u) << text;
    EXPECT_NE(text.find(std::strerror(ENOENT)), std::string::npos) << text;
    EXPECT_EQ(text.find("corrupt"), std::string::npos) << text;
    EXPECT_EQ(windowsBuilt, 0);
}

TEST_F(Startup, ANormalRunWritesTheChangedOptionsAtItsEnd)
{
    // The only settings file is in the PATH directory, so the run must find and later rewrite it
    // there.
    write(path() + "/kestal.ini", defaultsFile);
    ScriptedMessageBoxes boxes;
    EXPECT_EQ(run([] {
                  ASSERT_NE(languageLibrary, nullptr);
                  EXPECT_EQ(languageLibrary->moduleName(), "english");
                  ASSERT_NE(classLibraryResources, nullptr);
                  settings->SetConfirmExit(2);
              }),
              0);
    EXPECT_EQ(boxes.count(), 0u);
    std::string expected = defaultsFile;
    // Only the line changed during construction differs: "confirm Exit=1", 14 characters, becomes
    // "confirm Exit=2", written when FakeMainWindow deletes the settings.
    expected.replace(expected.find("confirm Exit=1"), 14, "confirm Exit=2");
    EXPECT_EQ(readFile(path() + "/kestal.ini"), expected);
}

// Each case puts a settings file (and maybe a module) in the current
// directory, makes the main window behave one way, and expects one message
// and the settings file left exactly as it was.
struct FailureCase {
    const char* name;
    std::string settingsFile;
    std::string moduleName;     // a junk module of this file name in the current directory
    // builds: the factory returns a window; accessError and invalidRequest: it throws that
    // exception instead.
    enum class Window { builds, accessError, invalidRequest } window;
    std::optional<std::string> message;  // none: no box at all
    // 0 when startup fails before the factory is called, 1 when the window itself throws.
    int windowsBuilt;
};

class StartupFailure : public Startup, public testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsItsMessageAndWritesNothing)
{
    const FailureCase& c = GetParam();
    write(cwdIni(), c.settingsFile);
    if (!c.moduleName.empty())
        write(cwd() + "/" + c.moduleName, "this is no resource file");

    ScriptedMessageBoxes boxes;
    // Captured by value so the lambda does not hold a reference into the parameter.
    const auto window = c.window;
    EXPECT_EQ(run([window] {
                  if (window == FailureCase::Window::accessError)
                      throw IAccessError("menu 1013 missing");
                  if (window == FailureCase::Window::invalidRequest)
                      throw IInvalidRequest("help library missing");
              }),
              1);
    EXPECT_EQ(windowsBuilt, c.windowsBuilt);
    if (c.message) {
        ASSERT_EQ(boxes.count(), 1u);
        expectStartupBox(boxes.shown()[0], *c.message);
    } else {
        EXPECT_EQ(boxes.count(), 0u);
    }
    // The file must be left byte for byte as written: a failed run writes no settings back.
    EXPECT_EQ(readFile(cwdIni()), c.settingsFile);
}

// Shared by the three cases whose settings cannot be read.
const std::string corrupt =
    "Couldn't load INI data, INI-file may be corrupt.\n"
    "Delete the corrupted Kestal.ini and restart Kestal to create a new one.\n"
    "Select OK to exit Kestal.";

// MissingKey removes 15 characters from "confirm Exit", the whole "confirm Exit=1" line and its
// newline; BinaryJunk gives its length explicitly so bytes after a null byte are kept; a junk
// english.rcc gets the same message as a missing klingon module, while a junk kestalrc.rcc gets a
// load message. Only the window's IAccessError gets a box; IInvalidRequest ends the run with 1 and
// none.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(
        FailureCase{"MissingKey", withLanguage("english").erase(std::string(defaultsFile).find("confirm Exit"), 15), "",
                    FailureCase::Window::builds, corrupt, 0},
        FailureCase{"BinaryJunk", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "", FailureCase::Window::builds,
                    corrupt, 0},
        FailureCase{"EmptyFile", "", "", FailureCase::Window::builds, corrupt, 0},
        FailureCase{"MissingLanguage", withLanguage("klingon"), "", FailureCase::Window::builds,
                    "Couldn't find file klingon.rcc !\nPlease make sure that the file is either in the current "
                    "directory or in a path specified in the LIBPATH environment variable.",
                    0},
        FailureCase{"LanguageNotAResourceFile", defaultsFile, "english.rcc", FailureCase::Window::builds,
                    "Couldn't find file english.rcc !\nPlease make sure that the file is either in the current "
                    "directory or in a path specified in the LIBPATH environment variable.",
                    0},
        FailureCase{"ClassLibraryModuleNotAResourceFile", defaultsFile, "kestalrc.rcc", FailureCase::Window::builds,
                    "Couldn't load resource file kestalrc.rcc !\nPlease make sure that the path where this file is "
                    "located is included in the LIBPATH environment variable.",
                    0},
        FailureCase{"MainWindowResources", defaultsFile, "", FailureCase::Window::accessError,
                    "Couldn't load application resources from file english.rcc !\nPlease make sure that this file "
                    "is a valid Kestal resource file.",
                    1},
        FailureCase{"HelpLibrary", defaultsFile, "", FailureCase::Window::invalidRequest, std::nullopt, 1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

struct SearchCase {
    const char* name;
    // Where an empty kestal.ini is written; the search only needs the file to exist.
    std::vector<std::string> placed;  // "cwd", "path", "ini"
    std::string found;                // where the search must end; "" for nowhere
};

class SettingsSearch : public Startup, public testing::WithParamInterface<SearchCase> {};

TEST_P(SettingsSearch, CurrentDirectoryThenPathThenKestalIni)
{
    const SearchCase& c = GetParam();
    // A directory that cannot be read comes first in both lists.
    const fs::path loop = root.path() / "loop";
    // A directory link pointing at itself cannot be resolved, so it stands first in PATH and
    // KESTAL_INI and the search must pass over it to reach the real directories.
    fs::create_directory_symlink(loop, loop);
    setenv("PATH", (loop.string() + ":" + path()).c_str(), 1);
    setenv("KESTAL_INI", (loop.string() + ":" + ini()).c_str(), 1);
    for (const auto& where : c.placed)
        write((root.path() / where / "kestal.ini").string(), "");

    // FindIniFile takes the name in and, on success, replaces it with the full path found; on
    // failure it is left as given.
    std::string name = "kestal.ini";
    if (c.found.empty()) {
        EXPECT_FALSE(FindIniFile(name));
        EXPECT_EQ(name, "kestal.ini");
    } else {
        EXPECT_TRUE(FindIniFile(name));
        EXPECT_EQ(name, (root.path() / c.found / "kestal.ini").string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsSearch,
    testing::Values(SearchCase{"CurrentDirectoryFirst", {"cwd", "path", "ini"}, "cwd"},
                    SearchCase{"PathBeforeKestalIni", {"path", "ini"}, "path"},
                    SearchCase{"KestalIniLast", {"ini"}, "ini"},
                    SearchCase{"Nowhere", {}, ""}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

} // namespace
