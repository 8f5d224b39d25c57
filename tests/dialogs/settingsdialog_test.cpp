/*
 * Tests SettingsDialog, a notebook of five settings pages, by acting as a user does: keys go to
 * the focused widget, and clicks land where a user would click. The fixture owns a temporary
 * settings profile written from the defaults file and message boxes that run the event loop
 * briefly before their scripted answer. It also keeps one dialog, made on first use and reused
 * across showings. show() queues the user's actions on a zero-delay timer, then runs the dialog
 * modally, so the actions run inside its loop and must end it. The tests cover the layout built
 * from templates, OK and Cancel, every control binding, the part size, the language list and its
 * messages, help, browsing, keyboard focus and mnemonics.
 */
#include "dialogs/settingsdialog.h"

#include "core/commands.h"
#include "core/language.h"
#include "core/settings.h"
#include "dialogs/confirmpage.h"
#include "dialogs/decodeoptionspage.h"
#include "dialogs/directorypage.h"
#include "dialogs/encodeoptionspage.h"
#include "dialogs/languagepage.h"
#include "dialogs/notebook.h"
#include "dialogs/numericspin.h"
#include "widgets/helpwindow.h"
#include "support/fixtures.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using testing_support::LanguageFixture;
using testing_support::LanguageLibraryGuard;
using testing_support::ScriptedMessageBoxes;
using testing_support::SettingsGuard;
using testing_support::TempDir;

// Scripted boxes that let the event loop run before they answer, as a real
// box does while it is open.
class LoopingBoxes : public ScriptedMessageBoxes {
public:
    // The handler set before this one is kept: each request runs a 10 ms event loop and is then
    // passed to it, and the destructor installs it again.
    LoopingBoxes()
    {
        scripted = platform::setMessageBoxHandler([this](const platform::MessageBoxRequest& request) {
            // The nested loop lets timers and posted events run while the box counts as open, as
            // they would under a real modal box.
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
            return scripted(request);
        });
    }
    ~LoopingBoxes() { platform::setMessageBoxHandler(scripted); }

private:
    platform::MessageBoxHandler scripted;
};

// The user's input goes where the focus is, as on a real desktop.
QWidget* focus() { return QApplication::focusWidget(); }
// Keys go to whatever has the focus, so each test must move the focus before it types.
void type(const QString& text) { QTest::keyClicks(focus(), text); }
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(focus(), key, modifiers); }
// Clicks a widget where a user would: a check box or radio button on its
// indicator, anything else in its middle, on whatever child lies there.
void click(QWidget* widget)
{
    // Check boxes and radio buttons are clicked at most 8 pixels in from the left, on their
    // indicator; any other widget is clicked at its centre.
    QPoint point = widget->rect().center();
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        point.setX(std::min(8, point.x()));
    // The click goes to the child under that point, such as a spin box's inner line edit, with the
    // point mapped into that child's coordinates.
    QWidget* target = widget->childAt(point);
    if (target == nullptr)
        target = widget;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, point));
}
// Clicks into a field and replaces its text by typing.
void retype(QWidget* field, const QString& text)
{
    click(field);
    // Ctrl+A then Backspace clears the field by keys, so the new text arrives as typed input and
    // passes any input filtering.
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Backspace);
    type(text);
}
// A button of a page, found by its id.
QAbstractButton* buttonOf(const SettingsPage* page, int id)
{
    return page->control<QAbstractButton>(id);
}
void clickTab(SettingsDialog& dialog, int index)
{
    // The click lands in the middle of that tab's rectangle on the notebook's tab bar.
    QTabBar* tabs = dialog.notebook->findChild<QTabBar*>();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}

// LIBPATH for the guard's lifetime, given back after.
class LibPathGuard {
public:
    // The old value is kept only when LIBPATH was set, so the destructor can tell a value to
    // restore from none and unset the variable.
    explicit LibPathGuard(const std::string& path)
    {
        if (const char* value = std::getenv("LIBPATH"))
            saved = value;
        setenv("LIBPATH", path.c_str(), 1);
    }
    ~LibPathGuard()
    {
        if (saved)
            setenv("LIBPATH", saved->c_str(), 1);
        else
            unsetenv("LIBPATH");
    }
    // Not copyable, so the environment is restored exactly once.
    LibPathGuard(const LibPathGuard&) = delete;
    LibPathGuard& operator=(const LibPathGuard&) = delete;

private:
    std::optional<std::string> saved;
};

class SettingsDialogTest : public testing::Test {
protected:
    SettingsDialogTest()
    {
        owner.setObjectName("1013");
        owner.setGeometry(100, 80, 900, 700);
        owner.show();
    }
    ~SettingsDialogTest() override
    {
        // The dialog goes first; the profile is then closed without writing, so no showing writes
        // the temporary profile file.
        delete dialogPointer;
        profile->closeWithoutWriting();
    }

    SettingsDialog& dialog()
    {
        // Made on first use and kept, so later showings reuse the same pages; a test that needs a
        // new dialog deletes it and clears the pointer.
        if (dialogPointer == nullptr)
            dialogPointer = new SettingsDialog(&owner);
        return *dialogPointer;
    }

    // Shows the dialog; `user` acts once it is open and must end it.
    int show(const std::function<void(SettingsDialog&)>& user)
    {
        SettingsDialog& d = dialog();
        // The timer belongs to the dialog and fires once showModally's loop runs; if the user's
        // actions leave the dialog open, a failure is recorded and the dialog ends with 0, so the
        // test cannot hang.
        QTimer::singleShot(0, &d, [&d, user] {
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
            user(d);
            if (d.isVisible()) {
                ADD_FAILURE() << "the dialog is still open";
                d.done(0);
            }
        });
        return d.showModally();
    }

