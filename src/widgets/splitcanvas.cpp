/*
 * A QSplitter that keeps each child's size as a whole-number percentage, stored in a dynamic
 * property on the child. It spreads the space by those percentages on every resize and bar change,
 * and recomputes them from the sizes when a bar is dragged. Its bars are a middle band between two
 * edge bands, each band with its own color and thickness. Percentages take effect only after one
 * has been set or a bar has been moved.
 */
#include "widgets/splitcanvas.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace platform {

namespace {

const char* const shareProperty = "kestalShare";

class SplitBar : public QSplitterHandle {
public:
    SplitBar(Qt::Orientation orientation, SplitCanvas* canvas)
        : QSplitterHandle(orientation, canvas), canvas(canvas) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The whole bar is filled with the edge color, then the middle band is painted over it,
        // starting one edge thickness in. With the defaults (1 and 2), the band covers pixels 1
        // and 2 of a 4-pixel bar.
        const int edge = canvas->splitBarThickness(SplitCanvas::splitBarEdge);
        const int middle = canvas->splitBarThickness(SplitCanvas::splitBarMiddle);
        painter.fillRect(rect(), canvas->splitBarColor(SplitCanvas::splitBarEdge));
        // Side by side children have an upright bar: the bands run top to bottom.
        const QRect band = orientation() == Qt::Horizontal ? QRect(edge, 0, middle, height())
                                                           : QRect(0, edge, width(), middle);
        painter.fillRect(band, canvas->splitBarColor(SplitCanvas::splitBarMiddle));
    }

private:
    SplitCanvas* canvas;
};

} // namespace

SplitCanvas::SplitCanvas(int id, QWidget* parent, Qt::Orientation orientation)
    : QSplitter(orientation, parent)
    , colors{palette().color(QPalette::Mid), palette().color(QPalette::Button)}
    , thickness{1, 2}
{
    setObjectName(QString::number(id));
    // Each bar is two edges plus the middle: 2·1 + 2 = 4 pixels by default.
    setHandleWidth(2 * thickness[splitBarEdge] + thickness[splitBarMiddle]);
    connect(this, &QSplitter::splitterMoved, this, [this] { takeSharesFromSizes(); });
}

void SplitCanvas::setSplitBarColor(SplitBarArea area, const QColor& color)
{
    colors[area] = color;
    for (int i = 0; i < count(); ++i)
        handle(i)->update();
}

void SplitCanvas::setSplitBarThickness(SplitBarArea area, int pixels)
{
    thickness[area] = pixels;
    setHandleWidth(2 * thickness[splitBarEdge] + thickness[splitBarMiddle]);
    applyShares();
}

void SplitCanvas::setPercentage(QWidget* child, int percent)
{
    child->setProperty(shareProperty, percent);
    sharesSet = true;
    applyShares();
}

int SplitCanvas::percentage(const QWidget* child) const
{
    return child->property(shareProperty).toInt();
}

void SplitCanvas::applyShares()
{
    if (!sharesSet || count() == 0)
        return;
    const int length = orientation() == Qt::Horizontal ? width() : height();
    int available = length;
    for (int i = 1; i < count(); ++i)
        available -= handleWidth();
    available = std::max(available, 0);
    QList<int> sizes;
    int given = 0;
    int last = -1;
    for (int i = 0; i < count(); ++i) {
        const int share = percentage(widget(i));
        // n children have n−1 bars, so a 404-pixel width with three children leaves 396. Shares of
        // 33, 33 and 34 give 130, 130 and 134 (truncated), for a total of 394. The 2 pixels left
        // over go to the last child, making it 136.
        sizes.append(static_cast<int>(static_cast<long long>(available) * share / 100));
        given += sizes.back();
        if (share > 0)
            last = i;
    }
    // Rounding leaves a few pixels over: they go to the last child with a share.
    if (last >= 0)
        sizes[last] += std::max(available - given, 0);
    setSizes(sizes);
}

void SplitCanvas::takeSharesFromSizes()
{
    const QList<int> current = sizes();
    long long total = 0;
    for (int size : current)
        total += size;
    // When every size is zero, the stored shares are kept as they were.
    if (total <= 0)
        return;
    int given = 0;
    for (int i = 0; i < count(); ++i) {
        // The last child takes 100 minus the others, so the shares add up to 100. For sizes 130,
        // 130 and 136 of 396, the shares are 32, 32 and 36.
        const int share = i + 1 < count() ? static_cast<int>(current[i] * 100LL / total) : 100 - given;
        widget(i)->setProperty(shareProperty, share);
        given += share;
    }
    sharesSet = true;
}

QSplitterHandle* SplitCanvas::createHandle()
{
    return new SplitBar(orientation(), this);
}

void SplitCanvas::resizeEvent(QResizeEvent* event)
{
    // The splitter lays itself out first; applyShares then replaces the sizes it chose.
    QSplitter::resizeEvent(event);
    applyShares();
}

} // namespace platform
