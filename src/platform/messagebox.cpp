/*
 * Routes every message box through one replaceable handler, kept in a function-local static and
 * guarded by a mutex. MessageBox only fills a MessageBoxRequest step by step and passes it to
 * showMessageBox. That function copies the handler under the lock and calls it; without one, it
 * prints the text to standard error and answers with defaultAnswer.
 */
#include "platform/messagebox.h"

#include "platform/iexception.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex handlerMutex;
MessageBoxHandler& handlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

MessageResult defaultAnswer(const MessageBoxRequest& request)
{
    // Only a default of 2 picks the second button; 1, 0 or any other number picks the first, so a
    // yesNo box with default 3 answers yes.
    const bool second = request.defaultButton == 2;
    switch (request.buttons) {
    case MessageButtons::ok:
        return MessageResult::ok;
    case MessageButtons::okCancel:
        return second ? MessageResult::cancel : MessageResult::ok;
    case MessageButtons::yesNo:
        return second ? MessageResult::no : MessageResult::yes;
    case MessageButtons::retryCancel:
        return second ? MessageResult::cancel : MessageResult::retry;
    }
    // Reached only by a buttons value outside the four named ones.
    return MessageResult::ok;
}

MessageResult showMessageBox(const MessageBoxRequest& request)
{
    MessageBoxHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        // The copy is called after the lock is released, so a handler that itself shows a box or
        // installs another handler does not block on this non-recursive mutex.
        handler = handlerSlot();
    }
    if (handler)
        return handler(request);
    std::fprintf(stderr, "kestal: %s\n", request.text.c_str());
    return defaultAnswer(request);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(handlerMutex);
    std::swap(handlerSlot(), handler);
    return handler;
}

MessageBox::MessageBox(std::string text, MessageIcon icon)
{
    request_.text = std::move(text);
    request_.icon = icon;
}

MessageBox MessageBox::failure(const IException& exception)
{
    MessageBox box(exception.text(), MessageIcon::error);
    // Retry and Cancel keep default button 1, so without a handler a recoverable failure is
    // answered with retry.
    return box.buttons(exception.isRecoverable() ? MessageButtons::retryCancel : MessageButtons::ok);
}

MessageBox& MessageBox::owner(QObject* window)
{
    request_.owner = window;
    return *this;
}

MessageBox& MessageBox::owner(QObject* window, std::string title)
{
    // An empty title is stored too, replacing one set earlier.
    request_.title = std::move(title);
    return owner(window);
}

MessageBox& MessageBox::title(std::string title)
{
    request_.title = std::move(title);
    return *this;
}

MessageBox& MessageBox::buttons(MessageButtons buttons, int defaultButton)
{
    request_.buttons = buttons;
    request_.defaultButton = defaultButton;
    return *this;
}

MessageBox& MessageBox::help(unsigned long helpId)
{
    request_.helpId = helpId;
    return *this;
}

MessageBox& MessageBox::fixed()
{
    request_.moveable = false;
    return *this;
}

MessageResult MessageBox::show() const
{
    return showMessageBox(request_);
}

MessageResult showException(const IException& exception, QObject* owner, const std::string& title)
{
    return MessageBox::failure(exception).owner(owner, title).show();
}

} // namespace platform
