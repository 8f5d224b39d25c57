#pragma once

#include "engine/jobview.h"
#include "platform/uibridge.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QPainter;
class ProgressIndicator;

// Paints the filled part of a progress indicator (its ribbon strip) blue.
// Attached to an indicator, it is asked for every strip the indicator
// paints; the indicator draws its other parts itself.
class RibbonDrawHandler {
public:
    virtual ~RibbonDrawHandler() = default;

    void handleEventsFor(ProgressIndicator* indicator);
    void stopHandlingEventsFor(ProgressIndicator* indicator);

    // Fills the strip's rectangle; true: drawn.
    virtual bool drawRibbonStrip(QPainter& painter, const QRect& strip);
};

// A horizontal, read-only indicator with 101 ticks (0 to 100) and an arm
// that starts at home on the left; the strip from home to the arm is the
// ribbon. A one-pixel dark gray (RGB 128,128,128) border frames the shaft.
class ProgressIndicator : public QWidget {
public:
    static constexpr unsigned tickCount = 101;

    explicit ProgressIndicator(int id, QWidget* parent);

    void moveArmToTick(unsigned tick);
    unsigned armTick() const { return arm; }
    // The ribbon strip for the arm's tick.
    QRect ribbonStrip() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class RibbonDrawHandler;
    unsigned arm = 0;
    RibbonDrawHandler* ribbonHandler = nullptr;
};

// One job's row in ProgressSetCanvas: a raised frame, the source name, the
// indicator, the percent and the output name. Built and destroyed on the
// user-interface thread; the job's worker changes it through the
// ProgressRowView calls, which are carried to the user-interface thread in
// the order made. Extra width goes to the name, indicator and output columns
// through the grid's stretch, in proportion to their widths.
class ProgressRow : public ProgressRowView {
public:
    enum WindowId : int {
        rowCanvasId = 1,
        rightEdgeId = 2,
        topEdgeId = 3,
        leftEdgeId = 4,
        bottomEdgeId = 5,
        sourceTextId = 6,
        progressIndicatorId = 7,
        percentTextId = 8,
        outputTextId = 9,
    };

    // The row goes at the end of the canvas's layout, or is placed by the
    // area that holds a canvas without one; the column widths come from the
    // main window's width, once. The worker's calls reach the row through
    // `bridge`.
    ProgressRow(QWidget* progressSetCanvas, int mainWindowWidth, platform::UiBridge& bridge);
    ~ProgressRow() override;
    ProgressRow(const ProgressRow&) = delete;
    ProgressRow& operator=(const ProgressRow&) = delete;

    void showProgressSetCanvas() override;
    void moveArmTo(unsigned tick) override;
    void showPercent(unsigned percent) override;
    void setSourceText(const std::string& path, PathFit fit) override;
    void setOutputText(const std::string& path, PathFit fit) override;
    bool sourceTextVisible() const override;
    void showTextsAndIndicator() override;
    QObject* messageOwner() const override;
    unsigned heightOfRow() const override { return rowHeight; }

    // The column widths laid out (the columns are 2, 4, name, indicator,
    // percent, output, 4 and 2 pixels wide; the rows 2, 20 and 2 high).
    int nameColumnWidth() const { return nameWidth; }
    int indicatorColumnWidth() const { return indicatorWidth; }
    int percentColumnWidth() const { return percentWidth; }
    int outputColumnWidth() const { return outputWidth; }

    // The controls exist once the row is built: at once on a canvas with a
    // layout, else when the row first comes into view.
    bool isBuilt() const { return built; }

    QWidget* progressSetCanvas;
    QPointer<QWidget> rowCanvas;
    QFrame* rightEdge = nullptr;
    QFrame* topEdge = nullptr;
    QFrame* leftEdge = nullptr;
    QFrame* bottomEdge = nullptr;
    QLabel* sourceText = nullptr;
    ProgressIndicator* progressIndicator = nullptr;
    QLabel* percentText = nullptr;
    QLabel* outputText = nullptr;
    RibbonDrawHandler ribbonHandler;

private:
    class Builder;

    void build();
    void LayoutProgressRow(int indicatorWidth, int percentWidth);
    // The row's height (2 + 20 + 2) and its pale gray.
    void sizeRowCanvas();
    void setFittedText(QLabel* label, int width, std::string path, PathFit fit);
    void showControls();

    // What the worker has shown, kept for a row whose controls are not
    // built yet.
    struct Shown {
        QString percent = QStringLiteral("0%");
        unsigned arm = 0;
        std::optional<std::string> source;
        std::optional<std::string> output;
        PathFit sourceFit = PathFit::fitted;
        PathFit outputFit = PathFit::fitted;
        bool texts = false;
    };
    Shown shown;
    bool built = false;
    std::unique_ptr<Builder> builder;

    int nameWidth = 0;
    int indicatorWidth = 0;
    int percentWidth = 0;
    int outputWidth = 0;
    unsigned rowHeight = 24;
    // Read by the worker at once, while the showing itself is still queued.
    std::atomic<bool> sourceShown{false};
    // Declared last: calls still queued for the row are dropped before its
    // windows go.
    platform::UiBridge::Owner uiCalls;
};
