#pragma once
// The shell's system log: fixed texts straight to stderr, one line each,
// outside the engine's log channels. An observer sees every line (tests).
#include "core/base/types.h"
#include "core/log/log.h"

namespace Platform {
void SystemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

using SystemLogObserver = void (*)(const char* line, void* user);
// Null removes it. The observer runs on the logging thread.
void SetSystemLogObserver(SystemLogObserver observer, void* user);
// Lines are also written to stderr unless muted (tests keep their output short).
void SetSystemLogMuted(bool muted);
// A log-channel sink that writes each text as one line "TAG: TEXT" (a
// trailing newline dropped, further ones kept apart as lines of their own).
LogSink SystemLogSink();
}  // namespace Platform
