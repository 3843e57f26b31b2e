// The gameponents beside the HUD: the from-HUD data, the audio-control
// markup on the real sound engine, and the HUD's visibility windows.
#include "game/component/gameponent_set.h"
#include "game/config/hud_common_config.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/session/hud_gameponents.h"
#include "game/track/track_events.h"
#include "tests/audio/audio_fixture.h"
#include "tests/session/session_fixture.h"
#include "ui/menus/menu_system.h"

#include <atomic>
#include <thread>

namespace {

// Drives the gameponents beside the HUD by posting the events they listen for, then reads back
// their data, their getters or the events they post in turn. This fixture supplies the event
// manager, the players and the game time record. Visibility adds the HUD config to it, while
// AudioControl runs on a sound engine with a time record of its own. Results that hang on an event
// are read straight after the post, whereas those that hang on the song clock need SetTime and
// then an Update. A gameponent must exist before the event it is to receive, and lead times must
// be set before the song begin that turns them into a window.
class HUDGameponents : public ::testing::Test {
protected:
    // The event manager is a singleton that TearDown leaves running, so a later test in the same
    // process finds it initialised and must not call Init again.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        time = CreateGameTimeRecord();
    }
    // Undoes SetUp in reverse: the time record goes first, then the players. The event manager
    // stays up for the next test.
    void TearDown() override {
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
    }
    template <class T>
    static void Post(const char* name, T& payload, u32 kind = kEventArgPayload) {
        // The event carries just the payload's address, so the payload has to live until Post
        // returns. Taking it by non-const reference keeps a temporary from being passed here.
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload, kind));
    }
    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
};

