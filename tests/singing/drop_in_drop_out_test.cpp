/*
 * Tests the rules by which players join and leave a running song, driving CGameponentDropInDropOut
 * with scripted inputs. The fixture installs one CHost as the answer to the gameponent's questions
 * about controls, dialogs, the guide and the song state; a test changes its fields between steps.
 * A test adds players, initialises the gameponent, writes its inputs directly, then calls either a
 * single step such as UpdateDropIn or the whole Update. It then checks player activation, idle
 * times and posted events. Table rows share the fixture's host and player list, so a row has to
 * set or clear whatever an earlier one left behind.
 */
#include "game/config/game_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/drop_in_drop_out.h"
#include "game/services/game_data.h"
#include "platform/sound/sound_engine.h"
#include "singing_fixture.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/test_clock.h"

using namespace Singing;

namespace {

// What the layers around the session answer, set by each test.
class CHost final : public IDropInDropOutHost {
public:
    // A slot holds one pressed control at a time: with pressed[0] at 19, only a question about
    // control 19 for player 0 gets true. A null player or a negative index answers false, but the
    // upper end is not checked, so players must sit in slots 0 to 2.
    bool IsGameControlPressed(CPlayer* p, u32 k) override {
        return p && p->GetPlayerIndex() >= 0 && pressed[p->GetPlayerIndex()] == i32(k);
    }
    // The first argument is ignored, and of the UI controls only 13 ever counts as pressed. Code
    // that asks about another control sees no input even while uiPressed is set.
    bool IsUIControlPressed(u32, u32 k) override { return uiPressed && k == 13; }
    bool IsDialogOpen() override { return dialog; }
    bool IsGuideOpen() override { return guide; }
    bool IsTouched() override { return touched; }
    i32 GetPrimaryUserId() override { return primary; }
    bool DisablesInactivityTimeout() override { return noTimeout; }
    i32 GetSongState() override { return state; }
    bool IsGuideIdle() override { return guideIdle; }
    bool GuideHasPendingDialog() override { return pendingDialog; }
    i32 GetTransitionState() override { return transition; }
    f32 GetSongEndDelay(f32 fallback) override { return delay < 0.0f ? fallback : delay; }
    bool HasExternalDisplay() override { return external; }
    bool IsTouchGuitar() override { return touchGuitar; }
    bool IsMultiplayerEnabled() override { return multiplayer; }
    bool external = false, touchGuitar = false, multiplayer = false;
    f32 delay = -1.0f;  // below 0: the gameponent's own value
    i32 state = -1;
    bool guideIdle = false, pendingDialog = false;
    i32 transition = -1;
    // One control number per slot. Control 0 is a real control that joins, so -1 stands for
    // nothing pressed.
    i32 pressed[3] = {-1, -1, -1};
    bool uiPressed = false, dialog = false, guide = false, touched = false, noTimeout = false;
    // Compared with the user numbers that Guitarist hands out: 20 is the guitarist in slot 0, 21
    // the one in slot 1. -1 means no primary user.
    i32 primary = -1;
};

// The online errors' contents, read while they are delivered.
struct SErrorCapture {
    // The destructor builds the same delegate from this object's address to unsubscribe, so the
    // capture has to stay where it was constructed and must not be copied.
    SErrorCapture() { EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &SErrorCapture::On)); }
    ~SErrorCapture() { EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &SErrorCapture::On)); }
    // The fields become text inside the callback, so the capture keeps no pointer to the event
    // object once the delivery is over. An argument that PayloadAs does not accept adds nothing.
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value))
            texts.push_back(std::to_string(e->m_iSource) + " " + std::to_string(e->m_iCode) + " " +
                            std::to_string(e->m_iValueC) + " " + std::to_string(e->m_iValueD) + " " +
                            e->m_szOptionKey.c_str() + " " + e->m_szDescriptionKey.c_str());
    }
    std::vector<std::string> texts;
};

class DropInDropOut : public SingingTest {
protected:
    // The base fixture comes first, as it provides what the tests build on. The host is in place
    // before a test body creates its gameponent.
    void SetUp() override {
        SingingTest::SetUp();
        IDropInDropOutHost::Install(&host);
    }
    // Undoes SetUp in reverse. The host is a member of this fixture, so leaving it installed would
    // keep a pointer to a destroyed object.
    void TearDown() override {
        IDropInDropOutHost::Install(nullptr);
        SingingTest::TearDown();
    }
    // The song machine in a state (its index).
    void State(i32 index) { host.state = index; }
    // The user number follows from the slot: slot 0 gives user 20, slot 1 gives 21, slot 2 gives
    // 22. Tests rely on this when they name the primary user. Without activation the player exists
    // but is out, which is the starting point for the join tests.
    CPlayer* Guitarist(i32 slot, bool activated) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, 20 + u32(slot));
        if (activated) p->Activate();
        return p;
    }
    // A frame on the highway: a track in play and every player's notes in view.
    void Frame(CGameponentDropInDropOut& d, f32 dt = 1.0f) {
        d.m_track.m_iLoadState = 1;
        for (bool& f : d.m_activeGameplay.m_notesInView.m_abFlags) f = true;
        d.Update(dt);
    }
    CHost host;
};

