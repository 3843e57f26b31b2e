// The channel type's own events, prompt fades, offline endpoint, render
// phase, change detectors and frame order, seen through a host that
// records what the type asks of the layers above it.
#include "game/component/gameponent_set.h"
#include "game/payload/track_payloads.h"
#include "game/session/event_callback.h"
#include "game/session/game_clock.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "game/session/pause_controller.h"
#include "session_fixture.h"

#include <string>
#include <vector>

namespace {

// Exercises CGameType_QBTV through hosts that stand for the layers above it. CRecordingHost writes
// requests down as strings, so tests compare both what was asked and in which order; CDialogHost
// forwards dialogs to the real CDialogManager and brings the answers back; the last tests use
// AppGameTypeHost itself. Events posted to the EventManager and direct calls such as Update and
// Render drive the type. A host has to be installed before the type is built and stay until it is
// destroyed, since the destructor calls the host too.
class CRecordingHost final : public IGameTypeHost {
public:
    std::vector<std::string> calls;
    // Mode 3 is the value the tests use for the offline mode; the default 0 is not offline.
    i32 offlineMode = 0;
    bool offlineChanged = false;
    bool trackSlot = false;
    bool inGuide = false, guideIdle = false, playerWaiting = false, setlist = true;
    bool hasSchedule = true;
    i32 schedule = 0, channel = 0, session = 0;

    void InvokeChannelMovie(const char* path) override { calls.push_back(path); }
    void InvokeChannelMovieWith(const char* path, const char* a, const char* b) override {
        calls.push_back(std::string(path) + "(" + a + "," + b + ")");
    }
    void OnJoinPromptHidden() override { calls.push_back("hidden"); }
    void OnJoinPromptShown() override { calls.push_back("shown"); }
    void ResetPlayerSetupSlot(i32 slot) override { calls.push_back("reset setup " + std::to_string(slot)); }
    void SyncPlayerSetupSlot(i32 slot) override { calls.push_back("sync setup " + std::to_string(slot)); }
    void HandPrimaryPlayerToChannel() override { calls.push_back("hand player"); }
    void OnPromptFadeOffPlayer(i32 p) override { calls.push_back("player off " + std::to_string(p)); }
    bool IsPromptPlayerWaiting(i32) override { return playerWaiting; }
    void OnPromptFadeOnPlayer(i32 p) override { calls.push_back("player on " + std::to_string(p)); }
    bool IsGuideIdle() override { return guideIdle; }
    bool IsInGuide() override { return inGuide; }
    bool ChannelHasSetlist() override { return setlist; }
    i32 GetOfflineModeValue() override { return offlineMode; }
    bool DidOfflineStatusChange() override { return offlineChanged; }
    void SetStreamedContentEndpoint(const char* url) override { calls.push_back(std::string("endpoint ") + url); }
    void CloseStreamedContent() override { calls.push_back("close content"); }
    bool HasCurrentTrackSlot() override { return trackSlot; }
    void RenderChannelSession() override { calls.push_back("render session"); }
    void RenderHUD() override { calls.push_back("render hud"); }
    // A false result means no schedule, though the value is written in either case, so a caller
    // that ignored the result would take it for a change.
    bool GetCurrentSchedule(i32& s) override {
        calls.push_back("schedule");
        s = schedule;
        return hasSchedule;
    }
    i32 GetSessionChannelValue() override {
        calls.push_back("channel value");
        return channel;
    }
    i32 GetSessionValue() override { return session; }
    u32 UpdateConnectionStatus() override {
        calls.push_back("connection");
        return 0;
    }
    void AdvanceChannelSession(f32) override { calls.push_back("advance"); }
    void SetPunishmentFlag(u32 slot, bool) override { calls.push_back("punish flag " + std::to_string(slot)); }

    bool Has(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
    u32 Count(const std::string& call) const {
        u32 n = 0;
        for (const std::string& c : calls) n += c == call ? 1 : 0;
        return n;
    }
};

class QBTVTypeTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        IGameTypeHost::Install(&host);
    }
    void TearDown() override {
        IGameTypeHost::Install(nullptr);
        // The local endpoint is static, shared by all objects of the type, so nullptr puts the
        // default back for the next test.
        CGameType_QBTV::SetLocalEndpoint(nullptr);
        SessionTest::TearDown();
    }
    void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
    CRecordingHost host;
};

