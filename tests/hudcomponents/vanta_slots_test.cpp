// Vanta power slot icons: set-up arguments by render position, uses only on
// change, shown through the pending mark once the HUD may appear, frozen by
// sleep, the configuration's switch, and the touch area with rotation.
#include "tests/hudcomponents/components_fixture.h"

#include <cstring>
#include <thread>

namespace {

using Strings = std::vector<std::string>;

// Helpers post events into the running HUD, then read the outcome from three places: the slots
// component, the movie's variables under _root, and the journal of calls made into the movie.
class VantaSlots : public HUDComponentsTest {
protected:
    CHUDVantaPowerSlotsComponent& Slots() { return Component<CHUDVantaPowerSlotsComponent>(); }
    // The defaults give a record in state 1 whose m_iUsesLeft is -1, which is why the expected
    // SetupIcon calls end in "Int -1".
    void Enable(CPlayer* p, i32 kind, u32 uses, i32 state = 1, i32 indexValue = -1) {
        CEventDataGuitarPlayerVantaPower e;
        e.m_pPlayer = p;
        e.m_iPlayerIndex = p->GetPlayerIndex();
        e.m_tSlotInfo.m_iIcon = kind;
        e.m_tSlotInfo.m_uStackedUses = uses;
        e.m_tSlotInfo.m_iState = state;
        e.m_tSlotInfo.m_iUsesLeft = indexValue;
        PostPayload("EVENT_VANTAPOWER_ENABLED", e);
    }
    void Player(const char* event, CPlayer* p) { PostPlayerEvent(event, p); }
    // The shell's rotation, delivered when this (the game) thread pumps.
    static void Rotate() {
        PostNothing(CVantaPowerIconWidget::kRotatingEvent);
        // The pump belongs to the helper: a count read right after Rotate() already includes
        // whatever the icon did in answer.
        EventManager::Instance().Dispatch();
    }
    bool IconVisible(u32 n) {
        // The movie counts its icons from 1 and the component from 0, so IconVisible(1) goes with
        // GetIcon(0) and IconVisible(2) with GetIcon(1).
        return Read(("_root.myGuitarVantaPowerSlot" + std::to_string(n) + ".visible").c_str()).GetBool();
    }
};

}  // namespace

TEST_F(VantaSlots, SetUpArgumentsFollowTheSlotCountAndTheUses) {
    CPlayer* a = AddScoredGuitarist(0);
    CPlayer* b = AddScoredGuitarist(1);
    Activate();
    BringOnScreen({a, b});
    // With two slots held the position sent is the slot index plus one, so a gets 1 and b gets 2.
    // The uses sent are one less than stacked but not below zero: 3 goes out as 2, and 0 stays 0.
    struct Case {
        CPlayer* player;
        u32 uses;
        const char* expected;
    } cases[] = {
        {a, 0, "SetupIcon(Int 3, Null, Boolean true, Boolean false, UInt 1, UInt 0, Int -1)"},
        {b, 3, "SetupIcon(Int 3, Null, Boolean true, Boolean false, UInt 2, UInt 2, Int -1)"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison with a one-entry list also proves that enabling
        // sets the icon up exactly once.
        Journal().Clear();
        Enable(c.player, 3, c.uses);
        EXPECT_EQ(Journal().CallsOf({"SetupIcon"}), Strings{c.expected});
    }
    // One slot: positions 0 and 1 as they are.
    Journal().Clear();
    // Record 1 still holds the three uses enabled for b, so the call below must send position 1
    // without the two-slot shift, and 3 - 1 = 2 uses.
    const CVantaPowerSlotInfo records[2] = {Slots().GetRecord(0), Slots().GetRecord(1)};
    Slots().GetIcon(1).SetupIcon(records, 1, 1);
    EXPECT_NE(Journal().CallsOf({"SetupIcon"}).at(0).find("UInt 1, UInt 2"), std::string::npos);
    EXPECT_EQ(Read("_root.myGuitarVantaPowerSlot2.position").GetNumeric(), 1.0);
}

TEST_F(VantaSlots, AnIconShowsOnlyForAPowerOfKindOneToEight) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    // These are the two kinds just outside the range 1 to 8. Each gets everything else an icon
    // needs, an activated player and an open appear window, so only the kind can keep it away.
    for (i32 kind : {0, 9}) {
        Enable(p, kind, 1);
        Player("EVENT_PLAYER_ACTIVATED", p);
        PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
        // Several frames, so that an icon which merely came late would still be caught.
        Frames(3);
        EXPECT_FALSE(IconVisible(1)) << "kind " << kind;
        EXPECT_FALSE(Slots().GetIcon(0).IsOnScreen());
    }
    // The appear window entered in the loop is still open, so a valid kind and an activation are
    // enough here and one frame shows the icon.
    Enable(p, 4, 2);
    Player("EVENT_PLAYER_ACTIVATED", p);
    Frames(1);
    EXPECT_TRUE(IconVisible(1));
    EXPECT_TRUE(Slots().IsRecordShown(0));
    // Showing the icon uses up the pending mark; a mark left set would ask for the same icon
    // again.
    EXPECT_FALSE(Slots().IsPending(0));
    EXPECT_EQ(Read("_root.myGuitarVantaPowerSlot1.kind").GetNumeric(), 4.0);
    // Sleep freezes it; waking shows it again.
    players->SendPlayerToSleep(0);
    // No frame runs between the sleep, the wake and their checks: both must act on the icon at
    // once, and waking must leave the fade settled rather than under way.
    EXPECT_TRUE(Slots().GetIcon(0).IsFrozen());
    EXPECT_FALSE(IconVisible(1));
    players->WakePlayer(0);
    EXPECT_EQ(Slots().GetIcon(0).GetFadeState(), CHUDFadeTimer::kSettled);
    EXPECT_TRUE(IconVisible(1));
    // Leaving the appear window hides it.
    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT");
    EXPECT_FALSE(Slots().GetIcon(0).IsOnScreen());
    EXPECT_FALSE(IconVisible(1));
}

