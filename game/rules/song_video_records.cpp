/*
 * Holds one fixed array of records and a current index; since SetCurrentEntry refuses anything
 * outside the array, that index stays valid and looking up kCurrent always yields a record.
 */
#include "game/rules/song_video_records.h"

namespace {
SSongVideoRecord g_aRecords[SongVideoRecords::kEntries];
i32 g_iCurrent = 0;
}  // namespace

namespace SongVideoRecords {
SSongVideoRecord* GetCurrentPlayerEntry(i32 index) {
    if (index == kCurrent) index = g_iCurrent;
    return index >= 0 && index < kEntries ? &g_aRecords[index] : nullptr;
}

void SetCurrentEntry(i32 index) {
    if (index >= 0 && index < kEntries) g_iCurrent = index;
}

i32 GetCurrentEntryIndex() { return g_iCurrent; }

void Clear() {
    for (SSongVideoRecord& r : g_aRecords) r = SSongVideoRecord();
    g_iCurrent = 0;
}
}  // namespace SongVideoRecords
