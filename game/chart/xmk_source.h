#pragma once
// The readable source of a ".xmk" chart and its writer; the chart tool and
// the tests build every chart from this text, so charts stay reviewable.
//
// One record per line; '#' starts a comment (outside quotes). Fields are
// key=value; numbers are decimal or 0x hex, times are seconds.
//
//   header word0=<u32>                     optional, at most once; default 0
//   tempo tick=<u32> usq=<u32> [time=<s>]  microseconds per quarter note
//   tempo tick=<u32> bpm=<number> [time=<s>]
//   timesig tick=<u32> measure=<u32> sig=<num>/<den>
//   event start=<s> [end=<s>] type=<0-2047> [id=<u32>]
//         [b11=<0-7>] [f14=<0|1>] [b15=<0-3>] [f17=<0|1>] [b29=<0-7>]
//         [text="..."] [value=<u64>] [desc=<u32>]
//
// A tempo without time= gets its time from the records before it (the
// first one, at tick 0, starts at 0 s). Tempos and time signatures must be
// in ascending tick order, events in ascending start order; end defaults
// to start and id to the event's index. Text-bearing types (256-384, 896,
// 1024, 1025) take text="..." (escapes \" \\ \n \t \xNN) or a raw value=
// offset; other types take no text. desc= gives the whole descriptor word
// instead of type and the bit fields.
//
// The writer lays the texts out in the first trailing area in event order
// (the second area stays empty) and stores the CRC-32 of bytes 8 onwards.
#include "core/base/types.h"
#include "game/chart/xmk_format.h"

#include <string>
#include <string_view>
#include <vector>

struct SXmkSourceEvent {
    u32 m_uId = 0;
    u32 m_uDescriptor = 0;
    f32 m_fStart = 0.0f;
    f32 m_fEnd = 0.0f;
    u64 m_uValue = 0;      // written as is unless the event has a text
    bool m_bText = false;  // m_text goes into the trailing data
    std::string m_text;
};

struct SXmkSource {
    u32 m_uWord0 = 0;
    std::vector<SXmkTempo> m_tempos;
    std::vector<SXmkTimeSignature> m_timeSignatures;
    std::vector<SXmkSourceEvent> m_events;
};

// Parses chart source text. On failure returns false with "line N: why".
bool ParseXmkSource(std::string_view text, SXmkSource& out, std::string& error);

// The chart file, byte-exact, big-endian.
std::vector<u8> WriteXmk(const SXmkSource& source);

// Parse and write in one step.
bool CompileXmkSource(std::string_view text, std::vector<u8>& out, std::string& error);

struct SXmkHeaderBlock;

// A converted chart as source text, for review. Texts come out as text=,
// so a chart the writer made compiles back to the same bytes.
std::string XmkToSource(const SXmkHeaderBlock& chart);