// The type holds an inventory and a bank-balance listener from
// construction to destruction.
TEST_F(QBTVTypeTest, TheTypeHearsInventoryUpdatesWhileItLives) {
    EventManager& events = EventManager::Instance();
    // The lambdas capture nothing and so convert to plain function pointers. A missing listener
    // answers 99, which fails the comparison with 0 instead of dereferencing null.
    const struct {
        const char* event;
        u32 (*calls)(const CGameType_QBTV&);
    } cases[] = {
        {"EVENT_QBTV_INVENTORY_UPDATED",
         [](const CGameType_QBTV& t) { return t.GetInventoryListener() ? t.GetInventoryListener()->GetCalls() : 99u; }},
        {"EVENT_PLAYER_BANK_BALANCE_UPDATED",
         [](const CGameType_QBTV& t) {
             return t.GetBankBalanceListener() ? t.GetBankBalanceListener()->GetCalls() : 99u;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // The count is compared as a difference because other listeners may already be on the
        // event.
        const u32 before = events.ListenerCount(c.event);
        {
            CGameType_QBTV t;
            EXPECT_EQ(events.ListenerCount(c.event), before + 1);
            EXPECT_EQ(c.calls(t), 0u);
            Post(c.event);
            events.Dispatch();
            EXPECT_EQ(c.calls(t), 1u);
        }
        EXPECT_EQ(events.ListenerCount(c.event), before) << "gone with the type";
    }
}

TEST_F(QBTVTypeTest, JoinPromptEventsReachTheMovieUntilTheTypeGoes) {
    {
        // The movie and the host are told in opposite orders: hiding calls the movie first,
        // showing tells the host first. Both handlers have run when Post returns, as the calls are
        // compared without a Dispatch.
        CGameType_QBTV t;
        Post("EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED");
        Post("EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED");
        EXPECT_EQ(host.calls, (std::vector<std::string>{"_root.hidePrompt", "hidden", "shown",
                                                         "_root.showPrompt(STR_AUDIO_MUTED,STR_PRESS_TO_CONTINUE)"}));
        host.calls.clear();
    }
    // The destructor hides the prompt once and closes the streamed content.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"_root.hidePrompt", "hidden", "close content"}));
    host.calls.clear();
    Post("EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED");
    Post("EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED");
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(QBTVTypeTest, SongBeginWithoutASetListValueDropsTheLegendAndHandsThePlayerOver) {
    CEventLog log({"EVENT_UI_LEGEND_DEACTIVATED", "EVENT_UI_HEADER_DEACTIVATED"});
    CGameType_QBTV t;
    // The flag is set so that its clearing by the second event can be seen. The first event, with
    // value B at 4, causes neither the deactivations nor the hand-over.
    t.SetPromptFlag(true);
    CEventDataSongBegin begin;
    begin.m_iTrackValueA = -1;  // only the second value counts
    begin.m_iTrackValueB = 4;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin, kEventArgPayload2));
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(host.Has("hand player"));

    // The same event object is filled again for the second post. Now A is 4 and B is -1, the
    // reverse of before, and legend and header are deactivated in that order.
    begin.m_iTrackValueA = 4;
    begin.m_iTrackValueB = -1;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin, kEventArgPayload2));
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"EVENT_UI_LEGEND_DEACTIVATED", "EVENT_UI_HEADER_DEACTIVATED"}));
    EXPECT_TRUE(host.Has("hand player"));
    EXPECT_FALSE(t.GetPromptFlag());
}

