#include "engine/handoffbudget.h"

#include <algorithm>
#include <filesystem>
#include <sys/resource.h>
#include <system_error>

HandOffBudget HandOffBudget::forBatch()
{
    return HandOffBudget(batchBytes, halfTheFreeDescriptors());
}

HandedOnPart HandOffBudget::handOn(const struct stat& status, platform::IoBuffer bytes,
                                   platform::FileDescriptor descriptor)
{
    if (!bytes.empty() && takesBytes()) {
        bytesLeft_ -= std::min(bytesLeft_, bytes.size());
        return HandedOnPart(status, std::move(bytes));
    }
    if (descriptor.isOpen() && takesDescriptor()) {
        --descriptorsLeft_;
        return HandedOnPart(status, std::move(descriptor));
    }
    return HandedOnPart(status);
}

std::size_t HandOffBudget::halfTheFreeDescriptors()
{
    // Half of those still free, not half of the limit: a batch dropped
    // while an earlier one still holds its parts open then takes half of
    // what is left, so the jobs' outputs and every later batch always find
    // descriptors to open.
    rlimit descriptors {};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0 || descriptors.rlim_cur == RLIM_INFINITY)
        return 0;
    std::error_code error;
    std::size_t open = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error))
        ++open;
    if (error)
        return 0;  // nothing to count with: parts are opened by their jobs
    const auto limit = static_cast<std::size_t>(descriptors.rlim_cur);
    return open < limit ? (limit - open) / 2 : 0;
}
