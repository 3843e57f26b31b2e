// The channel mode's multiplayer side: the four data streams it wires at
// start and takes down at end on the real multiplayer controller in a real
// registry, the matchmaking starter's event handlers, and the onboarding
// skip read from a signed-in user's game control map.
#include "channel/channel_session.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/service/service_registry.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/front/player_setup.h"
#include "game/game_host.h"
#include "game/payload/player_payloads.h"
#include "game/rules/rulesets.h"
#include "game/services/game_data.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/types/gameplay_registration.h"
#include "input/input_manager.h"
#include "input/user_ports.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/hostedplaylist/lobby_channel.h"
#include "multiplayer/options_channel.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/rivals/rivals_channel.h"
#include "tests/channelplay/channel_mode_parts.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/channelplay/registry_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The channel layer's session record with the multiplayer answers that no
// layer gives yet set by the test, and the streams wired as the app wires them.
class CTestChannelHost final : public CQBTVSessionState {
public:
    // The count of streams that Wire returns is dropped here, as the host interface has no use for
    // it; the test of a missing part calls Wire directly to read it.
    void WireDataChannels() override { MultiplayerDataChannels::Wire(); }
    void UnwireDataChannels() override { MultiplayerDataChannels::Unwire(); }
    void StopMultiplayer() override { MultiplayerDataChannels::StopController(); }
    // Copies the two request flags at the moment of the call. The starter rewrites them between
    // its updates, so a restart shows up as two entries, {false, true} then {true, false}; reading
    // the starter afterwards would show just the last state.
    void RunMatchmaking(CQBTVMatchmakingStarter& starter) override {
        runs.push_back({starter.m_bEnableRequested != 0, starter.m_bDisableRequested != 0});
    }
    // Asked on a level up, where false leaves matchmaking as it is. A reset restarts even with
    // false, as the sixth row of the restart cases shows.
    bool IsMatchmakingRequestStale() override { return stale; }
    bool IsRivalsPermissionGranted(CQBTVMatchmakingStarter&) override { return rivalsGranted; }
    void PostRivalsEnabled(bool pairing) override { pairings.push_back(pairing); }

    struct SRun {
        bool enable, disable;
    };
    std::vector<SRun> runs;
    std::vector<bool> pairings;
    bool stale = true;
    bool rivalsGranted = false;
};

// Hashes the characters without the terminator, from seed 0. This has to give the same value as
// SDataChannel::Named, because the tests look streams up and compare their keys by it.
u32 Crc(const char* name) { return Crc32(0, name, std::strlen(name)); }


// One stream's parts as the registry holds them.
struct SStreamParts {
    // The pointers own nothing. They stay usable after the streams are taken down, since the parts
    // live on until TearDown shuts the registry. The base types let one loop check four different
    // streams, and collector is null for the rivals stream when its relay was left out.
    const char* name;
    CDataController* controller;
    CDataCollector* collector;
    CDataTransmitter* transmitter;
    CDataReceiver* receiver;
};

