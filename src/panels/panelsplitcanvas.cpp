/*
 * Turns child changes, layout requests, resizes and split-bar moves into layout notifications.
 * Each one sets childLayoutChanged through setLayoutDistorted. layout() then repaints the canvas
 * and every descendant widget, calls refresh() and clears the flag. A child added or removed only
 * sets the flag, and the repaint waits for the next resize, LayoutRequest or split-bar move.
 */
#include "panels/panelsplitcanvas.h"

#include <QEvent>

PanelSplitCanvas::PanelSplitCanvas(int id, QWidget* parent)
    : platform::SplitCanvas(id, parent, Qt::Horizontal)
{
    connect(this, &QSplitter::splitterMoved, this, [this] {
        setLayoutDistorted(sharesChanged, 0);
        layout();
    });
}

void PanelSplitCanvas::setLayoutDistorted(unsigned long on, unsigned long)
{
    if (on & (childSizeChanged | sharesChanged | orientationChanged))
        childLayoutChanged = true;
}

void PanelSplitCanvas::layout()
{
    if (childLayoutChanged) {
        setLayoutDistorted(childSizeChanged, 0);
        update();
        for (QWidget* child : findChildren<QWidget*>())
            child->update();
    }
    refresh();
    childLayoutChanged = false;
}

bool PanelSplitCanvas::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        setLayoutDistorted(childSizeChanged, 0);
        break;
    case QEvent::LayoutRequest: {
        setLayoutDistorted(childSizeChanged, 0);
        // The base class handles the request first, so layout() repaints only after that handling
        // has run.
        const bool handled = SplitCanvas::event(event);
        layout();
        return handled;
    }
    default:
        break;
    }
    return SplitCanvas::event(event);
}

void PanelSplitCanvas::resizeEvent(QResizeEvent* event)
{
    setLayoutDistorted(sharesChanged, 0);
    SplitCanvas::resizeEvent(event);
    layout();
}
