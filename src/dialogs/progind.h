#pragma once

#include <QObject>
#include <QProgressBar>

#include <cstdint>
#include <memory>

class QResizeEvent;
class ItemProgressIndicator;

// Fits an ItemProgressIndicator's scale to its length whenever it is resized.
// It watches the indicator as an event filter and never consumes the resize,
// so the bar's own handling follows.
class ItemProgressResizeHandler : public QObject {
public:
    explicit ItemProgressResizeHandler(ItemProgressIndicator* indicator);
    ~ItemProgressResizeHandler() override;

    void handleEventsFor(ItemProgressIndicator* indicator);
    void stopHandlingEventsFor(ItemProgressIndicator* indicator);

    // One tick per pixel of the length beyond 20 (none for 20 or less), then
    // the arm at the same fraction of the new scale. Always true: handled.
    virtual bool windowResize(const QResizeEvent& event);

protected:
    // Never consumes the event: the indicator's own resize still follows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ItemProgressIndicator* indicator;
};

// A progress indicator that shows how many of a known number of items are
// done, with as many ticks as its length allows. Horizontal or vertical.
// The arm stands at tick n * currentNItems / totalNItems of the n ticks of
// the primary scale.
class ItemProgressIndicator : public QProgressBar {
public:
    enum class Scale { primary, secondary };

    ItemProgressIndicator(int id, QWidget* parent, const QRect& rectangle,
                          Qt::Orientation orientation = Qt::Horizontal);
    ~ItemProgressIndicator() override;

    // Precondition: c <= totalNItems (the program aborts otherwise).
    virtual ItemProgressIndicator& setCurrentNItems(std::uint32_t c);
    // Precondition: t != 0 (the program aborts otherwise). Not compared with
    // the current count.
    virtual ItemProgressIndicator& setTotalNItems(std::uint32_t t);
    std::uint32_t currentNItems() const { return currentNItems_; }
    std::uint32_t totalNItems() const { return totalNItems_; }

    void updateArm();

    // The scales of the indicator: a number of ticks and the spacing between
    // them (0: spread over the whole length).
    void setTicks(Scale scale, std::uint32_t count, std::uint32_t spacing);
    std::uint32_t numberOfTicks(Scale scale) const;
    // Ticks run from 0 at home to n - 1 at the far end; a tick beyond the
    // scale puts the arm at its end.
    void moveArmToTick(std::uint32_t tick);
    std::uint32_t armTickPosition() const { return armTick; }

private:
    std::uint32_t currentNItems_ = 0;
    std::uint32_t totalNItems_ = 100;
    std::uint32_t primaryTicks = 100;
    std::uint32_t secondaryTicks = 0;
    std::uint32_t armTick = 0;
    std::unique_ptr<ItemProgressResizeHandler> resizeHandler;
};
