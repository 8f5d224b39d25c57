#include "platform/messagebox.h"

#include "platform/iexception.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex handlerMutex;
MessageBoxHandler& handlerSlot()
{
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

MessageResult DefaultAnswer(const MessageBoxRequest& request)
{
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
    return MessageResult::ok;
}

MessageResult ShowMessageBox(const MessageBoxRequest& request)
{
    MessageBoxHandler handler;
    {
        std::lock_guard lock(handlerMutex);
        handler = handlerSlot();
    }
    if (handler)
        return handler(request);
    std::fprintf(stderr, "kestal: %s\n", request.text.c_str());
    return DefaultAnswer(request);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(handlerMutex);
    std::swap(handlerSlot(), handler);
    return handler;
}

MessageResult ShowException(const IException& exception, QObject* owner, const std::string& title)
{
    MessageBoxRequest request;
    request.owner = owner;
    request.title = title;
    request.text = exception.text();
    request.icon = MessageIcon::error;
    request.buttons = exception.isRecoverable() ? MessageButtons::retryCancel : MessageButtons::ok;
    return ShowMessageBox(request);
}

} // namespace platform
