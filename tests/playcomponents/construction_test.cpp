// What the drop-in/drop-out gameponent and the stage mode hold when made.
#include "game/rules/drop_in_drop_out.h"
#include "game/stage/stage_game_mode.h"
#include "play_fixture.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

class Construction : public PlayComponents {};

TEST_F(Construction, DropInDropOutDataCopiesEachArrayWithItsOwnCount) {
    CGameponentDropInDropOutData fresh;
    EXPECT_EQ(fresh.first.count, 3u);
    EXPECT_EQ(fresh.second.count, 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(fresh.first.values[i] + fresh.second.values[i], 0);
    CGameponentDropInDropOutData from;
    // The count of 2 covers slots 0 and 1, yet all three slots are filled, so the 99 in slot 2
    // must stay behind when the list is copied.
    from.first.count = 2;
    from.first.values[0] = 7;
    from.first.values[1] = 8;
    from.first.values[2] = 99;  // past its count
    from.second.values[0] = 1;
    from.second.values[1] = 2;
    from.second.values[2] = 3;
    CGameponentDropInDropOutData to;
    // A copy of the whole array would turn this 5 into 99, and a copy that cleared the unused rest
    // would turn it into 0.
    to.first.values[2] = 5;
    // The payload travels as an integer, which carries no type. The cast to IObject comes first so
    // that the number is the address of the IObject part, whatever the layout of the derived
    // class.
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&from)));
    EXPECT_EQ(to.first.count, 2u);
    EXPECT_EQ(to.first.values[0], 7);
    EXPECT_EQ(to.first.values[1], 8);
    EXPECT_EQ(to.first.values[2], 5) << "only the entries in use are copied";
    EXPECT_EQ(to.second.count, 3u);
    EXPECT_EQ(to.second.values[2], 3);
    // Reset brings back the counts of 3 and the zeros, which gives the receive of another class
    // below a known state to leave alone.
    EXPECT_EQ(to.Reset(), 0u);
    EXPECT_EQ(to.first.count, 3u);
    EXPECT_EQ(to.first.values[0], 0);
    CGameponent_ExampleData stranger;
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&stranger)));
    EXPECT_EQ(to.first.count, 3u);
}

TEST_F(Construction, ANewDropInDropOutHasItsStopwatchStoppedAndKeepsItsFlag) {
    // Create returns an IObject that the unique_ptr takes over; byName only borrows it and must
    // not be deleted.
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentDropInDropOut"));
    auto* byName = dynamic_cast<CGameponentDropInDropOut*>(made.get());
    ASSERT_NE(byName, nullptr);
    EXPECT_FALSE(byName->m_bSetupFlag);
    CGameponentDropInDropOut g(true);
    EXPECT_TRUE(g.m_bSetupFlag);
    EXPECT_TRUE(g.m_stopwatch.IsStopped());
    EXPECT_EQ(g.m_stopwatch.GetElapsedSeconds(), 0.0);
    EXPECT_EQ(g.m_track.m_iLoadState, -1);
    EXPECT_EQ(g.m_track.m_iPlayState, -1);
    EXPECT_STREQ(g.m_track.m_szTrackName.c_str(), "");
    EXPECT_EQ(g.m_output.first.count, 3u);
    EXPECT_EQ(g.m_rivalsArena.m_uLastWord, 0xFFFFFFFFu);
    EXPECT_FALSE(g.m_rivalsArena.IsArenaInProgress());
    EXPECT_FALSE(g.m_rivalsArena.WasReceived());
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(g.m_afIdleTime[i], 0.0f);
        EXPECT_EQ(g.m_auDropOutRequest[i] + g.m_auDropOutDisable[i] + g.m_auDropInDisable[i], 0u);
    }
    // Stopped, it does not advance; started, it does.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Advance adds nothing while the stopwatch is stopped, so after a 20 ms sleep the time is
    // still exactly 0.0 and can be compared without a tolerance.
    g.m_stopwatch.Advance();
    EXPECT_EQ(g.m_stopwatch.GetElapsedSeconds(), 0.0);
    g.m_stopwatch.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g.m_stopwatch.Advance();
    // The bound is a millisecond below the 20 ms slept, which leaves room for clock granularity.
    // There is no upper bound, since a sleep may last longer than asked.
    EXPECT_GE(g.m_stopwatch.GetElapsedSeconds(), 0.019);
    g.m_stopwatch.ResetAndStop();
    EXPECT_TRUE(g.m_stopwatch.IsStopped());
    EXPECT_LT(g.m_stopwatch.GetElapsedSeconds(), 0.01);
}