TEST_F(DropInDropOut, WhichControlsJoinInWhichSongStates) {
    // Control 19 is the mirror image of the lane controls: it joins in states 7, 9 and 11 but not
    // in 5, while control 0 joins in 4 and is refused in 7. The rows with 11, 14, 18, 22 and 25
    // use state 4, where control 0 does join, so their refusal comes from the control and not from
    // the state.
    const struct {
        u32 control;
        i32 state;
        bool joins;
    } cases[] = {
        {0, 4, true},   {10, 3, true},  {12, 6, true},  {28, 4, true}, {11, 4, false}, {14, 4, false}, {18, 4, false},
        {22, 4, false}, {25, 4, false}, {0, 7, false},  {19, 7, true}, {19, 9, true},  {19, 11, true}, {19, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " state " << c.state);
        // Rows share the player list; without this the player that joined in one row would still
        // occupy slot 0 in the next.
        players->RemoveAllPlayers();
        CPlayer* p = Guitarist(0, false);
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        State(c.state);
        host.pressed[0] = i32(c.control);
        d.UpdateDropIn(*p);
        EXPECT_EQ(p->IsActivated(), c.joins);
        d.Shutdown();
    }
}

// The first player also joins by touching the screen, in the song itself and
// only on the device's own screen; a guitar control it pressed comes first.
TEST_F(DropInDropOut, TheFirstPlayerJoinsByTouchOnTheDevicesOwnScreen) {
    // The column held means a lane is already down on the guitar, enables whether the join also
    // switches multiplayer on, and idleAfter what is left of an idle time that starts at 5. An
    // open dialog refuses the join yet still clears the time, whereas an external screen or the
    // results leave it at 5, because there the touch does not count as input at all.
    const struct {
        const char* name;
        i32 state;
        bool dialog, external, touchGuitar, multiplayer, held;
        bool joins, enables;
        f32 idleAfter;
    } cases[] = {
        {"a touch", 4, false, false, false, false, false, true, true, 0.0f},
        {"in lead-out", 6, false, false, false, false, false, true, true, 0.0f},
        {"touch play", 4, false, false, true, false, false, true, false, 0.0f},
        {"multiplayer already on", 4, false, false, false, true, false, true, false, 0.0f},
        {"a dialog open", 4, true, false, false, false, false, false, false, 0.0f},
        {"an external screen", 4, false, true, false, false, false, false, false, 5.0f},
        {"at the results", 7, false, false, false, false, false, false, false, 5.0f},
        {"a held lane", 4, false, false, false, false, true, false, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players->RemoveAllPlayers();
        State(c.state);
        CPlayer* p = Guitarist(0, false);
        host.touched = true;
        host.dialog = c.dialog;
        host.external = c.external;
        host.touchGuitar = c.touchGuitar;
        host.multiplayer = c.multiplayer;
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        // Starting above 0 lets the row tell a cleared idle time from an untouched one; from 0
        // both would look the same.
        d.m_afIdleTime[0] = 5.0f;
        // A held lane is input by itself, so it clears the idle time, but it also takes precedence
        // over the touch and the player stays out.
        d.m_guitarInput.entries[0].heldMask = c.held ? 1u : 0u;
        CEventLog log({"EVENT_MULTIPLAYER_ENABLE", "EVENT_PLAYER_WOKEN_UP"});
        d.UpdateDropIn(*p);
        EXPECT_EQ(p->IsActivated(), c.joins);
        EXPECT_EQ(log.Count("EVENT_PLAYER_WOKEN_UP"), c.joins ? 1u : 0u);
        EXPECT_EQ(log.Count("EVENT_MULTIPLAYER_ENABLE"), c.enables ? 1u : 0u);
        EXPECT_EQ(d.GetIdleTime(0), c.idleAfter);
        d.Shutdown();
    }
    host.touched = host.dialog = host.external = host.touchGuitar = host.multiplayer = false;
}

TEST_F(DropInDropOut, ARefusedJoinActivatesNobodyAndClearsTheIdleTime) {
    State(4);
    for (int why = 0; why < 2; ++why) {
        SCOPED_TRACE(why);
        players->RemoveAllPlayers();
        CPlayer* p = Guitarist(0, false);
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        // The first pass refuses because of a dialog, the second because of the guide. Control 0
        // in state 4 would join otherwise, and the press still counts as activity, so the 5
        // seconds go to 0.
        host.dialog = why == 0;
        host.guide = why == 1;
        d.m_afIdleTime[0] = 5.0f;
        host.pressed[0] = 0;
        d.UpdateDropIn(*p);
        EXPECT_FALSE(p->IsActivated());
        EXPECT_EQ(d.GetIdleTime(0), 0.0f);
        d.Shutdown();
    }
}

// The custom-guitar requests' contents, read while they are delivered.
struct SGuitarCapture {
    SGuitarCapture() { EventManager::Instance().Subscribe(kName, EventDelegate(this, &SGuitarCapture::On)); }
    ~SGuitarCapture() { EventManager::Instance().Unsubscribe(kName, EventDelegate(this, &SGuitarCapture::On)); }
    // The text ends in " player" when the request carries a player pointer. An exact comparison
    // with a text that lacks this ending therefore also checks that the pointer is null.
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataCustomGuitar>(kind, value))
            texts.push_back(std::to_string(e->m_iPlayerIndex) + " " + std::to_string(e->m_iGuitarIndex) + " " +
                            e->m_pszGuitarName.c_str() + " " + std::to_string(e->m_iGuitarID) + " " +
                            std::to_string(int(e->m_bEquipped)) + (e->m_pPlayer ? " player" : ""));
    }
    static constexpr const char* kName = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";
    std::vector<std::string> texts;
};

