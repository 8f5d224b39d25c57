/*
 * Tests that menus built from a menu resource give each item its command id, both as a "commandId"
 * property and as its decimal object name. Triggering an item posts a command event to the target
 * instead of sending it. The text parser turns tab indentation into nesting and throws
 * IAccessError for malformed lines. CommandSink records the ids delivered to it, and commandIds
 * flattens a menu tree into the same top-to-bottom order.
 */
#include "widgets/menus.h"

#include "core/commands.h"
#include "platform/commandevent.h"
#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the ids of the commands posted to it.
class CommandSink : public QObject {
public:
    std::vector<unsigned long> ids;
protected:
    // Other custom events are ignored; the static_cast is only valid because the type check
    // matched first.
    void customEvent(QEvent* event) override
    {
        if (event->type() == CommandEvent::eventType())
            ids.push_back(static_cast<CommandEvent*>(event)->commandId());
    }
};

// Depth-first walk: a submenu's ids are spliced in where the submenu sits, and separators are
// skipped, so the result follows the order items appear on screen.
std::vector<unsigned long> commandIds(const QWidget* menu)
{
    std::vector<unsigned long> ids;
    for (const QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            const auto inner = commandIds(action->menu());
            ids.insert(ids.end(), inner.begin(), inner.end());
        } else if (!action->isSeparator()) {
            ids.push_back(action->property("commandId").toULongLong());
            // This check lets the tests find an item by its id string, as findChild does below
            // with "4003".
            EXPECT_EQ(action->objectName().toULong(), ids.back());
        }
    }
    return ids;
}

TEST(Menus, TheMainMenuCarriesTheCommandIds)
{
    platform::ResourceLibrary english("english");
    CommandSink sink;
    QMenuBar bar;
    platform::fillMenuBar(&bar, english, 1013, &sink);

    QStringList titles;
    for (const QAction* action : bar.actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Options", "&Help"}));
    // Ids from all three top-level menus come in file order; named commands and raw numbers sit
    // side by side.
    EXPECT_EQ(commandIds(&bar),
              (std::vector<unsigned long>{Command::ProcessSelected, Command::DeleteSelected,
                                          Command::RefreshDirectory, 0x8004, Command::EditSettings, 0x8014, 0x8012,
                                          Command::UsingHelp}));

    bar.findChild<QAction*>("4003")->trigger();
    // trigger() only queues the event, so the sink sees it once sendPostedEvents delivers it.
    EXPECT_TRUE(sink.ids.empty()) << "commands are posted, never sent";
    QApplication::sendPostedEvents(&sink);
    EXPECT_EQ(sink.ids, std::vector<unsigned long>{Command::EditSettings});
}

TEST(Menus, ThePanelPopUpMenu)
{
    platform::ResourceLibrary english("english");
    CommandSink sink;
    QMenu menu;
    platform::fillMenu(&menu, english, 4006, &sink);
    EXPECT_EQ(commandIds(&menu), (std::vector<unsigned long>{4001, 4005, 4007}));

    // A target that is gone gets nothing, and nothing crashes.
    auto* gone = new CommandSink;
    QMenu other;
    // The target is deleted before the item is triggered, so the posted-event pass finds no
    // receiver; passing here means nothing crashed.
    platform::fillMenu(&other, english, 4006, gone);
    delete gone;
    other.actions().front()->trigger();
    QApplication::sendPostedEvents();
}

TEST(Menus, ParsesNestingAndRefusesBrokenResources)
{
    // "# c" is a comment, and both CRLF and LF end lines. A tab before a line nests it one level,
    // a tab after the text gives the command id, and "-" is a separator: A holds B(1), Sub with
    // C(2) and a separator, then D(3) is top level.
    const auto items = platform::parseMenu("# c\r\nA\r\n\tB\t1\r\n\tSub\n\t\tC\t2\n\t-\nD\t3");
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[0].submenu.size(), 3u);
    EXPECT_EQ(items[0].submenu[0].commandId, 1u);
    EXPECT_EQ(items[0].submenu[1].submenu.at(0).text, "C");
    EXPECT_TRUE(items[0].submenu[2].separator);
    EXPECT_EQ(items[1].commandId, 3u);

    // In order, these are an indented line with no parent, a non-numeric id, a zero id, an id of
    // 70000, an empty id and a line holding only a tab.
    for (const char* broken : {"\tdeeper first\t1", "A\tx", "A\t0", "A\t70000", "A\t", "\t\n"})
        EXPECT_THROW(platform::parseMenu(broken), IAccessError) << broken;
    // The message counts comment and empty lines, so it points at the line an
    // editor shows.
    try {
        platform::parseMenu("# comment\n\nA\tx\n");
        ADD_FAILURE() << "a bad command id was taken";
    } catch (const IAccessError& error) {
        EXPECT_EQ(error.text(), "Menu resource line 3 has no valid command id.");
    }

    platform::ResourceLibrary english("english");
    QMenu menu;
    // An unknown resource id throws as well.
    EXPECT_THROW(platform::fillMenu(&menu, english, 9999, nullptr), IAccessError);
}

} // namespace