TEST_F(VantaSlots, UsesReachTheIconOnlyWhenTheyChange) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    CGameponentGameToHUDData data;
    // Writes all three slot fields on every call, since the same block is published again and
    // again and keeps what the last call left in it.
    auto publish = [&](u32 uses, i32 index) {
        data.GetPlayerData(0).vantaPower.slot.m_uStackedUses = uses;
        data.GetPlayerData(0).vantaPower.slot.m_iUsesLeft = index;
        data.GetPlayerData(0).vantaPower.slot.m_iIcon = 2;
        PostPayload(CGameponentGameToHUDData::kPublishName, data);
    };
    // The rows build on each other, each compared with what the row before left in the icon. What
    // counts is the number shown, uses less one with a floor of 0: going from 0 to 1 use still
    // shows 0 and sends nothing, 3 shows 2, and a new index alone is enough to send both values.
    struct Case {
        u32 uses;
        i32 index;
        const char* sent;  // nullptr: nothing sent
    } cases[] = {
        {0, -1, nullptr},  // as the reset left it: 0 uses, index -1
        {1, -1, nullptr},  // one use is shown as 0, which it was
        {3, -1, "UpdateVantaPowerUses(Int 2, Int -1)"},
        {3, -1, nullptr},
        {3, 5, "UpdateVantaPowerUses(Int 2, Int 5)"},
        {0, 5, "UpdateVantaPowerUses(Int 0, Int 5)"},
    };
    for (const Case& c : cases) {
        Journal().Clear();
        publish(c.uses, c.index);
        const Strings calls = Journal().CallsOf({"UpdateVantaPowerUses"});
        if (c.sent) EXPECT_EQ(calls, Strings{c.sent}) << c.uses << " " << c.index;
        else EXPECT_TRUE(calls.empty()) << c.uses << " " << c.index;
    }
    // The published kind reaches the record too, although only the uses were ever sent on to the
    // icon.
    EXPECT_EQ(Slots().GetRecord(0).m_iIcon, 2);
}

TEST_F(VantaSlots, TheSecondSlotHidesBothIconsAndShowsThemAgainForTwo) {
    CPlayer* a = AddScoredGuitarist(0);
    CPlayer* b = AddScoredGuitarist(1);
    Activate();
    BringOnScreen({a});
    Enable(a, 1, 1);
    Enable(b, 2, 1);
    Player("EVENT_PLAYER_ACTIVATED", a);
    Frames(1);
    // The first icon has to be on screen before the second highway comes, or the single
    // DeactivateIcon call expected below would have nothing to hide.
    ASSERT_TRUE(IconVisible(1));
    Journal().Clear();
    PostPlayerEvent(HUDSystemEvents::kHighwayActivated, b);
    Frames(1);  // the slot is assigned: both hidden, both pending for two
    Frames(1);
    const Strings setups = Journal().CallsOf({"SetupIcon"});
    ASSERT_EQ(setups.size(), 2u);
    // The set-ups come in slot order with the two-slot positions 1 and 2. Each player has one use,
    // which is sent as 0.
    EXPECT_NE(setups[0].find("UInt 1, UInt 0"), std::string::npos) << setups[0];
    EXPECT_NE(setups[1].find("UInt 2, UInt 0"), std::string::npos) << setups[1];
    EXPECT_EQ(Journal().CallsOf({"DeactivateIcon"}).size(), 1u) << "the one on screen was hidden first";
    EXPECT_TRUE(IconVisible(1));
    EXPECT_TRUE(IconVisible(2));
}

