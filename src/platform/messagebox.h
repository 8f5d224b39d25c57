#pragma once

#include <functional>
#include <string>

class QObject;
class IException;

namespace platform {

enum class MessageButtons { ok, okCancel, yesNo, retryCancel };
enum class MessageIcon { none, information, warning, error, query };
enum class MessageResult { ok = 1, cancel, yes, no, retry };

// One message box as the program asks for it. The owner is opaque here: the
// engine passes on whatever window handle its caller gave it and never
// touches it; the widget layer resolves it to the window that owns the box.
struct MessageBoxRequest {
    QObject* owner = nullptr;  // none: the box stands on the desktop
    std::string title;         // empty: the owner's title, or none without owner
    std::string text;
    MessageButtons buttons = MessageButtons::ok;
    MessageIcon icon = MessageIcon::none;
    int defaultButton = 1;     // 1-based index into the buttons
    unsigned long helpId = 0;
    bool moveable = true;
};

using MessageBoxHandler = std::function<MessageResult(const MessageBoxRequest&)>;

// The one way the program words a box: its text and icon, then only what
// differs from the usual box (OK alone, no owner, moveable, no help).
//   MessageBox(text, MessageIcon::error).owner(window, title).show();
class MessageBox {
public:
    MessageBox(std::string text, MessageIcon icon);
    // The class library's box for a caught exception: its newest text with
    // the error icon, OK when it is not recoverable, Retry and Cancel when it is.
    static MessageBox failure(const IException& exception);
    // The window the box belongs to; with a title, the title it shows
    // (empty: the owner's own title, which is also what a box without one
    // shows).
    MessageBox& owner(QObject* window);
    MessageBox& owner(QObject* window, std::string title);
    MessageBox& title(std::string title);
    // `defaultButton` counts from 1.
    MessageBox& buttons(MessageButtons buttons, int defaultButton = 1);
    MessageBox& help(unsigned long helpId);
    // A box the user cannot move.
    MessageBox& fixed();

    const MessageBoxRequest& request() const { return request_; }
    // Shows the box through showMessageBox and returns its answer.
    MessageResult show() const;

private:
    MessageBoxRequest request_;
};

// The one entry point for every message box of the program. Callable from any
// thread; it blocks its caller until the box is answered. The widget layer
// installs the real handler at start-up; tests install a scripted answerer.
// Without a handler the text goes to standard error and the default button
// is the answer, so headless tools never wait for a person.
MessageResult showMessageBox(const MessageBoxRequest& request);

// Installs a handler and returns the one it replaces.
MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

// Shows MessageBox::failure for the exception.
MessageResult showException(const IException& exception, QObject* owner,
                            const std::string& title = {});

// The answer a box gets when nobody is asked: its default button.
MessageResult defaultAnswer(const MessageBoxRequest& request);

} // namespace platform