TEST_F(HUDGameponents, HighwayReportsReachTheRecordOfTheirPlayer) {
    // Slots 0 and 2 are filled and 1 stays empty, so a record picked by order of joining instead
    // of by player index would be the wrong one.
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    players->AddPlayer(2, 1u << kRoleGuitar, 3);
    CHUDToGameGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    // A reference to the gameponent's live data: the posts below show up in it without fetching it
    // again.
    const CHUDToGameGameponentData& d = g.GetData();
    EXPECT_STREQ(d.GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD");

    CEventDataGuitarPlayerHighwayViewData view;
    view.m_iPlayerIndex = 2;
    // Four different numbers, so a value stored in the wrong field fails one of the checks.
    view.m_fWindowStart = 10.0f;
    view.m_fWindowEnd = 14.0f;
    view.m_fLookAheadTime = 3.0f;
    view.m_fLookBehindTime = 1.0f;
    Post("EVENT_HUD_GUITAR_HIGHWAY_HIGHWAY_VIEW_UPDATED", view);
    EXPECT_FLOAT_EQ(d.players[2].viewStart, 10.0f);
    EXPECT_FLOAT_EQ(d.players[2].viewEnd, 14.0f);
    EXPECT_FLOAT_EQ(d.players[2].timeAhead, 3.0f);
    EXPECT_FLOAT_EQ(d.players[2].timeBehind, 1.0f);
    // Player 0 had no report, so its record still holds the start value. An unreported window runs
    // from FLT_MAX to -FLT_MAX, which contains no time.
    EXPECT_EQ(d.players[0].viewStart, FLT_MAX);

    CEventDataGuitarPlayerHighwayVisibility shown;
    shown.m_iPlayerIndex = 0;
    shown.m_bVisible = true;
    Post("EVENT_HUD_GUITAR_HIGHWAY_SHOWN", shown);
    EXPECT_EQ(d.players[0].highwayVisible, 1);

    struct SStep {
        const char* event;
        u32 transition;
    };
    // A highway that has left is 3, which is also the start value. The order of the steps takes
    // the field from 3 through 0, 1 and 2 back to 3, so no step can pass on a value left by the
    // one before it.
    const SStep steps[] = {{"EVENT_HUD_GUITAR_HIGHWAY_ENTER_STARTED", 0},
                           {"EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE", 1},
                           {"EVENT_HUD_GUITAR_HIGHWAY_EXIT_STARTED", 2},
                           {"EVENT_HUD_GUITAR_HIGHWAY_EXIT_COMPLETE", 3}};
    for (const SStep& s : steps) {
        CEventDataGuitarPlayer e;
        e.m_iPlayerIndex = 0;
        Post(s.event, e);
        EXPECT_EQ(d.players[0].transition, s.transition) << s.event;
    }
    CEventDataGuitarPlayer enter;
    enter.m_iPlayerIndex = 2;
    Post("EVENT_HUD_GUITAR_HIGHWAY_ENTER_STARTED", enter);
    // The channel change has no payload and so names no player, yet player 2's entering highway
    // (0) is put back to gone (3).
    EventManager::Instance().Post(CEventName("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED"), EventArgNone);
    EXPECT_EQ(d.players[2].transition, 3u);
    // Entered again because the channel change left 3. From 0, a song begin that clears the
    // highways can be told from one that keeps them.
    Post("EVENT_HUD_GUITAR_HIGHWAY_ENTER_STARTED", enter);
    CEventDataSongBegin counted;
    counted.m_bStageSong = true;
    Post("EVENT_SONG_BEGIN", counted);
    EXPECT_EQ(d.players[2].transition, 0u) << "a song that counts keeps the highways";
    // m_bStageSong stays at its default here. Such a song begin does clear the highways, so the 0
    // kept above turns into 3.
    CEventDataSongBegin uncounted;
    Post("EVENT_SONG_BEGIN", uncounted);
    EXPECT_EQ(d.players[2].transition, 3u);

    // The request is a flag that stays raised between two events: the first sets it to 1, the
    // second brings it back to 0.
    CEventDataTouchPauseRequest touch;
    Post("EVENT_HUD_TOUCH_PAUSE_REQUESTED", touch);
    EXPECT_EQ(d.touchPauseRequested, 1u);
    CEventDataTouchPauseComplete done;
    Post("EVENT_HUD_TOUCH_PAUSE_COMPLETED", done);
    EXPECT_EQ(d.touchPauseRequested, 0u);
}

TEST_F(HUDGameponents, TouchRegionsAndPlayersOutOfRangeAreRefused) {
    CHUDToGameGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    const CHUDToGameGameponentData& d = g.GetData();
    struct SCase {
        i32 player, region;
        bool written;
    };
    // Regions run from 0 to 4, so 4 is the last one taken, and 5 and -1 lie just outside. Players
    // 3 and -1 are refused in the same way. No player has been added in this test, so the index
    // range alone decides.
    const SCase cases[] = {{1, 4, true}, {1, 0, true}, {1, 5, false}, {1, -1, false}, {3, 0, false}, {-1, 0, false}};
    for (const SCase& c : cases) {
        CEventDataTouchRegionPosition pos;
        pos.m_iPlayerIndex = c.player;
        pos.m_iRegionIndex = c.region;
        pos.m_fX = 0.25f;
        pos.m_fY = 0.5f;
        pos.m_fWidth = 0.125f;
        pos.m_fScale = 2.0f;
        Post("EVENT_HUD_TOUCH_POSITIONS_UPDATED", pos);
        if (c.written) {
            // The record packs x, y, width and scale in that order. All four numbers are exact in
            // binary, so comparing with == is sound.
            const SFloat4 expect{{0.25f, 0.5f, 0.125f, 2.0f}};
            EXPECT_TRUE(d.players[c.player].touchRegions[c.region] == expect) << c.region;
        }
    }
    // Only the two written records changed.
    u32 changed = 0;
    // A region nobody has written is not all zero: its last component, the scale, starts at 1.
    const SFloat4 initial{{0, 0, 0, 1}};
    for (const auto& p : d.players)
        for (const auto& r : p.touchRegions) changed += !(r == initial);
    // The two are player 1's regions 4 and 0. A refused index that was clamped or wrapped into
    // another record would raise the count, or overwrite one of these and fail the check in the
    // loop.
    EXPECT_EQ(changed, 2u);
    // Nothing beside the regions was written either.
    for (const auto& p : d.players) {
        EXPECT_EQ(p.viewStart, FLT_MAX);
        EXPECT_EQ(p.viewEnd, -FLT_MAX);
        EXPECT_EQ(p.renderSlot, -1);
        EXPECT_EQ(p.highwayVisible, 0);
        EXPECT_EQ(p.transition, 3u);
    }
    EXPECT_EQ(d.touchPauseRequested, 0u);
}

TEST_F(HUDGameponents, RenderSlotsFollowTheGuitarPositions) {
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    players->AddPlayer(1, 1u << kRoleVocals, 2);
    players->AddPlayer(2, 1u << kRoleGuitar, 3);
    CHUDToGameGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    const CHUDToGameGameponentData& d = g.GetData();
    CEventDataGuitarRoleRenderSlotMap map;
    // The map runs from slot to guitar position, while the records hold the reverse, from player
    // to slot. Positions count guitarists alone, so player 2 is position 1 and gets slot 0, and
    // player 0 is position 0 and gets slot 1.
    map.m_auRenderSlots[0] = 1;  // slot 0 draws guitar position 1 (player 2)
    map.m_auRenderSlots[1] = 0;
    map.m_uCount = 2;
    Post("EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED", map);
    EXPECT_EQ(d.players[0].renderSlot, 1);
    EXPECT_EQ(d.players[2].renderSlot, 0);
    EXPECT_EQ(d.players[1].renderSlot, -1) << "not a guitar player";
    // The array still holds the old pairs. With a count of 0 the unassign event has to clear both
    // guitarists to -1 without relying on the entries.
    map.m_uCount = 0;
    Post("EVENT_HUD_GUITAR_RENDERSLOT_UNASSIGNED", map);
    EXPECT_EQ(d.players[0].renderSlot, -1);
    EXPECT_EQ(d.players[2].renderSlot, -1);
}

TEST_F(HUDGameponents, ConsumersCopyOnlyFromHUDDataThroughTheirLink) {
    CHUDToGameGameponent g;
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    ASSERT_EQ(set.Add(&g), 0u);
    CHUDToGameGameponentData consumer;
    // The link is placed in the set's listener group, and that group is subscribed afterwards, so
    // the consumer's copy arrives through the set and not through a pointer to g.
    ASSERT_EQ(CHUDToGameGameponent::LinkFromHUDData(consumer, set.GetListenerGroup()), 0u);
    set.GetListenerGroup().SubscribeAll();
    CEventDataTouchPauseRequest touch;
    Post("EVENT_HUD_TOUCH_PAUSE_REQUESTED", touch);
    // The request changes g's own data. The consumer is filled from what g publishes, so it is
    // read after the set has run a frame.
    set.Update(0.0f);
    EXPECT_EQ(consumer.touchPauseRequested, 1u);
    // Another data object under the same name is not the HUD's.
    consumer.touchPauseRequested = 7;
    // A plain base object under the HUD's publish name. The name matches, so the link must look at
    // what the object is: copying it as HUD data would read members it does not have. The 7 set
    // above is a value the touch events do not produce, so a copy would show.
    CGameponent_Data stranger;
    stranger.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD");
    stranger.PostPublished(EventManager::Instance());
    EXPECT_EQ(consumer.touchPauseRequested, 7u);
    // Unsubscribed while the consumer still exists. It is declared after the set and is destroyed
    // first, which would leave the group's link pointing at a dead object.
    set.GetListenerGroup().UnsubscribeAll();
    set.Shutdown();
}

// Writes its calls to a log owned by the test, so that the entry made by the destructor can still
// be read once the object is gone. The step is logged in whole milliseconds: 0.016 becomes "update
// 16".
class CCountingMenus final : public IMenuSystemRunner {
public:
    explicit CCountingMenus(std::vector<std::string>& log) : m_log(log) {}
    ~CCountingMenus() override { m_log.push_back("destroyed"); }
    void Update(f32 step) override { m_log.push_back("update " + std::to_string(int(step * 1000))); }
    void Render() override { m_log.push_back("render"); }

private:
    std::vector<std::string>& m_log;
};

// The log is declared outside the inner block and the gameponent inside it. Leaving the block
// destroys the gameponent, which owns the menus given to it and must delete them.
TEST(MenuSystemGameponent, RunsItsMenusEachFrameAndDestroysThem) {
    std::vector<std::string> log;
    {
        const CTypeInfo* type = &CMenuSystemGameponent::s_TypeInfo;
        ASSERT_NE(type->Factory(), nullptr) << "data files create it by class name";
        CMenuSystemGameponent g;
        EXPECT_EQ(g.Update(0.016f), 0u);  // without menus nothing runs
        g.SetMenuSystem(new CCountingMenus(log));
        g.Update(0.016f);
        // One frame is one update followed by one render. The earlier Update without menus left no
        // entry.
        EXPECT_EQ(log, (std::vector<std::string>{"update 16", "render"}));
    }
    EXPECT_EQ(log.back(), "destroyed");
}

// The menu layer's own system, as a data file's gameponent gets it: the
// gameponent's update is what enters the menu a stack was sent to.
TEST(MenuSystemGameponent, RunsTheMenuLayersOwnSystem) {
    // Allocated with new because the gameponent takes the system over and deletes it when it is
    // destroyed.
    auto* system = new CMenuSystem();
    auto* menu = new CMenu();
    // The menu is built by hand instead of being read from a file, so its name and the hash of
    // that name are both filled in here and have to agree.
    menu->id = "Main";
    menu->idHash = HashName("Main");
    ASSERT_TRUE(system->AddMenu(menu));
    system->GoToMenu("Main", 0);
    EXPECT_EQ(system->GetStack(0).current, nullptr) << "entered only by an update";
    CMenuSystemGameponent g;
    g.SetMenuSystem(system);
    EXPECT_EQ(g.GetMenuSystem(), static_cast<IMenuSystemRunner*>(system));
    EXPECT_EQ(g.Update(0.016f), 0u);
    EXPECT_EQ(system->GetStack(0).current, menu);
}

// A sound engine with one bank, the event manager and the song clock.
class AudioControl : public AudioFixture {
protected:
    // The base fixture comes up first because StartAudio belongs to it. TearDown is not extended
    // here, so each test destroys the time record itself as its last step.
    void SetUp() override {
        AudioFixture::SetUp();
        StartAudio({{"a.bnk", "bank A\nsound S input\nevent E play=S\n"}});
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        time = CreateGameTimeRecord();
    }
    CGameTimeRecord* time = nullptr;
};

TEST_F(AudioControl, EventsPlayOnePerFrameAtTheirTime) {
    CAudioControlGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    // Starts at -1 so that a read which fails and leaves v alone cannot pass for the 0 that
    // Initialise is expected to set.
    f32 v = -1;
    Snd::GetRTPCValue(CAudioControlGameponent::kParameter, Snd::kNoGameObject, v);
    EXPECT_EQ(v, 0.0f);
    // Before any markup nothing happens.
    EXPECT_EQ(g.Update(0.1f), 0u);
    // The index is that of the last event played, and -1 means none so far.
    EXPECT_EQ(g.GetIndex(), -1);

    CTrackEventQueues queues;
    // The first two events share the time 2.0, which makes two due at once. Their last number is
    // the parameter value, 40 and then 90. The third has another id, to show an event that is
    // passed over without setting anything.
    queues.Push(CTrackEventQueues::kAudioControl, STrackEvent{1153, 2.0f, 2.0f, 0, 40});
    queues.Push(CTrackEventQueues::kAudioControl, STrackEvent{1153, 2.0f, 2.0f, 1, 90});
    queues.Push(CTrackEventQueues::kAudioControl, STrackEvent{1000, 3.0f, 3.0f, 2, 5});
    CEventDataPostMarkupLoaded loaded;
    loaded.m_apMarkup[0] = &queues;
    EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&loaded));
    time->SetTime(1.5f);
    EXPECT_EQ(g.Update(0.1f), 0u);
    EXPECT_EQ(g.GetIndex(), -1);
    // An event is due once the clock reaches its time exactly: nothing happens at 1.5, and the
    // first event plays at 2.0.
    time->SetTime(2.0f);
    EXPECT_EQ(g.Update(0.1f), 0u);
    EXPECT_EQ(g.GetIndex(), 0);
    Snd::GetRTPCValue(CAudioControlGameponent::kParameter, Snd::kNoGameObject, v);
    EXPECT_EQ(v, 40.0f);
    // The clock has not moved, yet the second event plays now. An update takes at most one event,
    // so events of equal time spread over successive frames in queue order.
    EXPECT_EQ(g.Update(0.1f), 0u);
    EXPECT_EQ(g.GetIndex(), 1);
    Snd::GetRTPCValue(CAudioControlGameponent::kParameter, Snd::kNoGameObject, v);
    EXPECT_EQ(v, 90.0f);
    time->SetTime(3.5f);
    // The event is used up although it sets nothing: the index moves on to 2 and the return value
    // of 1 reports the id. The next update finds the queue finished and returns 0.
    EXPECT_EQ(g.Update(0.1f), 1u) << "another id sets nothing";
    EXPECT_EQ(g.GetIndex(), 2);
    EXPECT_EQ(g.Update(0.1f), 0u);
    // A reset puts the parameter back.
    EXPECT_EQ(g.ResetDataStreams(), 0u);
    Snd::GetRTPCValue(CAudioControlGameponent::kParameter, Snd::kNoGameObject, v);
    EXPECT_EQ(v, 0.0f);
    DestroyGameTimeRecord();
}

