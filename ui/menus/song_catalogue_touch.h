#pragma once
// The touch song catalogue's scrolling window of ten songs and its party
// pass countdown.
#include "core/base/types.h"

namespace SongCatalogueTouch {
constexpr u32 kWindowRows = 10;
// Up keeps the highlight off the first three rows, down off the last four.
constexpr u32 kScrollUpBelow = 3;
constexpr u32 kScrollDownFrom = 6;

struct SWindow {
    u32 windowStart = 0;  // the song the options start at
    u32 firstRow = 0;     // the first visible song
    u32 currentSong = 0;
    u32 songCount = 0;
};

// Up (1) or down (2) with the highlighted option h: true when the window
// moved, so that the rows are refilled from the window start, h stays
// highlighted and the input is consumed. Down moves the current song on
// whether or not the window moves.
bool Scroll(u32 code, u32 h, SWindow& window);

// The party pass time left after a frame of dt seconds, never below 0.
u64 StepPartyPassTime(u64 leftMs, f32 dt);
}  // namespace SongCatalogueTouch
