#include "app/progressarea.h"

#include "widgets/splitcanvas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QSignalBlocker>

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

void ProgressArea::setCanvas(QWidget* setCanvas)
{
    canvas = setCanvas;
    setWidget(canvas);
    setWidgetResizable(true);
    // Its rows take no input: Tab passes the area by. (Set after setWidget(),
    // which makes the area a tab stop again.)
    setFocusPolicy(Qt::NoFocus);
    canvas->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ProgressArea::requestLayout);
}

void ProgressArea::requestLayout()
{
    if (layoutRequested || canvas == nullptr)
        return;
    layoutRequested = true;
    QCoreApplication::postEvent(canvas, new QEvent(QEvent::LayoutRequest));
}

void ProgressArea::scrollToEnd(int position)
{
    pendingScroll = position;
    requestLayout();
}

int ProgressArea::deckHeight() const
{
    // Every row is as high as the first: a progress row's height is fixed.
    if (rows.empty())
        return 0;
    const int fixed = rows.front()->minimumHeight();
    return fixed > 0 ? fixed : rows.front()->sizeHint().height();
}

void ProgressArea::layOutRows()
{
    layoutRequested = false;
    if (canvas == nullptr)
        return;
    const int deck = deckHeight();
    const int total = static_cast<int>(rows.size()) * deck;
    if (canvas->minimumHeight() != total) {
        canvas->setMinimumHeight(total);
        // The scroll range follows the canvas's new size only once the area
        // has taken it in.
        QEvent request(QEvent::LayoutRequest);
        QScrollArea::event(&request);
    }
    QScrollBar* scroll = verticalScrollBar();
    if (pendingScroll >= 0) {
        const QSignalBlocker quiet(scroll);  // placed below, not once more
        scroll->setValue(std::min(pendingScroll, scroll->maximum()));
        pendingScroll = -1;
    }

    std::vector<QWidget*> inView;
    if (deck > 0 && !rows.empty()) {
        const int top = scroll->value();
        const std::size_t first = static_cast<std::size_t>(std::max(top, 0) / deck);
        const std::size_t last =
            std::min(rows.size() - 1, static_cast<std::size_t>(std::max(top + viewport()->height(), 0) / deck));
        for (std::size_t i = first; i <= last && i < rows.size(); ++i) {
            QWidget* row = rows[i];
            row->setGeometry(0, static_cast<int>(i) * deck, canvas->width(), deck);
            if (row->isHidden())
                row->show();
            inView.push_back(row);
        }
    }
    for (const std::vector<QWidget*>* placed : {&shown, &added}) {
        for (QWidget* row : *placed) {
            if (std::find(inView.begin(), inView.end(), row) == inView.end())
                row->hide();
        }
    }
    shown = std::move(inView);
    added.clear();
}

bool ProgressArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == canvas && canvas != nullptr) {
        switch (event->type()) {
        case QEvent::LayoutRequest:
            // Also what a row asks for when its own size hint changes; the
            // decks keep their height, so only a placing is due.
            layOutRows();
            return true;
        case QEvent::Resize:
            requestLayout();
            break;
        case QEvent::ChildAdded: {
            // A new row goes last, hidden until it is placed in view. The
            // jobs' message boxes have the canvas as their owner too; they
            // are windows of their own, no rows.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) {
                rows.push_back(static_cast<QWidget*>(child));
                added.push_back(static_cast<QWidget*>(child));
                requestLayout();
            }
            break;
        }
        case QEvent::ChildRemoved: {
            const QObject* gone = static_cast<QChildEvent*>(event)->child();
            // Rows mostly leave in the order they came: look from the front.
            const auto row = std::find(rows.begin(), rows.end(), gone);
            if (row != rows.end()) {
                rows.erase(row);
                shown.erase(std::remove(shown.begin(), shown.end(), gone), shown.end());
                added.erase(std::remove(added.begin(), added.end(), gone), added.end());
                requestLayout();
            }
            break;
        }
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

int ProgressArea::rowsHeight() const
{
    return static_cast<int>(rows.size()) * deckHeight();
}

void ProgressArea::setSplit(platform::SplitCanvas* clientCanvas, QWidget* panelCanvas)
{
    split = clientCanvas;
    panels = panelCanvas;
    setShare(0);
    progressAreaCap = 40;
    progressRows = 0;
}

void ProgressArea::setShare(int share)
{
    split->setPercentage(this, share);
    split->setPercentage(panels, 100 - share);
}

void ProgressArea::grow(unsigned rowHeight, int windowHeight)
{
    const int share = split->percentage(this);
    if (share < progressAreaCap) {
        int grown = static_cast<int>(share + (100.0 / windowHeight) * (rowHeight * rowShareFactor));
        if (progressRows == 0)
            grown += 3;
        if (grown > progressAreaCap)
            grown = progressAreaCap;
        setShare(grown);
    } else {
        // The area is as large as it gets: show its newest rows instead,
        // once the rows are laid out.
        scrollToEnd(canvas != nullptr ? canvas->height() : 0);
    }
    ++progressRows;
}

bool ProgressArea::shrink(unsigned rowHeight, int windowHeight)
{
    const int share = split->percentage(this);
    // The rows' own height: the canvas itself is stretched to fill the view.
    const int viewHeight = rowsHeight();
    --progressRows;
    if (share <= 0)
        return false;
    if (viewHeight <= progressRows * (rowHeight * rowShareFactor))
        return false;
    int shrunk = static_cast<int>(share - (100.0 / windowHeight) * (rowHeight * rowShareFactor));
    if (shrunk < 0 || progressRows == 0)
        shrunk = 0;
    setShare(shrunk);
    return true;
}