// The next song's charts are read while a song plays (the concert pre-loads
// it): its events wait for their own song, and the song in play keeps its.
TEST_F(AudioControl, ASongLoadedDuringAnotherWaitsForItsOwnSongBegin) {
    CAudioControlGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    auto parameter = [] {
        f32 v = -1;
        Snd::GetRTPCValue(CAudioControlGameponent::kParameter, Snd::kNoGameObject, v);
        return v;
    };
    // The slot number ties charts to their song: markup loaded under a slot belongs to the song
    // begin whose m_iSessionValue is the same.
    auto markup = [](i32 slot, CTrackEventQueues& queues) {
        CEventDataPostMarkupLoaded loaded;
        loaded.m_iMarkupValue = slot;
        loaded.m_apMarkup[0] = &queues;
        EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&loaded));
    };
    auto begin = [](i32 slot) {
        CEventDataSongBegin e;
        e.m_iSessionValue = slot;
        e.m_bStageSong = true;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&e));
    };
    // Moves the clock and runs a single frame. A jump past several events would play just the
    // first of them, so the test stops at each event's time.
    auto at = [&](f32 t) {
        time->SetTime(t);
        g.Update(0.016f);
    };
    CTrackEventQueues first, second;
    first.Push(CTrackEventQueues::kAudioControl, STrackEvent{1153, 1.0f, 1.0f, 0, 10});
    first.Push(CTrackEventQueues::kAudioControl, STrackEvent{1153, 8.0f, 8.0f, 1, 20});
    // Due at 0.5, which the first song's clock has already passed when this markup arrives. If it
    // were taken too early, the very next update would set 70.
    second.Push(CTrackEventQueues::kAudioControl, STrackEvent{1153, 0.5f, 0.5f, 0, 70});

    markup(0, first);  // before any song: taken at once
    begin(0);
    at(1.0f);
    EXPECT_EQ(parameter(), 10.0f);
    // Song 0 is in play, so the markup for slot 1 has to be held back. The index of 0 checked
    // below shows that the load did not restart the current queue either.
    markup(1, second);
    at(2.0f);
    EXPECT_EQ(parameter(), 10.0f) << "the next song's event played on this song's clock";
    EXPECT_EQ(g.GetIndex(), 0);
    at(8.0f);
    EXPECT_EQ(parameter(), 20.0f) << "this song's later event was lost";

    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);
    begin(1);
    // The begin of slot 1 brings in the waiting events and starts counting afresh, hence -1 before
    // the first of them has played.
    EXPECT_EQ(g.GetIndex(), -1);
    at(0.2f);
    // Still the last song's 20: a song begin changes the events but does not put the parameter
    // back, as ResetDataStreams does.
    EXPECT_EQ(parameter(), 20.0f);
    at(0.5f);
    EXPECT_EQ(parameter(), 70.0f);
    DestroyGameTimeRecord();
}