// The rivals-arena copy takes the figures of its own class only, marks
// itself updated and keeps its own last word.
TEST_F(Construction, RivalsArenaDataCopiesOnlyItsOwnClass) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentRivalsArenaData"));
    ASSERT_NE(dynamic_cast<CGameponentRivalsArenaData*>(made.get()), nullptr);
    CGameponentRivalsArenaData from;
    // The four figures all differ, so a field copied into the wrong place shows up in the checks
    // below.
    from.m_tFigures.m_uRound = 0x0102;
    from.m_tFigures.m_uByte = 4;
    from.m_tFigures.m_uWord = 0xA1B2C3D4u;
    from.m_tFigures.m_uShort = 0xBEEF;
    // This word lies outside m_tFigures. It is set to 3 here so that a copy taking the whole
    // object would be seen to overwrite the destination's 0xFFFFFFFF.
    from.m_uLastWord = 3;
    CGameponentRivalsArenaData to;
    EXPECT_EQ(to.m_uLastWord, 0xFFFFFFFFu);
    CGameponent_ExampleData stranger;
    // The other class has to come before the matching one: once a receive has set the mark, a
    // wrongly accepted payload could no longer be told apart.
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&stranger)));
    EXPECT_FALSE(to.WasReceived());
    EXPECT_FALSE(to.IsArenaInProgress());
    to.Receive(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&from)));
    EXPECT_TRUE(to.WasReceived());
    EXPECT_TRUE(to.IsArenaInProgress());
    EXPECT_EQ(to.GetFigures().m_uRound, 0x0102u);
    EXPECT_EQ(to.GetFigures().m_uByte, 4u);
    EXPECT_EQ(to.GetFigures().m_uWord, 0xA1B2C3D4u);
    EXPECT_EQ(to.GetFigures().m_uShort, 0xBEEFu);
    EXPECT_EQ(to.m_uLastWord, 0xFFFFFFFFu) << "not one of the figures";
    EXPECT_FALSE(from.WasReceived()) << "the source is not marked";
    // Clone hands its caller a new object to own. The copy has received nothing itself, but it
    // carries the source's mark along with the figures.
    std::unique_ptr<CGameponent_Data> clone(to.Clone());
    auto* copy = dynamic_cast<CGameponentRivalsArenaData*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetFigures().m_uWord, 0xA1B2C3D4u);
    EXPECT_TRUE(copy->WasReceived());
}

TEST_F(Construction, StageModesShareOneTickRateAndDifferInTheirConstructionTimes) {
    CGameModeViredArozaz first;
    // The sleep puts at least 2 ms between the two constructions, which both the strict comparison
    // and the lower bound of 0.002 s rely on.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CGameModeViredArozaz second;
    EXPECT_NE(first.GetTicksPerSecond(), 0u);
    EXPECT_EQ(first.GetTicksPerSecond(), second.GetTicksPerSecond());
    EXPECT_GT(second.GetConstructionTicks(), first.GetConstructionTicks());
    // The ticks are subtracted before the conversion to f64, because large counts converted first
    // could lose their low digits. At 10,000,000 ticks per second, for example, 20,000 ticks apart
    // give 0.002 s.
    const f64 apart = f64(second.GetConstructionTicks() - first.GetConstructionTicks()) / f64(first.GetTicksPerSecond());
    EXPECT_GE(apart, 0.002);
    EXPECT_LT(apart, 5.0);
}

}  // namespace

// The bridge classes' starting state.
#include "game/payload/track_payloads.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "game/track/track_events.h"

namespace {

TEST_F(Construction, TheAudioControlTakesTheMarkupOfTheLoadedChart) {
    CAudioControlGameponent audio;
    EXPECT_EQ(audio.GetIndex(), -1);
    EXPECT_FALSE(audio.HasMarkup());
    CTrackEventQueues queues;
    CEventDataPostMarkupLoaded loaded;
    // The event is given only the address of the queues, so they have to live until the post is
    // done.
    loaded.m_apMarkup[0] = &queues;
    Post("EVENT_TRACK_POST_MARKUP_LOADED", loaded);
    // The loaded markup does not touch the index: it stays at -1 while HasMarkup turns true.
    EXPECT_EQ(audio.GetIndex(), -1);
    EXPECT_TRUE(audio.HasMarkup());
}

TEST_F(Construction, HUDRecordListsStartOverOnEachAssignment) {
    auto data = std::make_unique<CGameToHUDData>();
    EXPECT_STREQ(data->vantaPower.m_name.c_str(), "Not initialised");
    SHUDRecordList& list = data->hudRecords;
    EXPECT_EQ(list.count, 0u);
    const SHUDRecord fresh;
    EXPECT_EQ(fresh.shortA, 65535);
    EXPECT_EQ(fresh.byteC, 255);
    EXPECT_EQ(fresh.valueD, 255u);
    auto source = std::make_unique<SHUDRecordList>();
    source->count = 2;
    source->records[0].valueA = 4;
    source->records[1].shortB = 7;
    list.AssignFrom(*source);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.records[0].valueA, 4u);
    EXPECT_EQ(list.records[1].shortB, 7);
    // This field was never set in the source, so the copied record shows the default 65535 of a
    // fresh one, next to the 7 that was set.
    EXPECT_EQ(list.records[1].shortA, 65535);
    auto empty = std::make_unique<SHUDRecordList>();
    // Assigning an empty list takes the count from 2 to 0; nothing of the earlier assignment is
    // kept or appended to.
    list.AssignFrom(*empty);
    EXPECT_EQ(list.count, 0u);
}

}  // namespace