// The host and the hooks are members handed out as raw pointers to global slots, so TearDown has
// to clear those slots before the fixture dies. The event manager is shared by the whole test
// process and is set up once, by whichever test comes first.
class ChannelMultiplayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        GameHost::SetSessionHooks(&hooks);
        IChannelModeHost::Install(&host);
        host.Reset();
        // Comes after Reset, which leaves the host without a current channel. The 7 returns as the
        // fourth value of the matchmaking query in the enable test; without a channel that value
        // is -1.
        host.SetCurrentChannel(7);
        // An empty list kills no service, so matchmaking is allowed unless a test kills it.
        hooks.Kill({});
    }
    // The queue is emptied first, while the host and the hooks are still installed. Events left in
    // the shared manager would otherwise be delivered during the next test, to that test's
    // handlers.
    void TearDown() override {
        EventManager::Instance().Dispatch();
        IChannelModeHost::Install(nullptr);
        GameHost::SetSessionHooks(nullptr);
        CGameTimeRecord::Destroy();
        registry.Shutdown();
    }
    // The controller and every stream's parts; skip leaves out the rivals relay.
    void RegisterParts(bool withoutRivalsRelay = false) {
        // Has to run before a mode starts or Wire is called, because without a controller Wire
        // adds nothing. The rows of streams follow the order in which the streams are wired: the
        // first test compares GetListener(i) with row i, and other checks use row 1 (real time)
        // and row 2 (rivals) by index.
        controller = AddPart<MultiplayerController>(registry);
        streams = {
            {MultiplayerDataChannels::kOptions, AddPart<OptionsDataController>(registry),
             AddPart<OptionsCollector>(registry, true), AddPart<OptionsTransmitter>(registry),
             AddPart<OptionsReceiver>(registry)},
            {MultiplayerDataChannels::kRealTimeSampling, AddPart<RealTimeDataController>(registry),
             AddPart<RealTimeSampleCollector>(registry, true), AddPart<RealTimeSampleTransmitter>(registry),
             AddPart<RealTimeTotem>(registry)},
            {MultiplayerDataChannels::kRivals, AddPart<RivalsDataController>(registry),
             withoutRivalsRelay ? nullptr : AddPart<RivalsRelay>(registry, true), AddPart<RivalsTransmitter>(registry),
             AddPart<RivalsReceiver>(registry)},
            {MultiplayerDataChannels::kHostedPlaylist, AddPart<LobbyDataController>(registry),
             AddPart<LobbyCollector>(registry, true), AddPart<LobbyTransmitter>(registry),
             AddPart<LobbyReceiver>(registry)},
        };
    }
    // Posting just queues an event; the handlers run in Dispatch. A check made between a post and
    // this call would see the state from before the event, and the tests also use it to let
    // several queued changes arrive together.
    static void Deliver() { EventManager::Instance().Dispatch(); }
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }

    CKillSwitchHooks hooks;
    CTestChannelHost host;
    ServiceRegistry registry;
    MultiplayerController* controller = nullptr;
    std::vector<SStreamParts> streams;
};

// Records which names were posted.
class CPostLog {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the log; the tests pass
    // literals. The subscription holds this object's address, which is why the destructor has to
    // remove it with an equal delegate. Posts delivered before construction are not counted.
    explicit CPostLog(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(name, EventDelegate(this, &CPostLog::Record));
    }
    ~CPostLog() { EventManager::Instance().Unsubscribe(m_name, EventDelegate(this, &CPostLog::Record)); }
    u32 count = 0;

private:
    void Record(u32, u32, u32, uptr) { ++count; }
    const char* m_name;
};

}  // namespace

TEST_F(ChannelMultiplayer, TheFourStreamsAreWiredAtStartAndTakenDownAtEnd) {
    RegisterParts();
    CGameModeQBTV mode;
    mode.BeginLoad();
    // Fatal on purpose: if matchmaking were not allowed, Start would wire nothing and the checks
    // below would fail for an unrelated reason.
    ASSERT_TRUE(mode.IsMatchmakingAllowed());
    mode.Start();

    EXPECT_EQ(mode.GetStarter().m_bActive, 1);
    ASSERT_EQ(controller->GetListenerCount(), 4u);
    EXPECT_EQ(controller->GetChannelCount(), 4u);
    for (u32 i = 0; i < streams.size(); ++i) {
        const SStreamParts& s = streams[i];
        SCOPED_TRACE(s.name);
        EXPECT_EQ(controller->GetListener(i), s.controller) << "registered in the table's order";
        // The controller finds a stream by the hash of its name, while the stream's record also
        // keeps the text, so both are compared.
        const SDataChannel* channel = controller->FindChannel(Crc(s.name));
        ASSERT_NE(channel, nullptr);
        EXPECT_STREQ(channel->m_szName.c_str(), s.name);
        EXPECT_EQ(s.controller->GetCollector(), s.collector);
        // The link between controller and collector is held on both sides, and taking the stream
        // down must clear both. A collector keeps just the hash of its stream; a transmitter keeps
        // the hash and the name.
        EXPECT_EQ(s.collector->GetController(), s.controller);
        EXPECT_EQ(s.collector->GetChannel(), Crc(s.name));
        EXPECT_EQ(s.transmitter->GetChannel().m_uCrc, Crc(s.name));
        EXPECT_STREQ(s.transmitter->GetChannel().m_szName.c_str(), s.name);
        ASSERT_EQ(s.controller->GetAttachOrder().size(), 2u);
        // The rivals stream takes its receiver before its transmitter.
        const bool receiverFirst = std::strcmp(s.name, "mp.rivals") == 0;
        // The cast gives both arms of the conditional one common pointer type, since receiver and
        // transmitter are unrelated as they stand. For "mp.options" the first attached part is the
        // transmitter, for "mp.rivals" the receiver.
        EXPECT_EQ(s.controller->GetAttachOrder()[0],
                  receiverFirst ? static_cast<const CFeatureStandIn*>(s.receiver) : s.transmitter);
        EXPECT_FALSE(s.controller->IsDetached());
    }

    CPostLog shuttingDown("EVENT_MULTIPLAYER_SHUTTING_DOWN");
    mode.Stop();
    // The shutting-down event is queued by Stop, so the count stays 0 until this delivery.
    Deliver();
    EXPECT_EQ(shuttingDown.count, 1u);
    EXPECT_EQ(mode.GetStarter().m_bActive, 0);
    // Stopping leaves the request to switch off standing, although the starter is already
    // inactive.
    EXPECT_EQ(mode.GetStarter().m_bDisableRequested, 1);
    EXPECT_EQ(controller->GetListenerCount(), 0u);
    EXPECT_EQ(controller->GetChannelCount(), 0u);
    for (const SStreamParts& s : streams) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(s.controller->IsDetached());
        EXPECT_EQ(s.controller->GetCollector(), nullptr);
        EXPECT_EQ(s.collector->GetController(), nullptr);
        EXPECT_EQ(s.controller->GetTransmitter(), nullptr);
        EXPECT_EQ(s.controller->GetReceiver(), nullptr);
    }
    // The real-time stream's collector also leaves its stream.
    EXPECT_EQ(streams[1].collector->GetChannel(), 0u);
    mode.BeginUnload();
}

