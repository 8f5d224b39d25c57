/*
 * Shows a message box with QMessageBox and maps its answer back to the program's result. NewBox
 * builds the box from the request, AnswerOf reads the closed box's answer, and ShowHelpOf turns a
 * click on Help into showing a help panel while the question stays open. ShowQtMessageBox shows
 * the box modally on the user-interface thread. From any other thread it hands UiBridge::Ask a
 * factory for a non-modal box that reports through a reply callback, with RefusedAnswer's value as
 * the fallback.
 */
#include "platform/widgets/messagebox_qt.h"

#include "platform/widgets/helpwindow.h"
#include "platform/uibridge.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <memory>
#include <vector>

namespace platform {
namespace {

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object at all, the caller counts as the user-interface thread and the
    // box is shown directly.
    return app == nullptr || QThread::currentThread() == app->thread();
}

struct ButtonSet {
    std::vector<QMessageBox::StandardButton> buttons;  // in the request's order
    // The answer taken when the box is closed without a button, such as by Escape or by the title
    // bar.
    QMessageBox::StandardButton escape;
};

ButtonSet buttonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::ok:
        return {{QMessageBox::Ok}, QMessageBox::Ok};
    case MessageButtons::okCancel:
        return {{QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Cancel};
    case MessageButtons::yesNo:
        return {{QMessageBox::Yes, QMessageBox::No}, QMessageBox::No};
    case MessageButtons::retryCancel:
        return {{QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Cancel};
    }
    // An unlisted value gets a box with OK alone.
    return {{QMessageBox::Ok}, QMessageBox::Ok};
}

QMessageBox::Icon iconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::none: return QMessageBox::NoIcon;
    case MessageIcon::information: return QMessageBox::Information;
    case MessageIcon::warning: return QMessageBox::Warning;
    case MessageIcon::error: return QMessageBox::Critical;
    case MessageIcon::query: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

MessageResult resultOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return MessageResult::ok;
    case QMessageBox::Cancel: return MessageResult::cancel;
    case QMessageBox::Yes: return MessageResult::yes;
    case QMessageBox::No: return MessageResult::no;
    case QMessageBox::Retry: return MessageResult::retry;
    // Any other button counts as cancel; Help never reaches here, because ShowHelpOf handles it
    // first.
    default: return MessageResult::cancel;
    }
}

HelpWindow* helpWindowFor(QWidget* owner)
{
    if (HelpWindow* help = HelpWindow::For(owner))
        return help;
    // When the owner has no help window, the first top-level widget that has one is used.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (HelpWindow* help = HelpWindow::For(top))
            return help;
    }
    return nullptr;
}

QWidget* OwnerWidget(QObject* owner)
{
    return qobject_cast<QWidget*>(owner);
}

// A box built as the request asks; the caller shows it.
std::unique_ptr<QMessageBox> NewBox(const MessageBoxRequest& request, QPushButton*& help)
{
    QWidget* owner = OwnerWidget(request.owner);
    // The request's text is taken as UTF-8 with an explicit length, so it need not be
    // null-terminated.
    QString title = QString::fromUtf8(request.title.data(), static_cast<qsizetype>(request.title.size()));
    // No title of its own: the title-bar text of the frame that owns it.
    if (request.title.empty() && owner != nullptr)
        title = owner->window()->windowTitle();

    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(title);
    box->setText(QString::fromUtf8(request.text.data(), static_cast<qsizetype>(request.text.size())));
    box->setIcon(iconOf(request.icon));

    const ButtonSet set = buttonsOf(request.buttons);
    for (const auto button : set.buttons)
        box->addButton(button);
    // defaultButton counts from 1 in the request's order. For okCancel, 2 picks index 1 (Cancel),
    // while 0 or 3 fall back to index 0 (OK).
    const std::size_t defaultIndex =
        request.defaultButton >= 1 && static_cast<std::size_t>(request.defaultButton) <= set.buttons.size()
            ? static_cast<std::size_t>(request.defaultButton) - 1
            : 0;
    box->setDefaultButton(set.buttons[defaultIndex]);
    box->setEscapeButton(set.escape);
    // The Help button is added after the default is chosen, so it is never the default and never
    // takes an index.
    help = request.helpId != 0 ? box->addButton(QMessageBox::Help) : nullptr;
    return box;
}