// A song skipped before its last event, followed by one whose charts never
// loaded: the new song plays none of the old song's remaining events.
TEST_F(AudioControl, ASongWithoutChartsOfItsOwnPlaysNoneOfTheSongBefore) {
    CAudioControlGameponent g;
    ASSERT_EQ(g.Initialise(nullptr), 0u);
    auto parameter = [] {
        f32 v = -1;
        Snd::GetRTPCValue(CAudioControlGameponent::kParameter, Snd::kNoGameObject, v);
        return v;
    };
    auto begin = [](i32 slot) {
        CEventDataSongBegin e;
        e.m_iSessionValue = slot;
        e.m_bStageSong = true;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&e));
    };
    CTrackEventQueues first;
    first.Push(CTrackEventQueues::kAudioControl, STrackEvent{1153, 1.0f, 1.0f, 0, 10});
    // The event left over. The song ends with its clock at 1.0, so this one is still unplayed when
    // the next song begins.
    first.Push(CTrackEventQueues::kAudioControl, STrackEvent{1153, 8.0f, 8.0f, 1, 20});
    CEventDataPostMarkupLoaded loaded;
    loaded.m_iMarkupValue = 0;
    loaded.m_apMarkup[0] = &first;
    EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&loaded));
    begin(0);
    time->SetTime(1.0f);
    g.Update(0.016f);
    ASSERT_EQ(parameter(), 10.0f);
    EventManager::Instance().Post(CEventName("EVENT_SONG_END"), EventArgNone);

    // Nothing was loaded for slot 1. The begin must drop the old queue even though it has no new
    // one to put in its place.
    begin(1);
    EXPECT_FALSE(g.HasMarkup());
    // The times lie before, exactly on and after the leftover event's 8.0, so it would play here
    // if it had been kept.
    for (f32 t : {0.5f, 8.0f, 9.0f}) {
        time->SetTime(t);
        EXPECT_EQ(g.Update(0.016f), 0u);
    }
    EXPECT_EQ(parameter(), 10.0f) << "the skipped song's event played in the next song";
    EXPECT_EQ(g.GetIndex(), -1);
    DestroyGameTimeRecord();
}