TEST_F(QBTVTypeTest, OnlyTheSecondGuitarSlotLeavingResetsItsSetUp) {
    CGameType_QBTV t;
    players->AddPlayer(0, kGuitar, 1);
    players->AddPlayer(1, kGuitar, 2);
    players->AddPlayer(2, kVocals, 3);
    struct SCase {
        i32 index;
        bool reset;
    } cases[] = {{0, false}, {2, false}, {1, true}};
    // Slot 0 is a guitarist and slot 2 a vocalist, and neither triggers the reset; just the
    // guitarist in slot 1 does. The record is cleared per row so that an earlier reset cannot
    // count.
    for (const SCase& c : cases) {
        host.calls.clear();
        CEventDataPlayer e;
        e.m_iPlayerIndex = c.index;
        EventManager::Instance().Post(CEventName(PlayerEvents::kDeactivated), SEventArg::Payload(&e, kEventArgPayload2));
        EXPECT_EQ(host.Has("reset setup 1"), c.reset) << c.index;
    }
    // A vocalist in slot 1 is not a guitar player: nothing to reset.
    players->RemovePlayer(1);
    players->AddPlayer(1, kVocals, 2);
    host.calls.clear();
    CEventDataPlayer e;
    e.m_iPlayerIndex = 1;
    EventManager::Instance().Post(CEventName(PlayerEvents::kDeactivated), SEventArg::Payload(&e, kEventArgPayload2));
    EXPECT_FALSE(host.Has("reset setup 1"));
}

TEST_F(QBTVTypeTest, TheOfflineModeStreamsFromTheLocalEndpointOnce) {
    {
        // Not the offline mode: the video-disable event is not heard.
        CGameType_QBTV t;
        Post("EVENT_VIDEOLOD_VIDEO_DISABLE");
        host.offlineChanged = true;
        t.Update(0.016f);
        EXPECT_FALSE(t.IsOfflineEndpointRequested());
    }
    EXPECT_EQ(host.Count("endpoint http://127.0.0.1:4488/"), 0u);

    // Two routes lead to the request in mode 3: an Update that sees the status change, and the
    // video-disable event. This block takes the first, the next one the second.
    host.offlineMode = 3;
    {
        CGameType_QBTV t;
        host.offlineChanged = false;
        t.Update(0.016f);
        EXPECT_FALSE(t.IsOfflineEndpointRequested()) << "no status change yet";
        host.offlineChanged = true;
        t.Update(0.016f);
        // The status still reads changed in this second frame, so it is the type's own flag that
        // holds back a second request.
        t.Update(0.016f);
        EXPECT_TRUE(t.IsOfflineEndpointRequested());
        EXPECT_EQ(host.Count("endpoint http://127.0.0.1:4488/"), 1u) << "the latch keeps it to one request";
    }
    host.calls.clear();
    CGameType_QBTV::SetLocalEndpoint("http://127.0.0.1:9000/");
    {
        // A new type starts with its flag clear and requests again, now with the endpoint set on
        // the class.
        CGameType_QBTV t;
        Post("EVENT_VIDEOLOD_VIDEO_DISABLE");
        EXPECT_TRUE(t.IsOfflineEndpointRequested());
        EXPECT_EQ(host.Count("endpoint http://127.0.0.1:9000/"), 1u);
    }
    Post("EVENT_VIDEOLOD_VIDEO_DISABLE");
    EXPECT_EQ(host.Count("endpoint http://127.0.0.1:9000/"), 1u) << "unsubscribed with the type";
}

TEST_F(QBTVTypeTest, TheLocalEndpointStaysOnTheDevice) {
    struct SCase {
        const char* url;
        bool taken;
    } cases[] = {
        {"http://127.0.0.1:4488/", true},
        {"http://localhost:4488/", true},
        {"https://127.1.2.3:4488", true},
        {"http://[::1]:4488/", true},
        {"http://0.0.0.0:4488/", false},
        {"http://192.168.1.20:4488/", false},
        {"http://streams.example:4488/", false},
        {"http://127.0.0.1.example:4488/", false},
        {"http://localhost.example/", false},
        {"http://127.0.0.1@evil.example:4488/", false},
        {"http://127.0.0.256:4488/", false},
        {"http://127.0.0:4488/", false},
        {"ftp://127.0.0.1:4488/", false},
        {"127.0.0.1:4488", false},
    };
    for (const SCase& c : cases) {
        // Back to the default first, so that a refused row must still show the default and not the
        // address taken in the row before.
        CGameType_QBTV::SetLocalEndpoint(nullptr);
        EXPECT_EQ(CGameType_QBTV::SetLocalEndpoint(c.url), c.taken) << c.url;
        EXPECT_STREQ(CGameType_QBTV::GetLocalEndpoint(), c.taken ? c.url : CGameType_QBTV::kDefaultLocalEndpoint)
            << c.url;
    }
    // A refused address leaves the endpoint the type requests unchanged.
    host.offlineMode = 3;
    // With one address already taken, the refusal must keep port 9000 and not fall back to the
    // default.
    ASSERT_TRUE(CGameType_QBTV::SetLocalEndpoint("http://127.0.0.1:9000/"));
    EXPECT_FALSE(CGameType_QBTV::SetLocalEndpoint("http://10.0.0.1:4488/"));
    CGameType_QBTV t;
    Post("EVENT_VIDEOLOD_VIDEO_DISABLE");
    EXPECT_EQ(host.Count("endpoint http://127.0.0.1:9000/"), 1u);
    EXPECT_EQ(host.Count("endpoint http://10.0.0.1:4488/"), 0u);
}

