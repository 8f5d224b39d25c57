#pragma once

#include <memory>

class QDialog;
class QEvent;
class QObject;
class QWidget;

// Points the application's help window at a dialog while that dialog is the
// active window, so that the help key in it shows the dialog's own panel and
// not the main window's. It watches the frame as an event filter and never
// consumes an event: the frame's own processing always follows.
//
// Only dialog frames can be watched. The general window forms exist so that a
// caller that passes some other widget (or a dialog seen as a plain QWidget*)
// is refused loudly instead of silently getting no help; a null pointer needs
// a cast to pick a form, e.g. static_cast<QDialog*>(nullptr).
//
// The handler is no QObject itself, so that a dialog can derive from it as
// well as from QDialog; it watches through a small filter object it owns.
class ChildFrameHelpHandler {
public:
    ChildFrameHelpHandler();
    virtual ~ChildFrameHelpHandler();
    ChildFrameHelpHandler(const ChildFrameHelpHandler&) = delete;
    ChildFrameHelpHandler& operator=(const ChildFrameHelpHandler&) = delete;

    // Starts watching the frame. IInvalidParameter (error id 1) for a null frame.
    ChildFrameHelpHandler& handleEventsFor(QDialog* frame);
    // Stops watching the frame. IInvalidParameter (error id 1) for a null frame.
    ChildFrameHelpHandler& stopHandlingEventsFor(QDialog* frame);

    // Always refused with a recoverable IInvalidRequest (error id 2).
    ChildFrameHelpHandler& handleEventsFor(QWidget* window);
    ChildFrameHelpHandler& stopHandlingEventsFor(QWidget* window);

    // Called for every event of a watched frame; never consumes one.
    virtual bool dispatchHandlerEvent(QObject* watched, QEvent* event);

private:
    class Filter;
    void setActiveHelpWindow(QWidget* frame, bool active);

    std::unique_ptr<Filter> filter;
};
