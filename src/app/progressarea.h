#pragma once

#include <QScrollArea>

namespace platform { class SplitCanvas; }

// The progress area's view port: it scrolls the set canvas, whose rows stand
// one below the other from the top, each at its own height.
//
// Thousands of jobs may come and go at once, and every row shown, changed or
// removed would lay out all the others again; so the rows are laid out once
// per turn of the event loop, when the canvas asks for it, and a scroll to the
// end waits for that layout.
class ProgressArea : public QScrollArea {
public:
    ProgressArea(int id, QWidget* parent);

    // The set canvas becomes the area's widget, owned by it from here on.
    void SetCanvas(QWidget* setCanvas);

    // Scrolls to the end of the rows once they are laid out; a request made
    // while one waits does nothing more. `position` is the view's height
    // when asked (the scroll range limits it).
    void ScrollToEnd(int position);
    // Lays the rows out now, when they wait for it.
    void LayOutRows();
    // The height of the rows themselves (the canvas is stretched to the
    // view and may be taller).
    int RowsHeight() const;

    // The split canvas whose share the area takes from the panels beside it;
    // the two shares always add up to 100.
    void SetSplit(platform::SplitCanvas* clientCanvas, QWidget* panelCanvas);
    // Makes room for one more row of `rowHeight` pixels in a window
    // `windowHeight` pixels high, up to `progressAreaCap` percent; at the cap
    // the area scrolls to its newest row instead. Counts the row.
    void Grow(unsigned rowHeight, int windowHeight);
    // Uncounts a row and gives its room back to the panels while the rows
    // are taller than the remaining count needs; true when the share shrank.
    bool Shrink(unsigned rowHeight, int windowHeight);
    // Grow calls minus shrink calls.
    int Rows() const { return progressRows; }
    int Cap() const { return progressAreaCap; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetShare(int share);

    QWidget* canvas = nullptr;
    int pendingScroll = -1;
    platform::SplitCanvas* split = nullptr;
    QWidget* panels = nullptr;
    int progressAreaCap = 40;
    int progressRows = 0;
};