// Role i holds slot i: with only the second highway on, an activation
// brings back the icon of slot 1, the one held.
TEST_F(VantaSlots, AnActivationShowsTheIconOfTheSecondSlotHeldAlone) {
    // Player 0 is added but its highway is not brought on, which leaves slot 0 free while player 1
    // holds slot 1.
    AddScoredGuitarist(0);
    CPlayer* b = AddScoredGuitarist(1);
    Activate();
    BringOnScreen({b});
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[0], -1);
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[1], 1);
    Enable(b, 2, 1);
    Frames(1);
    ASSERT_TRUE(IconVisible(2));
    // The icon must be off the screen first, so that the activation below really has to bring it
    // back.
    Player("EVENT_PLAYER_DEACTIVATED", b);
    Frames(1);
    ASSERT_FALSE(Slots().GetIcon(1).IsOnScreen());
    Player("EVENT_PLAYER_ACTIVATED", b);
    // Read before any frame runs: the event only sets the mark, and the next frame turns it into a
    // visible icon.
    EXPECT_TRUE(Slots().IsPending(1));
    // The count is the number of players held, here one, and not the slot's index plus one.
    EXPECT_EQ(Slots().GetPendingCount(1), 1u);
    Frames(1);
    EXPECT_TRUE(Slots().GetIcon(1).IsOnScreen());
    EXPECT_TRUE(IconVisible(2));
}

TEST_F(VantaSlots, ReadyAndTriggersGoToTheIconOfThePlayersPosition) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    // Only the player is filled in, so the events must find their icon through it; the slot record
    // keeps its defaults.
    CEventDataGuitarPlayerVantaPower e;
    e.m_pPlayer = p;
    PostPayload("EVENT_VANTAPOWER_READY", e);
    EXPECT_TRUE(Read("_root.myGuitarVantaPowerSlot1.ready").GetBool());
    PostPayload("EVENT_VANTAPOWER_COUNTDOWN_BEGUN", e);
    PostPayload("EVENT_VANTAPOWER_ACTIVATED", e);
    PostPayload("EVENT_VANTAPOWER_DEACTIVATED", e);
    EXPECT_FALSE(Read("_root.myGuitarVantaPowerSlot1.ready").GetBool());
    // The pairs follow the order of posting: countdown gives true and true, activation true and
    // false, deactivation false and false. Comparing the whole list also fixes their order and
    // number.
    EXPECT_EQ(Journal().CallsOf({"TriggerVantaPower"}),
              (Strings{"TriggerVantaPower(Boolean true, Boolean true)", "TriggerVantaPower(Boolean true, Boolean false)",
                       "TriggerVantaPower(Boolean false, Boolean false)"}));
    // The journal is not cleared in this test, so this covers the bring-up as well as the power
    // events.
    EXPECT_TRUE(Journal().CallsOf({"ShowIcon"}).empty());
}

TEST_F(VantaSlots, TheConfigurationSwitchKeepsEveryIconAway) {
    CGameConfig* config = GameConfig::Create();
    // Set before the HUD is activated, so the switch already holds when the first icon could be
    // set up.
    config->HideGuitarVantaPowerIcon = 1;
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Enable(p, 4, 1);
    Player("EVENT_PLAYER_ACTIVATED", p);
    Frames(2);
    EXPECT_FALSE(IconVisible(1));
    EXPECT_FALSE(Slots().GetIcon(0).IsReady()) << "never activated";
    // Checks the calls as well as the visibility: with the switch on, the movie is not even asked
    // to set up or show an icon.
    EXPECT_TRUE(Journal().CallsOf({"SetupIcon", "ShowIcon"}).empty());
    config->HideGuitarVantaPowerIcon = 0;
}

