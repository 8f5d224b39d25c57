/*
 * Shows item progress on a QProgressBar whose range is the primary scale's ticks. setCurrentNItems
 * and setTotalNItems check their preconditions with require before storing. updateArm then maps
 * the count onto a tick, and moveArmToTick clamps it to the scale and sets the bar's value. The
 * resize handler is an event filter installed by the constructor and removed by the destructor. It
 * gives the primary scale one tick per pixel beyond 20 and places the arm again, so the fraction
 * shown survives a resize.
 */
#include "dialogs/progind.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The preconditions hold in every build: a caller that breaks one learns
// where at once, instead of an indicator drawn from a division by zero.
void require(bool holds, const char* expression, int line)
{
    if (holds)
        return;
    // Names the failed expression and its line, flushed before abort so the message is not lost.
    std::fprintf(stderr, "Assertion failed: %s, file src/dialogs/progind.cpp, line %d\n", expression, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace

ItemProgressResizeHandler::ItemProgressResizeHandler(ItemProgressIndicator* indicator) : indicator(indicator) {}

ItemProgressResizeHandler::~ItemProgressResizeHandler() = default;

void ItemProgressResizeHandler::handleEventsFor(ItemProgressIndicator* target)
{
    target->installEventFilter(this);
}

void ItemProgressResizeHandler::stopHandlingEventsFor(ItemProgressIndicator* target)
{
    target->removeEventFilter(this);
}

bool ItemProgressResizeHandler::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the indicator this handler was made for are handled.
    if (watched == indicator && event->type() == QEvent::Resize)
        windowResize(*static_cast<QResizeEvent*>(event));
    return false;
}

bool ItemProgressResizeHandler::windowResize(const QResizeEvent& event)
{
    const int length = indicator->orientation() == Qt::Vertical ? event.size().height() : event.size().width();
    // A bar 220 pixels long gets 200 ticks; 20 pixels or less gives 0 ticks, which puts the arm at
    // tick 0.
    const auto ticks = static_cast<std::uint32_t>(length > 20 ? length - 20 : 0);
    indicator->setTicks(ItemProgressIndicator::Scale::primary, ticks, 0);
    // The new scale changes which tick the count maps to, so the arm is placed again.
    indicator->updateArm();
    return true;
}

ItemProgressIndicator::ItemProgressIndicator(int id, QWidget* parent, const QRect& rectangle,
                                             Qt::Orientation orientation)
    : QProgressBar(parent)
{
    setObjectName(QString::number(id));
    setOrientation(orientation);
    setTextVisible(false);
    setGeometry(rectangle);
    setTicks(Scale::primary, 100, 0);
    // The secondary scale only records its count and does not touch the bar.
    setTicks(Scale::secondary, 0, 0);
    resizeHandler = std::make_unique<ItemProgressResizeHandler>(this);
    resizeHandler->handleEventsFor(this);
}

ItemProgressIndicator::~ItemProgressIndicator()
{
    resizeHandler->stopHandlingEventsFor(this);
    resizeHandler.reset();
}

ItemProgressIndicator& ItemProgressIndicator::setCurrentNItems(std::uint32_t c)
{
    require(c <= totalNItems_, "c <= totalNItems", __LINE__);
    currentNItems_ = c;
    updateArm();
    return *this;
}

ItemProgressIndicator& ItemProgressIndicator::setTotalNItems(std::uint32_t t)
{
    require(t != 0, "t != 0", __LINE__);
    totalNItems_ = t;
    updateArm();
    return *this;
}

void ItemProgressIndicator::updateArm()
{
    // Computed in 64 bits, so a large count cannot wrap the product around
    // and send the arm back home.
    const std::uint64_t tick = std::uint64_t{numberOfTicks(Scale::primary)} * currentNItems_ / totalNItems_;
    // With 200 ticks and 3 of 8 items, 200 * 3 / 8 = 75. A count equal to the total gives tick n,
    // which moveArmToTick clamps to n - 1.
    moveArmToTick(static_cast<std::uint32_t>(std::min<std::uint64_t>(tick, UINT32_MAX)));
}

void ItemProgressIndicator::setTicks(Scale scale, std::uint32_t count, std::uint32_t)
{
    if (scale == Scale::secondary) {
        secondaryTicks = count;
        return;
    }
    primaryTicks = count;
    // The bar's range runs over the ticks 0 to n - 1; a range of one value
    // would turn a QProgressBar into a busy indicator.
    setRange(0, static_cast<int>(std::clamp<std::uint32_t>(count, 2, INT32_MAX) - 1));
    // Placed again, so the arm stays inside a scale that has shrunk.
    moveArmToTick(armTick);
}

std::uint32_t ItemProgressIndicator::numberOfTicks(Scale scale) const
{
    return scale == Scale::primary ? primaryTicks : secondaryTicks;
}

void ItemProgressIndicator::moveArmToTick(std::uint32_t tick)
{
    // An empty scale puts the arm home; otherwise tick 250 on 200 ticks stands at 199.
    armTick = primaryTicks == 0 ? 0 : std::min(tick, primaryTicks - 1);
    setValue(static_cast<int>(armTick));
}
