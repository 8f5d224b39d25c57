#include "widgets/messagebox_qt.h"

#include "widgets/helpwindow.h"
#include "platform/uibridge.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QThread>

#include <memory>
#include <vector>

namespace platform {
namespace {

bool onUiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

struct ButtonSet {
    std::vector<QMessageBox::StandardButton> buttons;  // in the request's order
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
    default: return MessageResult::cancel;
    }
}

HelpWindow* helpWindowFor(QWidget* owner)
{
    if (HelpWindow* help = HelpWindow::forWindow(owner))
        return help;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (HelpWindow* help = HelpWindow::forWindow(top))
            return help;
    }
    return nullptr;
}

QWidget* ownerWidget(QObject* owner)
{
    return qobject_cast<QWidget*>(owner);
}

// A message box whose Help button (and F1) shows its help panel while the
// question stays open: the box is never closed for help, so help comes up
// beside it and above it, usable while the box waits.
class HelpedMessageBox : public QMessageBox {
public:
    HelpedMessageBox(QWidget* owner, unsigned long helpId) : QMessageBox(owner), helpId(helpId)
    {
        if (helpId == 0)
            return;
        QPushButton* helpButton = addButton(QMessageBox::Help);
        // The button box closes the box on a click of any of its buttons;
        // Help is taken out of its hearing.
        if (auto* buttons = findChild<QDialogButtonBox*>())
            helpButton->disconnect(buttons);
        connect(helpButton, &QAbstractButton::clicked, this, &HelpedMessageBox::showHelp);
        auto* key = new QShortcut(QKeySequence::HelpContents, this);
        key->setContext(Qt::WindowShortcut);
        connect(key, &QShortcut::activated, this, &HelpedMessageBox::showHelp);
    }

    // The answer: its button, or the escape button when the box was closed
    // without one.
    MessageResult answer(const MessageBoxRequest& request) const
    {
        if (clickedButton() == nullptr)
            return resultOf(buttonsOf(request.buttons).escape);
        return resultOf(standardButton(clickedButton()));
    }

private:
    void showHelp()
    {
        if (HelpWindow* window = helpWindowFor(parentWidget()))
            window->showPanel(helpId, this);
    }

    unsigned long helpId;
};

// A box built as the request asks; the caller shows it.
std::unique_ptr<HelpedMessageBox> newBox(const MessageBoxRequest& request)
{
    QWidget* owner = ownerWidget(request.owner);
    QString title = QString::fromUtf8(request.title.data(), static_cast<qsizetype>(request.title.size()));
    // No title of its own: the title-bar text of the frame that owns it.
    if (request.title.empty() && owner != nullptr)
        title = owner->window()->windowTitle();

    auto box = std::make_unique<HelpedMessageBox>(owner, request.helpId);
    box->setWindowTitle(title);
    box->setText(QString::fromUtf8(request.text.data(), static_cast<qsizetype>(request.text.size())));
    box->setIcon(iconOf(request.icon));

    const ButtonSet set = buttonsOf(request.buttons);
    for (const auto button : set.buttons)
        box->addButton(button);
    const std::size_t defaultIndex =
        request.defaultButton >= 1 && static_cast<std::size_t>(request.defaultButton) <= set.buttons.size()
            ? static_cast<std::size_t>(request.defaultButton) - 1
            : 0;
    box->setDefaultButton(set.buttons[defaultIndex]);
    box->setEscapeButton(set.escape);
    return box;
}

MessageResult showOnUiThread(const MessageBoxRequest& request)
{
    const std::unique_ptr<HelpedMessageBox> box = newBox(request);
    box->setWindowModality(Qt::ApplicationModal);
    box->exec();
    return box->answer(request);
}

// A worker's box: shown without an event loop of its own and without
// blocking the main window, so that the window can still be closed while
// workers wait; the bridge shows one such box at a time.
std::function<void()> showForWorker(const MessageBoxRequest& request, const UiBridge::Reply& reply)
{
    HelpedMessageBox* box = newBox(request).release();
    QObject::connect(box, &QDialog::finished, box, [box, request, reply] {
        reply(static_cast<int>(box->answer(request)));
        box->deleteLater();
    });
    return showQuestion(box, Qt::NonModal);
}

} // namespace

std::function<void()> showQuestion(QDialog* dialog, Qt::WindowModality modality)
{
    dialog->setWindowModality(modality);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QPointer<QDialog> shown = dialog;
    return [shown] {
        if (shown)
            shown->reject();
    };
}

MessageResult refusedAnswer(const MessageBoxRequest& request)
{
    switch (request.buttons) {
    case MessageButtons::ok: return MessageResult::ok;
    case MessageButtons::okCancel: return MessageResult::cancel;
    case MessageButtons::yesNo: return MessageResult::no;
    case MessageButtons::retryCancel: return MessageResult::cancel;
    }
    return MessageResult::cancel;
}

MessageResult showQtMessageBox(UiBridge& bridge, const MessageBoxRequest& request)
{
    if (onUiThread())
        return showOnUiThread(request);
    return static_cast<MessageResult>(bridge.ask(
        [request](const UiBridge::Reply& reply) { return showForWorker(request, reply); },
        static_cast<int>(refusedAnswer(request))));
}

MessageBoxHandler qtMessageBoxHandler(UiBridge& bridge)
{
    return [&bridge](const MessageBoxRequest& request) { return showQtMessageBox(bridge, request); };
}

void installQtMessageBoxHandler(UiBridge& bridge)
{
    setMessageBoxHandler(qtMessageBoxHandler(bridge));
}

} // namespace platform
