// The resets of records the rules use: the schedule's track slots and a
// booster record, each releasing the content references it held.
#include "game/payload/payload_records.h"
#include "game/rules/scheduled_content.h"
#include "game/rules/vanta/booster.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// Fills schedule slots and a booster record with values and content handles, resets them, and
// checks both the fresh field values and the counts in the content reference table. The table is a
// shared instance, so a count left over from one test would be visible to another; the two tests
// keep apart by using ids from 91000 and from 92000.
ContentReferenceTable& Table() { return ContentReferenceTable::Instance(); }

TEST(RecordResets, ClearingTheScheduleTrackSlotsReleasesEveryHeldSongAndLeavesFreshRecords) {
    SScheduledTrack slots[kScheduleTrackSlots];
    constexpr i32 kFirst = 91000;
    // Only the even slots are filled, so the clear meets held and empty slots side by side; the
    // songs are 91000, 91002 and so on.
    for (u32 i = 0; i < kScheduleTrackSlots; i += 2) {
        slots[i].m_uTrackId = u32(kFirst) + i;
        slots[i].m_tStart = CTimeValue::FromMs(1000 * i);
        slots[i].m_szTitle.Assign("Title");
        slots[i].m_ePlayable = SScheduledTrack::PLAYABLE_YES;
        slots[i].m_Content.Set(SScheduledTrack::kTrackKind, kFirst + i32(i));
    }
    // Another holder of the first song keeps it alive after the clear.
    const SScheduledTrack kept = slots[0];
    EXPECT_EQ(Table().GetCount(SScheduledTrack::kTrackKind, kFirst), 2);

    ClearScheduleTrackSlots(slots);
    EXPECT_EQ(Table().GetCount(SScheduledTrack::kTrackKind, kFirst), 1);
    // The loop starts at 2 because the song of slot 0 is still held by the copy.
    for (u32 i = 2; i < kScheduleTrackSlots; i += 2)
        EXPECT_LE(Table().GetCount(SScheduledTrack::kTrackKind, kFirst + i32(i)), 0) << i;
    for (const SScheduledTrack& slot : slots) {
        EXPECT_TRUE(slot.m_Content.IsEmpty());
        EXPECT_FALSE(slot.m_Content.IsLive());
        EXPECT_EQ(slot.m_uTrackId, 0u);
        EXPECT_EQ(slot.m_tStart.GetMs(), 0);
        EXPECT_STREQ(slot.m_szTitle.c_str(), "");
        EXPECT_EQ(slot.m_ePlayable, u32(SScheduledTrack::PLAYABLE_UNSET));
        EXPECT_EQ(slot.m_bHasAudio, 1u);
        EXPECT_EQ(slot.m_iIntensity, -1);
    }
    // A second clear releases nothing more.
    ClearScheduleTrackSlots(slots);
    // A clear that released again for an already empty slot would bring this count to 0 while the
    // copy still holds the song.
    EXPECT_EQ(Table().GetCount(SScheduledTrack::kTrackKind, kFirst), 1);
}

TEST(RecordResets, AResetBoosterRecordIsFreshAndHasLetGoOfItsContent) {
    constexpr i32 kItem = 92000;
    CBoosterSlots slots;
    slots.Initialise();
    SBoosterInfo& held = slots.Get(1).held;
    held.m_name.Assign("Double Down");
    held.m_iShopItemId = 4;
    held.m_iCurrency = 2;
    held.m_iGameType = 1;
    held.m_iQuantity = 3;
    held.m_fRange = 2.0f;
    held.m_content.Set(5, kItem);
    // The count must be one beforehand, or the drop checked below would prove nothing about the
    // reset.
    ASSERT_EQ(Table().GetCount(5, kItem), 1);
    slots.ResetForSong();
    EXPECT_LE(Table().GetCount(5, kItem), 0);
    // The record is fetched anew after the reset, so the checks read what the slots now hand out
    // for index 1.
    const SBoosterInfo& fresh = slots.Get(1).held;
    EXPECT_STREQ(fresh.m_name.c_str(), "");
    EXPECT_EQ(fresh.m_iShopItemId, -1);
    EXPECT_EQ(fresh.m_iCurrency, -1);
    EXPECT_EQ(fresh.m_iGameType, -1);
    EXPECT_EQ(fresh.m_iQuantity, 0);
    EXPECT_EQ(fresh.m_fRange, FLT_MAX);
    EXPECT_EQ(fresh.m_content.GetKind(), ContentHandle::kKindNone);
    EXPECT_FALSE(fresh.m_content.IsLive());
}

}  // namespace