    LanguageFixture language;
    LoopingBoxes boxes;
    TempDir dir;
    // Created from the defaults file rather than from nothing; the tests then read and set options
    // through settings.
    SettingsGuard profile{dir.write("kestal.ini", testing_support::defaultsFile), SettingsProfile::Create::no};
    QWidget owner;
    SettingsDialog* dialogPointer = nullptr;
};

TEST_F(SettingsDialogTest, BuiltFromItsTemplatesWithTheNotebooksMeasures)
{
    SettingsDialog& d = dialog();
    EXPECT_EQ(d.objectName(), "1016");
    EXPECT_FALSE(d.windowTitle().isEmpty());
    EXPECT_EQ(d.clientCanvas->objectName(), "32776");
    EXPECT_EQ(d.notebook->objectName(), "1");
    EXPECT_EQ(d.notebook->tabPosition(), QTabWidget::East);

    // The pages in order: view port id, page dialog template, tab and status text.
    struct Page { int id; const char* dialog; unsigned long tab, status; };
    // Each page's object name is its view port id, its inner page dialog carries the template
    // name, and its tab and status texts are loaded texts.
    const Page pages[] = {
        {2, "120", 3002, 3001}, {3, "127", 3004, 3003}, {4, "100", 3013, 3012},
        {5, "32941", 32930, 32931}, {6, "32985", 32990, 32991},
    };
    ASSERT_EQ(d.notebook->count(), 5);
    for (int i = 0; i < 5; ++i) {
        auto* page = dynamic_cast<SettingsPage*>(d.notebook->page(i));
        ASSERT_NE(page, nullptr) << i;
        EXPECT_EQ(page->objectName().toInt(), pages[i].id);
        EXPECT_EQ(page->pageDialog()->objectName(), pages[i].dialog);
        EXPECT_EQ(d.notebook->tabText(i).toStdString(), loadText(pages[i].tab));
        EXPECT_EQ(d.notebook->statusText(i), loadText(pages[i].status));
    }

    // One minimum size for the three buttons, from the OK text alone.
    const QFontMetrics metrics(d.notebook->font());
    // All three buttons share one minimum size: the width of OK's text plus 5, by the font height
    // plus 10.
    const QSize buttonSize(metrics.horizontalAdvance(QString::fromStdString(loadText(3006))) + 5,
                           metrics.height() + 10);
    for (QPushButton* button : {d.okButton, d.cancelButton, d.helpButton})
        EXPECT_EQ(button->minimumSize(), buttonSize) << button->objectName().toStdString();
    EXPECT_EQ(d.okButton->text().toStdString(), loadText(3006));
    EXPECT_EQ(d.cancelButton->text().toStdString(), loadText(3005));
    EXPECT_EQ(d.helpButton->text().toStdString(), loadText(32874));
    EXPECT_TRUE(d.okButton->isDefault());
    // Without Tab focus, Help is skipped by Tab, while a click still presses it.
    EXPECT_EQ(d.helpButton->focusPolicy() & Qt::TabFocus, 0) << "Help is no tab stop";

    // The major tab size comes from the second page's tab text, plus 8 wide and 6 high.
    EXPECT_EQ(d.notebook->majorTabSize(),
              QSize(metrics.horizontalAdvance(QString::fromStdString(loadText(3004))) + 8, metrics.height() + 6));
    const QSize page = d.page<DirectoryPage>()->pageDialogSize();
    // The notebook is 20 pixels wider than the directory page and just as high; the dialog adds
    // 170 by 155 around that page size.
    EXPECT_EQ(d.notebook->minimumSize(), QSize(page.width() + 20, page.height()));
    EXPECT_EQ(d.size(), page + QSize(170, 155));

    // Shown, the buttons are equally wide and the part size sits 5 pixels
    // right of its label on the label's bottom edge, a seventh of the page wide.
    show([](SettingsDialog& d) {
        // Compared within one pixel, since a layout may share spare pixels unevenly.
        EXPECT_NEAR(d.cancelButton->width(), d.okButton->width(), 1);
        EXPECT_NEAR(d.helpButton->width(), d.okButton->width(), 1);
        clickTab(d, 3);
        const QWidget* label = d.page<EncodeOptionsPage>()->partSizeLabel;
        const QWidget* spin = d.page<EncodeOptionsPage>()->partSize;
        const QPoint labelCorner = label->mapTo(d.page<EncodeOptionsPage>()->pageDialog(), label->rect().bottomRight());
        const QPoint spinCorner = spin->mapTo(d.page<EncodeOptionsPage>()->pageDialog(), spin->rect().bottomLeft());
        // bottomRight's x is the last pixel column, left + width - 1, so the spin box starts one
        // pixel past it plus the 5-pixel gap.
        EXPECT_EQ(spinCorner.x(), labelCorner.x() + 1 + 5);
        EXPECT_EQ(spinCorner.y(), labelCorner.y());
        // A seventh of the page dialog's width, truncated by integer division.
        EXPECT_EQ(spin->width(), d.page<EncodeOptionsPage>()->pageDialogSize().width() / 7);
        EXPECT_EQ(spin->objectName(), "1");
        Key(Qt::Key_Escape);
    });
}