TEST_F(ChannelMultiplayer, WithMatchmakingKilledOrOnboardingNoStreamIsWired) {
    RegisterParts();
    // The two passes test one cause at a time: first a normal mode with the service killed, then
    // an onboarding mode with nothing killed. Either alone must keep the streams from being wired.
    for (bool onboarding : {false, true}) {
        SCOPED_TRACE(onboarding ? "onboarding" : "matchmaking killed");
        // The list type is written out in both arms because a bare brace list cannot be an operand
        // of a conditional.
        hooks.Kill(onboarding ? std::initializer_list<u32>{} : std::initializer_list<u32>{CGameModeQBTV::kMatchMakingService});
        SQBTVModeOptions options;
        options.m_bOnboarding = onboarding ? 1 : 0;
        CGameModeQBTV mode(options);
        mode.BeginLoad();
        EXPECT_FALSE(mode.IsMatchmakingAllowed());
        mode.Start();
        EXPECT_EQ(controller->GetListenerCount(), 0u);
        EXPECT_EQ(mode.GetStarter().m_bActive, 0);
        CPostLog shuttingDown("EVENT_MULTIPLAYER_SHUTTING_DOWN");
        mode.Stop();
        Deliver();
        // As nothing was wired at start, the stop has nothing to announce. Posting here would tell
        // listeners of a shutdown that never had a matching start.
        EXPECT_EQ(shuttingDown.count, 0u);
        mode.BeginUnload();
        // The time record is global and not part of the mode, so it is dropped after each pass to
        // keep the second from inheriting the first one's.
        CGameTimeRecord::Destroy();
    }
}