// Reached as the song state machine reaches them: its pause and resume
// hooks of the game type.
TEST_F(QBTVTypeTest, PlayerPromptFadesFollowThePlayerCount) {
    CGameType_QBTV qbtv;
    // The hooks are called through the base reference, so the channel type's overrides are what
    // runs.
    CGameType_Base& t = qbtv;
    struct SCase {
        u32 present;
        i32 player;
        bool setlist, guideIdle, waiting;
        std::vector<std::string> off, on;
    } cases[] = {
        {0, 0, true, false, false, {}, {"_root.fadeOnPrompt"}},
        {0, 3, false, false, false, {"player off 3", "_root.fadeOffPrompt"}, {"_root.fadeOnPrompt"}},
        {1, 0, true, true, true, {"_root.fadeOffPrompt"}, {"player on 0"}},
        {1, 1, false, true, false, {"player off 1", "_root.fadeOffPrompt"}, {}},
        {2, 2, true, false, true, {}, {}},
    };
    // Pausing without a set list names the player first and then fades the movie's prompt off;
    // with a set list and one player just the movie is called, and with none or two nothing is.
    // Resuming fades the prompt on when nobody is present, and names the player when one is
    // present, the guide is idle and the player is waiting. The other rows stay silent.
    for (const SCase& c : cases) {
        for (i32 s = 0; s < 3; ++s) players->RemovePlayer(s);
        for (u32 s = 0; s < c.present; ++s) players->AddPlayer(i32(s), kGuitar, s + 1);
        host.setlist = c.setlist;
        host.guideIdle = c.guideIdle;
        host.playerWaiting = c.waiting;
        host.calls.clear();
        t.OnPlayerPaused(c.player);
        EXPECT_EQ(host.calls, c.off) << c.present << " " << c.player;
        host.calls.clear();
        t.OnPlayerResumed(c.player);
        EXPECT_EQ(host.calls, c.on) << c.present << " " << c.player;
    }
}

TEST_F(QBTVTypeTest, StartVideoSendsThePlayersToSleepInTheGuide) {
    CGameType_QBTV t;
    players->AddPlayer(0, kGuitar, 1)->Activate();
    players->AddPlayer(1, kGuitar, 2)->Activate();
    t.StartVideo();
    EXPECT_EQ(players->CountSleepingPlayers(), 0u);
    // Both players are active in both calls, so the guide alone decides: 0 asleep outside it, 2
    // inside.
    host.inGuide = true;
    t.StartVideo();
    EXPECT_EQ(players->CountSleepingPlayers(), 2u);
}

TEST_F(QBTVTypeTest, RenderDrawsTheSongOnlyWithACurrentTrack) {
    CGameType_QBTV t;
    // The track data is ready for both renders, so the current track slot is the one thing that
    // differs. With it, the HUD is drawn before the session.
    t.CreateTrackData()->m_iLoadState = kLoadReady;
    t.Render();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"render session"}));
    host.calls.clear();
    host.trackSlot = true;
    t.Render();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"render hud", "render session"}));
}

