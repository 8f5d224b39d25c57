/*
 * Tests ChildFrameHelpHandler. It must reject a null frame and any plain window with exceptions
 * carrying a fixed id, recoverability and one source location. While handling a dialog, it makes
 * the help window serve that dialog on activation and clear it on deactivation, never consuming
 * the event. The fixture loads the language library before making the help window that reads it,
 * and the last test checks that F1 in a real dialog opens that dialog's panel.
 */
#include "utility/childhelp.h"

#include "dialogs/overwrite.h"
#include "core/language.h"
#include "widgets/helpwindow.h"
#include "platform/iexception.h"
#include "support/fixtures.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::LanguageFixture;

// Fails the test when the call returns; an exception of a type other than E leaves this helper and
// fails the test through gtest.
template <typename E>
void expectThrown(const std::function<void()>& call, unsigned long errorId, bool recoverable,
                  const std::string& function, unsigned long line)
{
    try {
        call();
        ADD_FAILURE() << function << " did not throw";
    } catch (const E& e) {
        EXPECT_EQ(e.errorId(), errorId) << function;
        EXPECT_EQ(e.isRecoverable(), recoverable) << function;
        // ASSERT returns from this helper only, so the location checks are skipped but the caller
        // goes on.
        ASSERT_EQ(e.locations().size(), 1u) << function;
        EXPECT_EQ(e.locations()[0].fileName, "src/utility/childhelp");
        EXPECT_EQ(e.locations()[0].functionName, function);
        EXPECT_EQ(e.locations()[0].lineNumber, line);
        EXPECT_FALSE(e.text().empty());
    }
}

TEST(ChildFrameHelpHandler, RefusesANullFrameAndEveryGeneralWindow)
{
    ChildFrameHelpHandler handler;
    QDialog* noFrame = nullptr;
    expectThrown<IInvalidParameter>([&] { handler.handleEventsFor(noFrame); }, 1, false,
                                    "ChildFrameHelpHandler::handleEventsFor(IFrameWindow*)", 42);
    expectThrown<IInvalidParameter>([&] { handler.stopHandlingEventsFor(noFrame); }, 1, false,
                                    "ChildFrameHelpHandler::stopHandlingEventsFor(IFrameWindow*)", 50);

    // A dialog seen as a plain widget is refused like any other window.
    QDialog dialog;
    // Typed as QWidget* so overload resolution picks the general-window overload; the null
    // QDialog* above reached the frame overload.
    QWidget* windows[] = {static_cast<QWidget*>(nullptr), static_cast<QWidget*>(&dialog)};
    for (QWidget* window : windows) {
        expectThrown<IInvalidRequest>([&] { handler.handleEventsFor(window); }, 2, true,
                                      "ChildFrameHelpHandler::handleEventsFor(IWindow*)", 59);
        expectThrown<IInvalidRequest>([&] { handler.stopHandlingEventsFor(window); }, 2, true,
                                      "ChildFrameHelpHandler::stopHandlingEventsFor(IWindow*)", 67);
    }
}

// Counts the activation events that reach the frame itself.
class CountingDialog : public QDialog {
public:
    using QDialog::QDialog;
    int activations = 0;
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
            ++activations;
        return QDialog::event(e);
    }
};

class HelpFollowsActivation : public testing::Test {
protected:
    // Members are built in declaration order, so language is loaded before help dereferences
    // languageLibrary.
    HelpFollowsActivation() : help(*languageLibrary, 200, &mainFrame) { mainFrame.setObjectName("1013"); }
    LanguageFixture language;
    QWidget mainFrame;
    platform::HelpWindow help;
};

TEST_F(HelpFollowsActivation, TheActiveDialogIsTheWindowServed)
{
    CountingDialog dialog(&mainFrame);
    help.associateWith(&dialog);
    ChildFrameHelpHandler handler;
    EXPECT_EQ(&handler.handleEventsFor(&dialog), &handler);

    QEvent activate(QEvent::WindowActivate);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&dialog, &activate);
    EXPECT_EQ(help.activeWindow(), &dialog);
    QApplication::sendEvent(&dialog, &deactivate);
    EXPECT_EQ(help.activeWindow(), nullptr);
    // Two events sent and two counted: the dialog saw both, so the handler passed them on.
    EXPECT_EQ(dialog.activations, 2) << "the handler must never consume an event";

    EXPECT_EQ(&handler.stopHandlingEventsFor(&dialog), &handler);
    QApplication::sendEvent(&dialog, &activate);
    EXPECT_EQ(help.activeWindow(), nullptr);
    // After stopping, activation no longer reaches the help window, yet the dialog still sees it.
    EXPECT_EQ(dialog.activations, 3);

    // A frame without a help window passes its events on and changes nothing.
    CountingDialog orphan;
    handler.handleEventsFor(&orphan);
    QApplication::sendEvent(&orphan, &activate);
    EXPECT_EQ(help.activeWindow(), nullptr);
    EXPECT_EQ(orphan.activations, 1);
}

TEST_F(HelpFollowsActivation, TheHelpKeyInADialogShowsItsPanel)
{
    testing_support::TempDir dir;
    const std::string existing = dir.write("data.txt", "x");
    OverwriteDialog dialog(&mainFrame, existing, existing);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Waits until the activation is handled, since the active-window check below depends on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(help.activeWindow(), &dialog);
    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(help.currentPage(), "340.html");
    dialog.hide();
}

} // namespace
