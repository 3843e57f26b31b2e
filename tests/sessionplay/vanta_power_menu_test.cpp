#include "game/session/vanta_power_menu.h"

#include "../session/session_fixture.h"
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_to_hud.h"
#include "game/session/pause_controller.h"

#include <string>
#include <vector>

namespace {

// The guide and menus above the game, as far as the menu uses them: a log
// of the calls and the answers the test sets.
class CMenuHost : public IVantaPowerMenuHost {
public:
    // With these defaults nothing holds a menu back; a test changes only the answer it is about.
    bool menuSystem = true;
    bool gameFlag = false;
    bool suppressPending = false;
    // Indexed by stack. The host keeps shown up to date itself, while done is set by the tests.
    bool shown[2] = {};
    bool done[2] = {};
    std::vector<std::string> calls;
    bool IsGameFlagSet() override { return gameFlag; }
    bool IsPendingSuppressed() override { return suppressPending; }
    bool HasMenuSystem() override { return menuSystem; }
    void SetStackPort(u32 stack, i32 port) override { Call("port", stack, port); }
    void GoToMenu(const char* menu, u32 stack) override {
        calls.push_back(std::string("menu ") + menu + " " + std::to_string(stack));
        // The menu counts as shown from this call on, so the next Update can tell an open menu
        // from a closed one. The mask keeps the index within the two entries.
        shown[stack & 1] = true;
    }
    void PushMenuSystem(u32 stack) override { Call("push", stack, 0); }
    bool IsVantaPowerMenuShown(u32 stack) override { return shown[stack & 1]; }
    bool IsVantaPowerMenuDone(u32 stack) override { return done[stack & 1]; }
    void PauseGuide(i32 player) override { Call("pause", u32(player), 0); }
    void CloseOverlays(i32 player) override {
        Call("close", u32(player), 0);
        // This call names a player, not a stack. Player 0 maps to entry 0 and others to entry 1,
        // which fits because the tests put their guitar players in slots 0 and 1.
        shown[player == 0 ? 0 : 1] = false;
    }
    void RefreshStackRenderSlot(i32 port, i32 slot) override { Call("slot", u32(port), slot); }

private:
    // Each entry reads as the word and two numbers, such as "close 0 0". Calls with one argument
    // get a 0 in second place, so expected strings must include it.
    void Call(const char* what, u32 a, i32 b) {
        calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

class VantaPowerMenuTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The host is in place before the menu initialises and is taken away only after the menu
        // has shut down.
        IVantaPowerMenuHost::Install(&host);
        ASSERT_EQ(menu.Initialise(nullptr), 0u);
    }
    void TearDown() override {
        menu.Shutdown();
        IVantaPowerMenuHost::Install(nullptr);
        SessionTest::TearDown();
    }
    void Guitars(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            players->AddPlayer(i32(i), kGuitar, 10 + i);
            players->GetPlayerAtIndex(i32(i))->Activate();
        }
    }
    void SongBegin(bool counts) {
        CEventDataSongBegin e;
        e.m_bStageSong = counts;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&e));
        EventManager::Instance().Dispatch();
    }
    void Integer(const char* name, u32 slot) {
        // These events carry the slot as a plain integer in the value, not as a pointer to a
        // payload.
        EventManager::Instance().Post(CEventName(name), SEventArg{kEventArgInteger, 0, uptr(slot)});
        EventManager::Instance().Dispatch();
    }
    u32 Count(const std::string& prefix) const {
        u32 n = 0;
        // A search from position 0 backwards can match only at the start, so this is a prefix
        // test. "menu" therefore counts both players' menus, while "menu PlayerVantaPowerMenuP1"
        // counts one.
        for (const std::string& c : host.calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }

    CMenuHost host;
    CVantaPowerMenuGameponent menu;
};

// The menu gameponent holds an inventory listener for its whole life.
TEST_F(VantaPowerMenuTest, ItHearsInventoryUpdatesWhileItLives) {
    const char* kUpdated = "EVENT_QBTV_INVENTORY_UPDATED";
    EventManager& events = EventManager::Instance();
    // The fixture's own menu already listens at this point, so the test compares with this count
    // and not with zero. The listener comes with construction: Initialise is never called on the
    // second menu.
    const u32 before = events.ListenerCount(kUpdated);
    {
        CVantaPowerMenuGameponent other;
        ASSERT_NE(other.GetInventoryListener(), nullptr);
        EXPECT_EQ(events.ListenerCount(kUpdated), before + 1);
        events.Post(CEventName(kUpdated), EventArgNone);
        events.Dispatch();
        EXPECT_EQ(other.GetInventoryListener()->GetCalls(), 1u);
    }
    EXPECT_EQ(events.ListenerCount(kUpdated), before) << "gone with the gameponent";
}