TEST_F(DropInDropOut, AFurtherPlayerAsksForItsGuitarUnderItsPositionsHUDName) {
    CGameConfig* config = GameConfig::Create();
    const struct {
        bool override2;
        const char* name;
    } cases[] = {{false, "HWLPrimary"}, {true, "SecondGuitar"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players->RemoveAllPlayers();
        State(4);
        // Slot 0 must already be in play; that makes the guitarist in slot 2 a further player,
        // with a guitar request to make.
        Guitarist(0, true);
        CPlayer* second = Guitarist(2, false);
        config->HUDGuitarType2UseOverride = c.override2;
        // The override text is set in both rows, so the first row shows that the flag decides:
        // with it off the name stays HWLPrimary although SecondGuitar is available.
        CopyConfigText(config->HUDGuitarType2Override, "SecondGuitar");
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        SGuitarCapture guitars;
        host.pressed[2] = 3;
        d.UpdateDropIn(*second);
        EXPECT_TRUE(second->IsActivated());
        // Slot 2 is the second guitarist: position 1.
        EXPECT_EQ(guitars.texts, std::vector<std::string>{std::string("2 1 ") + c.name + " -1 1"});
        d.Shutdown();
    }
    GameConfig::Destroy();
}

TEST_F(DropInDropOut, AnIdleGuitaristDropsOutAfterTheIdleTime) {
    const struct {
        bool arena;
        f32 limit;
    } cases[] = {{false, 15.0f}, {true, 45.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        players->RemoveAllPlayers();
        State(4);
        CPlayer* p = Guitarist(0, true);
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        // A round other than 0 puts the game in the arena, which raises the idle limit from 15 to
        // 45 seconds.
        d.m_rivalsArena.m_tFigures.m_uRound = c.arena ? 1 : 0;
        CEventLog log({"EVENT_QBTV_VIDEO_MODE_ENTERED"});
        // Stops one second short of the limit: for 15 it runs t from 1 to 14, which is 14 frames.
        // The single frame after it brings the idle time to exactly 15 and the player drops, so
        // the limit itself already counts as too long.
        for (f32 t = 1.0f; t < c.limit; t += 1.0f) Frame(d);
        EXPECT_TRUE(p->IsActivated()) << "still in before the limit";
        Frame(d);
        EXPECT_FALSE(p->IsActivated());
        EXPECT_EQ(log.Count("EVENT_QBTV_VIDEO_MODE_ENTERED"), 1u);
        d.Shutdown();
    }
}

// An idle first player stays in while the player on input port 1 plays or
// sleeps; a remote player there, or one neither playing nor asleep, does
// not keep it, and goes out with it.
TEST_F(DropInDropOut, APlayerOnPortOneKeepsTheIdleFirstPlayerInWhileItPlaysOrSleeps) {
    enum Second { kNone, kPlaying, kAsleep, kRemote, kIdle };
    const struct {
        const char* name;
        Second second;
        bool dropped;
    } cases[] = {
        {"nobody on port 1", kNone, true},      {"a player who plays", kPlaying, false},
        {"a player asleep", kAsleep, false},    {"a remote player", kRemote, true},
        {"a player neither playing nor asleep", kIdle, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players->RemoveAllPlayers();
        State(4);
        CPlayer* first = Guitarist(0, true);
        // A remote player is added as active and marked remote afterwards, so it differs from the
        // playing one by that mark alone. The sleeping and the idle player both start out of play,
        // and only SendToSleep separates them.
        CPlayer* second = c.second == kNone ? nullptr : Guitarist(1, c.second == kPlaying || c.second == kRemote);
        if (c.second == kAsleep) second->SendToSleep();
        if (c.second == kRemote) second->Find<CPlayerDataRemote>()->m_bRemote = 1;
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        // UpdateIdleAndJoinPrompt is called directly instead of through Frame, so the track state
        // and the first player's notes flag are set by hand. One step of 16 seconds passes the
        // limit of 15 at once.
        d.m_track.m_iLoadState = 1;
        d.m_activeGameplay.m_notesInView.m_abFlags[0] = true;
        d.UpdateIdleAndJoinPrompt(16.0f, *first);
        EXPECT_EQ(first->IsActivated(), !c.dropped);
        if (second && c.dropped) {
            EXPECT_FALSE(second->IsActivated()) << "it goes out with the first player";
        }
        // Holds in both outcomes: a drop-out must not leave its request behind for a later frame,
        // and a player who is kept in must not have one pending.
        EXPECT_EQ(d.m_auDropOutRequest[0], 0u) << "a request is consumed or never made";
        d.Shutdown();
    }
}

// The join prompt follows the prompt flag of the player's section only
// while nobody plays and the guide holds no dialog; with the guide open the
// first player must have idled past the limit, and the sound state stands in
// for the HUD's requests.
TEST_F(DropInDropOut, TheJoinPromptIsAskedForOnlyWhenItChanges) {
    Snd::SInitSettings settings;
    // The null sink gives the test an engine whose states can be set and read without an audio
    // device.
    settings.eSink = Snd::SINK_NULL;
    ASSERT_EQ(Snd::Init(settings, nullptr), Snd::RESULT_SUCCESS);
    const u32 group = CGameponentDropInDropOut::kPromptStateGroup;
    const u32 on = CGameponentDropInDropOut::kPromptState;
    // The column posts is the full, ordered list of HUD events over the whole row, and stateShown
    // the sound state while the prompt is up. The last row shows the prompt through the sound
    // state alone, with no HUD event. Its first step of 16 seconds is past the idle limit of 15;
    // the row before differs only in its step of 1.
    const struct {
        const char* name;
        bool playing, guide, pending;
        f32 firstStep;
        bool shown;
        std::vector<std::string> posts;
        u32 stateShown;
    } cases[] = {
        {"nobody plays", false, false, false, 1.0f, true,
         {"EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED", "EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED"}, 0},
        {"a guitarist plays", true, false, false, 1.0f, false, {}, 0},
        {"the guide holds a dialog", false, false, true, 1.0f, false, {}, 0},
        {"the guide open, the first player idle a while", true, true, false, 1.0f, false, {}, 0},
        {"the guide open, the first player idle past the limit", true, true, false, 16.0f, true, {}, on},
    };
    const std::vector<std::string> names = {"EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED",
                                            "EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players->RemoveAllPlayers();
        State(4);
        // The sound state belongs to the engine and not to the gameponent, so it outlives a row
        // and has to start from 0 here.
        Snd::SetState(group, 0);
        CPlayer* p = Guitarist(0, c.playing);
        host.guide = c.guide;
        host.pendingDialog = c.pending;
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        CEventLog log(names);
        d.m_activeGameplay.m_insideSection.m_abFlags[0] = true;
        Frame(d, c.firstStep);
        // A second run under unchanged conditions: a request repeated on each frame would put a
        // second show event into the log and break the comparison below.
        Frame(d, 0.0f);
        EXPECT_EQ(Snd::GetState(group), c.stateShown);
        EXPECT_EQ(d.IsJoinPromptShown(), c.shown);
        // Leaving the section must take the prompt down again, either by the hide event or by
        // returning the sound state to 0.
        d.m_activeGameplay.m_insideSection.m_abFlags[0] = false;
        Frame(d, 0.0f);
        EXPECT_FALSE(d.IsJoinPromptShown());
        EXPECT_EQ(log.posts, c.posts);
        EXPECT_EQ(Snd::GetState(group), 0u);
        EXPECT_EQ(p->IsActivated(), c.playing) << "nobody drops out with the guide open";
        d.Shutdown();
    }
    host.guide = host.pendingDialog = false;
    Snd::Term();
}

TEST_F(DropInDropOut, ReasonBitsKeepAPlayerInUntilEveryOneIsCleared) {
    State(4);
    CPlayer* p = Guitarist(0, true);
    CGameponentDropInDropOut d;
    d.Initialise(nullptr);
    // The payload lives on this lambda's stack, and the test reads the mask straight after a call,
    // so the handler has to run inside Post. The requester value is a set of bits: enabled false
    // sets them in the player's mask, enabled true clears them.
    auto set = [&](bool enabled, u32 bits) {
        CEventDataSetDropInDropOutEnabled e;
        e.m_iPlayerIndex = 0;
        e.m_pPlayer = p;
        e.m_bEnabled = enabled;
        e.m_uRequester = bits;
        EventManager::Instance().Post(CEventName("EVENT_PLAYER_SET_DROP_OUT_ENABLED"), SEventArg::Payload(&e));
    };
    set(false, 1);
    set(false, 1);
    set(false, 2);
    // Thirty seconds is twice the idle limit. The mask is 3 by now: bit 1 set twice, then bit 2
    // added.
    for (int i = 0; i < 30; ++i) Frame(d);
    EXPECT_TRUE(p->IsActivated()) << "never dropped while a reason holds it";
    set(true, 1);
    EXPECT_EQ(d.m_auDropOutDisable[0], 2u) << "the same bit twice needs one clear";
    set(true, 2);
    // Sixteen seconds exceed the limit even if the idle time starts again from 0 when the last bit
    // goes.
    for (int i = 0; i < 16; ++i) Frame(d);
    EXPECT_FALSE(p->IsActivated());
    // Input of the slot keeps the idle time at 0.
    p->Activate();
    d.m_afIdleTime[0] = 10.0f;
    // The guitar entries are indexed by slot. A strum alone counts as input, so the seeded 10
    // seconds are cleared without a control being pressed.
    d.m_guitarInput.entries[0].strum = 1;
    d.UpdateDropIn(*p);
    EXPECT_EQ(d.GetIdleTime(0), 0.0f);
    d.Shutdown();
}

// A drop-out asked for a player who is already out does not throw it out
// again when it later joins; one asked for a player in play still does.
TEST_F(DropInDropOut, ADropOutAskedForWhileOutDoesNotUndoALaterJoin) {
    // The request names its target by slot only, with a null player pointer.
    auto dropOut = [](i32 slot) {
        CEventDataPlayer e(slot, nullptr);
        EventManager::Instance().Post(CEventName("EVENT_GAMEPLAY_DROP_OUT_PLAYER"), SEventArg::Payload(&e));
    };
    // Slot 0 is tried with nobody else in play, slot 2 with the first player already in.
    for (const i32 slot : {0, 2}) {
        SCOPED_TRACE(slot);
        players->RemoveAllPlayers();
        // Returns all answers to their defaults, including the pressed controls of the former
        // pass. The assignment keeps the object's address, so the installed pointer stays valid.
        host = CHost();
        State(4);
        if (slot != 0) Guitarist(0, true);
        CPlayer* p = Guitarist(slot, false);
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        dropOut(slot);
        // This frame has to use up the request made while the player was out. If it stayed
        // pending, it would throw the player out after the join below.
        Frame(d);
        ASSERT_FALSE(p->IsActivated());
        host.pressed[slot] = 0;
        Frame(d);
        EXPECT_TRUE(p->IsActivated()) << "the join stands";
        host.pressed[slot] = -1;
        // One more frame with the control released: a request that only takes effect a frame after
        // the join would show here.
        Frame(d);
        EXPECT_TRUE(p->IsActivated());
        dropOut(slot);
        Frame(d);
        EXPECT_FALSE(p->IsActivated()) << "asked in play, it drops";
        d.Shutdown();
    }
}

// The reason bits go to the payload's player's own slot; an index alone
// names nobody.
TEST_F(DropInDropOut, EnablingRequestsTakeTheSlotOfTheirPlayer) {
    CPlayer* p = Guitarist(0, true);
    CGameponentDropInDropOut d;
    d.Initialise(nullptr);
    // The second row names slot 2 but passes the player of slot 0, and the bits must land in slot
    // 0. The third has a valid index and no player, and must change nothing.
    const struct {
        const char* what;
        i32 index;
        CPlayer* player;
        u32 mask;
    } cases[] = {
        {"the player, no index", -1, p, 4},
        {"the player under another index", 2, p, 4},
        {"an index without a player", 0, nullptr, 0},
    };
    // The masks are references to the gameponent's own arrays, so the fill in the loop below
    // writes into the live object. They stay writable through the const rows because const does
    // not reach through a reference. The gameponent must outlive this table.
    const struct {
        const char* event;
        u32 (&masks)[CGameponentDropInDropOut::kSlots];
    } events[] = {{"EVENT_PLAYER_SET_DROP_OUT_ENABLED", d.m_auDropOutDisable},
                  {"EVENT_PLAYER_SET_DROP_IN_ENABLED", d.m_auDropInDisable}};
    for (const auto& [event, masks] : events) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << event << ": " << c.what);
            // Clears the bits of the row before; otherwise the value 4 left in slot 0 would make
            // the row without a player fail.
            std::fill(std::begin(masks), std::end(masks), 0u);
            CEventDataSetDropInDropOutEnabled e;
            e.m_iPlayerIndex = c.index;
            e.m_pPlayer = c.player;
            e.m_bEnabled = false;
            e.m_uRequester = 4;
            EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&e));
            EXPECT_EQ(masks[0], c.mask);
            EXPECT_EQ(masks[2], 0u);
        }
    }
    d.Shutdown();
}

