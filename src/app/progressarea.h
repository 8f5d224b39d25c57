#pragma once

#include <QScrollArea>

#include <vector>

namespace platform { class SplitCanvas; }

// The progress area's view port: it scrolls the set canvas, whose rows stand
// one below the other from the top, each as high as the first.
//
// Thousands of jobs may come and go at once, so the area places the rows
// itself rather than through a layout over all of them: a row's own changes
// ask nothing of the others, the canvas is as high as the rows together, and
// only the rows in view are placed and shown (the rest stay hidden, which
// costs the window nothing to paint or to lay out). Placing waits for the
// next turn of the event loop, and a scroll to the end waits for it.
class ProgressArea : public QScrollArea {
public:
    ProgressArea(int id, QWidget* parent);

    // The set canvas becomes the area's widget, owned by it from here on.
    // Every widget made a child of the canvas is a row, after the rows
    // before it; the area shows it once it is in view.
    void setCanvas(QWidget* setCanvas);

    // Scrolls to the end of the rows once they are laid out; a request made
    // while one waits does nothing more. `position` is the view's height
    // when asked (the scroll range limits it).
    void scrollToEnd(int position);
    // Places the rows in view now, and scrolls when a scroll waits.
    void layOutRows();
    // The height of the rows themselves (the canvas is stretched to the
    // view and may be taller).
    int rowsHeight() const;
    // The rows in the canvas, and those of them shown now (the ones in view).
    int rowCount() const { return static_cast<int>(rows.size()); }
    int shownRows() const { return static_cast<int>(shown.size()); }

    // The split canvas whose share the area takes from the panels beside it;
    // the two shares always add up to 100.
    void setSplit(platform::SplitCanvas* clientCanvas, QWidget* panelCanvas);
    // Makes room for one more row of `rowHeight` pixels in a window
    // `windowHeight` pixels high, up to `progressAreaCap` percent; at the cap
    // the area scrolls to its newest row instead. Counts the row.
    void grow(unsigned rowHeight, int windowHeight);
    // Uncounts a row and gives its room back to the panels while the rows
    // are taller than the remaining count needs; true when the share shrank.
    bool shrink(unsigned rowHeight, int windowHeight);
    // Grow calls minus shrink calls.
    int progressRowCount() const { return progressRows; }
    int cap() const { return progressAreaCap; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setShare(int share);
    // Asks for layOutRows on the next turn of the event loop.
    void requestLayout();
    int deckHeight() const;

    QWidget* canvas = nullptr;
    // The rows in order, and the ones in view, which alone are shown.
    std::vector<QWidget*> rows;
    std::vector<QWidget*> shown;
    // Rows added since the last placing: hidden then unless in view, so that
    // none shows with the canvas before it is placed.
    std::vector<QWidget*> added;
    bool layoutRequested = false;
    int pendingScroll = -1;
    platform::SplitCanvas* split = nullptr;
    QWidget* panels = nullptr;
    int progressAreaCap = 40;
    int progressRows = 0;
};