TEST_F(QBTVTypeTest, ChangeDetectorsAnswerOncePerChange) {
    CGameType_QBTV t;
    host.hasSchedule = false;
    // The host fills in 5 but reports no schedule. As the next call still answers true for the
    // same 5, the failed read has not been stored as the last seen value.
    host.schedule = 5;
    EXPECT_FALSE(t.HasScheduleChanged()) << "no schedule answers false";
    host.hasSchedule = true;
    EXPECT_TRUE(t.HasScheduleChanged());
    EXPECT_FALSE(t.HasScheduleChanged());
    host.schedule = 6;
    EXPECT_TRUE(t.HasScheduleChanged());

    // The channel starts at the host's 0, which counts as no change; the move to 2 is answered
    // once.
    EXPECT_FALSE(t.HasChannelChanged());
    host.channel = 2;
    EXPECT_TRUE(t.HasChannelChanged());
    EXPECT_FALSE(t.HasChannelChanged());

    host.session = 9;
    EXPECT_TRUE(t.HasSessionChanged());
    EXPECT_FALSE(t.HasSessionChanged());

    // The frame refreshes the first two, so a change seen there is gone.
    host.schedule = 7;
    host.channel = 3;
    // Both values differ from the last ones seen, 6 and 2, when the frame runs, so a false answer
    // afterwards shows that the frame took them in.
    t.Update(0.016f);
    EXPECT_FALSE(t.HasScheduleChanged());
    EXPECT_FALSE(t.HasChannelChanged());
}

TEST_F(QBTVTypeTest, TheFrameRunsItsStepsInOrder) {
    CGameType_QBTV t;
    host.offlineMode = 3;
    host.offlineChanged = true;
    host.calls.clear();
    t.Update(0.016f);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"connection", "sync setup 1", "sync setup 2",
                                                     "endpoint http://127.0.0.1:4488/", "advance", "schedule",
                                                     "channel value"}));
    // With a current track the guitar type's punishment pass runs between
    // the session's advance and the detectors.
    host.trackSlot = true;
    host.calls.clear();
    // The offline status still reads changed, but the endpoint is already requested and so is
    // absent from this list.
    t.Update(0.016f);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"connection", "sync setup 1", "sync setup 2", "advance",
                                                     "punish flag 0", "punish flag 1", "schedule", "channel value"}));
}

TEST_F(QBTVTypeTest, TheDateTimeDataFollowsItsPublishedEventWhileInTheSet) {
    CGameponentSet set;
    set.Initialise(4, nullptr);
    // The set must be current when the type is built, so that its date and time data can join it.
    // SubscribeAll follows, so that the data's link is among those subscribed.
    CGameponentSet::SetCurrent(&set);
    {
        CGameType_QBTV t;
        ASSERT_NE(t.GetDateTimeData(), nullptr);
        EXPECT_STREQ(t.GetDateTimeData()->GetPublishName(), kDateTimePublishName);
        set.GetListenerGroup().SubscribeAll();
        CGameponentDateTimeData now;
        now.m_iCurrent = 1234567;
        now.m_iOffset = 8;
        now.m_bPaused = 1;
        EventManager::Instance().Post(CEventName(kDateTimePublishName),
                                      SEventArg::Payload(static_cast<IObject*>(&now), kEventArgPayload2));
        EXPECT_EQ(t.GetDateTimeData()->m_iCurrent, 1234567);
        EXPECT_EQ(t.GetDateTimeData()->m_iOffset, 8);
        EXPECT_EQ(t.GetDateTimeData()->m_bPaused, 1);
    }
    // The type's link went with it: a later publish reaches nothing freed.
    CGameponentDateTimeData later;
    EventManager::Instance().Post(CEventName(kDateTimePublishName),
                                  SEventArg::Payload(static_cast<IObject*>(&later), kEventArgPayload2));
    // The set is a local, so its listeners leave the event manager and it stops being current
    // before it is shut down and goes.
    set.GetListenerGroup().UnsubscribeAll();
    CGameponentSet::SetCurrent(nullptr);
    set.Shutdown();
}

}  // namespace

// The quit prompt goes through the real dialog queue: the host hands the
// request over as the dialog layer's request, and the answer comes back
// through the queue.
#include "tests/support/dialog_testing.h"

#include <map>