TEST_F(ChannelMultiplayer, AStreamMissingAPartIsLeftOutAndASecondWiringAddsNothing) {
    EXPECT_EQ(MultiplayerDataChannels::Wire(), 0u) << "no controller";
    RegisterParts(/*withoutRivalsRelay=*/true);
    // Wire returns how many streams this call added: of four, the rivals stream lacks its
    // collector, which leaves 3.
    EXPECT_EQ(MultiplayerDataChannels::Wire(), 3u);
    EXPECT_FALSE(controller->HasListener(streams[2].controller));
    EXPECT_EQ(controller->FindChannel(Crc("mp.rivals")), nullptr);
    // A stream is wired whole or not at all. The rivals transmitter and receiver are registered,
    // yet neither is attached, because the missing collector rules the stream out before anything
    // is linked.
    EXPECT_TRUE(streams[2].controller->GetAttachOrder().empty());
    // Three streams are already listed and the fourth is still incomplete, so a second call adds
    // 0. The attach order of the options stream staying at 2 shows that its parts were not
    // attached again.
    EXPECT_EQ(MultiplayerDataChannels::Wire(), 0u);
    EXPECT_EQ(controller->GetListenerCount(), 3u);
    EXPECT_EQ(streams[0].controller->GetAttachOrder().size(), 2u);
    MultiplayerDataChannels::Unwire();
    EXPECT_EQ(controller->GetListenerCount(), 0u);
    EXPECT_EQ(controller->GetChannelCount(), 0u);
    MultiplayerDataChannels::Unwire();  // again: nothing to take down
    // The on-demand mode's stop reaches the controller.
    MultiplayerDataChannels::StopController();
    // The stop is counted although no stream is wired any more; it does not depend on Wire having
    // been called.
    EXPECT_EQ(controller->GetStopCount(), 1u);
}

TEST_F(ChannelMultiplayer, TheControllerRefusesDuplicateAndUnknownStreams) {
    // Works on a controller and parts of its own, outside the registry, so the results depend on
    // the calls made here and not on Wire.
    MultiplayerController mp;
    OptionsDataController options;
    EXPECT_TRUE(mp.AddListener(&options));
    EXPECT_FALSE(mp.AddListener(&options));
    EXPECT_FALSE(mp.AddListener(nullptr));

    EXPECT_TRUE(mp.AddChannel(SDataChannel::Named("mp.options")));
    EXPECT_FALSE(mp.AddChannel(SDataChannel::Named("mp.options")));
    EXPECT_FALSE(mp.AddChannel(SDataChannel::Named(""))) << "a stream needs a name";
    const std::string longName(80, 'x');
    const SDataChannel cut = SDataChannel::Named(longName.c_str());
    EXPECT_EQ(std::strlen(cut.m_szName.c_str()), SDataChannel::kMaxName);
    // A name of 80 characters is cut to kMaxName, and the hash is taken from the cut text. Hashing
    // the full text would make a lookup by the kept name miss the stream.
    EXPECT_EQ(cut.m_uCrc, Crc(std::string(SDataChannel::kMaxName, 'x').c_str())) << "the name as kept is hashed";
    // Starts at 1 because "mp.options" already fills one place. The loop adds kMaxChannels - 1
    // more, which fills the table exactly, so the next new name must be refused.
    for (u32 i = 1; i < MultiplayerController::kMaxChannels; ++i)
        EXPECT_TRUE(mp.AddChannel(SDataChannel::Named(("mp.extra" + std::to_string(i)).c_str())));
    EXPECT_FALSE(mp.AddChannel(SDataChannel::Named("mp.one_too_many")));

    OptionsCollector collector, other;
    // A refused binding must not leave a half-made link: the collector's stream stays 0, which
    // stands for none.
    EXPECT_FALSE(mp.BindCollector(&collector, Crc("mp.unknown")));
    EXPECT_EQ(collector.GetChannel(), 0u);
    EXPECT_TRUE(mp.BindCollector(&collector, Crc("mp.options")));
    // A second, separate link. The call on mp gave the collector its stream; this one ties it to
    // the controller of the options. The refused bindings that follow must leave the first part in
    // place, not replace it.
    EXPECT_TRUE(options.BindCollector(&collector));
    EXPECT_FALSE(options.BindCollector(&other)) << "one collector a controller";
    OptionsTransmitter t1, t2;
    EXPECT_TRUE(options.AttachTransmitter(&t1));
    EXPECT_FALSE(options.AttachTransmitter(&t2));
    EXPECT_EQ(options.GetTransmitter(), &t1);
    options.UnbindCollector(&other);  // not the bound one: no change
    EXPECT_EQ(options.GetCollector(), &collector);
    EXPECT_TRUE(mp.RemoveListener(&options));
    EXPECT_FALSE(mp.RemoveListener(&options));
    EXPECT_FALSE(mp.HasListener(&options));
}

// ---- the starter's handlers

