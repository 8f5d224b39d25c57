#pragma once

#include <mutex>
#include <utility>

// A value that one thread may replace while another reads it: every read
// hands out a whole copy, every write replaces the whole value. For the
// settings' texts, which are too large for an atomic.
template <typename T>
class LockedValue {
public:
    LockedValue() = default;
    explicit LockedValue(T initial) : value(std::move(initial)) {}
    LockedValue(const LockedValue&) = delete;
    LockedValue& operator=(const LockedValue&) = delete;

    T load() const
    {
        std::lock_guard lock(mutex);
        return value;
    }
    void store(T next)
    {
        std::lock_guard lock(mutex);
        value = std::move(next);
    }
    LockedValue& operator=(T next)
    {
        store(std::move(next));
        return *this;
    }
    operator T() const { return load(); }

private:
    mutable std::mutex mutex;
    T value{};
};