TEST_F(SettingsDialogTest, CancelForgetsTheEditsAndTheNextShowingOpensOnPageOne)
{
    settings->SetDefaultLeftDir("/stored/left");
    settings->SetConfirmExit(2);
    const int result = show([](SettingsDialog& d) {
        EXPECT_EQ(d.notebook->currentIndex(), 0);
        // Each showing opens with the focus in the left directory field of page one.
        EXPECT_EQ(focus(), d.page<DirectoryPage>()->leftDirField);
        // End first, so the typed text is appended to the stored directory.
        Key(Qt::Key_End);
        type("/edited");
        clickTab(d, 1);
        click(buttonOf(d.page<ConfirmPage>(), ConfirmPage::exitAlwaysId));
        click(d.cancelButton);
    });
    // Cancel stores none of the edits made on either page.
    EXPECT_EQ(result, SettingsDialog::cancel);
    EXPECT_EQ(settings->DefaultLeftDir(), "/stored/left");
    EXPECT_EQ(settings->ConfirmExit(), 2);

    // Escape cancels too; and the edits of the first showing are gone.
    EXPECT_EQ(show([](SettingsDialog& d) {
                  EXPECT_EQ(d.notebook->currentIndex(), 0);
                  EXPECT_EQ(d.page<DirectoryPage>()->leftDirField->text(), "/stored/left");
                  EXPECT_TRUE(buttonOf(d.page<ConfirmPage>(), ConfirmPage::exitNeverId)->isChecked());
                  type("x");
                  Key(Qt::Key_Escape);
              }),
              SettingsDialog::cancel);
    EXPECT_EQ(settings->DefaultLeftDir(), "/stored/left");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SettingsDialogTest, OkAppliesEveryPage)
{
    settings->SetDefaultLeftDir("/old/left");
    settings->SetDefaultRightDir("/old/right");
    const int result = show([](SettingsDialog& d) {
        retype(d.page<DirectoryPage>()->leftDirField, "/new/left dir/");   // stored as typed: no trimming
        retype(d.page<DirectoryPage>()->rightDirField, "");
        clickTab(d, 1);
        click(buttonOf(d.page<ConfirmPage>(), ConfirmPage::exitNeverId));
        click(buttonOf(d.page<ConfirmPage>(), ConfirmPage::confirmDeleteId));
        clickTab(d, 2);
        click(buttonOf(d.page<DecodeOptionsPage>(), DecodeOptionsPage::confirmFileOrderId));
        click(buttonOf(d.page<DecodeOptionsPage>(), DecodeOptionsPage::overwriteFilesId));
        click(buttonOf(d.page<DecodeOptionsPage>(), DecodeOptionsPage::deleteSourceId));
        clickTab(d, 3);
        click(buttonOf(d.page<EncodeOptionsPage>(), EncodeOptionsPage::askNameId));
        click(buttonOf(d.page<EncodeOptionsPage>(), EncodeOptionsPage::overwriteFilesId));
        retype(d.page<EncodeOptionsPage>()->partSize, "640");
        Key(Qt::Key_Return);  // Enter on a page is the dialog's OK
    });
    EXPECT_EQ(result, SettingsDialog::ok);
    EXPECT_EQ(settings->DefaultLeftDir(), "/new/left dir/");
    EXPECT_EQ(settings->DefaultRightDir(), "");
    // Clicking the never button stores 2, the mode that button stands for.
    EXPECT_EQ(settings->ConfirmExit(), 2);
    EXPECT_EQ(settings->ConfirmFileDelete(), 0);
    EXPECT_EQ(settings->DecodeConfirmFileOrder(), 0);
    EXPECT_EQ(settings->DecodeOverwriteFiles(), 1);
    EXPECT_EQ(settings->DecodeDeleteSource(), 1);
    EXPECT_EQ(settings->OutputFileName(), 0);
    EXPECT_EQ(settings->EncodeOverwriteFiles(), 1);
    EXPECT_EQ(settings->MultiPartOutput(), 1);
    EXPECT_EQ(settings->MaxPartSize(), 640);
    // The language was not touched, so no message box is shown.
    EXPECT_EQ(settings->Language(), "english");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SettingsDialogTest, EachExitModeShowsItsButtonAndOkKeepsIt)
{
    // Modes 0, 1 and 2 check the radio buttons whose object names are 131, 130 and 132; OK stores
    // the same mode back.
    const std::pair<std::uint8_t, int> modes[] = {{0, 131}, {1, 130}, {2, 132}};
    for (const auto& [mode, button] : modes) {
        settings->SetConfirmExit(mode);
        show([button = button](SettingsDialog& d) {
            for (QAbstractButton* radio : {buttonOf(d.page<ConfirmPage>(), ConfirmPage::exitAlwaysId), buttonOf(d.page<ConfirmPage>(), ConfirmPage::exitWhileDecodingId),
                                        buttonOf(d.page<ConfirmPage>(), ConfirmPage::exitNeverId)})
                EXPECT_EQ(radio->isChecked(), radio->objectName().toInt() == button) << button;
            click(d.okButton);
        });
        EXPECT_EQ(settings->ConfirmExit(), mode);
    }
}

// Every option of `settings`, read straight from its getter and named after it.
std::map<std::string, std::string> storedOptions()
{
    // Numbers become decimal text, so options of any type compare as strings.
    const SettingsProfile& s = *settings;
    const auto number = [](std::int64_t value) { return std::to_string(value); };
    return {
        {"DefaultLeftDir", s.DefaultLeftDir()},
        {"DefaultRightDir", s.DefaultRightDir()},
        {"ConfirmExit", number(s.ConfirmExit())},
        {"ConfirmFileDelete", number(s.ConfirmFileDelete())},
        {"DecodeConfirmFileOrder", number(s.DecodeConfirmFileOrder())},
        {"DecodeOverwriteFiles", number(s.DecodeOverwriteFiles())},
        {"DecodeDeleteSource", number(s.DecodeDeleteSource())},
        {"OutputFileName", number(s.OutputFileName())},
        {"EncodeOverwriteFiles", number(s.EncodeOverwriteFiles())},
        {"MultiPartOutput", number(s.MultiPartOutput())},
        {"MaxPartSize", number(s.MaxPartSize())},
        {"Language", s.Language()},
    };
}

