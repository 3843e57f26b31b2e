/*
 * Plain arithmetic on a window and a countdown that the caller owns; nothing is kept between
 * calls.
 */
#include "ui/menus/song_catalogue_touch.h"

#include "ui/menus/menu.h"

bool SongCatalogueTouch::Scroll(u32 code, u32 h, SWindow& w) {
    if (code == SMenuInput::kPrevious) {
        if (h >= kScrollUpBelow || w.windowStart == 0) return false;
        --w.windowStart;
        if (w.firstRow) --w.firstRow;
        return true;
    }
    if (code != SMenuInput::kNext) return false;
    bool moved = false;
    // With 15 songs the last move is from start 4 to 5, as 5 + 10 is no longer below 15.
    if (h >= kScrollDownFrom && w.windowStart + kWindowRows < w.songCount) {
        ++w.windowStart;
        ++w.firstRow;
        moved = true;
    }
    // The count is tested first because 0 - 1 would wrap.
    if (w.songCount && w.currentSong < w.songCount - 1) ++w.currentSong;
    return moved;
}

u64 SongCatalogueTouch::StepPartyPassTime(u64 leftMs, f32 dt) {
    // Written as a negation so that NaN also leaves the time alone.
    if (!(dt > 0.0f)) return leftMs;
    const u64 step = u64(dt * 1000.0f);
    return step >= leftMs ? 0 : leftMs - step;
}