TEST_F(ChannelMultiplayer, ALevelUpOrAResetRestartsMatchmakingWithTheSameQuery) {
    // Rows are read as the state before the event, then the result. A level up restarts when the
    // starter is active, not idle (state 0), and the request is stale. A reset looks at neither
    // state nor staleness, as its first row shows with state 0 and stale false giving 2 updates. A
    // hold or a personal schedule lets the switching off happen but not the switching on.
    const struct {
        const char* event;
        u8 active;
        u32 state;
        bool stale;
        u8 hold;
        bool personalSchedule;
        // 0 means the event was ignored, 1 that matchmaking was just switched off, 2 that it was
        // switched off and then on again.
        u32 runs;        // starter updates the handler makes
        u8 enableAfter;  // the request left standing
    } cases[] = {
        {"EVENT_PLAYER_SUPERSTAR_LEVEL_UP", 1, 2, true, 0, false, 2, 1},
        {"EVENT_PLAYER_SUPERSTAR_LEVEL_UP", 1, 2, false, 0, false, 0, 0},  // the session still matches
        {"EVENT_PLAYER_SUPERSTAR_LEVEL_UP", 1, 0, true, 0, false, 0, 0},   // idle
        {"EVENT_PLAYER_SUPERSTAR_LEVEL_UP", 0, 2, true, 0, false, 0, 0},   // not wired
        {"EVENT_PLAYER_SUPERSTAR_LEVEL_UP", 1, 1, true, 1, false, 1, 0},   // held off: only switched off
        {"EVENT_MULTIPLAYER_RESET", 1, 0, false, 0, false, 2, 1},
        {"EVENT_MULTIPLAYER_RESET", 1, 2, true, 1, false, 1, 0},
        {"EVENT_MULTIPLAYER_RESET", 1, 2, true, 0, true, 1, 0},            // personal schedule
        {"EVENT_MULTIPLAYER_RESET", 0, 2, true, 0, false, 0, 0},
    };
    CGameConfig* config = GameConfig::Create();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " case " + std::to_string(&c - cases));
        config->UsePersonalSchedule = c.personalSchedule;
        // A new mode for each row: its starter listens from construction until destruction. If an
        // earlier one lived on, two starters would answer the same event and the number of updates
        // would be wrong.
        CGameModeQBTV mode;
        CQBTVMatchmakingStarter& starter = mode.GetStarter();
        // Fills the query with 10, 11, 12 and 13 so that the last loop can tell a kept query from
        // one that was cleared or built anew.
        for (i32 i = 0; i < 4; ++i) starter.m_aiQuery[i] = 10 + i;
        // The starter's state is set by hand instead of through Start, so that combinations such
        // as active but idle can be tried without any streams.
        starter.m_bActive = c.active;
        starter.m_uState = c.state;
        starter.m_bDisabledPermanently = c.hold;
        host.stale = c.stale;
        host.runs.clear();
        Post(c.event);
        Deliver();
        // Fatal because the entries are read by index just below.
        ASSERT_EQ(host.runs.size(), c.runs);
        if (c.runs >= 1) {
            EXPECT_TRUE(host.runs[0].disable && !host.runs[0].enable) << "switched off first";
        }
        if (c.runs == 2) {
            EXPECT_TRUE(host.runs[1].enable && !host.runs[1].disable);
        }
        EXPECT_EQ(starter.m_bEnableRequested, c.enableAfter);
        for (i32 i = 0; i < 4; ++i) EXPECT_EQ(starter.m_aiQuery[i], 10 + i);
    }
    GameConfig::Destroy();
}