// The options whose values differ between two readings, with their new values.
std::map<std::string, std::string> changed(const std::map<std::string, std::string>& before,
                                           const std::map<std::string, std::string>& after)
{
    // before.at throws on a name missing from before, so both readings must list the same options,
    // as storedOptions always does.
    std::map<std::string, std::string> changed;
    for (const auto& [name, value] : after) {
        if (before.at(name) != value)
            changed[name] = value;
    }
    return changed;
}

// For each entry of every page's binding table: from the stored defaults, the
// user changes that one control (found by its id), presses OK, and exactly
// its option changes, to what the control shows.
TEST_F(SettingsDialogTest, EachBoundControlChangesItsOwnOptionAndNoOther)
{
    using Kind = ControlBinding::Kind;
    // Collects every option named by any binding, so the end of the test can check that the tables
    // cover all options but Language.
    std::set<std::string> bound;
    const std::vector<SettingsPage*> pages = dialog().pages;
    for (int tab = 0; tab < static_cast<int>(pages.size()); ++tab) {
        const std::span<const ControlBinding> table = pages[tab]->bindings();
        for (const ControlBinding& binding : table) {
            const std::string name = binding.optionName();
            bound.insert(name);
            // A fresh profile from the defaults for each binding, so no earlier OK changes this
            // pass's starting values; it is closed without writing at the end of the pass.
            SettingsGuard fresh{dir.write("each.ini", testing_support::defaultsFile), SettingsProfile::Create::no};
            if (binding.kind == Kind::radioButton && binding.number->read() == binding.value) {
                // Another button of the group is selected first, so the click changes the option.
                const auto other = std::find_if(table.begin(), table.end(), [&binding](const ControlBinding& b) {
                    // The group is every radio binding that shares the same number option; any one
                    // of them with a different value will do.
                    return b.kind == Kind::radioButton && b.number == binding.number && b.value != binding.value;
                });
                ASSERT_NE(other, table.end()) << binding.controlId;
                binding.number->write(other->value);
            }
            // Read after any preselection, so only the click counts as a change.
            const std::map<std::string, std::string> before = storedOptions();
            std::string expected;
            show([&](SettingsDialog& d) {
                clickTab(d, tab);
                QWidget* control = pages[tab]->pageDialog()->findChild<QWidget*>(QString::number(binding.controlId));
                ASSERT_NE(control, nullptr) << binding.controlId;
                switch (binding.kind) {
                case Kind::checkBox:
                    click(control);
                    // Check boxes toggle: a stored 0 becomes 1 and any other value becomes 0.
                    expected = before.at(name) == "0" ? "1" : "0";
                    break;
                case Kind::radioButton:
                    click(control);
                    expected = std::to_string(binding.value);
                    break;
                case Kind::spinButton:
                    // The spin button gets its stored value plus one, typed in; a stored 32 would
                    // expect 33.
                    expected = std::to_string(std::stoll(before.at(name)) + 1);
                    retype(control, QString::fromStdString(expected));
                    break;
                case Kind::entryField:
                    // Text fields get /flipped appended to their stored text.
                    expected = before.at(name) + "/flipped";
                    retype(control, QString::fromStdString(expected));
                    break;
                }
                click(d.okButton);
            });
            // After OK exactly one option differs, and it holds what the control was set to.
            EXPECT_EQ(changed(before, storedOptions()), (std::map<std::string, std::string>{{name, expected}}))
                << "control " << binding.controlId;
            fresh->closeWithoutWriting();
        }
    }
    // Every option but the language (whose list is the language page's own)
    // has a control in a table.
    std::set<std::string> all;
    for (const auto& [name, value] : storedOptions())
        all.insert(name);
    // Language is left out because its control is the language page's list, not a binding.
    all.erase("Language");
    EXPECT_EQ(bound, all);
    EXPECT_EQ(boxes.count(), 0u);
}

// A mode that no radio button stands for selects the button that stands for
// every other value, and OK stores that button's mode.
TEST_F(SettingsDialogTest, AModeOfNoButtonShowsTheCatchAllButtonAndOkStoresItsMode)
{
    struct Case {
        // Member pointers let one loop set and read either option.
        void (SettingsProfile::*set)(std::uint8_t);
        std::uint8_t (SettingsProfile::*get)() const;
        int tab;
        int button;
        std::uint8_t stored;
    };
    const Case cases[] = {
        {&SettingsProfile::SetConfirmExit, &SettingsProfile::ConfirmExit, 1, ConfirmPage::exitWhileDecodingId, 1},
        {&SettingsProfile::SetOutputFileName, &SettingsProfile::OutputFileName, 3, EncodeOptionsPage::nameFromInputId, 1},
    };
    for (const Case& c : cases) {
        (settings->*c.set)(7);
        show([&c](SettingsDialog& d) {
            for (const ControlBinding& binding : d.pages[c.tab]->bindings()) {
                if (binding.kind == ControlBinding::Kind::radioButton) {
                    // Only the catch-all button is checked; every other radio button of that page
                    // is not.
                    EXPECT_EQ(buttonOf(d.pages[c.tab], binding.controlId)->isChecked(), binding.controlId == c.button)
                        << binding.controlId;
                }
            }
            click(d.okButton);
        });
        // OK stores the catch-all button's mode, 1, and not the 7 that was there before.
        EXPECT_EQ((settings->*c.get)(), c.stored) << c.button;
    }
}

