/*
 * Takes the calibration mode through its life and checks what it builds, borrows and gives back:
 * gameponents, event links, the game-time record, autoplay, tracks and the restart subscription.
 * Initialise followed by Shutdown is enough to look at the gameponents, while whatever comes with
 * the activation needs BeginLoad and Start, then Stop and Shutdown. Player services and players
 * are global, so the tests that need them install them before the mode is made and remove them
 * after its scope has closed.
 */
#include "game/stage/calibration_mode.h"

#include "../stage/stage_fixture.h"
#include "game/component/gameponent_set.h"
#include "game/rules/autoplay.h"
#include "game/session/hud_gameponents.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_manager.h"
#include "game/track/track.h"

namespace {

class CalibrationModeTest : public StageTest {
protected:
    // Gives the first gameponent that is a T or derives from it, or null if there is none. The
    // callers use the pointer before the mode's Shutdown and do not own it.
    template <typename T>
    static T* Find(const CGameModeCalibration& mode) {
        for (CGameponent_Base* g : mode.GetGameponents())
            if (auto* t = dynamic_cast<T*>(g)) return t;
        return nullptr;
    }
};

TEST_F(CalibrationModeTest, ItsNineGameponentsComeInOrderWithTheirLinks) {
    CGameModeCalibration mode("Calibrate");
    mode.Initialise();
    std::vector<std::string> names;
    for (const CGameponent_Base* g : mode.GetGameponents()) names.push_back(NameOf(g));
    const std::vector<std::string> expected = {
        "CHUDToGameGameponent", "CSetlistPopulatorGameponent", "CGameponentSetlist",
        "CGameponentGuitarLocalPlay", "CAutoPlayGuitarGameponent", "CGuitarGameponent",
        "CHUDVisibilityGameponent", "CGameponentVideoTransition", "CGameponentGameToHUD",
    };
    // The whole list is compared, so a gameponent added, dropped or moved in the mode needs the
    // same change here.
    EXPECT_EQ(names, expected);
    ASSERT_NE(mode.GetSetlist(), nullptr);
    EXPECT_EQ(mode.GetSetlist()->GetKind(), 2);
    EXPECT_STREQ(mode.GetSetlist()->GetManager()->GetSetlist().m_szName.c_str(), "Calibrate");
    // The links in their order: the set list's two, the video transition's,
    // then the bridge's seven; the guitar's inputs are not linked here.
    CGameponentSet* set = mode.GetGameponentSet();
    ASSERT_NE(set, nullptr);
    std::vector<std::string> links;
    const CEventListenerGroup& group = set->GetListenerGroup();
    for (u32 i = 0; i < group.GetCount(); ++i) links.push_back(group.Get(i)->GetEventName());
    const std::vector<std::string> expectedLinks = {
        "EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST_TRACKS",  "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION",
        "EVENT_GAMEPONENT_DATA_PUBLISH_TRANSITION_COMMANDS",
        "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR",          "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA",
        "EVENT_GAMEPONENT_DATA_PUBLISH_SCORING",         "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER",
        "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_LOGIC",   "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_SCORING",
        "EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER",
    };
    // The order counts as well as the names: the group lists its links as they were added, so
    // linking the gameponents in another order fails here.
    EXPECT_EQ(links, expectedLinks);
    // The real bridge, guitar and autoplay, not stand-ins.
    EXPECT_EQ(mode.FindStandIn("CGameponentGameToHUD"), nullptr);
    EXPECT_EQ(mode.FindStandIn("CGuitarGameponent"), nullptr);
    EXPECT_EQ(mode.FindStandIn("CAutoPlayGuitarGameponent"), nullptr);
    EXPECT_NE(mode.GetSongStateMachine(), nullptr);
    mode.Shutdown();
    // The state machine lasts only until Shutdown, so a pointer to it must not be kept beyond
    // that.
    EXPECT_EQ(mode.GetSongStateMachine(), nullptr);
}

// The visibility is handed the game-time record: with none there the mode
// makes one (and drops it again at shutdown) instead of handing on nothing.
TEST_F(CalibrationModeTest, TheVisibilityGetsARealGameTimeRecord) {
    // The mode makes a record only when none is installed, so one left over from elsewhere would
    // take this test down the other path.
    ASSERT_EQ(CGameTimeRecord::Get(), nullptr);
    {
        CGameModeCalibration mode;
        mode.Initialise();
        ASSERT_NE(CGameTimeRecord::Get(), nullptr);
        EXPECT_TRUE(mode.CreatedGameTimeRecord());
        ASSERT_NE(Find<CHUDVisibilityGameponent>(mode), nullptr);
        EXPECT_EQ(Find<CHUDVisibilityGameponent>(mode)->GetTimeRecord(), CGameTimeRecord::Get());
        // The mode was made without a name, and its set list still exists, with an empty name.
        EXPECT_STREQ(mode.GetSetlist()->GetManager()->GetSetlist().m_szName.c_str(), "") << "an empty set list";
        mode.Shutdown();
        EXPECT_EQ(CGameTimeRecord::Get(), nullptr) << "its own record goes with it";
    }
    CGameTimeRecord* existing = CGameTimeRecord::Create();
    CGameModeCalibration mode;
    mode.Initialise();
    EXPECT_FALSE(mode.CreatedGameTimeRecord());
    EXPECT_EQ(Find<CHUDVisibilityGameponent>(mode)->GetTimeRecord(), existing);
    mode.Shutdown();
    // Shutdown has to tell the two cases apart by who made the record. Dropping whichever is
    // installed would take this one from its maker.
    EXPECT_EQ(CGameTimeRecord::Get(), existing) << "a record it did not make stays";
}

// The game's shutdown deletes the modes still running without unloading
// them: the record the mode made goes with it all the same, after the
// gameponents that read it; one it did not make stays.
TEST_F(CalibrationModeTest, AModeDeletedWithoutItsUnloadTakesTheGameTimeRecordItMade) {
    ASSERT_EQ(CGameTimeRecord::Get(), nullptr);
    {
        CGameModeCalibration mode("Calibrate");
        // Neither Stop nor Shutdown is called in this block, so the closing brace leaves all of
        // the clean-up to the destructor.
        mode.BeginLoad();
        mode.Start();
        ASSERT_TRUE(mode.CreatedGameTimeRecord());
        ASSERT_NE(CGameTimeRecord::Get(), nullptr);
    }
    EXPECT_EQ(CGameTimeRecord::Get(), nullptr) << "a record nobody owns stayed installed";

    CGameTimeRecord* existing = CGameTimeRecord::Create();
    {
        CGameModeCalibration mode("Calibrate");
        mode.BeginLoad();
        mode.Start();
        // The same way out as above, but with a record already there: the destructor has to
        // respect ownership just as Shutdown does.
        EXPECT_FALSE(mode.CreatedGameTimeRecord());
    }
    EXPECT_EQ(CGameTimeRecord::Get(), existing);
}

TEST_F(CalibrationModeTest, OneGuitarPlayerWiresOnlyTheFirstAutoplaySlot) {
    CPlayerServices services;
    CPlayerServices::Install(&services);
    CGamePlayers* players = CGamePlayers::Create();
    // The roles are passed as a bit mask, hence the shift, while the look-up by role further down
    // takes the plain role number.
    players->AddPlayer(0, 1u << kRoleGuitar, 10);
    {
        CGameModeCalibration mode("Calibrate");
        mode.Initialise();
        CAutoPlayGuitarGameponent* autoplay = Find<CAutoPlayGuitarGameponent>(mode);
        ASSERT_NE(autoplay, nullptr);
        ASSERT_NE(autoplay->GetBrain(0), nullptr);
        EXPECT_EQ(autoplay->GetBrain(0)->GetPlayer(), players->GetPlayerForRole(kRoleGuitar, 0));
        // The wired slot steps at 1/60 of a second. The unwired second slot does have a brain, but
        // with no player and a step of exactly 0.
        EXPECT_FLOAT_EQ(autoplay->GetTimeStep(0), 1.0f / 60.0f);
        EXPECT_EQ(autoplay->GetBrain(1)->GetPlayer(), nullptr);
        EXPECT_EQ(autoplay->GetTimeStep(1), 0.0f);
        mode.Shutdown();
    }
    // The mode's scope has closed by now. Its autoplay brain points at a player, so the players
    // must not be destroyed before the mode.
    CGamePlayers::Destroy();
    CPlayerServices::Install(nullptr);
}

// The mode-started event comes at the end of the activation: by then the
// session has started, so its players are in session.
TEST_F(CalibrationModeTest, TheModeStartedEventFindsTheSessionRunning) {
    CPlayerServices services;
    CPlayerServices::Install(&services);
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 10);
    ASSERT_NE(guitarist, nullptr);
    struct SWatch {
        CPlayer* player;
        std::vector<bool> inSession;
        // Notes the player's state at the moment of delivery, since a check made after Start could
        // not tell what a listener would have seen.
        void On(u32, u32, u32, uptr) { inSession.push_back(player->IsInSession()); }
    } watch{guitarist, {}};
    // Kept in a variable because the same delegate is needed again to unsubscribe.
    const EventDelegate d(&watch, &SWatch::On);
    ASSERT_TRUE(EventManager::Instance().Subscribe("EVENT_GAMEMODE_QB_STARTED", d));
    {
        CGameModeCalibration mode("Calibrate");
        mode.BeginLoad();
        // Loading alone does not put the player in session; that comes with Start.
        EXPECT_FALSE(guitarist->IsInSession());
        mode.Start();
        EventManager::Instance().Dispatch();
        // Comparing with a vector of one true checks two things at once: the event arrived exactly
        // once, and the player was in session when it did.
        EXPECT_EQ(watch.inSession, std::vector<bool>{true});
        EXPECT_TRUE(mode.IsRestartSubscribed());
        mode.Stop();
        mode.Shutdown();
    }
    // The delegate points at a local, so it must be gone from the global event manager before this
    // function returns.
    EventManager::Instance().Unsubscribe("EVENT_GAMEMODE_QB_STARTED", d);
    CGamePlayers::Destroy();
    CPlayerServices::Install(nullptr);
}

