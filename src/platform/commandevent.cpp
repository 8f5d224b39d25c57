/*
 * Wraps a command id and a payload in a QEvent of one type registered for the process. The event
 * is posted through Qt's queue, which takes over the event.
 */
#include "platform/commandevent.h"

#include <QCoreApplication>

CommandEvent::CommandEvent(unsigned long id, Payload payload)
    : QEvent(eventType()), id_(id), payload_(std::move(payload))
{
}

QEvent::Type CommandEvent::eventType()
{
    // Registered once, on the first call, so every CommandEvent shares this type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void* CommandEvent::object() const
{
    if (const auto* pointer = std::get_if<void*>(&payload_))
        return *pointer;
    return nullptr;
}

void postCommand(QObject* receiver, unsigned long id, CommandEvent::Payload payload)
{
    // A post to no receiver is dropped without notice.
    if (receiver == nullptr)
        return;
    QCoreApplication::postEvent(receiver, new CommandEvent(id, std::move(payload)));
}