namespace {

// Bridges the type's dialog requests to the real queue. A queued request is known by its ticket,
// under which the type's answer function is kept until the dialog is answered or closed. The queue
// calls back into this object, so it must outlive its dialogs.
class CDialogHost final : public IGameTypeHost {
public:
    std::vector<i32> guides;
    bool hudActive = true;
    u32 ShowDialog(const SGameDialogRequest& r) override {
        CDialogRequest d;
        d.panel = r.panel.c_str();
        d.title = r.title.c_str();
        d.message = r.message.c_str();
        for (u32 i = 0; i < r.optionCount; ++i) d.AddOptionById(r.options[i]);
        d.defaultOption = r.defaultOption;
        d.resultCallback = DialogResultFn(this, &CDialogHost::OnResult);
        CDialogRequest* stored = CDialogManager::Get().ShowDialog(d);
        // With no stored request the queue has not taken the options over, so they are released
        // here, and 0 tells the type that no dialog was shown.
        if (!stored) {
            d.ReleaseOptions();
            return 0;
        }
        const u32 ticket = CDialogManager::Get().GetTicket(stored);
        // The ticket travels in the request itself, as OnResult is handed the request and needs
        // the key of its answer.
        stored->userWords[0] = ticket;
        answers[ticket] = r.answer;
        return ticket;
    }
    bool IsDialogQueued(u32 handle) override { return CDialogManager::Get().FindByTicket(handle) != nullptr; }
    // The answer is erased and the callback cleared before the request is closed, so withdrawing a
    // dialog cannot run the type's answer. An unknown handle changes nothing.
    void CloseDialog(u32 handle) override {
        answers.erase(handle);
        if (CDialogRequest* stored = CDialogManager::Get().FindByTicket(handle)) {
            stored->resultCallback.Reset();
            CDialogManager::Get().CloseDialog(stored);
        }
    }
    void OpenGuide(i32 mode) override { guides.push_back(mode); }
    bool AnyGuitarHUDActive() override { return hudActive; }

private:
    void OnResult(CDialogRequest* request, u32 option) {
        auto it = answers.find(request->userWords[0]);
        if (it == answers.end()) return;
        // The answer is copied and its entry erased before the call. The answer can then ask for a
        // new dialog, or close this one, without touching an entry in use, and it runs once per
        // ticket.
        const SGameDialogRequest::Answer answer = it->second;
        answers.erase(it);
        answer(0, option);
    }
    std::map<u32, SGameDialogRequest::Answer> answers;
};

TEST_F(SessionTest, TheQuitPromptIsAGenericDialogWhoseAnswerLeavesOrRestoresTheLegend) {
    CDialogHost host;
    IGameTypeHost::Install(&host);
    DialogTesting::Reset();
    CEventLog log({"EVENT_UI_LEGEND_ACTIVATED", "EVENT_UI_HEADER_ACTIVATED"});
    {
        CGameType_QBTV t;
        t.SetPromptFlag(true);
        struct SCase {
            u32 option;
            bool hud;
            std::vector<i32> guides;
            u32 legendPosts;
        } cases[] = {{256, true, {}, 2}, {256, false, {}, 0}, {1, true, {1}, 0}};
        // Option 256 stays: with a guitar HUD active the legend and header are posted, two events,
        // and with none active nothing is. Option 1 leaves by opening the guide with mode 1 and
        // posts neither. As each prompt is answered, the same type can ask again in the next row.
        for (const SCase& c : cases) {
            host.guides.clear();
            host.hudActive = c.hud;
            log.Clear();
            t.ConfirmQuit();
            const CDialogRequest* shown = DialogTesting::Head();
            ASSERT_NE(shown, nullptr);
            const u32 handle = DialogTesting::HeadTicket();
            EXPECT_STREQ(shown->panel.c_str(), "GenericDialog");
            EXPECT_STREQ(shown->title.c_str(), "STR_CONFIRMQUIT_TITLE");
            EXPECT_STREQ(shown->message.c_str(), "STR_CONFIRMQUIT_MESSAGE");
            ASSERT_EQ(shown->optionCount, 2u);
            EXPECT_EQ(shown->options[0]->id, 1u);
            EXPECT_EQ(shown->options[1]->id, 256u);
            EXPECT_EQ(shown->defaultOption, 256u);
            ASSERT_TRUE(DialogTesting::Answer(handle, c.option));
            EXPECT_EQ(host.guides, c.guides) << c.option;
            EXPECT_EQ(log.entries.size(), c.legendPosts) << c.option << " " << c.hud;
        }
    }
    // The queue is emptied while the host still exists, since requests hold a callback to it.
    DialogTesting::Reset();
    IGameTypeHost::Install(nullptr);
}

}  // namespace

