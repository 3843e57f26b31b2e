#pragma once
// How the current song's video started, one record per player entry: whether
// play had to wait for the video to buffer and how long its first buffering
// took. Whoever loads a song's video fills the current entry; the video
// telemetry copies it at the song's begin.
#include "core/base/types.h"

struct SSongVideoRecord {
    u8 m_bWaitingForVideoToBuffer = 0;
    f32 m_fTimeToBufferInitialVideo = 0.0f;
};

namespace SongVideoRecords {
constexpr i32 kEntries = 4;
constexpr i32 kCurrent = -1;
// Entry 0 to 3, or the current entry for -1; null for any other index.
// Game-loop thread.
SSongVideoRecord* GetCurrentPlayerEntry(i32 index);
// Which entry is the current one (0 to 3; anything else is ignored).
void SetCurrentEntry(i32 index);
i32 GetCurrentEntryIndex();
// Every entry back to its empty record, entry 0 current.
void Clear();
}  // namespace SongVideoRecords
