// The pause controller's five data listeners, linked by name into the
// running mode's gameponent set when the controller loads: what each one
// receives of the published data, what the controller reads of them, and
// their links gone with the controller.
#include "game/rules/drop_in_drop_out.h"
#include "game/session/game_clock.h"
#include "game/session/song_data.h"
#include "tests/pause/pause_fixture.h"

#include <memory>
#include <string>

namespace {

class PauseData : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        set = std::make_unique<CHUDDataSet>();
    }
    void TearDown() override {
        if (machine) machine->Destroy();
        machine = nullptr;
        set.reset();
        PauseSession::TearDown();
    }
    static void Publish(CGameponent_Data& data) { data.PostPublished(EventManager::Instance()); }
    // The group's links of that name.
    u32 Links(const char* name) const {
        const CEventListenerGroup& g = set->set.GetListenerGroup();
        u32 n = 0;
        for (u32 i = 0; i < g.GetCount(); ++i) n += std::string(g.Get(i)->GetEventName()) == name;
        return n;
    }

    std::unique_ptr<CHUDDataSet> set;
};

const char* const kNames[5] = {"EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD", "EVENT_GAMEPONENT_DATA_PUBLISH_TRACK",
                               "EVENT_GAMEPONENT_DATA_PUBLISH_DATE_TIME", "EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST",
                               "EVENT_GAMEPONENT_DATA_PUBLISH_DROPINDROPOUT"};

TEST_F(PauseData, EachListenerTakesItsPublishedDataAndLeavesTheGroupWithTheController) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    // The game type links a from-HUD copy of its own.
    u32 loaded[5];
    for (u32 i = 0; i < 5; ++i) {
        loaded[i] = Links(kNames[i]);
        EXPECT_GE(loaded[i], 1u) << kNames[i];
    }

    CGameponentDataTrack track(SongDataEvents::kTrack);
    track.m_iLoadState = kLoadReady;
    track.m_fEndGameTime = 42.5f;
    Publish(track);
    CGameponentDataSetlist setlist(SongDataEvents::kSetlist);
    setlist.m_uTrackCount = 3;
    Publish(setlist);
    CGameponentDateTimeData clock;
    clock.SetPublishName(kDateTimePublishName);
    clock.m_iCurrent = 123456;
    clock.m_bPaused = 1;
    Publish(clock);
    CGameponentDropInDropOutData drop;
    drop.SetPublishName(CGameponentDropInDropOut::kPublishName);
    drop.second.values[2] = 1;
    Publish(drop);
    set->TouchPause();

    ASSERT_NE(c->GetTrackData(), nullptr);
    EXPECT_TRUE(c->GetTrackData()->IsLoaded());
    EXPECT_FLOAT_EQ(c->GetTrackData()->GetEndGameTime(), 42.5f);
    ASSERT_NE(c->GetSetlistData(), nullptr);
    EXPECT_EQ(c->GetSetlistData()->GetTrackCount(), 3u);
    ASSERT_NE(c->GetDateTimeData(), nullptr);
    EXPECT_EQ(c->GetDateTimeData()->m_iCurrent, 123456);
    EXPECT_EQ(c->GetDateTimeData()->m_bPaused, 1);
    ASSERT_NE(c->GetDropInDropOutData(), nullptr);
    EXPECT_EQ(c->GetDropInDropOutData()->second.values[2], 1);
    EXPECT_TRUE(c->IsTouchPauseRequested());

    // The session goes with its game type and its controller: none of their
    // links stays behind in the set's group.
    machine->Destroy();
    machine = nullptr;
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(Links(kNames[i]), 0u) << kNames[i];
    // Published after the controller went, the data reaches nobody.
    Publish(track);
    Publish(setlist);
}

// A set that goes before the controller takes the links with it: the
// controller then deletes its listeners without touching the gone group
// (under the sanitisers, a leak or a use after free fails here).
TEST_F(PauseData, ASetGoneBeforeTheControllerLeavesNothingBehind) {
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GetTrackData(), nullptr);
    ASSERT_NE(c->GetSetlistData(), nullptr);
    set.reset();
    machine->Destroy();
    machine = nullptr;
}

// Without a running mode's set the controller loads with no listeners and
// reads their data as none.
TEST_F(PauseData, WithoutASetTheControllerHasNoListeners) {
    set.reset();
    Guitarist(0);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetTrackData(), nullptr);
    EXPECT_EQ(c->GetSetlistData(), nullptr);
    EXPECT_FALSE(c->IsTouchPauseRequested());
    EXPECT_TRUE(c->CanPause(0));
}

// In a live channel who may pause is the drop-in/drop-out data's: a player
// other than 0 only while player 0's first flag is set, and any player with
// either of its own flags set.
TEST_F(PauseData, InALiveChannelTheDropInDataDecidesWhoMayPause) {
    menus.channel = true;
    menus.concert = false;
    menus.noSetlist = true;
    Guitarist(0);
    Guitarist(1);
    CGamePauseController* c = Playing();
    ASSERT_NE(c, nullptr);
    struct SCase {
        u8 first[3], second[3];
        bool can[3];
    };
    const SCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {false, false, false}},
        {{1, 0, 0}, {0, 0, 0}, {true, false, false}},
        {{0, 1, 0}, {0, 0, 0}, {false, false, false}},
        {{1, 1, 0}, {0, 0, 0}, {true, true, false}},
        {{1, 0, 0}, {0, 0, 1}, {true, false, true}},
        {{0, 0, 0}, {1, 0, 0}, {true, false, false}},
    };
    for (const SCase& k : cases) {
        CGameponentDropInDropOutData drop;
        drop.SetPublishName(CGameponentDropInDropOut::kPublishName);
        for (u32 i = 0; i < 3; ++i) {
            drop.first.values[i] = k.first[i];
            drop.second.values[i] = k.second[i];
        }
        Publish(drop);
        for (i32 p = 0; p < 3; ++p)
            EXPECT_EQ(c->CanPause(p), k.can[p]) << "player " << p << " first " << int(k.first[0]) << int(k.first[1])
                                                << int(k.first[2]) << " second " << int(k.second[0])
                                                << int(k.second[1]) << int(k.second[2]);
    }
}

}  // namespace