namespace {

TEST_F(QBTVTypeTest, TheAppearWindowUpdatesTheFirstSlotsByTheActivatedGuitarCount) {
    CGameType_QBTV t;
    CPlayer* first = players->AddPlayer(0, kGuitar, 1);
    CPlayer* second = players->AddPlayer(1, kGuitar, 2);
    for (CPlayer* p : {first, second}) {
        // Each player is at difficulty 1 with 3 scheduled for time 10. At 10.5 the change is
        // overdue, so whether it shows depends just on whether the window event updates that slot.
        p->SetDifficulty(1, true);
        p->ScheduleDifficulty(3, 10.0f, false);
    }
    CGameTimeRecord::Get()->SetTime(10.5f);
    Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    EXPECT_EQ(first->GetDifficulty(), 1) << "no activated guitar player: no slot is updated";

    first->Activate();
    ASSERT_EQ(first->GetDifficulty(), 1) << "activation alone switches nothing";
    Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    EXPECT_EQ(first->GetDifficulty(), 3);
    EXPECT_EQ(second->GetDifficulty(), 1) << "one activated guitar player: only the first slot";

    second->Activate();
    Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    EXPECT_EQ(second->GetDifficulty(), 3);
}

// The one activated guitarist sits in slot 1: it is the one updated, not
// whoever holds slot 0.
TEST_F(QBTVTypeTest, TheAppearWindowUpdatesAnActivatedGuitaristOutsideTheFirstSlot) {
    struct {
        const char* what;
        u32 firstRoles;
        bool firstActive;
    } cases[] = {
        {"a guitarist who is out in slot 0", kGuitar, false},
        {"a playing vocalist in slot 0", kVocals, true},
    };
    // Each row has one activated guitarist, in slot 1. An update that took the first slots by
    // count would reach slot 0, whose own change is just as overdue and would show as 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        players->RemoveAllPlayers();
        CPlayer* first = players->AddPlayer(0, c.firstRoles, 1);
        CPlayer* second = players->AddPlayer(1, kGuitar, 2);
        for (CPlayer* p : {first, second}) {
            p->SetDifficulty(1, true);
            p->ScheduleDifficulty(3, 10.0f, false);
        }
        if (c.firstActive) first->Activate();
        second->Activate();
        CGameType_QBTV t;
        CGameTimeRecord::Get()->SetTime(10.5f);
        Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
        EXPECT_EQ(second->GetDifficulty(), 3) << "the activated guitarist";
        EXPECT_EQ(first->GetDifficulty(), 1) << "slot 0 is no guitarist in play";
    }
}

}  // namespace

#include "app/game_type_host.h"
#include "ui/game/game_dialog_queue.h"