class Visibility : public HUDGameponents {
protected:
    void SetUp() override {
        HUDGameponents::SetUp();
        hudConfig = HUDCommonConfig::Create();
        // Hidden notes come back this long before the end of their range, which the hide-note test
        // works out to the exact moment.
        hudConfig->settings.HUDFadeInOutTime = 0.5f;
    }
    void TearDown() override {
        HUDCommonConfig::Destroy();
        HUDGameponents::TearDown();
    }
    // Posts what a song start posts, in order: the song begin with its ranges, then the lead-in.
    // The gameponent hears both through the event manager, so g itself is not used. The range and
    // the hide notes travel as plain pointers, so the caller keeps them alive.
    void Begin(CHUDVisibilityGameponent& g, const SGemRangeInfo* range, bool counts,
               const std::vector<STrackEvent>* hide = nullptr) {
        CEventDataSongBegin e;
        e.m_bStageSong = counts;
        e.m_pGemRange = range;
        e.m_pHideNotes = hide;
        Post("EVENT_SONG_BEGIN", e);
        EventManager::Instance().Post(CEventName("EVENT_STATE_LEADIN_ENTER"), EventArgNone);
        (void)g;
    }
    // The step is 0 because the windows follow the time record handed to the constructor, not the
    // sum of the steps.
    void At(CHUDVisibilityGameponent& g, f32 t) {
        time->SetTime(t);
        g.Update(0.0f);
    }
    CHUDCommonConfig* hudConfig = nullptr;
};

