#pragma once

#include "platform/messagebox.h"

#include <Qt>

#include <functional>

class QDialog;

namespace platform {

class UiBridge;

// Makes the Qt message box the program's message box (platform::showMessageBox),
// with the workers' boxes going through `bridge`, which stays in use until
// another handler is installed. Call on the user-interface thread once the
// QApplication exists.
void installQtMessageBoxHandler(UiBridge& bridge);

// Shows one box with QMessageBox: its owner (a widget, or none: the box
// stands alone), its title (empty: the owning frame's title-bar text, none
// without an owner), text, buttons, icon and default button. A help id adds a
// Help button that shows that panel of the owner's help window and leaves the
// box open. On the user-interface thread the box is application-modal and
// runs at once. From a worker it goes through `bridge`: shown one at a time,
// blocking no window, while the worker waits; refused at exit, it answers
// refusedAnswer.
MessageResult showQtMessageBox(UiBridge& bridge, const MessageBoxRequest& request);
// The handler that shows every box with showQtMessageBox through `bridge`.
MessageBoxHandler qtMessageBoxHandler(UiBridge& bridge);

// Shows a dialog made for one question with the given modality, in front,
// without waiting for it, and returns what takes it off the screen unanswered
// (a rejection), for platform::UiBridge.
std::function<void()> showQuestion(QDialog* dialog, Qt::WindowModality modality);

// The answer a refused box gets: its cancel-like button (Cancel, No), or OK
// for a box with OK alone.
MessageResult refusedAnswer(const MessageBoxRequest& request);

} // namespace platform