namespace {

// The program's own host: the channel's prompts reach the dialog queue, and
// a queued dialog stops the loading timeout from counting.
TEST_F(SessionTest, TheProgramsHostQueuesTheChannelDialogs) {
    IGameTypeHost::Install(nullptr);
    AppGameTypeHost::Install();
    DialogTesting::Reset();
    {
        CGameType_QBTV t;
        t.IsTrackLoaded();
        EXPECT_FLOAT_EQ(t.GetLoadingWait(), 0.016683333f) << "no dialog: the wait counts";
        t.ConfirmQuit();
        EXPECT_EQ(DialogTesting::Count(), 1u);
        ASSERT_NE(DialogTesting::Head(), nullptr);
        const u32 handle = DialogTesting::HeadTicket();
        EXPECT_STREQ(DialogTesting::Head()->title.c_str(), "STR_CONFIRMQUIT_TITLE");
        t.IsTrackLoaded();
        EXPECT_FLOAT_EQ(t.GetLoadingWait(), 0.016683333f) << "a queued dialog holds the wait";
        // Answering takes the prompt off the queue, and the next check adds one more step,
        // 0.033366666 in all.
        ASSERT_TRUE(DialogTesting::Answer(handle, 256));
        t.IsTrackLoaded();
        EXPECT_FLOAT_EQ(t.GetLoadingWait(), 2 * 0.016683333f);

        // An error dialog in any player's queue holds the wait as well.
        CGameDialogQueue queues;
        // The queue installed before is kept and put back below while queues still exists, so that
        // the installed pointer does not outlast it.
        IGameDialogQueue* previous = IGameDialogQueue::Get();
        IGameDialogQueue::Install(&queues);
        for (i32 player = 0; player < i32(IGameDialogQueue::kPlayers); ++player) {
            SCOPED_TRACE(player);
            SSessionDialog error;
            error.owner = player;
            error.priority = 100;
            error.AddOption(1);
            const u32 id = queues.Show(error);
            // 0 would mean that nothing was queued, and the next check would then count as usual.
            // The id also serves as the ticket for DialogTesting::Answer.
            ASSERT_NE(id, 0u);
            const f32 before = t.GetLoadingWait();
            t.IsTrackLoaded();
            EXPECT_FLOAT_EQ(t.GetLoadingWait(), before) << "a queued error dialog holds the wait";
            ASSERT_TRUE(DialogTesting::Answer(id, 1));
            t.IsTrackLoaded();
            EXPECT_FLOAT_EQ(t.GetLoadingWait(), before + 0.016683333f);
        }
        IGameDialogQueue::Install(previous);
    }
    DialogTesting::Reset();
    AppGameTypeHost::Uninstall();
    EXPECT_EQ(IGameTypeHost::Get(), nullptr);
}

// The quit prompt is answered on its game type: one prompt at a time, and a
// prompt still open when the type goes is withdrawn with it.
TEST_F(SessionTest, AnUnansweredQuitPromptGoesWithItsGameType) {
    IGameTypeHost::Install(nullptr);
    AppGameTypeHost::Install();
    DialogTesting::Reset();
    u32 stale = 0;
    {
        CGameType_QBTV t;
        t.ConfirmQuit();
        t.ConfirmQuit();
        EXPECT_EQ(DialogTesting::Count(), 1u) << "a second press while the prompt waits asks nothing more";
        const u32 handle = DialogTesting::HeadTicket();
        ASSERT_NE(handle, 0u);
        ASSERT_TRUE(DialogTesting::Answer(handle, 256));
        t.ConfirmQuit();
        EXPECT_EQ(DialogTesting::Count(), 1u) << "after the answer the prompt can be asked again";
        // The second prompt gets a ticket of its own and is still unanswered when the type goes,
        // which leaves it to the destructor to withdraw it.
        stale = DialogTesting::HeadTicket();
        ASSERT_NE(stale, 0u);
        EXPECT_NE(stale, handle);
    }
    EXPECT_EQ(DialogTesting::Count(), 0u) << "the type's open prompt went with it";
    EXPECT_FALSE(DialogTesting::Answer(stale, 1)) << "no answer reaches the type that has gone";

    // Another dialog in the manager is not the type's to withdraw.
    CDialogRequest other;
    other.title.Assign("OTHER");
    other.AddOptionById(1);
    CDialogRequest* otherRequest = CDialogManager::Get().ShowDialog(other);
    ASSERT_NE(otherRequest, nullptr);
    // The ticket is kept and not the pointer, so the lookup below works whatever has been removed
    // from the queue since.
    const u32 otherHandle = CDialogManager::Get().GetTicket(otherRequest);
    {
        CGameType_QBTV t;
        // The type's prompt is queued beside the other dialog. After the type goes one dialog is
        // left, and the lookup by ticket proves it is the other one.
        t.ConfirmQuit();
        EXPECT_EQ(DialogTesting::Count(), 2u);
    }
    EXPECT_NE(CDialogManager::Get().FindByTicket(otherHandle), nullptr);
    EXPECT_EQ(DialogTesting::Count(), 1u);
    DialogTesting::Reset();
    AppGameTypeHost::Uninstall();
}

}  // namespace
