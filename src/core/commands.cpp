/*
 * Decode jobs hold tickets numbered from a shared counter, and a stop request raises a threshold
 * to the counter's current value, so only tickets already taken fall below it. fillText replaces
 * each "%#" in the text with the next value.
 */
#include "core/commands.h"

std::atomic<int> stopFlag{0};

namespace {

std::atomic<std::uint64_t> nextTicket{0};
// Tickets below this number are asked to stop.
std::atomic<std::uint64_t> stopBelow{0};

} // namespace

StopTicket::StopTicket()
    : number_(nextTicket.fetch_add(1))
{
}

bool StopTicket::requested() const
{
    return number_ < stopBelow.load(std::memory_order_relaxed);
}

void requestDecodeStop()
{
    stopFlag = 1;
    // Example: tickets 0, 1 and 2 exist, so below is 3; a ticket made afterwards gets 3, and 3 < 3
    // is false.
    const std::uint64_t below = nextTicket.load();
    std::uint64_t current = stopBelow.load();
    // The loop only ever raises stopBelow, so a racing request that read a smaller count cannot
    // lower it.
    while (current < below && !stopBelow.compare_exchange_weak(current, below)) {
    }
}

std::string fillText(const std::string& text, const std::vector<std::string>& values)
{
    std::string result;
    result.reserve(text.size());
    std::size_t pos = 0;
    std::size_t next = 0;
    while (next < values.size()) {
        // The search runs over the original text, never over result, so a "%#" inside a value is
        // not replaced.
        const std::size_t place = text.find("%#", pos);
        if (place == std::string::npos)
            break;
        result.append(text, pos, place - pos);
        result += values[next++];
        pos = place + 2;
    }
    result.append(text, pos, std::string::npos);
    return result;
}

std::string fillText(const std::string& text, const std::string& value)
{
    return fillText(text, std::vector<std::string>{value});
}

std::string fillText(const std::string& text, long long value)
{
    return fillText(text, std::vector<std::string>{std::to_string(value)});
}
