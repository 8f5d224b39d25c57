/*
 * Tests OutputFileNameDialog, which asks for an output file name and a numbering choice. The
 * fixture makes a temporary directory with a sub directory and one existing file, and scripts
 * message boxes so refusals can be counted and inspected. Controls are found through their object
 * names. The tests cover when OK is enabled as the entry changes, what fileName() and
 * autoNumbering() report after OK, which names are refused with a message that puts the focus back
 * in the entry, what Skip, Cancel and Escape return, and that Browse only fills the entry.
 */
#include "dialogs/outfilename.h"

#include "core/language.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using testing_support::LanguageFixture;
using testing_support::ScriptedMessageBoxes;
using testing_support::TempDir;

// Turns a byte path into a QString with QFile's file-name decoding, the same way the entry's text
// is compared.
QString q(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

class OutputName : public testing::Test {
protected:
    OutputName()
    {
        // Built before each test: sub is a directory and other.uue a regular file, both under the
        // temporary directory.
        std::filesystem::create_directory(dir.path() / "sub");
        existing = dir.write("other.uue", "x");
        owner.setGeometry(0, 0, 640, 480);
    }
    QLineEdit* entry(QDialog& d) { return d.findChild<QLineEdit*>("32937"); }
    QPushButton* button(QDialog& d, int id) { return d.findChild<QPushButton*>(QString::number(id)); }
    QRadioButton* radio(QDialog& d, int id) { return d.findChild<QRadioButton*>(QString::number(id)); }
    std::string path(const std::string& name) const { return dir.str() + "/" + name; }
    // Ends in a separator because it is passed as the dialog's default directory, into which bare
    // names such as report.uue are completed.
    std::string directory() const { return dir.str() + "/"; }

    LanguageFixture language;
    ScriptedMessageBoxes boxes;
    TempDir dir;
    std::string existing;
    QWidget owner;
};

TEST_F(OutputName, OkFollowsTheTypedText)
{
    OutputFileNameDialog dialog(&owner, directory(), "/in/picture.jpg");
    EXPECT_EQ(dialog.objectName(), "32934");
    EXPECT_TRUE(dialog.findChild<QLabel*>("32943")->text().contains("picture.jpg"));
    EXPECT_FALSE(button(dialog, 1)->isEnabled()) << "an empty entry must not be accepted";

    // The enabled state follows the text alone: a plain directory, the root and an empty entry
    // disable OK, while an existing file or a name under a missing directory enable it.
    const std::pair<std::string, bool> cases[] = {
        {"r", true},
        {path("sub"), false},       // a plain directory, with or without trailing "/"
        {path("sub/"), false},
        {path("sub//"), false},
        {existing, true},
        {path("missing/x"), true},  // refused only when OK is pressed
        {"/", false},
        {"", false},
    };
    for (const auto& [typed, enabled] : cases) {
        entry(dialog)->setText(q(typed));
        EXPECT_EQ(button(dialog, 1)->isEnabled(), enabled) << typed;
    }
    // Typing never shows a message, even for names that OK would refuse.
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(OutputName, AcceptsACompletedNameAndTheNumberingChoice)
{
    enum class Pick { askAgain, numbering, neither };
    struct Case { std::string typed; Pick pick; std::string fileName; bool numbering; };
    const Case cases[] = {
        {"report.uue", Pick::askAgain, path("report.uue"), false},
        {"report.uue", Pick::numbering, path("report.uue"), true},
        {"report.uue", Pick::neither, path("report.uue"), true},
        {existing, Pick::askAgain, existing, false},
        {"/tmp/x.uue", Pick::numbering, "/tmp/x.uue", true},
    };
    for (const Case& c : cases) {
        OutputFileNameDialog dialog(&owner, directory(), "/in/a");
        dialog.open();
        // To leave both radio buttons unchecked they are first made non-exclusive; the cases
        // expect the dialog then to report numbering as on.
        if (c.pick == Pick::neither) {
            for (int id : {32940, 32938}) {
                radio(dialog, id)->setAutoExclusive(false);
                radio(dialog, id)->setChecked(false);
            }
        } else {
            // In this test 32940 is the ask-again button and 32938 the numbering one.
            radio(dialog, c.pick == Pick::askAgain ? 32940 : 32938)->setChecked(true);
        }
        // Absolute names such as /tmp/x.uue are kept as typed, while bare names gain the default
        // directory.
        entry(dialog)->setText(q(c.typed));
        button(dialog, 1)->click();
        EXPECT_EQ(dialog.result(), 1) << c.typed;
        EXPECT_EQ(dialog.fileName(), c.fileName) << c.typed;
        EXPECT_EQ(dialog.autoNumbering(), c.numbering) << c.typed;
    }
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(OutputName, RefusedNamesPutTheFocusBackIntoTheEntry)
{
    // A bare name that completes to the sub directory is refused with one text and an empty title;
    // names whose directory is missing, or that end in a separator, get another text with a
    // single-space title.
    const std::pair<std::string, unsigned long> cases[] = {
        {"sub", 32962},            // completed into the default directory: a directory
        {path("missing/x.uue"), 32964},
        {path("new/"), 32964},     // names a directory that is not there: no file could be written
        {existing + "/", 32964},
    };
    for (const auto& [typed, message] : cases) {
        OutputFileNameDialog dialog(&owner, directory(), "/in/a");
        dialog.open();
        entry(dialog)->setText(q(typed));
        ASSERT_TRUE(button(dialog, 1)->isEnabled()) << typed;
        // The focus is put on OK first, so the later check that it is back in the entry proves the
        // refusal moved it.
        button(dialog, 1)->setFocus();
        button(dialog, 1)->click();
        EXPECT_TRUE(dialog.isVisible()) << typed;
        EXPECT_EQ(dialog.focusWidget(), entry(dialog)) << typed;
        // The last box shown belongs to this case and is owned by the dialog, not by its owner.
        ASSERT_GE(boxes.count(), 1u);
        const platform::MessageBoxRequest box = boxes.shown().back();
        EXPECT_EQ(box.text, loadText(message));
        EXPECT_EQ(box.title, message == 32962 ? "" : " ");
        EXPECT_EQ(box.owner, &dialog);
        EXPECT_EQ(box.icon, platform::MessageIcon::error);
    }
}

TEST_F(OutputName, SkipCancelAndEscape)
{
    // Button 334 ends with result 3 and button 2 with result 2, each hiding the dialog; Escape
    // also gives 2.
    const std::pair<int, int> cases[] = {{334, 3}, {2, 2}};
    for (const auto& [id, result] : cases) {
        OutputFileNameDialog dialog(&owner, directory(), "/in/a");
        dialog.open();
        entry(dialog)->setText("x");
        button(dialog, id)->click();
        EXPECT_EQ(dialog.result(), result);
        EXPECT_FALSE(dialog.isVisible());
    }
    OutputFileNameDialog dialog(&owner, directory(), "/in/a");
    dialog.open();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), 2);
}

TEST_F(OutputName, ABrowsedNameGoesIntoTheEntryAndEnablesOk)
{
    // The file dialog opens on the current directory: keep its listing small.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current directory is process-wide, so the previous one is put back at the end of the
    // test.
    std::filesystem::current_path(dir.path());
    OutputFileNameDialog dialog(&owner, directory(), "/in/a");
    dialog.open();
    QString title;
    // A zero-delay timer fires inside the file dialog's modal loop, where that dialog is the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        title = files->windowTitle();
        files->selectFile(q(path("new.uue")));
        static_cast<QDialog*>(files)->accept();
    });
    button(dialog, 332)->click();
    EXPECT_EQ(title.toStdString(), loadText(3010));
    EXPECT_EQ(entry(dialog)->text(), q(path("new.uue")));
    EXPECT_TRUE(button(dialog, 1)->isEnabled());
    // Browsing fills the entry and enables OK but does not end the dialog.
    EXPECT_TRUE(dialog.isVisible());
    std::filesystem::current_path(previous);
}

} // namespace