TEST_F(VantaSlots, TheTouchAreaIsPostedAndResentWhenAPhoneTurns) {
    link.touch = true;
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    std::vector<CEventDataHUDVantaPowerTouchable> areas;
    struct SAreas {
        std::vector<CEventDataHUDVantaPowerTouchable>* out;
        void On(u32, u32 kind, u32, uptr value) {
            // A payload of another kind gives null and is passed over. The area is copied, so the
            // test can read it after the event is over.
            if (const auto* t = PayloadAs<CEventDataHUDVantaPowerTouchable>(kind, value)) out->push_back(*t);
        }
    } sink{&areas};
    EventManager::Instance().Subscribe(CVantaPowerIconWidget::kTouchableEvent, EventDelegate(&sink, &SAreas::On));
    CVantaPowerIconWidget& icon = Slots().GetIcon(0);
    // Not laid out (hidden): all corners negative, retried on each update.
    icon.PublishTouchArea();
    EXPECT_EQ(icon.GetBoundsRetry(), 1);
    EXPECT_TRUE(areas.empty());
    Enable(p, 4, 1);
    Player("EVENT_PLAYER_ACTIVATED", p);
    Frames(1);
    ASSERT_EQ(areas.size(), 1u) << "the retry in the update";
    // The eight floats are two points of four, top left at 0 to 3 and bottom right at 4 to 7. Each
    // point is x, y, 0, 1, which is why index 3 must read 1.
    f32 corners[8];
    std::memcpy(corners, areas[0].m_tTouchArea, sizeof(corners));
    EXPECT_GT(corners[2 * 2 + 0], corners[0]) << "bottom right right of top left";
    EXPECT_EQ(corners[3], 1.0f);
    EXPECT_EQ(icon.GetWatchRotation(), 1) << "a phone watches its rotation";
    struct Case {
        bool portrait;
        size_t total;
    } turns[] = {{false, 1}, {true, 2}, {false, 3}, {false, 3}};
    // Only a real change of orientation sends again. The first turn reports landscape as before
    // and the total stays 1; portrait makes it 2, landscape 3, and landscape repeated leaves it at
    // 3.
    for (const Case& t : turns) {
        link.portrait = t.portrait;
        Rotate();
        EXPECT_EQ(areas.size(), t.total) << "portrait " << t.portrait;
    }
    // A tablet sends once per request and never on rotation.
    link.tablet = true;
    icon.PublishTouchArea();
    // Three areas came from the phone, and the explicit request adds the fourth. The turn to
    // portrait below would add a fifth on a phone, but must not on a tablet.
    EXPECT_EQ(areas.size(), 4u);
    link.portrait = true;
    Rotate();
    EXPECT_EQ(areas.size(), 4u);
    EventManager::Instance().Unsubscribe(CVantaPowerIconWidget::kTouchableEvent, EventDelegate(&sink, &SAreas::On));
}

// The shell turns the screen on its own thread: the icon hears of it only
// when the thread that built it pumps the events.
TEST_F(VantaSlots, ARotationFromTheShellsThreadIsHandledOnTheGameThread) {
    link.touch = true;
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Enable(p, 4, 1);
    Player("EVENT_PLAYER_ACTIVATED", p);
    Frames(1);
    CVantaPowerIconWidget& icon = Slots().GetIcon(0);
    std::vector<std::thread::id> seen;
    struct SAreas {
        std::vector<std::thread::id>* out;
        void On(u32, u32, u32, uptr) { out->push_back(std::this_thread::get_id()); }
    } sink{&seen};
    // Subscribed only after the icon is up, so the list starts with the explicit request below and
    // not with areas sent while it was appearing.
    EventManager::Instance().Subscribe(CVantaPowerIconWidget::kTouchableEvent, EventDelegate(&sink, &SAreas::On));
    struct SUnsubscribe {
        SAreas* sink;
        // Unsubscribing in a destructor also covers a failed ASSERT, which returns from the test
        // at once; the sink is on the stack and must not stay subscribed after that.
        ~SUnsubscribe() {
            EventManager::Instance().Unsubscribe(CVantaPowerIconWidget::kTouchableEvent, EventDelegate(sink, &SAreas::On));
        }
    } unsubscribe{&sink};
    icon.PublishTouchArea();
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(icon.GetWatchRotation(), 1);
    // The new orientation is in place before the thread starts, so the two threads do not touch it
    // at the same time.
    link.portrait = true;
    std::thread shell([] { PostNothing(CVantaPowerIconWidget::kRotatingEvent); });
    // Joined before the count is read, so a count still at 1 means the event is waiting and not
    // that the thread had yet to post it.
    shell.join();
    EXPECT_EQ(seen.size(), 1u) << "nothing ran on the shell's thread";
    EventManager::Instance().Dispatch();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], std::this_thread::get_id());
}

