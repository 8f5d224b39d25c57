/*
 * Builds and updates one job's row in the progress set canvas: a pale grey strip with a raised
 * two-pixel frame, the source name, a progress indicator, the percentage and the output name. The
 * worker's calls are posted through `uiCalls` to the user-interface thread. There each stores its
 * value in `shown` and applies it only once the controls exist. The controls are built at once
 * when the set canvas has a layout, and otherwise by `Builder` when the row's canvas is first
 * shown; `build()` then replays `shown`. The indicator's ribbon is drawn by its attached
 * `RibbonDrawHandler`, else in the palette's Highlight colour.
 */
#include "app/progressrow.h"

#include "widgets/textwidth.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <algorithm>

namespace {

// White top and left edges against dark grey right and bottom edges give the row its raised look.
const QColor white(255, 255, 255);
const QColor darkGray(131, 131, 131);
const QColor paleGray(204, 204, 204);

// Without auto-fill the palette's Window colour would not be painted behind the widget.
void fill(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// An edge of the row's raised frame: a line in one colour.
QFrame* newEdge(int id, QWidget* parent, const QColor& color)
{
    auto* edge = new QFrame(parent);
    edge->setObjectName(QString::number(id));
    fill(edge, color);
    return edge;
}

QLabel* newText(int id, QWidget* parent)
{
    auto* text = new QLabel(parent);
    text->setObjectName(QString::number(id));
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The column decides the width; a long name must not widen the row.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    text->hide();
    return text;
}

} // namespace

void RibbonDrawHandler::handleEventsFor(ProgressIndicator* indicator)
{
    indicator->ribbonHandler = this;
    indicator->update();
}

// Only this handler is detached, so a handler attached to the indicator since then stays in place.
void RibbonDrawHandler::stopHandlingEventsFor(ProgressIndicator* indicator)
{
    if (indicator->ribbonHandler == this) {
        indicator->ribbonHandler = nullptr;
        indicator->update();
    }
}

// Returning true tells paintEvent that the strip is drawn and the Highlight fill is skipped.
bool RibbonDrawHandler::drawRibbonStrip(QPainter& painter, const QRect& strip)
{
    painter.fillRect(strip, Qt::blue);
    return true;
}

ProgressIndicator::ProgressIndicator(int id, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QString::number(id));
}

void ProgressIndicator::moveArmToTick(unsigned tick)
{
    // A tick past the last is drawn as the last, and repainting happens only when the arm really
    // moves.
    const unsigned limited = std::min(tick, tickCount - 1);
    if (limited != arm) {
        arm = limited;
        update();
    }
}

QRect ProgressIndicator::ribbonStrip() const
{
    // The shaft is the inside of a one-pixel border; the ribbon runs from
    // home to the arm's tick.
    const QRect shaft = rect().adjusted(1, 1, -1, -1);
    // The last tick, tickCount - 1, fills the whole shaft, so a 200-pixel shaft with the arm
    // halfway along gets a 100-pixel ribbon; the product is taken in long long so that it cannot
    // overflow int.
    const int length = static_cast<int>(static_cast<long long>(shaft.width()) * arm / (tickCount - 1));
    return QRect(shaft.left(), shaft.top(), length, shaft.height());
}

void ProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(darkGray);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect strip = ribbonStrip();
    // With the arm at home, or a shaft with no width, only the border and background are drawn.
    if (strip.width() <= 0)
        return;
    if (ribbonHandler == nullptr || !ribbonHandler->drawRibbonStrip(painter, strip))
        painter.fillRect(strip, palette().color(QPalette::Highlight));
}

// Builds the row's controls the first time its canvas is shown.
class ProgressRow::Builder : public QObject {
public:
    explicit Builder(ProgressRow* row) : row(row) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false lets the Show event go on to the canvas as usual.
        if (event->type() == QEvent::Show && watched == row->rowCanvas.data())
            row->build();
        return false;
    }

private:
    ProgressRow* row;
};