TEST_F(Visibility, GuitarWindowOpensAtTheLeadInAndClosesAfterTheLeadOut) {
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    CHUDVisibilityGameponent g(time);
    // The window runs from the first gem less the lead-in to the last gem plus the lead-out: 10 -
    // 2 = 8 and 50 + 1 = 51.
    g.GetTuning().GuitarHighwayLeadIn = 2.0f;
    g.GetTuning().GuitarHighwayLeadOut = 1.0f;
    SGemRangeInfo range;
    range.firstGem = 10.0f;
    range.lastGem = 50.0f;
    // Set up before Begin, since the presence times are announced during it and would otherwise be
    // missed.
    CEventLog events({"EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER", "EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT",
                      "EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED"});
    Begin(g, &range, true);
    EXPECT_FLOAT_EQ(g.GetGuitarAppear(), 8.0f);
    EXPECT_FLOAT_EQ(g.GetGuitarDisappear(), 51.0f);
    At(g, 7.9f);
    EXPECT_FALSE(g.IsGuitarInWindow());
    // Both ends belong to the window: it is open at exactly 8.0 and still open at exactly 51.0.
    At(g, 8.0f);
    EXPECT_TRUE(g.IsGuitarInWindow());
    EXPECT_TRUE(HUDGetGuitarInWindow());
    At(g, 30.0f);
    At(g, 51.0f);
    EXPECT_TRUE(g.IsGuitarInWindow()) << "leaves only past the disappear time";
    At(g, 51.1f);
    EXPECT_FALSE(g.IsGuitarInWindow());
    // One enter and one exit, although several updates fell inside the window: the events mark a
    // change of state, not a frame.
    EXPECT_EQ(events.Names(), (std::vector<std::string>{"EVENT_GUITAR_HUD_PRESENCE_TIMES_CALCULATED",
                                                        "EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER",
                                                        "EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT"}));
}

