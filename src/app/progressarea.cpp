#include "app/progressarea.h"

#include "platform/widgets/splitcanvas.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One progress row is given rowHeight × this many pixels' worth of the
// window's height.
constexpr double rowShareFactor = 2.6;

} // namespace

ProgressArea::ProgressArea(int id, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QString::number(id));
    setFrameShape(QFrame::NoFrame);
}

void ProgressArea::SetCanvas(QWidget* setCanvas)
{
    canvas = setCanvas;
    setWidget(canvas);
    setWidgetResizable(true);
    // Its rows take no input: Tab passes the area by. (Set after setWidget(),
    // which makes the area a tab stop again.)
    setFocusPolicy(Qt::NoFocus);

    // Vertical decks, tightly packed: each progress row keeps its own height
    // and the rows stand one below the other from the top.
    auto* decks = new QVBoxLayout(canvas);
    decks->setContentsMargins(0, 0, 0, 0);
    decks->setSpacing(0);
    decks->setAlignment(Qt::AlignTop);
    // Qt lays a layout out again for every child shown inside it; this one
    // is laid out only when the canvas's (compressed) request arrives.
    decks->setEnabled(false);
    canvas->installEventFilter(this);
}

void ProgressArea::ScrollToEnd(int position)
{
    pendingScroll = position;
    if (QLayout* decks = canvas != nullptr ? canvas->layout() : nullptr)
        decks->invalidate();
}

void ProgressArea::LayOutRows()
{
    QLayout* decks = canvas != nullptr ? canvas->layout() : nullptr;
    if (decks == nullptr)
        return;
    decks->setEnabled(true);
    decks->activate();
    decks->setEnabled(false);
    if (pendingScroll >= 0) {
        // The scroll range follows the canvas's new size only once the area
        // has taken it in.
        QEvent request(QEvent::LayoutRequest);
        QScrollArea::event(&request);
        QScrollBar* scroll = verticalScrollBar();
        scroll->setValue(std::min(pendingScroll, scroll->maximum()));
        pendingScroll = -1;
    }
}

bool ProgressArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == canvas && canvas != nullptr) {
        if (event->type() == QEvent::LayoutRequest) {
            LayOutRows();
        } else if (event->type() == QEvent::ChildRemoved) {
            // A disabled layout ignores its widget's events; a row that goes
            // must leave it all the same.
            const QObject* gone = static_cast<QChildEvent*>(event)->child();
            QLayout* decks = canvas->layout();
            for (int i = 0; decks != nullptr && i < decks->count(); ++i) {
                if (static_cast<const QObject*>(decks->itemAt(i)->widget()) == gone) {
                    delete decks->takeAt(i);
                    break;
                }
            }
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

int ProgressArea::RowsHeight() const
{
    const QLayout* decks = canvas != nullptr ? canvas->layout() : nullptr;
    return decks != nullptr ? decks->sizeHint().height() : 0;
}

void ProgressArea::SetSplit(platform::SplitCanvas* clientCanvas, QWidget* panelCanvas)
{
    split = clientCanvas;
    panels = panelCanvas;
    SetShare(0);
    progressAreaCap = 40;
    progressRows = 0;
}

void ProgressArea::SetShare(int share)
{
    split->setPercentage(this, share);
    split->setPercentage(panels, 100 - share);
}

void ProgressArea::Grow(unsigned rowHeight, int windowHeight)
{
    const int share = split->percentage(this);
    if (share < progressAreaCap) {
        int grown = static_cast<int>(share + (100.0 / windowHeight) * (rowHeight * rowShareFactor));
        if (progressRows == 0)
            grown += 3;
        if (grown > progressAreaCap)
            grown = progressAreaCap;
        SetShare(grown);
    } else {
        // The area is as large as it gets: show its newest rows instead,
        // once the rows are laid out.
        ScrollToEnd(canvas != nullptr ? canvas->height() : 0);
    }
    ++progressRows;
}

bool ProgressArea::Shrink(unsigned rowHeight, int windowHeight)
{
    const int share = split->percentage(this);
    // The rows' own height: the canvas itself is stretched to fill the view.
    const int viewHeight = RowsHeight();
    --progressRows;
    if (share <= 0)
        return false;
    if (viewHeight <= progressRows * (rowHeight * rowShareFactor))
        return false;
    int shrunk = static_cast<int>(share - (100.0 / windowHeight) * (rowHeight * rowShareFactor));
    if (shrunk < 0 || progressRows == 0)
        shrunk = 0;
    SetShare(shrunk);
    return true;
}
