#pragma once
// Whether asking for n bytes fails here, as the tests of a size no buffer
// holds need: under AddressSanitizer a refused allocation ends the program,
// as a refused operator new does under ThreadSanitizer, and a machine that
// overcommits memory may hand it out (the test would then fill it).
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HUGE_ALLOCATION_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define HUGE_ALLOCATION_SANITIZED 1
#endif
#endif

inline bool HugeAllocationFails(size_t n) {
#if defined(HUGE_ALLOCATION_SANITIZED)
    (void)n;
    return false;
#else
    void* p = std::malloc(n);
    if (!p) return true;
    std::free(p);
    return false;
#endif
}