TEST_F(DropInDropOut, TheInactivityDialogIsAskedForOnceAfterTheLongIdleTime) {
    // The dialog needs both the option given to the constructor and a host that does not disable
    // the timeout. The last two rows take away one condition each.
    const struct {
        bool option, noTimeout;
        size_t posts;
    } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << c.noTimeout);
        host.noTimeout = c.noTimeout;
        CGameponentDropInDropOut d(c.option);
        d.Initialise(nullptr);
        CEventLog log({"ERROR_ONLINE"});
        SErrorCapture errors;
        // Exactly 1200 seconds is not enough. The first of the five steps that follow brings the
        // time to 1201 and asks for the dialog, and the other four must not ask again.
        d.Update(1200.0f);
        EXPECT_EQ(log.posts.size(), 0u) << "not above the limit yet";
        for (int i = 0; i < 5; ++i) d.Update(1.0f);
        EXPECT_EQ(log.posts.size(), c.posts);
        if (c.posts) {
            EXPECT_EQ(errors.texts, std::vector<std::string>{"9 0 0 2 STR_DIALOGOPTION_INACTIVITY STR_DIALOGDESCRIPTION_INACTIVITY"});
            // Input clears the time; a new idle stretch asks again.
            host.uiPressed = true;
            d.Update(1.0f);
            EXPECT_EQ(d.GetInactivityTime(), 0.0f);
            host.uiPressed = false;
            // From 0 a single step of 1201 passes the limit, so the count goes from 1 to 2. This
            // shows that the input also re-arms the request and does not merely reset the time.
            d.Update(1201.0f);
            EXPECT_EQ(log.posts.size(), 2u);
        }
        d.Shutdown();
    }
}