TEST_F(VantaPowerMenuTest, ASongBeginOpensTheMenuOfTheFirstTwoGuitarPlayersAndItClosesAfterItsTime) {
    Guitars(3);
    // With 2.0 seconds, the frames of 0.5, 1.0 and 1.0 leave 1.5, then 0.5, then a timer held at 0
    // and not below, and the last of them closes the menus.
    menu.GetTuning().MiniVantaPowerMenuDisplayTime = 2.0f;
    SongBegin(true);
    EXPECT_TRUE(menu.IsShowPending(0));
    EXPECT_TRUE(menu.IsShowPending(1));
    // The trigger marks the third guitar player as well. Update has no menu for that position, so
    // the flag simply stays set.
    EXPECT_TRUE(menu.IsShowPending(2));
    menu.Update(0.5f);
    const i32 port0 = players->GetPlayerAtIndex(0)->GetInputPort();
    // Opening takes four calls in this order for each player, so the second player's begin at
    // index 4 and the menu call is at index 6.
    const std::vector<std::string> first = {
        "pause 0 0", "port 0 " + std::to_string(port0), "menu PlayerVantaPowerMenuP1 0", "push 0 0",
    };
    ASSERT_GE(host.calls.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(host.calls.begin(), host.calls.begin() + 4), first);
    EXPECT_EQ(host.calls[6], "menu PlayerVantaPowerMenuP2 1");
    EXPECT_EQ(Count("menu"), 2u) << "position 2 is never shown";
    EXPECT_FALSE(menu.IsShowPending(0));
    EXPECT_TRUE(menu.IsShowPending(2));
    EXPECT_FLOAT_EQ(menu.GetDisplayTimer(0), 2.0f - 0.5f) << "the opening frame counts down too";
    menu.Update(1.0f);
    EXPECT_EQ(Count("close"), 0u);
    menu.Update(1.0f);
    EXPECT_EQ(Count("close"), 2u);
    EXPECT_FLOAT_EQ(menu.GetDisplayTimer(0), 0.0f);
    menu.Update(1.0f);
    EXPECT_EQ(Count("menu"), 2u) << "not again until the next trigger";
}

// Three separate bars are tried in turn: no menu system, a song that does not count, and a session
// that suppresses pending. The counted song that began without a menu system must not leave a menu
// to open later, which the last count covers.
TEST_F(VantaPowerMenuTest, NothingOpensWithoutTheMenuSystemOrForAnUncountedSong) {
    Guitars(1);
    host.menuSystem = false;
    SongBegin(true);
    menu.Update(0.1f);
    EXPECT_TRUE(host.calls.empty());
    host.menuSystem = true;
    SongBegin(false);
    EXPECT_FALSE(menu.IsShowPending(0));
    host.suppressPending = true;
    SongBegin(true);
    EXPECT_FALSE(menu.IsShowPending(0)) << "the session keeps it from pending";
    menu.Update(0.1f);
    EXPECT_EQ(Count("menu"), 0u);
}

TEST_F(VantaPowerMenuTest, ADisconnectedGuitarIsNotShownAndFreezesAnOpenMenu) {
    Guitars(2);
    menu.GetTuning().MiniVantaPowerMenuDisplayTime = 1.0f;
    // Disconnected before the song begins, so this position's menu must not open at all. Position
    // 0 loses its guitar only after its menu is open.
    Integer("EVENT_PLAYER_GUITAR_DISCONNECTED", 1);
    EXPECT_FALSE(menu.IsGuitarConnected(1));
    SongBegin(true);
    menu.Update(0.1f);
    EXPECT_EQ(Count("menu PlayerVantaPowerMenuP1"), 1u);
    EXPECT_EQ(Count("menu PlayerVantaPowerMenuP2"), 0u) << "never shown while disconnected";
    Integer("EVENT_PLAYER_GUITAR_DISCONNECTED", 0);
    // The opening frame took 0.1 of the 1.0 second. Five more seconds pass here without touching
    // the remaining 0.9, and the first full second after reconnecting uses it up.
    for (int i = 0; i < 5; ++i) menu.Update(1.0f);
    EXPECT_EQ(Count("close"), 0u) << "the open menu stays";
    EXPECT_FLOAT_EQ(menu.GetDisplayTimer(0), 0.9f) << "its timer stopped";
    Integer("EVENT_PLAYER_GUITAR_CONNECTED", 0);
    menu.Update(1.0f);
    EXPECT_EQ(host.calls.back(), "close 0 0");
    Integer("EVENT_PLAYER_GUITAR_DISCONNECTED", 7);  // out of range: ignored
    EXPECT_TRUE(menu.IsGuitarConnected(0));
}