TEST_F(SettingsDialogTest, TheMultiPartTickEnablesThePartSizeAndOkStoresItEvenDisabled)
{
    settings->SetMultiPartOutput(0);
    settings->SetMaxPartSize(77);
    show([](SettingsDialog& d) {
        EncodeOptionsPage& page = *d.page<EncodeOptionsPage>();
        // Checked before the page is visited: the part size and its label are already disabled
        // while multi-part is off.
        EXPECT_FALSE(page.partSize->isEnabled());
        EXPECT_FALSE(page.partSizeLabel->isEnabled());
        EXPECT_EQ(page.partSize->text(), "77");
        clickTab(d, 3);
        click(page.multiPart);
        EXPECT_TRUE(page.partSize->isEnabled());
        EXPECT_TRUE(page.partSizeLabel->isEnabled());
        retype(page.partSize, "5000");
        // Unticked again after typing, the disabled field keeps 5000, and OK stores it with
        // multi-part off.
        click(page.multiPart);
        EXPECT_FALSE(page.partSize->isEnabled());
        EXPECT_FALSE(page.partSizeLabel->isEnabled());
        click(d.okButton);
    });
    EXPECT_EQ(settings->MultiPartOutput(), 0);
    EXPECT_EQ(settings->MaxPartSize(), 5000);
}

