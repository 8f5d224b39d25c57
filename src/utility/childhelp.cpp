#include "utility/childhelp.h"

#include "widgets/helpwindow.h"
#include "platform/iexception.h"

#include <QDialog>
#include <QEvent>

namespace {

// The file name the locations report, the same whatever the build directory.
constexpr const char* sourceName = "src/utility/childhelp";

[[noreturn]] void throwNullFrame(const char* function, unsigned long line)
{
    IInvalidParameter exception("The following parameter check failed: frame != 0.", 1,
                                IException::Severity::unrecoverable);
    exception.addLocation({sourceName, function, line});
    throw exception;
}

[[noreturn]] void throwGeneralWindow(const char* function, unsigned long line)
{
    IInvalidRequest exception("The request is not valid for this object: only a dialog frame can be handled.", 2,
                              IException::Severity::recoverable);
    exception.addLocation({sourceName, function, line});
    throw exception;
}

} // namespace

class ChildFrameHelpHandler::Filter : public QObject {
public:
    explicit Filter(ChildFrameHelpHandler& handler) : handler(handler) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return handler.dispatchHandlerEvent(watched, event);
    }

private:
    ChildFrameHelpHandler& handler;
};

ChildFrameHelpHandler::ChildFrameHelpHandler() : filter(std::make_unique<Filter>(*this)) {}

// Destroying the filter object removes it from every frame it watches.
ChildFrameHelpHandler::~ChildFrameHelpHandler() = default;

ChildFrameHelpHandler& ChildFrameHelpHandler::handleEventsFor(QDialog* frame)
{
    if (frame == nullptr)
        throwNullFrame("ChildFrameHelpHandler::handleEventsFor(IFrameWindow*)", 42);
    // Qt keeps a filter once per object, so attaching again is harmless.
    frame->installEventFilter(filter.get());
    return *this;
}

ChildFrameHelpHandler& ChildFrameHelpHandler::stopHandlingEventsFor(QDialog* frame)
{
    if (frame == nullptr)
        throwNullFrame("ChildFrameHelpHandler::stopHandlingEventsFor(IFrameWindow*)", 50);
    frame->removeEventFilter(filter.get());
    return *this;
}

ChildFrameHelpHandler& ChildFrameHelpHandler::handleEventsFor(QWidget*)
{
    throwGeneralWindow("ChildFrameHelpHandler::handleEventsFor(IWindow*)", 59);
}

ChildFrameHelpHandler& ChildFrameHelpHandler::stopHandlingEventsFor(QWidget*)
{
    throwGeneralWindow("ChildFrameHelpHandler::stopHandlingEventsFor(IWindow*)", 67);
}

// The help key is a window shortcut of the help window's own, so it reaches a
// frame only while that frame is active: following activation is enough for
// every help request to find the frame.
bool ChildFrameHelpHandler::dispatchHandlerEvent(QObject* watched, QEvent* event)
{
    auto* frame = qobject_cast<QWidget*>(watched);
    if (frame != nullptr) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            setActiveHelpWindow(frame, true);
            break;
        case QEvent::WindowDeactivate:
            setActiveHelpWindow(frame, false);
            break;
        default:
            break;
        }
    }
    return false;
}

void ChildFrameHelpHandler::setActiveHelpWindow(QWidget* frame, bool active)
{
    platform::HelpWindow* help = platform::HelpWindow::forWindow(frame);
    if (help == nullptr)
        return;
    help->setActiveWindow(active ? frame : nullptr);
}
