/*
 * Tests OverwriteDialog, which asks what to do with an existing output file, together with the
 * helpers behind it: centredPosition places a dialog over its owner, and completeTypedName and
 * dropTrailingSeparators turn a typed entry into a full path. The dialog tests work in a temporary
 * directory with two files and a sub directory, script message boxes, and drive the dialog through
 * its name entry and its buttons, found by object name. They cover the labels and focus on
 * opening, the result and new name for each button, refusals that keep the dialog open, Alt keys
 * that are no mnemonic, and browsing.
 */
#include "dialogs/overwrite.h"

#include "dialogs/dialogframe.h"
#include "core/language.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using testing_support::LanguageFixture;
using testing_support::ScriptedMessageBoxes;
using testing_support::TempDir;

// Decodes a byte path with QFile's file-name decoding, so expected entry texts compare like the
// dialog's own.
QString q(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

// Changes the process's current directory for the object's lifetime.
class CurrentDirectory {
public:
    // The old directory is read before the change, so the destructor can restore it even when an
    // assertion ends a test early.
    explicit CurrentDirectory(const std::string& directory) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory);
    }
    ~CurrentDirectory() { std::filesystem::current_path(previous); }
private:
    std::filesystem::path previous;
};

TEST(DialogPlacement, CentresOverTheOwnerWithHalvesTruncated)
{
    struct Case { QRect owner; QSize dialog; QPoint expected; };
    // Owner 800x600 at 100,80 and dialog 300x200: x = 100 + 400 - 150 = 350 and y = 80 + (600 -
    // 300) - (200 - 100) = 280. Second case: x = 100 + 400 - 150 = 350 and y = 80 + 301 - 100 =
    // 281.
    const Case cases[] = {
        {{100, 80, 800, 600}, {300, 200}, {350, 280}},
        // Odd sizes: x takes w/2 - dw/2; y, measured from the bottom edges as
        // the design does, leans the other way: (h - h/2) - (dh - dh/2).
        {{100, 80, 801, 601}, {301, 200}, {350, 281}},
        {{0, 0, 7, 5}, {3, 2}, {2, 2}},
        {{0, 0, 8, 6}, {3, 3}, {3, 1}},
        // Larger than its owner and off the screen: no adjustment.
        {{-50, -40, 100, 100}, {301, 201}, {-150, -91}},
    };
    // Last case: x = -50 + 50 - 150 = -150 and y = -40 + 50 - 101 = -91, so nothing is clamped to
    // the owner or the screen.
    for (const Case& c : cases)
        EXPECT_EQ(dialogs::centredPosition(c.owner, c.dialog), c.expected) << c.owner.x() << "," << c.owner.y();
}

TEST(TypedNames, CompletedWithTheDefaultDirectoryThenTheCurrentOne)
{
    TempDir dir;
    CurrentDirectory cd(dir.str());
    // Read back from the process after the change, so the expectations use the same form of the
    // current directory that completion will see.
    const std::string cwd = std::filesystem::current_path().string() + "/";
    const std::pair<std::string, std::string> cases[] = {
        {"report.txt", "/out/report.txt"},  // no "/": into the default directory
        {"/tmp/x", "/tmp/x"},
        {"sub/x", cwd + "sub/x"},           // relative path: from the current directory
        {"./x", cwd + "./x"},
        {"", ""},
    };
    // No separator goes into the default directory; a relative path with a separator goes into the
    // current directory without normalising "./"; absolute and empty names are unchanged.
    for (const auto& [typed, completed] : cases)
        EXPECT_EQ(dialogs::completeTypedName(typed, "/out/"), completed) << typed;
    // An empty default directory falls back to the current directory.
    EXPECT_EQ(dialogs::completeTypedName("x", ""), cwd + "x") << "a default directory without a path";

    // Any number of trailing separators is dropped, but the root keeps its one, so "///" becomes
    // "/" and never an empty name.
    const std::pair<std::string, std::string> trimmed[] = {
        {"/a/b/", "/a/b"}, {"/a/b//", "/a/b"}, {"/", "/"}, {"///", "/"}, {"a", "a"},
    };
    for (const auto& [name, result] : trimmed)
        EXPECT_EQ(dialogs::dropTrailingSeparators(name), result) << name;
}

