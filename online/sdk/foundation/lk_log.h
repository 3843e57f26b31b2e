#pragma once
// The SDK's log call on error paths: empty, so no diagnostic text is
// behaviour; failures show only in results and states.
#include <cstddef>

inline void lkLogMessage(const char* /*format*/, ...) {}

// Bounded formatted print: at most size - 1 characters and a NUL; returns
// the length the whole text needs (vsnprintf's rule).
int lkSnprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
