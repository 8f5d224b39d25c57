#pragma once

#include <QColor>
#include <QSplitter>

#include <array>

namespace platform {

// A split canvas: children side by side or stacked, each with a share of
// the canvas's length in percent, and split bars drawn as a middle band
// between two edge bands, each with a colour and thickness of its own.
class SplitCanvas : public QSplitter {
    Q_OBJECT
public:
    enum SplitBarArea { splitBarEdge = 0, splitBarMiddle = 1 };

    explicit SplitCanvas(int id, QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

    void setSplitBarColor(SplitBarArea area, const QColor& color);
    QColor splitBarColor(SplitBarArea area) const { return colors[area]; }
    // A bar is the middle band with one edge band on either side of it.
    void setSplitBarThickness(SplitBarArea area, int pixels);
    int splitBarThickness(SplitBarArea area) const { return thickness[area]; }

    // Shares in percent of the length left beside the split bars. Once a
    // child has a share, the children keep their shares through every
    // resize; one without a share counts as 0. Dragging a split bar sets
    // the shares from the new sizes.
    void setPercentage(QWidget* child, int percent);
    int percentage(const QWidget* child) const;

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShares();
    void takeSharesFromSizes();

    std::array<QColor, 2> colors;
    std::array<int, 2> thickness;
    bool sharesSet = false;
};

} // namespace platform