class Overwrite : public testing::Test {
protected:
    Overwrite()
    {
        existing = dir.write("data.txt", "old");
        other = dir.write("other.txt", "other");
        std::filesystem::create_directory(dir.path() / "sub");
        // Odd width and height exercise the truncated halves that the placement test checks.
        owner.setGeometry(100, 80, 801, 601);
    }
    QLineEdit* entry(QDialog& d) { return d.findChild<QLineEdit*>(QString::number(OverwriteDialog::nameEntryId)); }
    void click(QDialog& d, int id) { d.findChild<QPushButton*>(QString::number(id))->click(); }
    std::string path(const std::string& name) const { return dir.str() + "/" + name; }

    LanguageFixture language;
    ScriptedMessageBoxes boxes;
    TempDir dir;
    std::string existing;
    std::string other;
    QWidget owner;
};

TEST_F(Overwrite, NamesBothFilesFocusesTheEntryAndCentresItself)
{
    // The source name holds markup-like characters; the check below shows they reach the label
    // text unchanged.
    OverwriteDialog dialog(&owner, existing, "/in/a <b>&amp;.uue");
    EXPECT_EQ(dialog.objectName(), "330");
    const QString existingLine = dialog.findChild<QLabel*>("331")->text();
    const QString sourceLine = dialog.findChild<QLabel*>("316")->text();
    EXPECT_TRUE(existingLine.contains("data.txt")) << existingLine.toStdString();
    // The existing file appears by its file name only, without its directory.
    EXPECT_FALSE(existingLine.contains(q(dir.str()))) << "only the file name is shown";
    EXPECT_TRUE(sourceLine.contains("a <b>&amp;.uue")) << sourceLine.toStdString();
    EXPECT_FALSE(existingLine.contains("%#"));
    EXPECT_EQ(dialog.focusWidget(), entry(dialog));

    const QSize size = dialog.frameGeometry().size();
    // Same rule as centredPosition with the 801x601 owner: x adds 801/2 = 400 less half the frame
    // width, and y adds 601 - 300 = 301 less the larger half of the frame height.
    EXPECT_EQ(dialog.pos(), QPoint(100 + (400 - size.width() / 2),
                                   80 + (301 - (size.height() - size.height() / 2))));
}

TEST_F(Overwrite, EndsWithTheResultOfEachButton)
{
    struct Case { std::string typed; int button; int result; std::string newName; };
    // An empty entry means overwrite with no new name; a bare name goes into the existing file's
    // directory; trailing separators are dropped; Skip (3) and Cancel (2) leave the name empty.
    const Case cases[] = {
        {"", 1, 1, ""},                                     // overwrite
        {"report.txt", 1, 1, path("report.txt")},           // into the existing file's directory
        {other, 1, 1, other},                               // another existing file: no second question
        {path("new.txt//"), 1, 1, path("new.txt")},
        {"report.txt", 334, 3, ""},
        {"report.txt", 2, 2, ""},
    };
    for (const Case& c : cases) {
        OverwriteDialog dialog(&owner, existing, existing);
        dialog.open();
        entry(dialog)->setText(q(c.typed));
        click(dialog, c.button);
        EXPECT_EQ(dialog.result(), c.result) << c.typed << " / " << c.button;
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.newFileName(), c.newName) << c.typed;
    }
    // No case shows a message, not even OK on a second existing file.
    EXPECT_EQ(boxes.count(), 0u);

    OverwriteDialog dialog(&owner, existing, existing);
    dialog.open();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), 2) << "Escape cancels";
}

// Typed as a user types: an Alt+letter that no mnemonic of the dialog takes
// (Alt+N is one of the output-file-name dialog's) puts no letter into the name.
TEST_F(Overwrite, AnAltLetterThatIsNoMnemonicTypesNothing)
{
    OverwriteDialog dialog(&owner, existing, existing);
    dialog.open();
    // Mnemonics are shortcuts, which Qt matches only in the active window, so the test waits for
    // the dialog to become active before pressing Alt keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_EQ(QApplication::focusWidget(), entry(dialog));
    QTest::keyClicks(QApplication::focusWidget(), "ab");
    // Alt+N, Alt+Q and Alt+1 must neither type a letter nor press a button, so after "ab" and "c"
    // the new name is abc in the existing file's directory.
    for (const Qt::Key letter : {Qt::Key_N, Qt::Key_Q, Qt::Key_1})
        QTest::keyClick(QApplication::focusWidget(), letter, Qt::AltModifier);
    QTest::keyClicks(QApplication::focusWidget(), "c");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.newFileName(), path("abc"));
}

