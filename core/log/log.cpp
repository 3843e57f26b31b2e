/*
 * Keeps two process-wide tables, the channel sinks and the middleware versions, each behind its
 * own lock. Print copies a sink out of the first table, then formats and calls it with the lock
 * released. The version iterators hold just an index and go back to the second table under its
 * lock for each entry.
 */
#include "core/log/log.h"

#include "core/thread/lock.h"

#include <cstdarg>
#include <cstdio>

namespace {

struct SSinkTable {
    CMutex lock;
    LogSink sinks[Log::kChannelCount];
};

// Built on first use, so static initialisers elsewhere can already bind a sink.
SSinkTable& Sinks() {
    static SSinkTable table;
    return table;
}

struct SVersionList {
    static constexpr u32 kMax = 10;
    CMutex lock;
    SMiddlewareVersion entries[kMax] = {};
    u32 count = 0;
    ~SVersionList() { count = 0; }
};

SVersionList& Versions() {
    static SVersionList list;
    return list;
}

class CDiscard {
public:
    void Drop(const char*, const char*) {}
};
CDiscard g_discard;

}  // namespace

namespace Log {

bool SetChannelSink(u32 channel, const LogSink& sink) {
    if (channel >= kChannelCount)
        return false;
    SSinkTable& t = Sinks();
    CScopedLock guard(t.lock);
    t.sinks[channel] = sink;
    return true;
}

bool ClearChannelSink(u32 channel) {
    if (channel >= kChannelCount)
        return false;
    SSinkTable& t = Sinks();
    CScopedLock guard(t.lock);
    t.sinks[channel].Reset();
    return true;
}

void Print(u32 channel, const char* tag, const char* format, ...) {
    if (channel >= kChannelCount)
        return;
    // The copy lets the sink run without the table's lock, so it may print or rebind a channel
    // itself. A sink cleared meanwhile can still receive this text, so its object must outlive the
    // clear.
    LogSink sink;
    {
        SSinkTable& t = Sinks();
        CScopedLock guard(t.lock);
        sink = t.sinks[channel];
    }
    if (!sink.IsBound())
        return;
    char text[kMaxText + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof(text), format ? format : "", args);
    va_end(args);
    if (n < 0)
        text[0] = '\0';
    text[kMaxText] = '\0';
    sink(tag ? tag : "", text);
}

// A channel with this sink counts as bound, so Print still formats the text.
LogSink DiscardSink() { return LogSink(&g_discard, &CDiscard::Drop); }

}  // namespace Log

void RegisterMiddlewareVersion(const char* name, const char* version) {
    SVersionList& v = Versions();
    CScopedLock guard(v.lock);
    if (v.count >= SVersionList::kMax)
        return;
    v.entries[v.count++] = SMiddlewareVersion{name, version};
}

SMiddlewareVersion CMiddlewareVersionIterator::operator*() const {
    SVersionList& v = Versions();
    CScopedLock guard(v.lock);
    // Dereferencing the end position yields a pair of nulls.
    return m_index < v.count ? v.entries[m_index] : SMiddlewareVersion{nullptr, nullptr};
}

CMiddlewareVersionIterator MiddlewareVersionsBegin() { return CMiddlewareVersionIterator(0); }

CMiddlewareVersionIterator MiddlewareVersionsEnd() {
    SVersionList& v = Versions();
    CScopedLock guard(v.lock);
    return CMiddlewareVersionIterator(v.count);
}
