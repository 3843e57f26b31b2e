#pragma once
// Log channels and the middleware version list.
//
// A print to a channel reaches the sink bound to it; a channel without a
// sink drops the text before anything is formatted. Channel 0 carries the
// session summary, 1 the engine's own lines, 2 the online user log.
#include "core/base/delegate.h"
#include "core/base/types.h"

using LogSink = Delegate<void(const char* tag, const char* text)>;

namespace Log {

constexpr u32 kChannelCount = 3;
// A printed text holds at most this many characters.
constexpr u32 kMaxText = 2047;

// Channels other than 0 to 2 are refused (false) and touch nothing.
bool SetChannelSink(u32 channel, const LogSink& sink);
bool ClearChannelSink(u32 channel);

// Formats with printf conventions and hands (tag, text) to the bound sink.
// Each call formats into its own buffer, so prints from several threads keep
// their texts apart. The sink must copy what it keeps.
void Print(u32 channel, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A plain function as a sink: bind Sink() of a long-lived adapter.
class CFunctionSink {
public:
    using Fn = void (*)(const char* tag, const char* text);
    explicit CFunctionSink(Fn fn) : m_fn(fn) {}
    void Call(const char* tag, const char* text) {
        if (m_fn)
            m_fn(tag, text);
    }
    LogSink Sink() { return LogSink(this, &CFunctionSink::Call); }

private:
    Fn m_fn;
};

// A sink that drops its text (bound to channel 1 by the engine start-up).
LogSink DiscardSink();

}  // namespace Log

// Names and versions of the program's middleware and data. The texts are not
// copied and must stay valid. At most ten pairs; further ones are ignored.
struct SMiddlewareVersion {
    const char* name;
    const char* version;
};

void RegisterMiddlewareVersion(const char* name, const char* version);

class CMiddlewareVersionIterator {
public:
    explicit CMiddlewareVersionIterator(u32 index) : m_index(index) {}
    SMiddlewareVersion operator*() const;
    CMiddlewareVersionIterator& operator++() {
        ++m_index;
        return *this;
    }
    bool operator==(const CMiddlewareVersionIterator& o) const { return m_index == o.m_index; }
    bool operator!=(const CMiddlewareVersionIterator& o) const { return m_index != o.m_index; }

private:
    u32 m_index;
};

CMiddlewareVersionIterator MiddlewareVersionsBegin();
CMiddlewareVersionIterator MiddlewareVersionsEnd();
