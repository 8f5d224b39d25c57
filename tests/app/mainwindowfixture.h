#pragma once

#include "app/mainwindow.h"
#include "mainwindowtestaccess.h"
#include "platform/uibridge.h"

#include "support/fixtures.h"
#include "support/guards.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// What a run has when the main window is built: the language module, a
// current directory of its own (`cwd`) and, once the test has opened it, a
// settings file. The main window's destructor deletes `settings` and
// `languageLibrary`; the guards delete whatever a test did not hand to a main
// window, and give back both globals.
class MainWindowFixture : public testing::Test {
protected:
    MainWindowFixture()
        : cwd(std::filesystem::canonical(work.path()).string()),
          previousCwd(std::filesystem::current_path())
    {
        std::filesystem::current_path(cwd);
    }

    ~MainWindowFixture() override
    {
        window.reset();
        std::filesystem::current_path(previousCwd);
    }

    // Builds the window, which takes the settings and the language module.
    void build()
    {
        window = std::make_unique<MainWindow>(bridge);
        settingsFile->release();
        language.release();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    MainWindowTestAccess parts() const { return {*window}; }

    testing_support::TempDir work;
    std::string cwd;
    std::filesystem::path previousCwd;
    testing_support::ScriptedMessageBoxes boxes;
    // The settings go before the language module, as at the window's end.
    testing_support::LanguageFixture language;
    std::optional<testing_support::SettingsGuard> settingsFile;
    // The workers' road to this thread, as main makes it: it outlives the window.
    platform::UiBridge bridge;
    std::unique_ptr<MainWindow> window;
};
