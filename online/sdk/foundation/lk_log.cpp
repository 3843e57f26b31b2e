/*
 * Forwards variable arguments to vsnprintf; a result of size or more means the text was cut.
 */
#include "online/sdk/foundation/lk_log.h"

#include <cstdarg>
#include <cstdio>

int lkSnprintf(char* buffer, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int needed = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    return needed;
}
