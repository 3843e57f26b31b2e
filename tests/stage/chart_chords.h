#pragma once
// The chords of a shipped guitar chart at a difficulty, with their lanes,
// read from the chart file itself: scripts of input and their checks are
// made from what the engine will load.
#include "game/chart/xmk_file.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/track/track_events.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct SChord {
    f32 time = 0.0f;
    u32 lanes = 0;  // a bit per guitar lane
    u32 gems = 0;
};

inline std::vector<SChord> Chords(const std::string& path, u32 difficulty) {
    std::ifstream in(path, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SXmkHeaderBlock header;
    std::vector<SChord> chords;
    if (bytes.empty() || XmkFixup(bytes.data(), bytes.size(), header).m_eStatus != EXmkStatus::OK) return chords;
    for (u32 i = 0; i < header.EventCount(); ++i) {
        const SXmkEvent& e = header.m_pEvents[i];
        const u32 id = e.m_uDescriptor & 0x7FFu;
        if (GuitarQueueOf(id) != i32(CTrackEventQueues::kGems) || ((e.m_uDescriptor >> 11) & 7u) != difficulty) continue;
        GemRecord g;
        g.m_uFlags = e.m_uDescriptor;
        const i32 lane = GemTypes::LaneOf(g, 0, false);
        if (chords.empty() || std::fabs(chords.back().time - e.m_fStart) > 0.00001f) chords.push_back({e.m_fStart, 0});
        if (lane >= 0 && lane < 6) chords.back().lanes |= 1u << lane;
        ++chords.back().gems;
    }
    return chords;
}