TEST_F(ChannelMultiplayer, ASecondLocalPlayerClosesTheRivalsChallengesAndReopensThem) {
    CGameData data;
    data.SetProfileReady(true);  // the opt-in is kept with the profile
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, 21);
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 22);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Activated and delivered before the mode exists, so the starter does not hear the first
    // player arrive.
    first->Activate();
    Deliver();
    CGameModeQBTV mode;
    // The permission is given from the outset, so the silence that follows can come only from the
    // missing opt-in.
    host.rivalsGranted = true;

    // Not opted in: the players' changes say nothing.
    second->Activate();
    Deliver();
    EXPECT_TRUE(host.pairings.empty());
    second->Deactivate();
    Deliver();
    EXPECT_TRUE(host.pairings.empty());

    // Opting in while alone opens the challenges.
    data.SetRivalsOptIn(1);
    Deliver();
    ASSERT_EQ(host.pairings, std::vector<bool>({true}));
    // The first player's own changes are not a second player.
    first->Deactivate();
    // The two changes are queued and delivered together. Neither adds an entry, since the starter
    // reacts to a player other than the first.
    first->Activate();
    Deliver();
    EXPECT_EQ(host.pairings.size(), 1u);
    // The second player arrives: closed; leaves: open again.
    second->Activate();
    Deliver();
    EXPECT_EQ(host.pairings, std::vector<bool>({true, false}));
    // Opting in again with two players posts closed.
    data.SetRivalsOptIn(1);
    Deliver();
    EXPECT_EQ(host.pairings, std::vector<bool>({true, false, false}));
    second->Deactivate();
    Deliver();
    EXPECT_EQ(host.pairings, std::vector<bool>({true, false, false, true}));
    // Without the rivals permission leaving reopens nothing and opting in posts closed.
    host.rivalsGranted = false;
    second->Activate();
    // Arrival and departure are delivered in one go, when the second player is already inactive
    // again. Still one closed entry is added: the arrival is answered as it was posted, and the
    // departure adds nothing without the permission.
    second->Deactivate();
    Deliver();
    EXPECT_EQ(host.pairings, std::vector<bool>({true, false, false, true, false}));
    data.SetRivalsOptIn(1);
    Deliver();
    EXPECT_EQ(host.pairings.back(), false);
    // A remote second player does not close them.
    second->Find<CPlayerDataRemote>()->m_bRemote = 1;
    // The list is cleared so that the arrival of the remote player can be checked as adding
    // nothing at all.
    host.pairings.clear();
    second->Activate();
    Deliver();
    EXPECT_TRUE(host.pairings.empty());
    host.rivalsGranted = true;
    data.SetRivalsOptIn(1);
    Deliver();
    EXPECT_EQ(host.pairings, std::vector<bool>({true})) << "a remote second player counts as solo";
    second->Deactivate();
    // Opting out always posts, closed.
    host.rivalsGranted = true;
    // The permission is granted and the second player is gone, conditions under which opting in
    // would post open. The closed entry can therefore come only from the opt-out value 0.
    data.SetRivalsOptIn(0);
    Deliver();
    EXPECT_EQ(host.pairings.back(), false);
    CGamePlayers::Destroy();
}

TEST_F(ChannelMultiplayer, TheStarterLeavesItsEventsWithTheMode) {
    CGameData data;
    host.rivalsGranted = true;
    {
        CGameModeQBTV mode;
        // Made active by hand, because an inactive starter ignores a reset and the check that it
        // listens would prove nothing.
        mode.GetStarter().m_bActive = 1;
        Post("EVENT_MULTIPLAYER_RESET");
        Deliver();
        EXPECT_EQ(host.runs.size(), 2u);
    }
    host.runs.clear();
    // The same kinds of event that a living starter answers, posted after its mode has gone. A
    // subscription left behind would call into a destroyed object, so the starter has to
    // unsubscribe when the mode dies.
    Post("EVENT_MULTIPLAYER_RESET");
    Post("EVENT_PLAYER_SUPERSTAR_LEVEL_UP");
    data.SetRivalsOptIn(1);
    Deliver();
    EXPECT_TRUE(host.runs.empty());
    EXPECT_TRUE(host.pairings.empty());
}

// ---- the onboarding skip

