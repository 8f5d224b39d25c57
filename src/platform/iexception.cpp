/*
 * Keeps texts in the order added, oldest first, while text(i) counts from the newest. After "a"
 * and then "b", text(0) is "b" and text(1) is "a", and an index past the end gives an empty
 * string.
 */
#include "platform/iexception.h"

IException::IException(std::string text, unsigned long errorId, Severity severity)
    : errorId_(errorId), severity_(severity)
{
    texts_.push_back(std::move(text));
}

void IException::addText(std::string text)
{
    texts_.push_back(std::move(text));
}

const std::string& IException::text(std::size_t index) const
{
    static const std::string empty;
    if (index >= texts_.size())
        return empty;
    return texts_[texts_.size() - 1 - index];
}

void IException::addLocation(Location location)
{
    locations_.push_back(std::move(location));
}

const char* IException::what() const noexcept
{
    // The constructor always stores one text, so this is the newest text, the same as text(0).
    return texts_.empty() ? "" : texts_.back().c_str();
}