TEST_F(VantaPowerMenuTest, WithoutADisplayTimeTheMenuClosesOnlyWhenDone) {
    Guitars(1);
    // The rest of the test relies on the tuning value being unset by default. Then no countdown
    // runs, and ten seconds go by without a close.
    ASSERT_EQ(menu.GetTuning().MiniVantaPowerMenuDisplayTime, CCloudConfigValues::kNotSet);
    SongBegin(true);
    for (int i = 0; i < 10; ++i) menu.Update(1.0f);
    EXPECT_EQ(Count("menu"), 1u);
    EXPECT_EQ(Count("close"), 0u);
    host.done[0] = true;
    menu.Update(0.1f);
    EXPECT_EQ(Count("close"), 1u);
}

// With no running display time the bridge's every publication still shows
// a free slot: the open menu is left to the player, not entered again each
// frame; once it is closed a free slot opens it again.
TEST_F(VantaPowerMenuTest, AnOpenMenuIsNotEnteredAgainWhileItShows) {
    Guitars(1);
    CGameponentGameToHUDData data;
    data.SetPublishName(CGameponentGameToHUDData::kPublishName);
    data.players[0].vantaPower.slot.m_iPowerID = -1;  // free
    // One game frame: a publication with a free slot, which asks for the menu again, followed by
    // an Update that must notice the menu is already open.
    auto frame = [&] {
        EventManager::Instance().Post(CEventName(CGameponentGameToHUDData::kPublishName), SEventArg::Payload(&data, 5));
        EventManager::Instance().Dispatch();
        menu.Update(0.5f);
    };
    // An unset time and a time of zero must behave alike, since neither gives a running countdown.
    for (const f32 displayTime : {CCloudConfigValues::kNotSet, 0.0f}) {
        SCOPED_TRACE(displayTime);
        host.calls.clear();
        host.done[0] = false;
        menu.GetTuning().MiniVantaPowerMenuDisplayTime = displayTime;
        SongBegin(true);
        for (int i = 0; i < 5; ++i) frame();
        EXPECT_EQ(Count("menu"), 1u);
        EXPECT_EQ(Count("push"), 1u);
        EXPECT_EQ(Count("pause"), 1u);
        host.done[0] = true;
        frame();
        EXPECT_EQ(Count("close"), 1u);
        // With done cleared and the menu closed, the first of the next two frames opens it and the
        // second must leave it alone, giving two openings in all.
        host.done[0] = false;
        frame();
        frame();
        EXPECT_EQ(Count("menu"), 2u) << "a free slot opens the closed menu again";
        // Marks the menu as not shown for the next display time. The extra log entry does no harm
        // because each pass clears the log first.
        host.CloseOverlays(0);
    }
}

// No Update runs in this test, so the flags are seen just as the publications leave them. For
// position 1 a free slot sets the flag on one publication and the next clears it; position 0 keeps
// its flag through both.
TEST_F(VantaPowerMenuTest, AFreeVantaPowerSlotSetsTheMenuPendingAgain) {
    Guitars(2);
    CGameponentGameToHUDData data;
    data.SetPublishName(CGameponentGameToHUDData::kPublishName);
    data.players[0].vantaPower.slot.m_iPowerID = 5;   // a power in the slot
    data.players[1].vantaPower.slot.m_iPowerID = -1;  // free
    auto publish = [&] {
        EventManager::Instance().Post(CEventName(CGameponentGameToHUDData::kPublishName), SEventArg::Payload(&data, 5));
        EventManager::Instance().Dispatch();
    };
    publish();
    EXPECT_FALSE(menu.IsShowPending(0));
    EXPECT_TRUE(menu.IsShowPending(1));
    publish();
    EXPECT_FALSE(menu.IsShowPending(1)) << "a set flag is cleared by the next publication past position 0";
    data.players[0].vantaPower.slot.m_iPowerID = -1;
    publish();
    publish();
    EXPECT_TRUE(menu.IsShowPending(0)) << "position 0 stays pending";
    host.gameFlag = true;
    // From a cleared flag the next publication would set position 1 again, so finding it still
    // clear afterwards shows the game's flag at work.
    menu.SetShowPending(1, false);
    publish();
    EXPECT_FALSE(menu.IsShowPending(1)) << "muted by the game's flag";
}