// The game data's onboarding flag, told by its events, holds the time.
TEST_F(DropInDropOut, OnboardingHoldsTheInactivityTime) {
    CGameData data;
    data.SubscribeHandlers();
    CGameponentDropInDropOut d(true);
    d.Initialise(nullptr);
    d.Update(10.0f);
    EXPECT_EQ(d.GetInactivityTime(), 10.0f);
    EventManager::Instance().Post(CEventName("EVENT_QBTV_ONBOARDING_STARTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    // These 2000 seconds would be far over the limit but add nothing. Onboarding pauses the time
    // rather than clearing it: it stays at 10 and later goes on to 10 + 5 = 15.
    d.Update(2000.0f);
    EXPECT_EQ(d.GetInactivityTime(), 10.0f);
    EventManager::Instance().Post(CEventName("EVENT_QBTV_ONBOARDING_ENDED"), EventArgNone);
    EventManager::Instance().Dispatch();
    d.Update(5.0f);
    EXPECT_EQ(d.GetInactivityTime(), 15.0f);
    d.Shutdown();
    data.UnsubscribeHandlers();
}

// The published inventory's play pass holds the inactivity time while it
// is active; once it has ended (or with no inventory) the time runs on.
TEST_F(DropInDropOut, AnActivePlayPassHoldsTheInactivityTime) {
    constexpr i64 kNow = 1798934400000;
    // The clock reads from this local, so the test can move time by hand. Clock::Destroy at the
    // end runs while the local still exists.
    CTestClock clock{kNow};
    Clock::Create().AddProvider(&clock, 1);
    CGameponentDropInDropOut d(true);
    d.Initialise(nullptr);
    CEventLog log({"ERROR_ONLINE"});
    d.Update(10.0f);
    EXPECT_EQ(d.GetInactivityTime(), 10.0f) << "no inventory";
    {
        // The world lives in its own block, so the steps before it run without an inventory. The
        // gameponent is shut down inside the block, before the inventory goes away.
        CInventoryWorld world;
        ASSERT_NO_FATAL_FAILURE(world.Start());
        d.Update(5.0f);
        EXPECT_EQ(d.GetInactivityTime(), 15.0f) << "an inventory without a pass";
        CPlayPass& pass = world.inventory->GetPlayPass();
        // The unary plus turns the captureless lambda into a plain function pointer.
        pass.SetUserSource(CPlayPass::UserSource::FromFunction(+[]() -> u32 { return 1; }));
        world.Frame();
        pass.SetEndTime(kNow + 60000);
        ASSERT_TRUE(world.inventory->IsPlayPassActive());
        d.Update(2000.0f);
        EXPECT_EQ(d.GetInactivityTime(), 15.0f) << "the pass holds it";
        EXPECT_TRUE(log.posts.empty());
        // The clock is set to the end time itself, not past it: a pass is no longer active at that
        // very millisecond.
        clock.ms = kNow + 60000;  // the pass has ended
        ASSERT_FALSE(world.inventory->IsPlayPassActive());
        // 15 + 1186 = 1201, just over the limit of 1200, so the dialog is asked for in this one
        // step. It also proves that the 2000 seconds under the pass were not counted later.
        d.Update(1186.0f);
        EXPECT_EQ(d.GetInactivityTime(), 1201.0f);
        EXPECT_EQ(log.posts.size(), 1u);
        d.Shutdown();
    }
    Clock::Destroy();
}

// A playable song end with the primary user's player out starts the
// stopwatch; multiplayer ends once it reaches the delay the host gives (0
// by default), once.
TEST_F(DropInDropOut, ASongEndWithoutThePrimaryUserEndsMultiplayerOnce) {
    // A delay of -1 makes the host hand back the gameponent's own value. The last row has all the
    // conditions for ending multiplayer, but its delay of 3600 is not reached within the few
    // updates.
    const struct {
        bool primaryIn, playable;
        f32 delay;
        size_t posts;
    } cases[] = {{false, true, -1.0f, 1}, {true, true, -1.0f, 0}, {false, false, -1.0f, 0}, {false, true, 3600.0f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primaryIn << c.playable << " delay " << c.delay);
        players->RemoveAllPlayers();
        Guitarist(0, c.primaryIn);
        host.primary = 20;
        host.delay = c.delay;
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        CEventLog log({"EVENT_MULTIPLAYER_DISABLE"});
        d.Update(0.1f);
        EXPECT_EQ(log.posts.size(), 0u) << "a stopped stopwatch never ends it";
        CEventDataSongEnd end;
        end.m_bStageSong = c.playable;
        // The address is taken as IObject* before it becomes an integer, because a base part may
        // lie at another address than the whole object and the integer no longer carries a type.
        d.OnSongEnd(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&end)));
        // Three updates, so that an event posted again after the first would raise the count above
        // 1.
        for (int i = 0; i < 3; ++i) d.Update(0.1f);
        EXPECT_EQ(log.posts.size(), c.posts);
        d.Shutdown();
    }
    host.primary = -1;
    host.delay = -1.0f;
}

