#pragma once

// What the panel tests share: a fake main window that records what reaches
// it, and a panel over a directory with a bit of everything.

#include "panels/dircontainer.h"

#include "core/commands.h"
#include "core/language.h"
#include "core/settings.h"
#include "platform/commandevent.h"
#include "support/fixtures.h"
#include "support/guards.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace panel_testing {

using testing_support::LanguageFixture;
using testing_support::ScriptedMessageBoxes;
using testing_support::TempDir;
namespace fs = std::filesystem;


// One command as a receiver saw it.
struct Posted {
    unsigned long id;
    std::string text;
    bool operator==(const Posted&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Posted& posted)
{
    return out << posted.id << " \"" << posted.text << '"';
}

// Records the commands posted to it.
class Recorder : public QWidget {
public:
    std::vector<Posted> received;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != CommandEvent::eventType())
            return QWidget::event(event);
        const auto& command = *static_cast<CommandEvent*>(event);
        received.push_back({command.commandId(), command.text() ? *command.text() : std::string()});
        return true;
    }
};

// The main window as the panel sees it: the posts that reach it, and apart
// from them the drop directories it was given directly.
class FakeHost : public Recorder, public PanelHost {
public:
    std::vector<std::string> dropDirectories;
    void setDropDirectory(const std::string& directory) override { dropDirectories.push_back(directory); }
    QWidget* ownerWindow() const override { return const_cast<FakeHost*>(this); }
    std::string ownerTitle() const override { return "Kestal main window"; }
};

inline void deliver()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = std::make_unique<DirectoryContainer>(1005, nullptr, &host, &box, "Left panel");
        panel->resize(300, 400);
    }
    void TearDown() override
    {
        panel.reset();
        deliver();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (int row = 0; row < panel->objects()->count(); ++row)
            out.push_back(panel->objects()->object(row).name);
        return out;
    }
    int rowOf(const std::string& name) const
    {
        for (int row = 0; row < panel->objects()->count(); ++row) {
            if (panel->objects()->object(row).name == name)
                return row;
        }
        ADD_FAILURE() << "no object " << name;
        return -1;
    }
    void select(std::initializer_list<const char*> which)
    {
        panel->clearSelection();
        for (const char* name : which) {
            panel->selectionModel()->select(panel->objects()->index(rowOf(name), 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    void post(unsigned long id, CommandEvent::Payload payload = {})
    {
        postCommand(panel.get(), id, std::move(payload));
        deliver();
    }

    LanguageFixture language;
    TempDir settingsDir;
    TempDir temp;
    testing_support::SettingsGuard profile{settingsDir.str() + "/kestal.ini"};
    FakeHost host;
    Recorder box;
    std::unique_ptr<DirectoryContainer> panel;
};

// A directory with what every test needs: two subdirectories, files whose
// names sort with and against their case, and one name that is no UTF-8.
inline std::string populate(const TempDir& temp)
{
    fs::create_directory(temp.path() / "sub");
    fs::create_directory(temp.path() / "Beta dir");
    temp.write("b.txt", "b");
    temp.write("A.txt", "a");
    temp.write("c\xff.bin", "raw name");
    return temp.str() + "/";
}

} // namespace panel_testing