TEST_F(ChannelMultiplayer, TheOnboardingSkipIsBitZeroOfAUsersFirstGameControl) {
    constexpr u32 kUser = 21;
    SInputManagerDesc desc;
    ASSERT_NE(InputManager::Create(&desc), nullptr);
    InputManager::Get()->InitialisePlugins();
    auto ports = std::make_unique<CUserPorts>();
    ports->Build();
    ASSERT_TRUE(ports->OnUserSignedIn(kUser));
    // The setup is built on a raw pointer to the ports, so the ports must outlive it; the end of
    // the test resets the setup first. The function it is given names the signed-in user.
    auto setup = std::make_unique<CPlayerSetupState>(ports.get(), [] { return i32(kUser); });
    ASSERT_NE(setup->GetGameControlMap(0), nullptr);
    CGamePlayers* players = CGamePlayers::Create();
    CGameData data;

    // The first row meets all the conditions, and each later row breaks exactly one of them, so a
    // row that fails points at the condition that is no longer checked.
    const struct {
        const char* what;
        bool onboardingSet;
        i32 sessionState;
        u8 onboarding;
        bool playerHasUser;
        u32 control;  // pressed control
        bool skipped;
    } cases[] = {
        {"the skip", true, 3, 1, true, 0, true},
        {"another control", true, 3, 1, true, 1, false},
        {"not in the onboarding set", false, 3, 1, true, 0, false},
        {"session not yet at its third state", true, 2, 1, true, 0, false},
        {"not an onboarding mode", true, 3, 0, true, 0, false},
        {"a player without a user", true, 3, 1, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The player in slot 0 has to be made again because the rows differ in whether it has a
        // user; the player left from the previous row would keep its old one.
        players->RemoveAllPlayers();
        ASSERT_NE(players->AddPlayer(0, 1u << kRoleGuitar, c.playerHasUser ? kUser : CPlayerSetupState::kNoUser),
                  nullptr);
        data.GetChannelFlags().m_bOnboardingSet = c.onboardingSet;
        host.SetSessionState(c.sessionState);
        SQBTVModeOptions options;
        options.m_bOnboarding = c.onboarding;
        CGameModeQBTV mode(options);
        mode.BeginLoad();
        mode.Start();
        // Subscribed after Start, so the count covers only what the updates below post.
        CPostLog skipped("EVENT_ONBOARDING_SET_SKIPPED");
        // Nothing held from the case before.
        for (u32 control : {0u, 1u}) setup->GetGameControlMap(0)->m_aButtons.Get(control)->m_uFlags = 0;
        // The control is not released between the two updates. The second stays silent because the
        // skip has cleared the mode's onboarding option, so the condition for it no longer holds.
        setup->PressGameControl(0, c.control);
        mode.Update(1.0f / 60.0f);
        Deliver();
        EXPECT_EQ(skipped.count, c.skipped ? 1u : 0u);
        EXPECT_EQ(mode.GetOptions().m_bOnboarding, c.skipped ? 0 : c.onboarding);
        // Acted on once: the flag is cleared.
        mode.Update(1.0f / 60.0f);
        Deliver();
        EXPECT_EQ(skipped.count, c.skipped ? 1u : 0u);
        mode.Stop();
        mode.BeginUnload();
        CGameTimeRecord::Destroy();
    }
    CGamePlayers::Destroy();
    // Taken down in the reverse of the order of building: the setup uses the ports, so it goes
    // before they are shut down, and the input manager goes last.
    setup.reset();
    ports->Shutdown();
    ports.reset();
    InputManager::Destroy();
}

// ---- the set-ups' two links

TEST_F(ChannelMultiplayer, TheRulesetReadsTheSessionModelAndTheOnDemandClockReadsTheTrack) {
    for (bool onDemand : {false, true}) {
        SCOPED_TRACE(onDemand ? "on demand" : "channel");
        auto [mode, list] = MakeChannelModeParts(onDemand);
        CRulesetGameponent* ruleset = nullptr;
        CGameponentAsynchronousDateTime* clock = nullptr;
        for (CGameponent_Base* g : list) {
            // Keeps the first gameponent of each kind. The ruleset is required in both modes,
            // whereas the clock may be absent in the channel mode, which is why it is tested for
            // null there.
            if (!ruleset) ruleset = dynamic_cast<CRulesetGameponent*>(g);
            if (!clock) clock = dynamic_cast<CGameponentAsynchronousDateTime*>(g);
        }
        ASSERT_NE(ruleset, nullptr);
        CGameponentSet* set = mode->GetGameponentSet();
        // The links work through events, so the set has to be listening before the data below is
        // posted.
        ASSERT_EQ(set->GetListenerGroup().SubscribeAll(), 0u);

        CGameponentPlayerSessionModelData model;
        model.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA");
        model.m_auValues[0] = 3;
        model.m_auValues[1] = 77;
        model.PostPublished(EventManager::Instance());
        // A publication of another class under the same name copies nothing.
        CGameponent_Data other;
        // Posted after the real model, so a handler that went by the event name alone would
        // overwrite the 3 and the 77 checked below.
        other.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA");
        other.PostPublished(EventManager::Instance());
        CGameponentDateTimeReferenceData reference;
        reference.SetPublishName("EVENT_GAMEPONENT_DATA_PUBLISH_TRACK");
        // Any value but 0 would do: the unlinked clock is recognised by a reference that is still
        // 0.
        reference.m_iBase = 1234;
        reference.PostPublished(EventManager::Instance());
        Deliver();
        EXPECT_EQ(ruleset->GetSessionModelInput().m_auValues[0], 3u);
        EXPECT_EQ(ruleset->GetSessionModelInput().m_auValues[1], 77u);
        if (onDemand) {
            ASSERT_NE(clock, nullptr);
            EXPECT_EQ(clock->GetReference().m_iBase, 1234);
        } else if (clock) {
            EXPECT_EQ(clock->GetReference().m_iBase, 0) << "the channel's clock is not linked to the track";
        }
        // Stops listening while the gameponents still exist; the reset of the mode follows.
        set->GetListenerGroup().UnsubscribeAll();
        mode.reset();
        CGameTimeRecord::Destroy();
    }
}

// "EVENT_MULTIPLAYER_ENABLE" asks for matchmaking with the query (2, second
// value, input kind, channel): the second value is the rivals arena state on
// a current channel and 1 without one, the input kind 4 on the touch guitar
// and 1 otherwise. A personal schedule or a killed matchmaking service asks
// for nothing; "EVENT_MULTIPLAYER_DISABLE" switches off.
TEST_F(ChannelMultiplayer, AnEnableAsksWithTheChannelTheArenaAndTheInputKind) {
    // In the fourth row the arena has started but there is no channel: the missing channel wins,
    // giving 1 as the second value instead of the arena's 2, and -1 as the fourth. The last two
    // rows ask for nothing and expect zeros, so a refused request must leave the query unfilled.
    const struct {
        bool channel, arena, touch, personal, killed;
        bool asks;
        i32 query[4];
    } cases[] = {
        {true, false, false, false, false, true, {2, 0, 1, 7}},
        {true, true, false, false, false, true, {2, 2, 1, 7}},
        {true, false, true, false, false, true, {2, 0, 4, 7}},
        {false, true, false, false, false, true, {2, 1, 1, -1}},
        {true, false, false, true, false, false, {0, 0, 0, 0}},
        {true, false, false, false, true, false, {0, 0, 0, 0}},
    };
    CGameConfig* config = GameConfig::Create();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Drops the channel set by the fixture or by the previous row, so that a row without one
        // really has none.
        host.Reset();
        if (c.channel) host.SetCurrentChannel(7);
        hooks.Kill(c.killed ? std::initializer_list<u32>{CGameModeQBTV::kMatchMakingService}
                            : std::initializer_list<u32>{});
        config->UsePersonalSchedule = c.personal;
        CGameData data;
        data.SetTouchGuitar(c.touch);
        CGameModeQBTV mode;
        mode.PrepareLoad();
        data.SetTouchGuitar(c.touch);  // the load refreshes it from the player set-up
        // Posted once the mode exists, since the arena state is learnt from this event, and
        // delivered before the enable that reads it.
        if (c.arena) Post("EVENT_RIVALS_ARENA_STARTED");
        Deliver();
        // Removes whatever the preparation may have logged, so that the count below belongs to the
        // enable alone.
        host.runs.clear();
        Post("EVENT_MULTIPLAYER_ENABLE");
        Deliver();
        CQBTVMatchmakingStarter& starter = mode.GetStarter();
        ASSERT_EQ(host.runs.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(starter.m_bEnableRequested, c.asks ? 1 : 0);
        for (i32 i = 0; i < 4; ++i) EXPECT_EQ(starter.m_aiQuery[i], c.query[i]) << i;
        // The switching off is tested only where a request was made before it; runs[0] does not
        // exist for the other rows.
        if (!c.asks) continue;
        EXPECT_TRUE(host.runs[0].enable && !host.runs[0].disable);
        Post("EVENT_MULTIPLAYER_DISABLE");
        Deliver();
        ASSERT_EQ(host.runs.size(), 2u);
        EXPECT_TRUE(host.runs[1].disable && !host.runs[1].enable) << "switched off";
    }
    GameConfig::Destroy();
}
