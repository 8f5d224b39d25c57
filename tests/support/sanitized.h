#pragma once

namespace testing_support {

// Whether the tests run under AddressSanitizer or ThreadSanitizer, which
// bring an allocator of their own and make every byte cost several times as
// much.
constexpr bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace testing_support
