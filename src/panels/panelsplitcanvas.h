#pragma once

#include "widgets/splitcanvas.h"

// The split canvas that holds the two panels side by side. It repaints
// itself with all its children at the next layout after a child's size, a
// share or the orientation changed, so no stale parts of a panel remain.
//
// Qt events mapped onto the layout notifications: a LayoutRequest, a child
// added or removed (a child's size rules changed: 0x004); a resize of the
// canvas or a move of the split bar (the shares and the children's sizes
// change: 0x080). The canvas's layout is the splitter's own, run on a resize, a
// LayoutRequest and after a split-bar move.
class PanelSplitCanvas : public platform::SplitCanvas {
    Q_OBJECT
public:
    enum LayoutAttribute : unsigned long {
        childSizeChanged = 0x004,
        sharesChanged = 0x080,
        orientationChanged = 0x100,
    };

    explicit PanelSplitCanvas(int id, QWidget* parent = nullptr);

    bool childLayoutChanged = false;

    void setLayoutDistorted(unsigned long on, unsigned long off);
    void layout();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