// The song end's count toward ending multiplayer stops when the primary
// user joins again, also while multiplayer is still on (which it is until
// that count runs out).
TEST_F(DropInDropOut, ThePrimaryUsersReturnStopsTheCountToEndMultiplayer) {
    for (bool multiplayerOn : {false, true}) {
        SCOPED_TRACE(multiplayerOn);
        players->RemoveAllPlayers();
        CPlayer* p = Guitarist(0, false);
        host.primary = 20;
        host.multiplayer = multiplayerOn;
        // Long enough that the count is still running when the player joins.
        host.delay = 3600.0f;
        State(7);  // results: the join control still joins
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        CEventLog log({"EVENT_MULTIPLAYER_DISABLE", "EVENT_MULTIPLAYER_ENABLE"});
        CEventDataSongEnd end;
        end.m_bStageSong = true;
        d.OnSongEnd(0, kEventArgPayload, 0, uptr(static_cast<IObject*>(&end)));
        host.pressed[0] = 19;
        d.Update(0.1f);
        ASSERT_TRUE(p->IsActivated());
        host.pressed[0] = -1;
        host.delay = 0.0f;  // a count still running would end it now
        for (int i = 0; i < 3; ++i) d.Update(0.1f);
        EXPECT_EQ(log.Count("EVENT_MULTIPLAYER_DISABLE"), 0u);
        // The return switches multiplayer on only where it was off; where it was still on,
        // stopping the count is all that is needed.
        EXPECT_EQ(log.Count("EVENT_MULTIPLAYER_ENABLE"), multiplayerOn ? 0u : 1u);
        d.Shutdown();
    }
    host.primary = -1;
    host.delay = -1.0f;
    host.multiplayer = false;
}