ProgressRow::ProgressRow(QWidget* progressSetCanvas, int mainWindowWidth, platform::UiBridge& bridge)
    : progressSetCanvas(progressSetCanvas)
    , uiCalls(bridge)
{
    rowCanvas = new QWidget(progressSetCanvas);
    rowCanvas->setObjectName(QString::number(rowCanvasId));

    // A 960-pixel window gives a unit of 40, so name 240, indicator 360 + 26.67 truncated to 386,
    // percent 60, and output 960 - 386 - 60 - 240 - 40 = 234.
    const int columnUnit = mainWindowWidth / 24;
    nameWidth = static_cast<int>(6.0 * columnUnit);
    indicatorWidth = static_cast<int>(9.0 * columnUnit + columnUnit / 1.5);
    percentWidth = static_cast<int>(1.5 * columnUnit);
    outputWidth = mainWindowWidth - indicatorWidth - percentWidth - nameWidth - 40;

    // Its height and colour at once: the area stacks rows by their height.
    sizeRowCanvas();

    // On a canvas with a layout the row goes last in it and shows at once; a
    // canvas without one (the progress area's) places and shows its rows
    // itself, only those in view, and a row builds its controls only when it
    // first comes into view: thousands of rows out of view cost little.
    if (QLayout* decks = progressSetCanvas->layout()) {
        build();
        decks->addWidget(rowCanvas);
        rowCanvas->show();
    } else {
        // The row's canvas has no controls yet; this filter builds them on its first Show.
        builder = std::make_unique<Builder>(this);
        rowCanvas->installEventFilter(builder.get());
    }
}

ProgressRow::~ProgressRow()
{
    // Calls still queued find the row gone; the windows leave the canvas.
    if (rowCanvas) {
        if (progressIndicator != nullptr)
            ribbonHandler.stopHandlingEventsFor(progressIndicator);
        if (builder)
            rowCanvas->removeEventFilter(builder.get());
        // Deleting the canvas also deletes its controls and takes the row out of the set canvas's
        // children.
        delete rowCanvas.data();
    }
}

void ProgressRow::build()
{
    // Guards against a second build, for example on a later Show.
    if (built)
        return;
    built = true;
    // The filter is no longer needed once the controls exist.
    if (builder) {
        rowCanvas->removeEventFilter(builder.get());
        builder.reset();
    }
    rightEdge = newEdge(rightEdgeId, rowCanvas, darkGray);
    topEdge = newEdge(topEdgeId, rowCanvas, white);
    leftEdge = newEdge(leftEdgeId, rowCanvas, white);
    bottomEdge = newEdge(bottomEdgeId, rowCanvas, darkGray);
    sourceText = newText(sourceTextId, rowCanvas);
    progressIndicator = new ProgressIndicator(progressIndicatorId, rowCanvas);
    progressIndicator->hide();
    percentText = newText(percentTextId, rowCanvas);
    outputText = newText(outputTextId, rowCanvas);

    topEdge->setFixedHeight(2);
    leftEdge->setFixedWidth(2);
    rightEdge->setFixedWidth(2);
    bottomEdge->setFixedHeight(2);

    sourceText->setMinimumWidth(std::max(nameWidth, 0));
    percentText->setMinimumWidth(std::max(percentWidth, 0));

    LayoutProgressRow(indicatorWidth, percentWidth);

    fill(progressIndicator, paleGray);
    progressIndicator->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    progressIndicator->setFixedHeight(15);
    // Gives the indicator its width even before the layout first runs.
    progressIndicator->resize(std::max(indicatorWidth, 0), 15);

    ribbonHandler.handleEventsFor(progressIndicator);

    // What the worker has shown so far.
    percentText->setText(shown.percent);
    progressIndicator->moveArmToTick(shown.arm);
    if (shown.source)
        setFittedText(sourceText, nameWidth, *shown.source, shown.sourceFit);
    if (shown.output)
        setFittedText(outputText, outputWidth, *shown.output, shown.outputFit);
    if (shown.texts)
        showControls();
    // Built as the row shows: its new controls show with it at once.
    if (rowCanvas->isVisible()) {
        // Children made after their parent is shown stay hidden until shown; the texts and
        // indicator show only through showControls.
        for (QWidget* edge : {rightEdge, topEdge, leftEdge, bottomEdge})
            edge->show();
        // Places the new controls now rather than on a later layout pass, so they do not show
        // unplaced.
        rowCanvas->layout()->activate();
    }
}