TEST_F(Visibility, WithoutCloudValuesOrSongCountsNoWindowOpens) {
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    CHUDVisibilityGameponent g(time);
    SGemRangeInfo range;
    range.firstGem = 10.0f;
    range.lastGem = 50.0f;
    Begin(g, &range, true);  // the lead values are still unset
    // The extreme times show that the window is absent and not merely moved: with unset leads no
    // clock value may open it.
    for (f32 t : {-1e30f, 0.0f, 20.0f, 1e30f}) {
        At(g, t);
        EXPECT_FALSE(g.IsGuitarInWindow()) << t;
    }
    g.GetTuning().GuitarHighwayLeadIn = 2.0f;
    g.GetTuning().GuitarHighwayLeadOut = 1.0f;
    Begin(g, &range, false);
    // A song that does not count gets FLT_MAX as its appear time, which the clock does not reach,
    // so the lead values set just above make no difference.
    EXPECT_EQ(g.GetGuitarAppear(), FLT_MAX);
    At(g, 20.0f);
    EXPECT_FALSE(g.IsGuitarInWindow());
    // The reset event opens the window before its time.
    Begin(g, &range, true);
    // The window would open at 10 - 2 = 8, so being open at 1.0 can come only from this event.
    EventManager::Instance().Post(CEventName("EVENT_GAMEPLAY_RESET_HUD_VISIBILITY_TIME"), EventArgNone);
    At(g, 1.0f);
    EXPECT_TRUE(g.IsGuitarInWindow());
}

TEST_F(Visibility, HideNotesEndBeforeTheFadeAndSkipTheThirdGuitar) {
    for (i32 s : {0, 1, 2}) players->AddPlayer(s, 1u << kRoleGuitar, u32(s + 1));
    CHUDVisibilityGameponent g(time);
    // Leads of 100 hold the guitar window open from -90 to 150, so its edges play no part at the
    // times used here.
    g.GetTuning().GuitarHighwayLeadIn = 100.0f;
    g.GetTuning().GuitarHighwayLeadOut = 100.0f;
    SGemRangeInfo range;
    range.firstGem = 10.0f;
    range.lastGem = 50.0f;
    const std::vector<STrackEvent> hide = {STrackEvent{0, 20.0f, 24.0f, 0, 0}};
    CEventLog events({"EVENT_GUITAR_HIDE_NOTE_ENTER", "EVENT_GUITAR_HIDE_NOTE_EXIT"});
    Begin(g, &range, true, &hide);
    At(g, 19.0f);
    EXPECT_TRUE(events.entries.empty());
    At(g, 20.0f);
    ASSERT_EQ(events.entries.size(), 2u) << "positions 0 and 1 only";
    EXPECT_EQ(events.entries[0].index, 0);
    EXPECT_EQ(events.entries[1].index, 1);
    EXPECT_TRUE(HUDGetNotesHidden(0));
    // The notes return at the end less the fade time, 24 - 0.5 = 23.5. At 23.4 they are still
    // hidden, and at 23.5 both positions get their exit.
    At(g, 23.4f);
    EXPECT_EQ(events.entries.size(), 2u);
    At(g, 23.5f);  // within the fade time of the end
    ASSERT_EQ(events.entries.size(), 4u);
    EXPECT_EQ(events.entries[2].name, "EVENT_GUITAR_HIDE_NOTE_EXIT");
    EXPECT_FALSE(g.AreNotesHidden(0));
}