// Leaving the guide wakes the primary user's dormant guitar part only when
// nobody plays, the game is not on its way to the guide, no dialog waits
// and the guide's menu is still up.
TEST_F(DropInDropOut, LeavingTheGuideWakesTheDormantPrimaryUserOnlyWhenNothingElseHolds) {
    // Starting from the first row, most of the others change one condition, which shows that it
    // blocks the wake-up on its own. Transition 3 does not block it, while transition 1 does.
    const struct {
        const char* why;
        i32 primary, transition;
        bool primaryIn, otherIn, guideIdle, dialog, pending;
        bool posts;
    } cases[] = {
        {"all clear", 21, -1, false, false, false, false, false, true},
        {"a restart is no guide", 21, 3, false, false, false, false, false, true},
        {"on the way to the guide", 21, 1, false, false, false, false, false, false},
        {"the guide's menu is down", 21, -1, false, false, true, false, false, false},
        {"a dialog is open", 21, -1, false, false, false, true, false, false},
        {"the guide's dialog waits", 21, -1, false, false, false, false, true, false},
        {"the primary user plays", 21, -1, true, false, false, false, false, false},
        {"another guitarist plays", 21, -1, false, true, false, false, false, false},
        {"no primary user", -1, -1, false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        players->RemoveAllPlayers();
        Guitarist(0, c.otherIn);
        Guitarist(1, c.primaryIn);  // user 21, the second in the guitar role
        host.primary = c.primary;
        host.transition = c.transition;
        host.guideIdle = c.guideIdle;
        host.dialog = c.dialog;
        host.pendingDialog = c.pending;
        CGameponentDropInDropOut d;
        d.Initialise(nullptr);
        CEventLog log({"EVENT_PLAYER_DORMACTIVATED"});
        EventManager::Instance().Post(CEventName("EVENT_QBTV_MENU_GUIDE_EXITED"), EventArgNone);
        // Has to be an assertion: the checks below read the first log entry, which exists only if
        // an event was posted.
        ASSERT_EQ(log.posts.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(log.kinds[0], u32(kEventArgInteger));
            EXPECT_EQ(log.payloads[0], 1u) << "the primary user's guitar role index";
        }
        d.Shutdown();
    }
    host.primary = host.transition = -1;
    host.guideIdle = host.dialog = host.pendingDialog = false;
}

TEST_F(DropInDropOut, TheVocalistFollowsTheMicrophone) {
    State(4);
    // The singer sits in slot 1 with the vocals role only. The microphone's connected byte, not a
    // join control, brings it in and out.
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 9);
    CGameponentDropInDropOut d;
    d.Initialise(nullptr);
    CEventLog log({"EVENT_VOCALIST_CHANGED"});
    d.m_microphone.m_auBytes[CGameponentMicMicrophoneData::kConnected] = 1;
    d.UpdateVocalist(*singer);
    EXPECT_TRUE(singer->IsActivated());
    // Nothing has changed since the last call, so the singer stays in and no second event is
    // posted.
    d.UpdateVocalist(*singer);
    EXPECT_EQ(log.posts.size(), 1u) << "only on a change";
    d.m_microphone.m_auBytes[CGameponentMicMicrophoneData::kConnected] = 0;
    d.UpdateVocalist(*singer);
    EXPECT_FALSE(singer->IsActivated());
    ASSERT_EQ(log.posts.size(), 2u);
    EXPECT_EQ(log.kinds[0], u32(kEventArgInteger));
    // The event's number tells the new state: 1 when the singer came in, 0 when it went out.
    EXPECT_EQ(log.payloads[0], 1u);
    EXPECT_EQ(log.payloads[1], 0u);
    d.Shutdown();
}

TEST_F(DropInDropOut, ThePublishedDataNamesActivatedPlayersAndOpenSlots) {
    Guitarist(0, true);
    Guitarist(2, false);
    CGameponentDropInDropOut d;
    d.Initialise(nullptr);
    // A single reason bit closes the slot for joining. Slot 2 therefore ends as 0 in both lists:
    // its player is out, and nobody may drop in there.
    d.m_auDropInDisable[2] = 4;
    d.PublishOutputData();
    // The first list tells who is activated, the second which slots allow a drop-in. Slot 0 is 1
    // in both, as a player in play does not close its own slot.
    EXPECT_EQ(d.m_output.first.values[0], 1u);
    EXPECT_EQ(d.m_output.first.values[1], 0u);
    EXPECT_EQ(d.m_output.first.values[2], 0u);
    EXPECT_EQ(d.m_output.second.values[0], 1u);
    EXPECT_EQ(d.m_output.second.values[2], 0u);
    EXPECT_STREQ(d.m_output.GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_DROPINDROPOUT");
    d.Shutdown();
}

}  // namespace