void ProgressRow::LayoutProgressRow(int indicatorWidth, int percentWidth)
{
    // There are eight columns (edge, 4-pixel gap, name, indicator, percent, output, gap, edge) and
    // three rows (2-pixel top edge, 20-pixel content, 2-pixel bottom edge); the right edge spans
    // the content and bottom rows.
    auto* cells = new QGridLayout(rowCanvas);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    cells->addWidget(leftEdge, 1, 0);
    cells->addWidget(topEdge, 0, 0, 1, 8);
    cells->addWidget(rightEdge, 1, 7, 2, 1);
    cells->addWidget(bottomEdge, 2, 0, 1, 8);
    cells->addWidget(sourceText, 1, 2);
    cells->addWidget(progressIndicator, 1, 3, Qt::AlignVCenter);
    cells->addWidget(percentText, 1, 4);
    cells->addWidget(outputText, 1, 5);

    const int widths[8] = {2, 4, nameWidth, indicatorWidth, percentWidth, outputWidth, 4, 2};
    // Extra width is shared equally by the name, indicator and output columns.
    const bool expands[8] = {false, false, true, true, false, true, false, false};
    for (int column = 0; column < 8; ++column) {
        cells->setColumnMinimumWidth(column, std::max(widths[column], 0));
        cells->setColumnStretch(column, expands[column] ? 1 : 0);
    }
    const int heights[3] = {2, 20, 2};
    for (int row = 0; row < 3; ++row) {
        cells->setRowMinimumHeight(row, heights[row]);
        cells->setRowStretch(row, 0);
    }
    sizeRowCanvas();
}

void ProgressRow::sizeRowCanvas()
{
    // The sum matches the grid's three row heights, so the fixed height equals the laid-out
    // height.
    rowHeight = 2 + 20 + 2;
    rowCanvas->setFixedHeight(static_cast<int>(rowHeight));
    fill(rowCanvas, paleGray);
}

void ProgressRow::showProgressSetCanvas()
{
    // While the row's canvas lives, so does its parent.
    uiCalls.post([this] {
        if (rowCanvas && progressSetCanvas->isHidden())
            progressSetCanvas->show();
    });
}

void ProgressRow::moveArmTo(unsigned tick)
{
    uiCalls.post([this, tick] {
        // The arm is stored already clamped, so a later build replays a valid tick.
        shown.arm = std::min(tick, ProgressIndicator::tickCount - 1);
        if (rowCanvas && built)
            progressIndicator->moveArmToTick(tick);
    });
}

void ProgressRow::showPercent(unsigned percent)
{
    uiCalls.post([this, percent] {
        // For example, 42 gives "42%".
        shown.percent = QString::number(percent) + QLatin1Char('%');
        // The percentage also serves as the arm's tick.
        shown.arm = std::min(percent, ProgressIndicator::tickCount - 1);
        if (!rowCanvas || !built)
            return;
        percentText->setText(shown.percent);
        progressIndicator->moveArmToTick(percent);
    });
}

void ProgressRow::setFittedText(QLabel* label, int width, std::string path, PathFit fit)
{
    if (fit == PathFit::fitted)
        FitPathToWidth(static_cast<unsigned>(std::max(width - 4, 0)), label->font(), path, '.');
    // The path's bytes are read in the local 8-bit encoding.
    label->setText(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
}

void ProgressRow::setSourceText(const std::string& path, PathFit fit)
{
    uiCalls.post([this, path, fit] {
        shown.source = path;
        shown.sourceFit = fit;
        if (rowCanvas && built)
            setFittedText(sourceText, nameWidth, path, fit);
    });
}

void ProgressRow::setOutputText(const std::string& path, PathFit fit)
{
    uiCalls.post([this, path, fit] {
        shown.output = path;
        shown.outputFit = fit;
        if (rowCanvas && built)
            setFittedText(outputText, outputWidth, path, fit);
    });
}

bool ProgressRow::sourceTextVisible() const
{
    return sourceShown.load();
}

void ProgressRow::showTextsAndIndicator()
{
    // This is set on the caller's thread, so sourceTextVisible reports true before the posted call
    // has run.
    sourceShown = true;
    uiCalls.post([this] {
        shown.texts = true;
        if (rowCanvas && built)
            showControls();
    });
}

void ProgressRow::showControls()
{
    sourceText->show();
    progressIndicator->show();
    percentText->show();
    outputText->show();
}

QObject* ProgressRow::messageOwner() const
{
    // Message boxes owned by the set canvas are windows of their own, so the progress area does
    // not take them for rows.
    return progressSetCanvas;
}
