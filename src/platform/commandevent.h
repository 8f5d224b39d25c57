#pragma once

#include <QEvent>

#include <string>
#include <variant>

class QObject;

// A posted command message: the command id and a payload that is a copy of a
// path text, a job pointer, or nothing. Posting copies the text, so the sender
// may change or release its own at once.
class CommandEvent : public QEvent {
public:
    using Payload = std::variant<std::monostate, std::string, void*>;

    CommandEvent(unsigned long id, Payload payload);

    static QEvent::Type eventType();

    // The full first parameter; receivers compare commandId() (its low 16 bits).
    unsigned long id() const { return id_; }
    unsigned long commandId() const { return id_ & 0xFFFFu; }

    const Payload& payload() const { return payload_; }
    // The text payload, or null when the payload is no text.
    const std::string* text() const { return std::get_if<std::string>(&payload_); }
    // The object payload, or null.
    void* object() const;

private:
    unsigned long id_;
    Payload payload_;
};

// Queues a command to a receiver (never sends it). Callable from any thread;
// the events of one receiver are handled in the order posted.
void postCommand(QObject* receiver, unsigned long id, CommandEvent::Payload payload = {});