TEST_F(SettingsDialogTest, ThePartSizeIsStoredAsTypedAndTheArrowsKeepToTheRange)
{
    struct Case { std::int32_t stored; QString typed; std::vector<Qt::Key> keys; std::int32_t result; };
    // Typed values are stored as typed, even outside the arrows' range, while each arrow step
    // keeps to 0..1000: 999 up three times stops at 1000, 1 down twice stops at 0, and 5000 down
    // once comes back to 1000.
    const Case cases[] = {
        {32, "5000", {}, 5000},                  // beyond the arrows' range, not clamped
        {32, "0", {}, 0},
        {32, "", {}, 0},                          // empty gives 0
        {32, "12ab3", {}, 123},                   // only digits can be typed
        {32, "007", {}, 7},
        {999, {}, {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, 1000},
        {1, {}, {Qt::Key_Down, Qt::Key_Down}, 0},
        {5000, {}, {Qt::Key_Down}, 1000},         // an arrow brings a number outside back in
        {5000, {}, {}, 5000},                     // untouched: stored again unchanged
    };
    for (const Case& c : cases) {
        settings->SetMaxPartSize(static_cast<std::uint32_t>(c.stored));
        show([&c](SettingsDialog& d) {
            clickTab(d, 3);
            // A null typed text means the field is only clicked, so the arrow keys that follow go
            // to it.
            if (!c.typed.isNull())
                retype(d.page<EncodeOptionsPage>()->partSize, c.typed);
            else
                click(d.page<EncodeOptionsPage>()->partSize);
            for (Qt::Key key : c.keys)
                Key(key);
            click(d.okButton);
        });
        EXPECT_EQ(settings->MaxPartSize(), c.result) << c.stored << " " << c.typed.toStdString();
    }
}

TEST_F(SettingsDialogTest, TheLanguageListHoldsEachNameOnceAndANewNameIsAnnouncedOncePerOk)
{
    // Three showings in a row, so a list that gained a duplicate name on each showing would fail.
    for (int showing = 0; showing < 3; ++showing) {
        show([](SettingsDialog& d) {
            QComboBox* box = d.page<LanguagePage>()->languageBox;
            ASSERT_EQ(box->count(), 1);
            EXPECT_EQ(box->itemText(0), "english");
            EXPECT_EQ(box->currentText(), "english");
            click(d.okButton);  // the same language: no message
        });
    }
    EXPECT_EQ(boxes.count(), 0u);

    // A second language module, found along LIBPATH.
    std::filesystem::copy_file(platform::findModuleFile("english.rcc"), dir.str() + "/deutsch.rcc");
    const LibPathGuard libPath(dir.str());
    show([](SettingsDialog& d) {
        clickTab(d, 4);
        retype(d.page<LanguagePage>()->languageBox, "deutsch");
        click(d.okButton);
    });
    EXPECT_EQ(settings->Language(), "deutsch");
    ASSERT_EQ(boxes.count(), 1u);
    const platform::MessageBoxRequest box = boxes.shown().front();
    EXPECT_EQ(box.text, loadText(32995));
    EXPECT_EQ(box.title, "");
    // The message is owned by the language page, not by the dialog.
    EXPECT_EQ(box.owner, dialog().page<LanguagePage>());
    EXPECT_EQ(box.icon, platform::MessageIcon::information);
    EXPECT_EQ(box.buttons, platform::MessageButtons::ok);
    EXPECT_EQ(box.helpId, 0u);

    // The next showing compares with what it showed: OK alone says nothing.
    show([](SettingsDialog& d) {
        EXPECT_EQ(d.page<LanguagePage>()->languageBox->currentText(), "deutsch");
        EXPECT_EQ(d.page<LanguagePage>()->languageBox->count(), 1);
        click(d.okButton);
    });
    EXPECT_EQ(boxes.count(), 1u);
    // Changed and cancelled: no message, nothing stored.
    show([](SettingsDialog& d) {
        clickTab(d, 4);
        retype(d.page<LanguagePage>()->languageBox, "english");
        click(d.cancelButton);
    });
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_EQ(settings->Language(), "deutsch");
}

// The program starts after any OK of the notebook: a name that no language
// module bears (or a module that holds no language) is not stored, and the
// page says so; an Alt+letter that no mnemonic of the page takes types
// nothing into any field of any page.
TEST_F(SettingsDialogTest, OkNeverStoresALanguageTheProgramCannotStartWith)
{
    // Alt+S, the mnemonic of a control on the encoding page, pressed on the
    // language page, then OK.
    show([](SettingsDialog& d) {
        clickTab(d, 4);
        // The focus is in the language box, at the end of its text; Alt+S must leave that text as
        // it is.
        click(d.page<LanguagePage>()->languageBox);
        Key(Qt::Key_End);
        Key(Qt::Key_S, Qt::AltModifier);
        EXPECT_EQ(d.page<LanguagePage>()->languageBox->currentText(), "english");
        click(d.okButton);
    });
    EXPECT_EQ(settings->Language(), "english");
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(isLanguageModule(settings->Language()));

    // With multi-part on the part size is enabled, so every field of every page can take the focus
    // in the loop below.
    settings->SetMultiPartOutput(1);
    show([](SettingsDialog& d) {
        for (int page = 0; page < d.notebook->count(); ++page) {
            clickTab(d, page);
            for (QWidget* field : d.notebook->page(page)->findChildren<QWidget*>()) {
                // Children of a combo box or spin box, such as their inner line edits, are
                // skipped; the outer control counts as the field.
                const bool inner = qobject_cast<QComboBox*>(field->parentWidget()) != nullptr
                    || qobject_cast<QAbstractSpinBox*>(field->parentWidget()) != nullptr;
                const auto* line = qobject_cast<QLineEdit*>(field);
                const auto* spin = qobject_cast<QAbstractSpinBox*>(field);
                const auto* combo = qobject_cast<QComboBox*>(field);
                if (inner || (line == nullptr && spin == nullptr && combo == nullptr))
                    continue;
                const auto text = [&] {
                    return line != nullptr ? line->text() : spin != nullptr ? spin->text() : combo->currentText();
                };
                const QString before = text();
                click(field);
                // A field that did not take the focus would let the Alt keys go elsewhere, and the
                // text check would prove nothing.
                ASSERT_TRUE(field->isAncestorOf(focus()) || focus() == field) << field->objectName().toStdString();
                Key(Qt::Key_End);
                for (const Qt::Key letter : {Qt::Key_Q, Qt::Key_Z, Qt::Key_5})
                    Key(letter, Qt::AltModifier);
                EXPECT_EQ(text(), before) << "page " << page << ", " << field->objectName().toStdString();
            }
        }
        click(d.cancelButton);
    });

    // Two names the program cannot start with: each is refused, the stored language stays english,
    // and one warning is shown per OK.
    for (const std::string name : {"englishs", "kestalrc"}) {
        const std::size_t before = boxes.count();
        show([&name](SettingsDialog& d) {
            clickTab(d, 4);
            retype(d.page<LanguagePage>()->languageBox, QString::fromStdString(name));
            click(d.okButton);
        });
        EXPECT_EQ(settings->Language(), "english") << name;
        ASSERT_EQ(boxes.count(), before + 1) << name;
        const platform::MessageBoxRequest box = boxes.shown().back();
        // The warning text is the template filled with the rejected name, then the kept one.
        EXPECT_EQ(box.text, fillText(loadText(32996), std::vector<std::string>{name, "english"}));
        EXPECT_EQ(box.owner, dialog().page<LanguagePage>());
        EXPECT_EQ(box.icon, platform::MessageIcon::warning);
    }
}

TEST_F(SettingsDialogTest, HelpShowsTheSettingsPanelAndWithoutAHelpWindowDoesNothing)
{
    // Without a help window the Help command is still reported as handled; the dialog is then
    // deleted so the next showing builds a new one while the help window exists.
    EXPECT_TRUE(dialog().command(SettingsDialog::helpButtonId)) << "handled without a help window";
    delete dialogPointer;
    dialogPointer = nullptr;

    platform::HelpWindow help(*languageLibrary, 200, &owner);
    help.addLibraries("english.hlp");
    show([&help](SettingsDialog& d) {
        click(d.helpButton);
        // Help opens the page 213.html and leaves the settings dialog open.
        EXPECT_EQ(help.currentPage(), "213.html");
        EXPECT_TRUE(d.isVisible()) << "help leaves the dialog open";
        click(d.cancelButton);
    });
    EXPECT_TRUE(help.browser()->toPlainText().contains("Browse")) << "panel 213 describes the dialog";
    // Deleted before the help window on the stack is destroyed, and the pointer cleared so the
    // fixture does not delete it again.
    delete dialogPointer;
    dialogPointer = nullptr;
}

// Answers the directory dialog once it is open.
void whenFileDialogOpen(const std::function<void(QFileDialog&)>& answer)
{
    // Queued before the click that opens the file dialog; it then waits until that dialog is the
    // active window, because keys sent by answer go to the focused widget.
    QTimer::singleShot(0, [answer] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([files] { return QApplication::activeWindow() == files; }));
        answer(*files);
        // A file dialog that answer left open is rejected, so the test cannot hang in its loop.
        if (files->isVisible()) {
            ADD_FAILURE() << "the file dialog is still open";
            files->reject();
        }
    });
}