// The rectangle is in the touch screen's units: the stage is mapped onto
// the screen the shell reports, not onto the movie's viewport.
TEST_F(VantaSlots, TheTouchAreaIsMappedOntoTheTouchScreen) {
    struct CScreenLink final : CTestGameLink {
        f32 width = 0.0f, height = 0.0f;
        bool GetTouchScreenSize(f32& w, f32& h) override {
            // With the width still at zero no screen is reported, which makes the first request
            // below fall back to the movie's viewport.
            if (width <= 0.0f) return false;
            w = width;
            h = height;
            return true;
        }
    } screen;
    screen.touch = true;
    IHUDGameLink::Set(&screen);
    // Declared after screen and therefore destroyed before it, so the fixture's link is back in
    // place before the replacement goes away.
    struct SRestore {
        IHUDGameLink* link;
        ~SRestore() { IHUDGameLink::Set(link); }
    } restore{&link};
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    BringOnScreen({p});
    Enable(p, 4, 1);
    Player("EVENT_PLAYER_ACTIVATED", p);
    Frames(1);
    std::vector<CEventDataHUDVantaPowerTouchable> areas;
    struct SAreas {
        std::vector<CEventDataHUDVantaPowerTouchable>* out;
        void On(u32, u32 kind, u32, uptr value) {
            if (const auto* t = PayloadAs<CEventDataHUDVantaPowerTouchable>(kind, value)) out->push_back(*t);
        }
    } sink{&areas};
    EventManager::Instance().Subscribe(CVantaPowerIconWidget::kTouchableEvent, EventDelegate(&sink, &SAreas::On));
    struct SUnsubscribe {
        SAreas* sink;
        ~SUnsubscribe() {
            EventManager::Instance().Unsubscribe(CVantaPowerIconWidget::kTouchableEvent, EventDelegate(sink, &SAreas::On));
        }
    } unsubscribe{&sink};
    const f64 stageW = Read("root.stage.stageWidth").GetNumeric();
    const f64 stageH = Read("root.stage.stageHeight").GetNumeric();
    ASSERT_GT(stageW, 0.0);
    ASSERT_GT(stageH, 0.0);
    FlashKit::Viewport vp;
    // The offsets are not zero, so an area mapped onto the viewport by mistake differs from one
    // mapped onto the screen even where the sizes are alike.
    vp.iLeft = 10;
    vp.iTop = 20;
    vp.iWidth = vp.iBufferWidth = 960;
    vp.iHeight = vp.iBufferHeight = 540;
    ASSERT_NE(HUDMovie::Get(), nullptr);
    HUDMovie::Get()->SetViewport(vp);
    // No screen: the movie's viewport; from it the icon's stage corners.
    CVantaPowerIconWidget& icon = Slots().GetIcon(0);
    icon.PublishTouchArea();
    ASSERT_EQ(areas.size(), 1u);
    f32 corners[8];
    std::memcpy(corners, areas[0].m_tTouchArea, sizeof(corners));
    f32 stage[4];
    for (u32 i = 0; i < 2; ++i) {
        // Undoes the viewport mapping: take off the offset, then scale by stage over viewport. A
        // corner at x = 490 gives (490 - 10) / 960, half of the stage's width.
        stage[i * 2 + 0] = (corners[i * 4 + 0] - f32(vp.iLeft)) * f32(stageW) / f32(vp.iWidth);
        stage[i * 2 + 1] = (corners[i * 4 + 1] - f32(vp.iTop)) * f32(stageH) / f32(vp.iHeight);
    }
    ASSERT_GT(stage[2], stage[0]) << "the icon is laid out";
    const struct {
        f32 width, height;
    } screens[] = {{1136.0f, 640.0f}, {2048.0f, 1536.0f}, {f32(vp.iWidth) * 3.0f, f32(vp.iHeight) * 0.5f}};
    for (const auto& c : screens) {
        SCOPED_TRACE(c.width);
        screen.width = c.width;
        screen.height = c.height;
        areas.clear();
        icon.PublishTouchArea();
        ASSERT_EQ(areas.size(), 1u);
        std::memcpy(corners, areas[0].m_tTouchArea, sizeof(corners));
        for (u32 i = 0; i < 2; ++i) {
            // No offset is added here: a corner at half of the stage's width must land at 568 on
            // the screen 1136 wide.
            EXPECT_NEAR(corners[i * 4 + 0], stage[i * 2 + 0] * c.width / f32(stageW), 0.01f);
            EXPECT_NEAR(corners[i * 4 + 1], stage[i * 2 + 1] * c.height / f32(stageH), 0.01f);
            EXPECT_EQ(corners[i * 4 + 2], 0.0f);
            EXPECT_EQ(corners[i * 4 + 3], 1.0f);
        }
    }
}