TEST_F(VantaPowerMenuTest, RenderSlotMapsReachEachGuitarPlayersStack) {
    Guitars(2);
    CEventDataGuitarRoleRenderSlotMap map;
    map.m_auRenderSlots[0] = 1;  // render slot 0 shows guitar position 1
    map.m_auRenderSlots[1] = 5;
    map.m_uCount = 2;
    EventManager::Instance().Post(CEventName("EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED"), SEventArg::Payload(&map));
    EventManager::Instance().Dispatch();
    const i32 port0 = players->GetPlayerAtIndex(0)->GetInputPort();
    const i32 port1 = players->GetPlayerAtIndex(1)->GetInputPort();
    // The map goes from render slot to guitar position, and the host is told the reverse. Position
    // 0 is in no entry, so its player gets -1; position 1 is in entry 0, so its player gets 0. The
    // 5 belongs to no player and causes no call.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"slot " + std::to_string(u32(port0)) + " -1",
                                                    "slot " + std::to_string(u32(port1)) + " 0"}));
}

// Both menus wait for the guide: idle, or in the overlay of a schedule that
// has one. The second guitar player's also waits out the rivals countdown
// while either rivals flag is set, and never opens with the second flag.
class CGateHost : public CMenuHost {
public:
    // The plain host does not override these queries, so the other tests run on the interface's
    // own answers. The defaults here leave both menus free to open.
    bool guideIdle = true, overlayFlag = false, inOverlay = false, game = true, rivalsFlag = false;
    SRivalsState rivals;
    bool IsGuideIdle() override { return guideIdle; }
    bool IsScheduleOverlay() override { return overlayFlag; }
    bool IsInOverlay() override { return inOverlay; }
    bool HasGame() override { return game; }
    bool GetRivalsFlag() override { return rivalsFlag; }
    SRivalsState GetRivalsState() override { return rivals; }
};

TEST_F(VantaPowerMenuTest, TheMenusWaitForTheGuideAndTheSecondForTheRivalsCountdown) {
    struct SCase {
        const char* what;
        bool guideIdle, overlayFlag, inOverlay, game, rivalsFlag, flagA, flagB;
        f32 countdown;
        bool p1, p2;
    };
    // The first menu needs an idle guide, or both overlay flags together. The second needs that
    // too, and when a game exists and either rivals flag is set, it also needs a countdown of zero
    // and the second flag clear. Without a game or a rivals flag, a countdown of 2.0 and the
    // second flag have no effect, as the last two rows show.
    const SCase cases[] = {
        {"idle guide", true, false, false, true, false, false, false, 0.0f, true, true},
        {"guide busy", false, false, false, true, false, false, false, 0.0f, false, false},
        {"guide overlay of an overlay schedule", false, true, true, true, false, false, false, 0.0f, true, true},
        {"overlay schedule, guide not in overlay", false, true, false, true, false, false, false, 0.0f, false, false},
        {"rivals: countdown running", true, false, false, true, true, false, false, 2.0f, true, false},
        {"rivals: countdown done", true, false, false, true, true, false, false, 0.0f, true, true},
        {"rivals state's flag: countdown running", true, false, false, true, false, true, false, 2.0f, true, false},
        {"rivals: second flag", true, false, false, true, true, false, true, 0.0f, true, false},
        {"no game object", true, false, false, false, true, false, true, 2.0f, true, true},
        {"second flag without a rivals flag", true, false, false, true, false, false, true, 2.0f, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new host for each case, so neither an open menu nor old log entries carry over.
        CGateHost gate;
        gate.guideIdle = c.guideIdle;
        gate.overlayFlag = c.overlayFlag;
        gate.inOverlay = c.inOverlay;
        gate.game = c.game;
        gate.rivalsFlag = c.rivalsFlag;
        // The order is flag A, flag B, countdown, as in the table.
        gate.rivals = {c.flagA, c.flagB, c.countdown};
        IVantaPowerMenuHost::Install(&gate);
        // The players stay for the whole test, so they are added only in the first case.
        if (!players->GetPlayerAtIndex(0)) Guitars(2);
        // The flags are set directly, with no event, so the gates alone decide. They are set anew
        // each time because a menu that was held back or opened leaves them in different states.
        menu.SetShowPending(0, true);
        menu.SetShowPending(1, true);
        menu.Update(0.1f);
        u32 p1 = 0, p2 = 0;
        for (const std::string& call : gate.calls) {
            p1 += call == "menu PlayerVantaPowerMenuP1 0";
            p2 += call == "menu PlayerVantaPowerMenuP2 1";
        }
        EXPECT_EQ(p1 == 1, c.p1);
        EXPECT_EQ(p2 == 1, c.p2);
        // The gate goes out of scope here, so the fixture's host must be put back before anything
        // can reach the old pointer.
        IVantaPowerMenuHost::Install(&host);
    }
}
}  // namespace