TEST_F(SettingsDialogTest, BrowsePutsTheChosenDirectoryIntoItsField)
{
    std::filesystem::create_directory(dir.path() / "chosen");
    dir.write("chosen/file.txt", "x");
    // The expected result uses the canonical form of the temporary directory.
    const QString root = QString::fromStdString(std::filesystem::canonical(dir.path()).string());
    show([&](SettingsDialog& d) {
        // Cancelled: the field keeps its text.
        d.page<DirectoryPage>()->leftDirField->setText("typed");
        QString title;
        whenFileDialogOpen([&title](QFileDialog& files) {
            title = files.windowTitle();
            EXPECT_EQ(files.fileMode(), QFileDialog::Directory);
            // Qt's own file dialog is required, so keys and child widgets such as fileNameEdit are
            // there to drive.
            EXPECT_TRUE(files.testOption(QFileDialog::DontUseNativeDialog));
            Key(Qt::Key_Escape);
        });
        click(d.page<DirectoryPage>()->control<QPushButton>(DirectoryPage::leftBrowseId));
        // The title is a loaded text; Escape cancelled, so the left field keeps its text.
        EXPECT_EQ(title.toStdString(), loadText(256));
        EXPECT_EQ(d.page<DirectoryPage>()->leftDirField->text(), "typed");

        // The user goes into a directory with a double click and chooses it.
        // The user names a directory in the file dialog and presses Enter.
        whenFileDialogOpen([&root](QFileDialog& files) {
            files.setDirectory(root);
            EXPECT_EQ(focus(), files.findChild<QLineEdit*>("fileNameEdit"));
            type("chosen");
            Key(Qt::Key_Return);
        });
        click(d.page<DirectoryPage>()->control<QPushButton>(DirectoryPage::rightBrowseId));
        // Only the field of the pressed Browse button changes; the left field keeps its text.
        EXPECT_EQ(d.page<DirectoryPage>()->rightDirField->text(), root + "/chosen");
        EXPECT_EQ(d.page<DirectoryPage>()->leftDirField->text(), "typed");
        click(d.okButton);
    });
    EXPECT_EQ(settings->DefaultRightDir(), std::filesystem::canonical(dir.path()).string() + "/chosen");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SettingsDialogTest, AFailingBrowseIsShownAndLeavesTheFieldAlone)
{
    show([](SettingsDialog& d) {
        d.page<DirectoryPage>()->rightDirField->setText("kept");
        {
            // Without a language library the file dialog's title cannot be loaded, so browsing
            // fails before a file dialog opens, and an error box owned by the dialog is shown.
            LanguageLibraryGuard noTexts(nullptr);  // the file dialog's title cannot be had
            click(d.page<DirectoryPage>()->control<QPushButton>(DirectoryPage::rightBrowseId));
        }
        EXPECT_EQ(d.page<DirectoryPage>()->rightDirField->text(), "kept");
        EXPECT_TRUE(d.isVisible());
        click(d.cancelButton);
    });
    ASSERT_EQ(boxes.count(), 1u);
    const platform::MessageBoxRequest box = boxes.shown().front();
    EXPECT_EQ(box.owner, dialogPointer);
    EXPECT_EQ(box.icon, platform::MessageIcon::error);
    EXPECT_FALSE(box.text.empty());
}

} // namespace