TEST_F(Overwrite, RefusesADirectoryAndAMissingPathAndStaysOpen)
{
    // Relative names in the cases are completed from this directory.
    CurrentDirectory cd(dir.str());
    struct Case { std::string typed; unsigned long message; std::string newName; };
    // The new name is already set when the refusal is shown, with trailing separators dropped and
    // the root kept as "/", while the entry keeps the typed text.
    const Case cases[] = {
        {"sub", 32962, path("sub")},                  // a bare name goes into the existing file's directory
        {path("sub/"), 32962, path("sub")},
        {path("sub//"), 32962, path("sub")},
        {"/", 32962, "/"},                            // the root stays a directory, never an empty name
        {path("missing/x.txt"), 32964, path("missing/x.txt")},
        {"missing/x.txt", 32964, std::filesystem::current_path().string() + "/missing/x.txt"},
    };
    for (const Case& c : cases) {
        const std::size_t before = boxes.count();
        OverwriteDialog dialog(&owner, existing, existing);
        dialog.open();
        entry(dialog)->setText(q(c.typed));
        click(dialog, 1);
        EXPECT_TRUE(dialog.isVisible()) << c.typed;
        // Result 0 means the dialog has not ended.
        EXPECT_EQ(dialog.result(), 0) << c.typed;
        EXPECT_EQ(dialog.newFileName(), c.newName) << c.typed;
        EXPECT_EQ(entry(dialog)->text(), q(c.typed)) << "the entry keeps what was typed";
        // Each refused OK shows exactly one box.
        ASSERT_EQ(boxes.count(), before + 1) << c.typed;
        const platform::MessageBoxRequest box = boxes.shown().back();
        EXPECT_EQ(box.text, loadText(c.message));
        EXPECT_EQ(box.title, c.message == 32962 ? "" : " ");
        EXPECT_EQ(box.owner, &dialog);
        EXPECT_EQ(box.icon, MessageIcon::error);
        EXPECT_EQ(box.buttons, MessageButtons::ok);
        EXPECT_EQ(box.helpId, 0u);

        // The next OK starts again from the entry.
        entry(dialog)->setText("sub/fine.txt");
        // After a refusal the next OK completes and checks the entry afresh, here into the sub
        // directory of the current one.
        click(dialog, 1);
        EXPECT_EQ(dialog.result(), 1) << c.typed;
        EXPECT_EQ(dialog.newFileName(), std::filesystem::current_path().string() + "/sub/fine.txt");
    }
}

// Answers the standard file dialog once it is open: with a file, or cancelled.
void answerFileDialog(const QString& file, QString* title)
{
    // Queued before the click that opens the file dialog; the zero-delay timer then fires inside
    // that dialog's modal loop.
    QTimer::singleShot(0, [file, title] {
        auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(files, nullptr);
        *title = files->windowTitle();
        // An empty file name stands for cancelling the file dialog.
        if (file.isEmpty()) {
            files->reject();
        } else {
            files->selectFile(file);
            static_cast<QDialog*>(files)->accept();  // QFileDialog hides its own
        }
    });
}

TEST_F(Overwrite, BrowsingFillsTheEntryAndOnlyOkChecksIt)
{
    // The file dialog opens on the current directory: keep its listing small.
    CurrentDirectory cd(dir.str());
    OverwriteDialog dialog(&owner, existing, existing);
    dialog.open();
    entry(dialog)->setText("typed");
    QString title;
    // Cancelled first, to show that the typed text survives.
    answerFileDialog({}, &title);
    click(dialog, 332);
    EXPECT_EQ(title.toStdString(), loadText(3010));
    EXPECT_EQ(entry(dialog)->text(), "typed") << "a cancelled file dialog changes nothing";

    answerFileDialog(q(path("chosen.txt")), &title);
    click(dialog, 332);
    EXPECT_EQ(entry(dialog)->text(), q(path("chosen.txt")));
    // Browsing never ends the dialog; only the OK that follows checks and accepts the chosen name.
    EXPECT_TRUE(dialog.isVisible());
    click(dialog, 1);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.newFileName(), path("chosen.txt"));
}

} // namespace