// The activation sets up the ring's four tracks, so that the set list has
// tracks to load and play; they go with the mode.
TEST_F(CalibrationModeTest, TheActivationSetsUpTheTracksItsSetListPlaysOn) {
    CGameModeCalibration mode("Calibrate");
    mode.BeginLoad();
    // The ring exists once loading has begun, but its slots stay empty until Start fills them.
    // Code that runs between the two has to expect null tracks.
    CTrackManager* ring = CTrackManager::Get();
    ASSERT_NE(ring, nullptr) << "the set list makes the ring";
    EXPECT_EQ(ring->GetTrack(0), nullptr) << "no tracks before the activation";
    mode.Start();
    for (i32 slot = 0; slot < 4; ++slot) {
        ASSERT_NE(ring->GetTrack(slot), nullptr) << slot;
        EXPECT_EQ(ring->GetTrack(slot)->GetMode(), kTrackModeConcert) << slot;
    }
    mode.Stop();
    mode.Shutdown();
    // The ring goes at Shutdown along with its tracks, so the pointer taken above is no longer
    // valid here and the manager is asked again.
    EXPECT_EQ(CTrackManager::Get(), nullptr);
}

TEST_F(CalibrationModeTest, APausedModeStillListensForTheRestart) {
    CStageEventLog log({"EVENT_GAMEMODE_QB_STARTED"});
    CGameModeCalibration mode("Calibrate");
    mode.BeginLoad();
    mode.Start();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(log.Count("EVENT_GAMEMODE_QB_STARTED"), 1u);
    EXPECT_TRUE(mode.IsRestartSubscribed());
    mode.Pause();
    // Pause and Resume leave the subscription alone, and Stop is what ends it. Tying it to Pause
    // would make a restart asked for from a mode on top go unheard.
    EXPECT_TRUE(mode.IsRestartSubscribed()) << "a mode on top does not stop the restart";
    mode.Resume();
    EXPECT_TRUE(mode.IsRestartSubscribed());
    mode.Stop();
    EXPECT_FALSE(mode.IsRestartSubscribed());
    mode.Shutdown();

    // The caller owns the clone, hence the unique_ptr. It is taken from a mode already shut down,
    // so cloning must not rely on anything that was built by Initialise.
    std::unique_ptr<CGameModeQB> clone(mode.Clone());
    auto* copy = dynamic_cast<CGameModeCalibration*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetSetlistName(), "") << "the name is not copied";
    // The clone starts without an identity of its own: an empty set list name and the id -1.
    EXPECT_EQ(copy->GetGameModeId(), -1);
}

}  // namespace