namespace {

// Presses Tab until the focus is on `target`; false when a whole round of
// the dialog's tab stops never reached it.
bool tabTo(const QWidget* target)
{
    // At most 40 presses, and it stops as soon as nothing has the focus, so a target that Tab
    // never reaches ends the loop instead of cycling forever.
    for (int i = 0; i < 40 && focus() != nullptr && focus() != target; ++i)
        Key(Qt::Key_Tab);
    return focus() == target;
}

TEST_F(SettingsDialogTest, EnterPressesTheFocusedButton)
{
    settings->SetDefaultLeftDir("/stored");
    // Enter on Cancel after an edit: nothing is stored.
    EXPECT_EQ(show([](SettingsDialog& d) {
                  // The focus starts in the left directory field, so the edit goes there.
                  type("/edited");
                  ASSERT_TRUE(tabTo(d.cancelButton));
                  Key(Qt::Key_Return);
              }),
              SettingsDialog::cancel);
    EXPECT_EQ(settings->DefaultLeftDir(), "/stored");

    // Enter on a Browse button browses and leaves the dialog open; Enter
    // back in a field is OK again.
    EXPECT_EQ(show([](SettingsDialog& d) {
                  for (const int browse : {DirectoryPage::leftBrowseId, DirectoryPage::rightBrowseId}) {
                      ASSERT_TRUE(tabTo(d.page<DirectoryPage>()->control<QPushButton>(browse)));
                      bool opened = false;
                      // The file dialog is cancelled at once; only whether Enter opened it matters
                      // here.
                      whenFileDialogOpen([&opened](QFileDialog&) {
                          opened = true;
                          Key(Qt::Key_Escape);
                      });
                      // The keypad Enter key on a focused Browse button opens the file dialog
                      // instead of ending the settings dialog.
                      Key(Qt::Key_Enter);
                      EXPECT_TRUE(opened) << browse;
                      EXPECT_TRUE(d.isVisible()) << browse;
                      // The dialog is made active again after the file dialog closes, so the focus
                      // comes back and the next Tab has a starting point.
                      QApplication::setActiveWindow(&d);
                      ASSERT_TRUE(QTest::qWaitFor([] { return focus() != nullptr; }));
                  }
                  ASSERT_TRUE(tabTo(d.page<DirectoryPage>()->leftDirField));
                  type("/x");
                  Key(Qt::Key_Return);
              }),
              SettingsDialog::ok);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SettingsDialogTest, TabsMoveWithUpAndDownAndNoTabStopIsWithoutFocus)
{
    show([](SettingsDialog& d) {
        QTabBar* tabs = d.notebook->findChild<QTabBar*>();
        ASSERT_TRUE(tabTo(tabs));
        // Down and Up move between tabs and stop at either end, while the focus stays on the tab
        // bar; Right also moves forward.
        const std::pair<Qt::Key, int> steps[] = {
            {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0},
            {Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4},
        };
        for (const auto& [key, index] : steps) {
            Key(key);
            EXPECT_EQ(d.notebook->currentIndex(), index);
            EXPECT_EQ(focus(), tabs);
        }
        // A round of Tab on every page stops only on controls that show it.
        for (int page = 0; page < d.notebook->count(); ++page) {
            d.notebook->setCurrentIndex(page);
            tabs->setFocus();
            for (int i = 0; i < 30; ++i) {
                Key(Qt::Key_Tab);
                // No Tab stop may be a scroll area or the dialog itself.
                EXPECT_EQ(qobject_cast<QScrollArea*>(focus()), nullptr) << "page " << page;
                EXPECT_FALSE(focus()->inherits("QDialog")) << "page " << page;
            }
        }
        Key(Qt::Key_Escape);
    });
}

TEST_F(SettingsDialogTest, EveryTabTextFitsItsTab)
{
    show([](SettingsDialog& d) {
        QTabBar* tabs = d.notebook->findChild<QTabBar*>();
        for (int i = 0; i < tabs->count(); ++i) {
            // A north-shaped tab option is built for each tab, so the style reports how much of
            // the tab is left for its text.
            QStyleOptionTab option;
            option.initFrom(tabs);
            option.shape = QTabBar::RoundedNorth;
            option.text = tabs->tabText(i);
            option.rect = tabs->tabRect(i);
            const QRect text = tabs->style()->subElementRect(QStyle::SE_TabBarTabText, &option, tabs);
            EXPECT_GE(text.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
                << tabs->tabText(i).toStdString();
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << i;
        }
        Key(Qt::Key_Escape);
    });
}

TEST_F(SettingsDialogTest, PagesKeepTheirMarginsAndTheNotebookTakesTheExtraRoom)
{
    show([](SettingsDialog& d) {
        for (int i = 0; i < d.notebook->count(); ++i) {
            auto* page = static_cast<SettingsPage*>(d.notebook->page(i));
            // The page's form is its first direct child; its layout must keep positive left and
            // top margins.
            const QWidget* form = page->pageDialog()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_NE(form, nullptr);
            ASSERT_NE(form->layout(), nullptr);
            const QMargins margins = form->layout()->contentsMargins();
            EXPECT_GT(margins.left(), 0) << i;
            EXPECT_GT(margins.top(), 0) << i;
        }
        // The gap between the notebook's bottom and the buttons' top must be the same after the
        // dialog grows.
        const int gap = d.okButton->geometry().top() - d.notebook->geometry().bottom();
        const int notebookHeight = d.notebook->height();
        d.resize(d.width() + 200, d.height() + 300);
        // The layout follows through a posted request.
        EXPECT_TRUE(QTest::qWaitFor([&] { return d.notebook->height() != notebookHeight; }));
        EXPECT_EQ(d.okButton->geometry().top() - d.notebook->geometry().bottom(), gap);
        // All 300 extra pixels of height go to the notebook.
        EXPECT_EQ(d.notebook->height(), notebookHeight + 300);
        Key(Qt::Key_Escape);
    });
}

TEST_F(SettingsDialogTest, TextsThatAreNoUtf8AreStoredUnchangedUnlessEdited)
{
    // Byte strings that are not valid UTF-8, set straight into the profile.
    const std::string left = "/data/caf\xe9";
    const std::string right = "/data/\xff\xfe";
    const std::string language = "fran\xe7" "ais";
    settings->SetDefaultLeftDir(left);
    settings->SetDefaultRightDir(right);
    settings->SetLanguage(language);
    show([](SettingsDialog& d) {
        // OK without edits stores these bytes back exactly as they were.
        click(d.okButton);
    });
    EXPECT_EQ(settings->DefaultLeftDir(), left);
    EXPECT_EQ(settings->DefaultRightDir(), right);
    EXPECT_EQ(settings->Language(), language);
    EXPECT_EQ(boxes.count(), 0u) << "the language did not change";

    // An edited field stores what it shows.
    show([](SettingsDialog& d) {
        // Only the edited field is replaced; the right field keeps its original bytes.
        retype(d.page<DirectoryPage>()->leftDirField, "/new");
        click(d.okButton);
    });
    EXPECT_EQ(settings->DefaultLeftDir(), "/new");
    EXPECT_EQ(settings->DefaultRightDir(), right);
}

TEST_F(SettingsDialogTest, EveryMnemonicOfAPageIsItsOwn)
{
    show([](SettingsDialog& d) {
        for (int i = 0; i < d.notebook->count(); ++i) {
            // One set per page, compared in lower case, so a mnemonic letter used twice on a page
            // fails while different pages may share a letter.
            std::set<QChar> keys;
            for (const QWidget* widget : d.notebook->page(i)->findChildren<QWidget*>()) {
                QString text;
                if (const auto* label = qobject_cast<const QLabel*>(widget))
                    text = label->text();
                else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                    text = button->text();
                const auto amp = text.indexOf('&');
                // A text without & or ending in & has no mnemonic.
                if (amp < 0 || amp + 1 >= text.size())
                    continue;
                EXPECT_TRUE(keys.insert(text.at(amp + 1).toLower()).second)
                    << "page " << i << ": " << text.toStdString();
            }
        }
        // Alt+R on the first page goes to the right field, Alt+B browses left.
        Key(Qt::Key_R, Qt::AltModifier);
        // Alt+R moves the focus to the right directory field, then Alt+L moves it back to the left
        // one.
        EXPECT_EQ(focus(), d.page<DirectoryPage>()->rightDirField);
        Key(Qt::Key_L, Qt::AltModifier);
        EXPECT_EQ(focus(), d.page<DirectoryPage>()->leftDirField);
        Key(Qt::Key_Escape);
    });
}

} // namespace
