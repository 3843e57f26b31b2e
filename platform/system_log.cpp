/*
 * Formats a printf-style message into a stack buffer, then under one lock writes it to stderr and
 * passes it to the observer, if there is one. The mute flag and the observer share that lock, so
 * they cannot change halfway through a line. Channel texts are split at newlines first and each
 * piece takes the same path.
 */
#include "platform/system_log.h"

#include <cstring>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
std::mutex g_lock;
Platform::SystemLogObserver g_observer = nullptr;
void* g_observerUser = nullptr;
bool g_muted = false;
}  // namespace

namespace Platform {
void SystemLog(const char* format, ...) {
    // vsnprintf cuts a longer message to 1023 characters and still terminates it.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The observer runs with g_lock held, so it must not log or call the setters itself.
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_muted) std::fprintf(stderr, "%s\n", line);
    if (g_observer) g_observer(line, g_observerUser);
}

void SetSystemLogObserver(SystemLogObserver observer, void* user) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_observer = observer;
    g_observerUser = user;
}

void SetSystemLogMuted(bool muted) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_muted = muted;
}
namespace {
void ToSystemLog(const char* tag, const char* text) {
    if (!text) return;
    // One line per line of the text; the engine's texts mostly end in one.
    const char* start = text;
    // "a\n\nb" gives the lines "a", "" and "b"; "a\n" gives just "a".
    while (*start) {
        const char* end = std::strchr(start, '\n');
        const int length = end ? int(end - start) : int(std::strlen(start));
        if (tag && *tag)
            SystemLog("%s: %.*s", tag, length, start);
        else
            SystemLog("%.*s", length, start);
        if (!end) break;
        start = end + 1;
    }
}
Log::CFunctionSink g_channelSink(&ToSystemLog);
}  // namespace

LogSink SystemLogSink() { return g_channelSink.Sink(); }
}  // namespace Platform