TEST_F(Visibility, VocalWindowFollowsTheActiveVocalist) {
    CPlayer* singer = players->AddPlayer(0, 1u << kRoleVocals, 1);
    CHUDVisibilityGameponent g(time);
    // The window runs from 5 - 1 = 4 to 40 + 1 = 41.
    g.GetTuning().VocalHighwayLeadIn = 1.0f;
    g.GetTuning().VocalHighwayLeadOut = 1.0f;
    SGemRangeInfo range;
    range.firstVocal = 5.0f;
    range.lastVocalEnd = 40.0f;
    CEventLog events({"EVENT_VOCAL_HUD_APPEAR_WINDOW_ENTER", "EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT"});
    Begin(g, &range, true);
    // The clock is already at the opening time. The same time is tried again after Activate, so
    // the vocalist alone makes the difference.
    At(g, 4.0f);
    EXPECT_FALSE(g.IsVocalInWindow()) << "no active vocalist";
    singer->Activate();
    At(g, 4.0f);
    EXPECT_TRUE(g.IsVocalInWindow());
    // Deactivated inside the window: one exit at once, one at the window's end.
    singer->Deactivate();
    EventManager::Instance().Post(CEventName("EVENT_VOCALIST_CHANGED"), SEventArg{kEventArgInteger, 0, 0});
    EXPECT_EQ(events.Names(), (std::vector<std::string>{"EVENT_VOCAL_HUD_APPEAR_WINDOW_ENTER",
                                                        "EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT"}));
    // The window itself follows the clock and is still open, although its exit has been announced.
    // Passing 41 then announces an exit again, which makes three events in all.
    At(g, 20.0f);
    EXPECT_TRUE(g.IsVocalInWindow());
    At(g, 41.5f);
    EXPECT_FALSE(g.IsVocalInWindow());
    EXPECT_EQ(events.entries.size(), 3u);
    // A song begin while in the window announces the exit with true.
    singer->Activate();
    Begin(g, &range, true);
    At(g, 10.0f);
    ASSERT_TRUE(g.IsVocalInWindow());
    // A song begin that does not count closes the window at once, without an update or a move of
    // the clock.
    CEventDataSongBegin uncounted;
    Post("EVENT_SONG_BEGIN", uncounted);
    EXPECT_FALSE(g.IsVocalInWindow());
    EXPECT_EQ(events.entries.back().name, "EVENT_VOCAL_HUD_APPEAR_WINDOW_EXIT");
}

// The track loading thread posts the next song's vocal-markup event while
// the game thread may be resetting the gameponent's state: the reset
// leaves the flag alone, so the event is never undone by a reset that
// began before it and ended after it.
TEST_F(Visibility, AMarkupEventDuringAResetOnTheGameThreadIsKept) {
    CPlayer* singer = players->AddPlayer(0, 1u << kRoleVocals, 1);
    singer->Activate();
    CHUDVisibilityGameponent g(time);
    g.GetTuning().VocalHighwayLeadIn = 1.0f;
    g.GetTuning().VocalHighwayLeadOut = 1.0f;
    SGemRangeInfo range;
    range.firstVocal = 5.0f;
    range.lastVocalEnd = 40.0f;
    // Where the post falls within a reset depends on the scheduler, so one round proves little.
    // Many rounds with shifting delays make an overlap likely.
    constexpr int kTrials = 300;
    int lost = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        // Takes back the flag set by the round before, so that a window opening below can be due
        // only to this round's event.
        EventManager::Instance().Post(CEventName("EVENT_VOCAL_MARKUP_UNAVAILABLE"), EventArgNone);
        std::atomic<bool> posted{false};
        // The delay differs from round to round, for example 37 turns in round 1 and 518 % 500 =
        // 18 in round 14. The volatile counter keeps the empty loop from being optimised away.
        std::thread loader([&posted, trial] {
            // A varying lead so that the post falls at every point of a reset.
            for (volatile int spin = 0; spin < (trial * 37) % 500; spin = spin + 1) {
            }
            EventManager::Instance().Post(CEventName("EVENT_VOCAL_MARKUP_AVAILABLE"), EventArgNone);
            posted.store(true);
        });
        while (!posted.load()) g.ResetDataStreams();
        // Joined before the song begins and before posted goes out of scope, as the thread refers
        // to it. The checks that follow run on this thread alone.
        loader.join();
        // Only with the markup available does the active vocalist's window open.
        Begin(g, &range, true);
        At(g, 10.0f);
        // The vocalist is active and 10 lies between 4 and 41, so a closed window means that the
        // markup flag was lost.
        if (!g.IsVocalInWindow()) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << kTrials << " markup events posted during a reset";
}

}  // namespace