// The answer of a closed box: its button, or the escape button when the box
// was closed without one.
MessageResult AnswerOf(const QMessageBox& box, const MessageBoxRequest& request)
{
    if (box.clickedButton() == nullptr)
        return resultOf(buttonsOf(request.buttons).escape);
    return resultOf(box.standardButton(box.clickedButton()));
}

// Help shows its panel and leaves the question open: true when `box` was
// closed by its Help button.
bool ShowHelpOf(const QMessageBox& box, const QPushButton* help, QObject* owner, unsigned long helpId)
{
    if (help == nullptr || box.clickedButton() != help)
        return false;
    if (HelpWindow* window = helpWindowFor(OwnerWidget(owner)))
        window->ShowPanel(helpId);
    return true;
}

MessageResult showOnUiThread(const MessageBoxRequest& request)
{
    QPushButton* help = nullptr;
    const std::unique_ptr<QMessageBox> box = NewBox(request, help);
    box->setWindowModality(Qt::ApplicationModal);
    // A guarded pointer: if the owner is destroyed while the box is open, the help lookup gets
    // null and not a dangling object.
    QPointer<QObject> helpOwner = request.owner;
    // A click on Help ends exec(). ShowHelpOf then shows the panel and returns true, so the same
    // box is shown again until another button or Escape closes it.
    do {
        box->exec();
    } while (ShowHelpOf(*box, help, helpOwner.data(), request.helpId));
    return AnswerOf(*box, request);
}

// A worker's box: shown without an event loop of its own and without
// blocking the main window, so that the window can still be closed while
// workers wait; the bridge shows one such box at a time.
std::function<void()> showForWorker(const MessageBoxRequest& request, const UiBridge::Reply& reply)
{
    QPushButton* help = nullptr;
    // Ownership leaves the unique_ptr here. The box is freed by deleteLater once an answer has
    // been replied.
    QMessageBox* box = NewBox(request, help).release();
    QPointer<QObject> helpOwner = request.owner;
    // The request and reply are captured by value, so they outlive this call. Using the box as
    // context drops the connection when the box is destroyed.
    QObject::connect(box, &QDialog::finished, box, [box, help, helpOwner, request, reply] {
        if (ShowHelpOf(*box, help, helpOwner.data(), request.helpId)) {
            // Reopened without a new event loop; its next close emits finished again and runs this
            // lambda once more.
            box->show();
            return;
        }
        reply(static_cast<int>(AnswerOf(*box, request)));
        box->deleteLater();
    });
    return ShowQuestion(box, Qt::NonModal);
}

} // namespace

std::function<void()> ShowQuestion(QDialog* dialog, Qt::WindowModality modality)
{
    dialog->setWindowModality(modality);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // A guarded pointer, so calling the returned function after the box is gone does nothing.
    QPointer<QDialog> shown = dialog;
    return [shown] {
        if (shown)
            shown->reject();
    };
}

// Each case matches the escape button of buttonsOf, e.g. yesNo gives no.
MessageResult RefusedAnswer(const MessageBoxRequest& request)
{
    switch (request.buttons) {
    case MessageButtons::ok: return MessageResult::ok;
    case MessageButtons::okCancel: return MessageResult::cancel;
    case MessageButtons::yesNo: return MessageResult::no;
    case MessageButtons::retryCancel: return MessageResult::cancel;
    }
    return MessageResult::cancel;
}

MessageResult ShowQtMessageBox(const MessageBoxRequest& request)
{
    if (onUiThread())
        return showOnUiThread(request);
    // The worker's result travels through the bridge as an int and is cast back, so MessageResult
    // values must survive that round trip.
    return static_cast<MessageResult>(UiBridge::Ask(
        [request](const UiBridge::Reply& reply) { return showForWorker(request, reply); },
        static_cast<int>(RefusedAnswer(request))));
}

void InstallQtMessageBoxHandler()
{
    SetMessageBoxHandler(ShowQtMessageBox);
}

} // namespace platform