TEST_F(VantaSlots, AFrozenIconShowsThroughThePendingMarkOnlyInAChannelOfTheFirstSetlistKind) {
    CPlayer* p = AddScoredGuitarist(0);
    Activate();
    PostPlayerEvent(HUDSystemEvents::kHighwayActivated, p);
    Frames(1);
    Enable(p, 4, 1);
    Player("EVENT_PLAYER_ACTIVATED", p);  // marked while off screen
    Frames(1);
    ASSERT_TRUE(Slots().IsPending(0)) << "the HUD may not appear yet";
    // Frozen by hand after the mark was set, so the icon is both pending and frozen when the
    // window opens.
    Slots().GetIcon(0).Conceal(true);
    ASSERT_TRUE(Slots().GetIcon(0).IsFrozen());
    PostNothing("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    Frames(2);
    EXPECT_TRUE(Slots().IsPending(0)) << "frozen, and no channel set list of the first kind";
    EXPECT_FALSE(IconVisible(1));
    // The mark has survived the frames before, so answering 1 is all it takes for the next frame
    // to show the icon. The plus turns the lambda into a plain function pointer.
    VantaSlotHooks::SetChannelSetlistTypeQuery(+[] { return 1; });
    Frames(1);
    EXPECT_FALSE(Slots().IsPending(0));
    EXPECT_EQ(Slots().GetIcon(0).GetFadeState(), CHUDFadeTimer::kSettled);
    EXPECT_TRUE(IconVisible(1));
    // The query is not set on this test's component, so it is taken away again before later tests
    // run.
    VantaSlotHooks::SetChannelSetlistTypeQuery(nullptr);
}
// The render-slot events carry both slots, free ones as -1: an icon is laid
// out for the players the slots hold, one alone in the one-player place.
TEST_F(VantaSlots, AnIconIsLaidOutForThePlayersTheSlotsHold) {
    CPlayer* a = AddScoredGuitarist(0);
    CPlayer* b = AddScoredGuitarist(1);
    Activate();
    BringOnScreen({a});
    EXPECT_EQ(Slots().GetPendingCount(0), 1u) << "one player held";
    EXPECT_FALSE(Slots().IsPending(1));
    Journal().Clear();
    Enable(a, 4, 1);
    Frames(1);
    ASSERT_TRUE(IconVisible(1));
    // A player alone has position 0; the first of two has position 1. The same variable tells the
    // two layouts apart through the rest of the test.
    EXPECT_EQ(Read("_root.myGuitarVantaPowerSlot1.position").GetNumeric(), 0.0);
    for (const std::string& s : Journal().CallsOf({"SetupIcon"}))
        EXPECT_NE(s.find("UInt 0, UInt 0"), std::string::npos) << "set up for one player: " << s;

    // A second player comes and goes: the first's icon, hidden as the
    // second left, comes back in the one-player place.
    Enable(b, 2, 1);
    PostPlayerEvent(HUDSystemEvents::kHighwayActivated, b);
    Frames(2);
    ASSERT_EQ(Read("_root.myGuitarVantaPowerSlot1.position").GetNumeric(), 1.0) << "first of two";
    // The two events do separate work: this one hides the first player's icon as well, and
    // kHighwayDeactivated then leads to slot 1 being free, after which the icon returns at
    // position 0.
    Player("EVENT_PLAYER_DEACTIVATED", b);
    ASSERT_FALSE(Slots().GetIcon(0).IsOnScreen());
    PostPlayerEvent(HUDSystemEvents::kHighwayDeactivated, b);
    Frames(2);
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[1], -1);
    EXPECT_TRUE(IconVisible(1));
    EXPECT_EQ(Read("_root.myGuitarVantaPowerSlot1.position").GetNumeric(), 0.0);
}
