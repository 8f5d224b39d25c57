#pragma once

#include "platform/messagebox.h"

#include <functional>

namespace platform {

// Makes the Qt message box the program's message box (platform::ShowMessageBox).
// Call on the user-interface thread once the QApplication exists.
void InstallQtMessageBoxHandler();

// Shows one box with QMessageBox: the request's owner (none: the box stands
// alone), its title (empty: the owner window's title, none without owner),
// text, buttons, icon and default button, application-modal. A help id adds
// a Help button that shows that panel of the owner's help window and leaves
// the box open. From a worker thread the box is shown on the user-interface
// thread while the worker waits (see RunOnUiThread).
MessageResult ShowQtMessageBox(const MessageBoxRequest& request);

// Runs a piece of user interface (a modal dialog, a message box) on the
// user-interface thread and returns its result. On that thread it runs at
// once; from a worker it is queued there and the worker waits until it is
// done, while the user-interface thread goes on handling posted events.
// Once worker requests are refused, a worker's call returns `refusedResult`
// at once, and so does a worker still waiting for a request not yet begun.
int RunOnUiThread(const std::function<int()>& ui, int refusedResult);

// The shutdown switch: set it before the workers are awaited at exit, so that
// none of them waits for a dialog that will never be shown. Requests made on
// the user-interface thread itself are never refused.
void RefuseWorkerRequests(bool refuse = true);
bool WorkerRequestsRefused();

// The answer a refused box gets: its cancel-like button (Cancel, No), or OK
// for a box with OK alone.
MessageResult RefusedAnswer(const MessageBoxRequest& request);

} // namespace platform
