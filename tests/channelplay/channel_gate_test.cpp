// The channel mode's multiplayer gate on the real channel mode and the app's
// channel host, the real multiplayer controller, streams, query generator
// and rating service in a real registry, with the permission checks
// answered through the platform's privilege source by the test.
#include "app/channel_mode_host.h"
#include "channel/channel_session.h"
#include "core/event/event_manager.h"
#include "core/memory/system_pool.h"
#include "core/ref/async.h"
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/game_time.h"
#include "game/session/pause_controller.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/player_services.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/types/gameplay_registration.h"
#include "multiplayer/channel_gate.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/hostedplaylist/lobby_channel.h"
#include "multiplayer/options_channel.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/multiplayer_features.h"
#include "multiplayer/player_skill.h"
#include "multiplayer/session/session_controller.h"
#include "telemetry/records/matchmaking_attributes.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/channelplay/registry_parts.h"
#include "tests/support/one_user_registry.h"
#include "tests/support/xml_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The one user the fixture knows. The tests use kUser + 1, and user 22, which is the same number,
// for somebody without an online id.
constexpr u32 kUser = 21;
constexpr u64 kOnlineId = 0x1122334455667788ull;

class COnlineIds final : public CPlayerServices {
public:
    // A zero return stands for "no online id", which the controller test further down uses to have
    // a request refused.
    u64 GetOnlineUserId(u32 user) override { return user == kUser ? onlineId : 0; }
    u64 onlineId = kOnlineId;
};

// The platform's answers, held until the test gives them.
class CPrivileges final : public IPrivilegeSource {
public:
    // Nothing is answered here: the caller gets a future that stays open until Answer is called.
    // Each promise lives on the heap, so growing the vector moves the pointers and not the
    // promises behind the futures already handed out.
    bool Request(u32 kind, u32 user, CAsyncFuture& future) override {
        auto& r = requests.emplace_back();
        r.kind = kind;
        r.user = user;
        r.promise = std::make_unique<CAsyncPromise>();
        return r.promise->GetFuture(nullptr, future) == 1;
    }
    // value 1 grants kinds 4 and 8; anything else refuses.
    void Answer(u32 kind, u32 value) {
        // Answers each open request of the kind, not just the newest. An answered entry keeps its
        // place but loses its promise, so a later call passes over it. With four requests of kinds
        // 8, 4, 8, 4 and the first two answered, Answer(8, 1) reaches index 2 alone.
        for (auto& r : requests)
            if (r.kind == kind && r.promise) {
                // The value has to be set before the promise is dropped, because dropping it is
                // what marks the request as answered.
                r.promise->SetValue(value);
                r.promise.reset();
            }
    }
    struct SRequest {
        u32 kind = 0, user = 0;
        std::unique_ptr<CAsyncPromise> promise;
    };
    // Entries stay after they are answered, so the size counts the checks asked for since the
    // start of the test or the last clear().
    std::vector<SRequest> requests;
};


// What the gate posted.
class CGateLog {
public:
    CGateLog() {
        EventManager& e = EventManager::Instance();
        e.Subscribe(ChannelMultiplayerGate::kPassedPermissionCheck, EventDelegate(this, &CGateLog::Passed));
        e.Subscribe(ChannelMultiplayerGate::kFailedPermissionCheck, EventDelegate(this, &CGateLog::Failed));
        e.Subscribe(ChannelMultiplayerGate::kRivalsEnabled, EventDelegate(this, &CGateLog::Rivals));
        e.Subscribe("EVENT_RIVALS_OPT_IN_SET", EventDelegate(this, &CGateLog::OptIn));
    }
    // Undoes the constructor's subscriptions one for one. The delegates hold a pointer to this
    // object, which the tests keep on the stack, so one left behind would be called after the log
    // is gone.
    ~CGateLog() {
        EventManager& e = EventManager::Instance();
        e.Unsubscribe(ChannelMultiplayerGate::kPassedPermissionCheck, EventDelegate(this, &CGateLog::Passed));
        e.Unsubscribe(ChannelMultiplayerGate::kFailedPermissionCheck, EventDelegate(this, &CGateLog::Failed));
        e.Unsubscribe(ChannelMultiplayerGate::kRivalsEnabled, EventDelegate(this, &CGateLog::Rivals));
        e.Unsubscribe("EVENT_RIVALS_OPT_IN_SET", EventDelegate(this, &CGateLog::OptIn));
    }
    u32 passed = 0, failed = 0;
    std::vector<bool> pairings;
    std::vector<u64> ids;
    std::vector<u32> optIns;

private:
    void Passed(u32, u32, u32, uptr) { ++passed; }
    void Failed(u32, u32, u32, uptr) { ++failed; }
    void Rivals(u32, u32 kind, u32, uptr value) {
        // A payload of another kind gives null and is ignored. Both lists grow together, so the
        // same index in pairings and ids belongs to the same post.
        if (const auto* e = PayloadAs<CEventDataRivalsEnabled>(kind, value)) {
            pairings.push_back(e->m_bPairing);
            ids.push_back(e->m_uOnlinePlayerID);
        }
    }
    void OptIn(u32, u32, u32, uptr value) { optIns.push_back(u32(value)); }
};

class ChannelGate : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a singleton that outlives a single test, so it is initialised by
        // the first test that finds it not yet ready.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        GameHost::SetSessionHooks(&hooks);
        hooks.Kill({});
        // The app's host, whose multiplayer answers are the gate's.
        AppChannelModeHost::Install();
        ASSERT_NE(IChannelModeHost::Installed(), nullptr);
        channelSession().Reset();
        // This is the channel number the first test expects in the request, the generator's
        // summary and the session.
        channelSession().SetCurrentChannel(7);
        UserProfileRegistry::Set(&users);
        ids.SetPrimaryUser(kUser);
        CPlayerServices::Install(&ids);
        CAsyncResult::SetPrivilegeSource(&privileges);
        // The gate starts no check without a rating, so the fixture supplies one. The first test
        // takes it away again to see the wait.
        PlayerSkill::SetLocalRating(true);
        data.SetProfileReady(true);
        NewRegistry();
    }
    // The hooks, users, ids and privilege source are members of the fixture but are reached
    // through global pointers. They must all be detached here, before the members are destroyed,
    // or the next user of those globals would follow a dangling pointer.
    void TearDown() override {
        MatchMakingAttributes::Install(false);
        // Posts still in the queue are handled while the registry and its services exist, and do
        // not spill into the next test.
        Deliver();
        registry->Shutdown();
        registry.reset();
        PlayerSkill::SetLocalRating(false);
        CAsyncResult::SetPrivilegeSource(nullptr);
        CPlayerServices::Install(nullptr);
        UserProfileRegistry::Set(nullptr);
        channelSession().Reset();
        AppChannelModeHost::Uninstall();
        GameHost::SetSessionHooks(nullptr);
        CGameTimeRecord::Destroy();
    }
    static CQBTVSessionState& channelSession() { return CQBTVSessionState::Get(); }
    // Gives the test a fresh set of services, so states and counters such as GetResetCount,
    // GetStarts and GetStops begin anew. Pointers taken from the old registry are dead afterwards,
    // which is why each raw pointer of the fixture is assigned again here.
    void NewRegistry() {
        if (registry) registry->Shutdown();
        registry = std::make_unique<ServiceRegistry>();
        ServiceRegistry& r = *registry;
        // The session controller first: the multiplayer controller becomes
        // its owner when it starts, and without an owner no session is made.
        AddPart<CSessionController>(r, true)->Initialise(nullptr);
        controller = AddPart<MultiplayerController>(r);
        controller->Initialise(nullptr);
        generator = AddPart<MatchMakingQueryGenerator>(r);
        AddPart<PlayerRating>(r, true);
        // The braces fill SStream in the order of its fields: controller, collector, transmitter,
        // receiver. They are also evaluated left to right, so the parts are added in that order.
        options = {AddPart<OptionsDataController>(r), AddPart<OptionsCollector>(r, true), AddPart<OptionsTransmitter>(r),
                   AddPart<OptionsReceiver>(r)};
        // The totem takes the receiver's place in this stream, so State() asks it for the
        // receiving end's state.
        realTime = {AddPart<RealTimeDataController>(r), AddPart<RealTimeSampleCollector>(r, true),
                    AddPart<RealTimeSampleTransmitter>(r), AddPart<RealTimeTotem>(r)};
        rivals = {AddPart<RivalsDataController>(r), AddPart<RivalsRelay>(r, true), AddPart<RivalsTransmitter>(r),
                  AddPart<RivalsReceiver>(r)};
        lobby = {AddPart<LobbyDataController>(r), AddPart<LobbyCollector>(r, true), AddPart<LobbyTransmitter>(r),
                 AddPart<LobbyReceiver>(r)};
    }
    // Handlers run in here and not at the time of Post, so a test sees the effect of a post after
    // the next Deliver.
    static void Deliver() { EventManager::Instance().Dispatch(); }
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
    // A loaded and started channel mode, its streams wired.
    std::unique_ptr<CGameModeQBTV> StartedMode() {
        // Loading comes before starting, and the events both leave in the queue are delivered
        // before the wiring is checked. Callers end the mode themselves with Stop and then
        // BeginUnload.
        auto mode = std::make_unique<CGameModeQBTV>();
        mode->BeginLoad();
        mode->Start();
        Deliver();
        EXPECT_EQ(mode->GetStarter().m_bActive, 1);
        return mode;
    }
    static void Frame(CGameModeQBTV& mode) {
        // The update may post an outcome. Delivering straight after it means CGateLog has counted
        // that outcome by the time Frame returns.
        mode.Update(1.0f / 60.0f);
        Deliver();
    }
    // Multiplayer asked for, the platform's two answers given (1 grants),
    // and the frame that reads them.
    void EnableWith(CGameModeQBTV& mode, u32 multiplayer = 1, u32 rivalsValue = 1) {
        // With a rating present, delivering this event is enough to make the gate place its two
        // requests. The answers must come after that, since Answer can only reach requests that
        // already exist. Without a rating both answers would find nothing and the gate would not
        // advance.
        Post("EVENT_MULTIPLAYER_ENABLE");
        Deliver();
        privileges.Answer(8, multiplayer);
        privileges.Answer(4, rivalsValue);
        Frame(mode);
    }

    // The request placed for the channel session that its match agent has
    // not taken yet; null when there is none.
    const MatchRequest* Pending() const {
        // The result points into the session entry itself. Taking or dropping the request ends its
        // use, so the tests call this again instead of keeping the pointer across such a step.
        const MultiplayerSessionEntry* entry = controller->FindSessionEntry(MultiplayerController::kSessionKey);
        return entry && entry->m_model.HasPendingRequest() ? &entry->m_model.GetPendingRequest() : nullptr;
    }
    // Requests placed so far: each one resets the wired streams' collectors.
    u32 Requests() const { return options.collector->GetResetCount(); }
    // One update of the multiplayer controller: the match agent takes the
    // pending request, which becomes the session the request is compared with.
    void TakeRequest() { controller->Update(1.0f / 60.0f); }

    // Borrowed pointers to the four parts of one stream; the registry made by NewRegistry
    // determines how long they are valid.
    struct SStream {
        CDataController* controller = nullptr;
        CDataCollector* collector = nullptr;
        CDataTransmitter* transmitter = nullptr;
        CDataReceiver* receiver = nullptr;
        // The collector's and both end points' state, when they agree; -1 otherwise.
        i32 State() const {
            // In these tests 0 is a stream not yet started, 1 one switched on and 2 one stopped.
            // If the collector and transmitter say 1 but the receiver says 2, the result is -1,
            // which matches none of them and fails the expectation.
            const u32 s = collector->GetState();
            return transmitter->GetState() == s && receiver->GetState() == s ? i32(s) : -1;
        }
    };

    CKillSwitchHooks hooks;
    COneUserRegistry users{kUser};
    COnlineIds ids;
    CPrivileges privileges;
    CGameData data;
    std::unique_ptr<ServiceRegistry> registry;
    // Not owned: these and the streams below point at parts added to the registry, and are valid
    // until it is replaced or reset.
    MultiplayerController* controller = nullptr;
    MatchMakingQueryGenerator* generator = nullptr;
    SStream options, realTime, rivals, lobby;
};

}  // namespace

// Follows the starter through its states: 0 is idle, 1 is waiting for the two answers and 2 is
// enabled. The steps build on each other, as the request taken up in the middle is what the
// level-up and the channel change are later compared with.
TEST_F(ChannelGate, AStartWaitsForTheRatingAndBothChecksThenSwitchesTheStreamsOnAndAsksForASession) {
    CGateLog log;
    PlayerSkill::SetLocalRating(false);
    auto mode = StartedMode();
    CQBTVMatchmakingStarter& starter = mode->GetStarter();

    Post("EVENT_MULTIPLAYER_ENABLE");
    Deliver();
    Frame(*mode);
    EXPECT_EQ(starter.m_uState, 0u) << "no rating: no check";
    EXPECT_TRUE(privileges.requests.empty());
    EXPECT_EQ(starter.m_bEnableRequested, 1) << "the request waits";

    // The enable event is not posted again. The flag kept from the first post is what lets this
    // frame begin the checks, and beginning them clears it.
    PlayerSkill::SetLocalRating(true);
    Frame(*mode);
    EXPECT_EQ(starter.m_uState, 1u);
    EXPECT_EQ(starter.m_bEnableRequested, 0);
    ASSERT_EQ(privileges.requests.size(), 2u);
    // Kind 8 is the multiplayer check and kind 4 the rivals check, asked for in that order and
    // both for the primary user.
    EXPECT_EQ(privileges.requests[0].kind, 8u);
    EXPECT_EQ(privileges.requests[1].kind, 4u);
    EXPECT_EQ(privileges.requests[0].user, kUser);
    EXPECT_EQ(privileges.requests[1].user, kUser);

    // One check answered: still waiting.
    privileges.Answer(8, 1);
    Frame(*mode);
    EXPECT_EQ(starter.m_uState, 1u);
    EXPECT_EQ(log.passed, 0u);
    // Even with the multiplayer check granted, no stream starts until the rivals answer is in as
    // well.
    EXPECT_EQ(options.State(), 0);

    privileges.Answer(4, 1);
    Frame(*mode);
    EXPECT_EQ(starter.m_uState, 2u);
    EXPECT_EQ(log.passed, 1u);
    EXPECT_EQ(log.failed, 0u);
    EXPECT_EQ(options.State(), 1);
    EXPECT_EQ(realTime.State(), 1);
    EXPECT_EQ(rivals.State(), 1);
    EXPECT_EQ(lobby.State(), 0) << "the hosted play list is not switched on here";
    EXPECT_TRUE(controller->IsActive());
    // Has to be read before TakeRequest, which empties the pending slot by turning the request
    // into the session.
    const MatchRequest* pending = Pending();
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->m_info.GetGameMode(), 2);
    EXPECT_EQ(pending->m_info.GetSubGameMode(), 0);
    EXPECT_EQ(pending->m_info.GetInstrument(), 1) << "a guitar controller";
    EXPECT_EQ(pending->m_info.GetChannel(), 7);
    EXPECT_EQ(pending->m_localUser, i32(kUser));
    // Room for ten, none of it reserved, with one local player counted.
    EXPECT_EQ(pending->m_slots.m_openCapacity, 10u);
    EXPECT_EQ(pending->m_slots.m_reservedCapacity, 0u);
    EXPECT_EQ(pending->m_slots.m_localPlayers, 1u);
    EXPECT_EQ(generator->GetRequestSummary().m_uChannelId, 7u);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(options.collector->GetHeader().m_uChannelId, 7u) << "the streams hear the settings";
    // Until this update the controller has no session summary to give, and the level-up below
    // would have no session to be compared with.
    TakeRequest();
    SessionSummary session;
    ASSERT_TRUE(controller->GetSessionSummary(session, MultiplayerController::kSessionKey));
    EXPECT_EQ(session.m_uGameMode, 2u);
    EXPECT_EQ(session.m_uInstrument, 1u);
    EXPECT_EQ(session.m_uChannelId, 7u);

    // Enabled frames change nothing; a level-up while the session matches
    // asks for nothing new.
    Frame(*mode);
    // The session still fits the current settings, so neither a new check nor a new request
    // follows; both counts stay where they were.
    Post("EVENT_PLAYER_SUPERSTAR_LEVEL_UP");
    Deliver();
    EXPECT_EQ(log.passed, 1u);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(Pending(), nullptr);
    EXPECT_EQ(privileges.requests.size(), 2u);

    // Another channel: the checks run again and the stale session is replaced.
    channelSession().SetCurrentChannel(9);
    Post("EVENT_QBTV_CHANNEL_CHANGE_COMPLETED");
    Deliver();
    EXPECT_EQ(starter.m_uState, 1u);
    // Two new checks join the two already answered. Answer skips the spent ones, so the calls
    // below settle the new pair.
    ASSERT_EQ(privileges.requests.size(), 4u);
    privileges.Answer(8, 1);
    privileges.Answer(4, 1);
    Frame(*mode);
    EXPECT_EQ(log.passed, 2u);
    EXPECT_EQ(Requests(), 2u);
    ASSERT_NE(Pending(), nullptr);
    // This request is deliberately not taken up, so that the stop below has an unclaimed one to
    // drop.
    EXPECT_EQ(Pending()->m_info.GetChannel(), 9);

    // The end switches everything off in the gate's order and takes the streams down.
    mode->Stop();
    Deliver();
    EXPECT_EQ(starter.m_uState, 0u);
    EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kDeactivated));
    EXPECT_EQ(Pending(), nullptr) << "the unclaimed request is dropped";
    // The lobby stream is included although it was never switched on: stopping takes it straight
    // from 0 to 2, with one stop counted like the others.
    for (const SStream* s : {&options, &realTime, &rivals, &lobby}) {
        EXPECT_EQ(s->controller->GetStops(), 1u);
        EXPECT_EQ(s->State(), 2);
    }
    EXPECT_EQ(starter.m_bEnableRequested, 0);
    mode->BeginUnload();
}

TEST_F(ChannelGate, ALevelUpAsksAgainOnlyWhenTheSelectedAlgorithmsFilterNoLongerMatchesTheSession) {
    // Stays in force for the whole test; TearDown turns it off again for the tests that follow.
    MatchMakingAttributes::Install(true);
    auto mode = StartedMode();
    CQBTVMatchmakingStarter& starter = mode->GetStarter();
    EnableWith(*mode);
    ASSERT_EQ(starter.m_uState, 2u);
    ASSERT_EQ(Requests(), 1u);
    // The algorithm's filter is compared with a session and not with a waiting request, so the
    // request has to be taken up first.
    TakeRequest();
    // The session asked for carries no filter values (all 0).
    auto load = [&](const char* filter) {
        // Describes a single algorithm in which just the filter's attribute name varies, so the
        // two loads differ in nothing but the value that is compared.
        const std::string doc = std::string("<MatchMaking><Algorithms><Algorithm><Corvent id=\"1\"/>") +
                                "<SelectionCriteria type=\"Free\"/><Filter><Attribute name=\"" + filter +
                                "\"/></Filter><Sort><Attribute name=\"Skill\" weighting=\"1\"/></Sort>" +
                                "<WeightedRandom minimumchance=\"1\"/></Algorithm></Algorithms></MatchMaking>";
        const CXmlText xml(doc);
        generator->OnCloudConfigChanged(xml.Root());
        // A failed ASSERT leaves the lambda but not the test. The callers therefore wrap it in
        // ASSERT_NO_FATAL_FAILURE, which stops the test as well.
        ASSERT_EQ(generator->GetAlgorithmCount(), 1u);
    };
    // No NAT type is known: 0, as the session has it.
    ASSERT_NO_FATAL_FAILURE(load("NATType"));
    // The filter value is 0 on both sides, so the gate stays enabled and the two checks made by
    // EnableWith remain the only ones.
    Post("EVENT_PLAYER_SUPERSTAR_LEVEL_UP");
    Deliver();
    EXPECT_EQ(starter.m_uState, 2u);
    EXPECT_EQ(privileges.requests.size(), 2u);
    // Without a local player the difficulty is all ones: the session is stale.
    ASSERT_NO_FATAL_FAILURE(load("Difficulty"));
    Post("EVENT_PLAYER_SUPERSTAR_LEVEL_UP");
    // Delivering the level-up is enough to send the gate back to state 1; no frame is needed
    // before the new requests exist.
    Deliver();
    EXPECT_EQ(starter.m_uState, 1u) << "the checks run again";
    ASSERT_EQ(privileges.requests.size(), 4u);
    privileges.Answer(8, 1);
    privileges.Answer(4, 1);
    Frame(*mode);
    EXPECT_EQ(starter.m_uState, 2u);
    EXPECT_EQ(Requests(), 2u);
    mode->Stop();
    Deliver();
    mode->BeginUnload();
}

TEST_F(ChannelGate, TheChecksOutcomesDecideThePostsTheStreamsAndTheRivalsChallenges) {
    // Each row gives the two answers and the opt-in before the check, then what must be seen after
    // it. In "rivals refused" the answers are 1 and 0: the gate passes and options goes to 1, but
    // rivals goes to 2, the opt-in falls from 1 to 0 and one closing post is made. In "multiplayer
    // refused" the granted rivals check does not help, and the same closing happens.
    const struct {
        const char* what;
        u32 multiplayer, rivalsValue;  // the platform's values (1 grants)
        bool optedIn;
        bool passed;
        // A refusal leaves options at 0, never started, but puts rivals at 2, which is an explicit
        // stop. The two numbers therefore tell "not switched on" from "switched off".
        i32 optionsState, rivalsState;
        u32 optInAfter;
        // The expected values in the order posted. An empty list means no such post at all, as
        // when both checks are granted but the player has not opted in.
        std::vector<bool> pairings;
    } cases[] = {
        {"both granted, opted in", 1, 1, true, true, 1, 1, 1, {true}},
        {"both granted, not opted in", 1, 1, false, true, 1, 1, 0, {}},
        // The opt-in is cleared and its handler closes the challenges.
        {"rivals refused", 1, 0, true, true, 1, 2, 0, {false}},
        {"multiplayer refused", 0, 1, true, false, 0, 2, 0, {false}},
        {"both refused, not opted in", 2, 2, false, false, 0, 2, 0, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewRegistry();
        // Drops the earlier cases' entries, so the list holds this case's checks alone.
        privileges.requests.clear();
        data.SetRivalsOptIn(c.optedIn ? 1 : 0);
        // Whatever setting the opt-in has posted is delivered before the log exists, so it does
        // not count towards this case's expectations.
        Deliver();
        CGateLog log;
        {
            auto mode = StartedMode();
            EnableWith(*mode, c.multiplayer, c.rivalsValue);
            EXPECT_EQ(log.passed, c.passed ? 1u : 0u);
            EXPECT_EQ(log.failed, c.passed ? 0u : 1u);
            EXPECT_EQ(mode->GetStarter().m_uState, c.passed ? 2u : 0u);
            EXPECT_EQ(options.State(), c.optionsState);
            EXPECT_EQ(rivals.State(), c.rivalsState);
            EXPECT_EQ(controller->IsActive(), c.passed);
            EXPECT_EQ(data.GetRivalsFlag() ? 1u : 0u, c.optInAfter);
            EXPECT_EQ(log.pairings, c.pairings);
            // Checks the ids of the posts that were made; a case without posts has nothing to
            // check here.
            for (u64 id : log.ids) EXPECT_EQ(id, kOnlineId);
            mode->Stop();
            mode->BeginUnload();
        }
        // Empties the queue once the mode is gone and before the next case replaces the registry.
        Deliver();
        CGameTimeRecord::Destroy();
    }
}

TEST_F(ChannelGate, WithoutAKnownUserTheChecksAreRefusedAtOnce) {
    CAsyncResult::SetPrivilegeSource(nullptr);  // the built-in answer
    // This user's online id is 0, so the built-in answer refuses both checks. No call to Answer is
    // needed: a single frame sees the failure.
    ids.SetPrimaryUser(kUser + 1);
    CGateLog log;
    auto mode = StartedMode();
    Post("EVENT_MULTIPLAYER_ENABLE");
    Deliver();
    Frame(*mode);
    EXPECT_EQ(log.failed, 1u);
    EXPECT_EQ(mode->GetStarter().m_uState, 0u);
    EXPECT_EQ(options.State(), 0);
    // A known user is granted at once by the built-in answer.
    ids.SetPrimaryUser(kUser);
    // A refusal is not final. The gate went back to state 0, so asking again runs the checks
    // afresh, now for the known user.
    Post("EVENT_MULTIPLAYER_ENABLE");
    Deliver();
    Frame(*mode);
    EXPECT_EQ(log.passed, 1u);
    EXPECT_EQ(mode->GetStarter().m_uState, 2u);
    mode->Stop();
    mode->BeginUnload();
}

TEST_F(ChannelGate, ARequestWithoutInstrumentOrChannelEnablesButEndsAllSessions) {
    // The gate's own result is the same in each row; what differs is whether a session request is
    // placed. Instruments 1 and 4 are accepted while 0 and 6 are not, and channel numbers 0 and -1
    // are both refused.
    const struct {
        const char* what;
        i32 instrument, channel;
        bool session;
    } cases[] = {
        {"a valid request", 1, 7, true},
        {"the touch guitar", 4, 7, true},
        {"no instrument", 0, 7, false},
        {"instrument 6", 6, 7, false},
        {"no channel", 1, 0, false},
        {"channel all bits set", 1, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NewRegistry();
        // A bare starter without a mode: the test fills in the fields itself and calls Step
        // directly, so it can use values that a real mode would not supply.
        CQBTVMatchmakingStarter starter;
        // Step takes a starter without this flag to idle, so it has to be set before the first
        // call.
        starter.m_bActive = 1;
        // The slots are game mode, sub-mode, instrument and channel, in that order.
        starter.m_aiQuery[0] = 2;
        starter.m_aiQuery[1] = 0;
        starter.m_aiQuery[2] = c.instrument;
        starter.m_aiQuery[3] = c.channel;
        starter.m_bEnableRequested = 1;
        // The first step places the two requests and the second, after the answers, reads them.
        // Calling it once would leave the starter waiting in state 1.
        ChannelMultiplayerGate::Step(starter);
        privileges.Answer(8, 1);
        privileges.Answer(4, 1);
        ChannelMultiplayerGate::Step(starter);
        // A request that cannot be used still leaves the gate enabled, the controller active and
        // the streams started once. The missing session is the one visible difference.
        EXPECT_EQ(starter.m_uState, 2u);
        EXPECT_TRUE(controller->IsActive());
        EXPECT_EQ(options.controller->GetStarts(), 1u);
        EXPECT_EQ(Pending() != nullptr, c.session);
        // The posts of this row are handled before the next row shuts its registry down.
        Deliver();
    }
}

TEST_F(ChannelGate, AResetAfterTheHoldSwitchesOffForGoodAndAnUnwiredGateGoesIdleTouchingNothing) {
    CGateLog log;
    auto mode = StartedMode();
    CQBTVMatchmakingStarter& starter = mode->GetStarter();
    EnableWith(*mode);
    ASSERT_EQ(starter.m_uState, 2u);
    Post("EVENT_MULTIPLAYER_DISABLE_PERMANENTLY");
    Deliver();
    EXPECT_EQ(starter.m_uState, 0u);
    EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kDeactivated));
    EXPECT_EQ(options.State(), 2);
    // Neither a reset nor a new start brings it back.
    const size_t asked = privileges.requests.size();
    // Both events go out in one delivery, the reset ahead of the enable, so the enable would
    // succeed if the reset lifted the hold. The unchanged number of requests shows that no check
    // was even begun.
    Post("EVENT_MULTIPLAYER_RESET");
    Post("EVENT_MULTIPLAYER_ENABLE");
    Deliver();
    Frame(*mode);
    EXPECT_EQ(starter.m_uState, 0u);
    EXPECT_EQ(privileges.requests.size(), asked);
    EXPECT_EQ(log.passed, 1u);
    mode->Stop();
    mode->BeginUnload();

    // Enabled but no longer wired: idle, nothing switched off.
    NewRegistry();
    auto second = StartedMode();
    CQBTVMatchmakingStarter& other = second->GetStarter();
    EnableWith(*second);
    ASSERT_EQ(other.m_uState, 2u);
    // Clears the wiring flag behind the mode's back and steps the gate directly. The state drops
    // to 0 while the controller stays active and the options stream stays at 1, unlike a disable,
    // which stops both.
    other.m_bActive = 0;
    ChannelMultiplayerGate::Step(other);
    EXPECT_EQ(other.m_uState, 0u);
    EXPECT_TRUE(controller->IsActive());
    EXPECT_EQ(options.State(), 1);
    // Put back before the mode is stopped, so that its normal end runs on a wired starter.
    other.m_bActive = 1;
    second->Stop();
    second->BeginUnload();
}

TEST_F(ChannelGate, ASecondLocalPlayerLeavingReopensTheChallengesOnlyAfterAGrantedRivalsCheck) {
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 22);
    // The second player is added but not activated yet; joining and leaving is the event under
    // test.
    first->Activate();
    data.SetRivalsOptIn(1);
    Deliver();
    for (u32 rivalsValue : {1u, 0u}) {
        SCOPED_TRACE(rivalsValue == 1 ? "rivals granted" : "rivals refused");
        NewRegistry();
        privileges.requests.clear();
        // Set again for each round, because the refused round clears it.
        data.SetRivalsOptIn(1);
        Deliver();
        auto mode = StartedMode();
        EnableWith(*mode, 1, rivalsValue);
        // A refused rivals check has cleared the opt-in by now. Setting it back makes both rounds
        // alike in that respect, so the different outcome must come from the check and not from
        // the opt-in.
        data.SetRivalsOptIn(1);
        Deliver();
        // Created after the enabling, so the posts made by the checks themselves are left out and
        // the lists hold just the join and the leave.
        CGateLog log;
        // Joining closes the challenges in both rounds, giving the first false. Leaving adds true
        // if the rivals check was granted and nothing if it was refused.
        second->Activate();
        Deliver();
        second->Deactivate();
        Deliver();
        if (rivalsValue == 1)
            EXPECT_EQ(log.pairings, std::vector<bool>({false, true}));
        else
            EXPECT_EQ(log.pairings, std::vector<bool>({false})) << "closed, and not reopened";
        mode->Stop();
        mode->BeginUnload();
        Deliver();
        CGameTimeRecord::Destroy();
    }
    CGamePlayers::Destroy();
}

TEST_F(ChannelGate, TheControllerRefusesARequestBeforeActivationOrWithoutAnOnlineIdOrAPlayerCount) {
    // Separate from the fixture's controller and not in the registry, so the test can walk it
    // through its life by hand.
    MultiplayerController mp;
    SessionSummary summary;
    summary.m_uInstrument = 1;
    summary.m_uChannelId = 7;
    SessionSizeParameters size;
    // A size that is accepted: 10 in the first value, 0 in the second and one local player in the
    // third. The refused sizes below are copies with one or two values changed.
    size.m_auValues[0] = 10;
    size.m_auValues[2] = 1;
    {
        // Activation alone is not enough: without Initialise the request is refused and no entry
        // appears.
        MultiplayerController uninitialised;
        uninitialised.Activate();
        EXPECT_FALSE(uninitialised.StartSession(summary, kUser, size, MultiplayerController::kSessionKey))
            << "no session table";
        EXPECT_EQ(uninitialised.GetSessionEntryCount(), 0u);
    }
    mp.Initialise(nullptr);
    EXPECT_FALSE(mp.StartSession(summary, kUser, size, MultiplayerController::kSessionKey)) << "not active";
    EXPECT_EQ(mp.GetSessionEntryCount(), 0u) << "refused before an entry is made";
    mp.Activate();
    EXPECT_FALSE(mp.StartSession(summary, kUser + 1, size, MultiplayerController::kSessionKey)) << "no online id";
    SessionSizeParameters tooMany = size;
    // The first two values now add up to 13, which is over the limit, while 10 + 0 passes.
    tooMany.m_auValues[1] = 3;
    EXPECT_FALSE(mp.StartSession(summary, kUser, tooMany, MultiplayerController::kSessionKey));
    SessionSizeParameters wraps = size;
    // In 32 bits 0xFFFFFFFF + 2 is 1, which looks like a small, valid size. A check on the plain
    // sum alone would let it through, so the wrap itself has to be noticed.
    wraps.m_auValues[0] = 0xFFFFFFFFu;
    wraps.m_auValues[1] = 2;
    EXPECT_FALSE(mp.StartSession(summary, kUser, wraps, MultiplayerController::kSessionKey)) << "a sum that wraps to 1";
    SessionSummary out;
    // None of the refused requests has left a session behind.
    EXPECT_FALSE(mp.GetSessionSummary(out, MultiplayerController::kSessionKey));
    generator->SetRequestContext(summary, size);
    EXPECT_TRUE(mp.StartSession(summary, kUser, size, MultiplayerController::kSessionKey));
    EXPECT_FALSE(mp.GetSessionSummary(out, MultiplayerController::kSessionKey)) << "not taken up yet";
    // Accepting a request only makes it pending; the update turns it into a session that has a
    // summary.
    mp.Update(1.0f / 60.0f);
    ASSERT_TRUE(mp.GetSessionSummary(out, MultiplayerController::kSessionKey));
    EXPECT_EQ(out.m_uChannelId, 7u);
    EXPECT_FALSE(mp.GetSessionSummary(out, 1)) << "another key";
    struct SCancels {
        u32 count = 0;
        // Counts the call and returns true in one step, since the count is no longer zero after
        // the increment.
        bool Cancel() { return ++count != 0; }
    } cancels;
    MultiplayerSessionEntry* entry = mp.FindSessionEntry(MultiplayerController::kSessionKey);
    ASSERT_NE(entry, nullptr);
    entry->m_model.SetCancelCallback(CMultiplayerModel::CancelCallback(&cancels, &SCancels::Cancel));
    // Puts a second request on the same entry while its session exists, so the deactivation has
    // both a pending request to drop and a callback to call.
    EXPECT_TRUE(mp.StartSession(summary, kUser, size, MultiplayerController::kSessionKey));
    EXPECT_TRUE(mp.Deactivate());
    EXPECT_EQ(cancels.count, 1u);
    EXPECT_FALSE(entry->m_model.HasPendingRequest());
    EXPECT_TRUE(mp.Deactivate());
    EXPECT_EQ(cancels.count, 1u) << "a second deactivation changes nothing";
    EXPECT_FALSE(mp.StartSession(summary, kUser, size, MultiplayerController::kSessionKey));
    // The callback points at cancels, which is declared after mp and therefore destroyed before
    // it. Shutting down here happens while that target still exists.
    mp.Shutdown();
}

// ---- the on-demand mode's inventory listener

TEST_F(ChannelGate, TheOnDemandModeFollowsInventoryUpdatesWhileItLives) {
    // There are two ways to construct the mode: without a request it has no listener, with one it
    // listens from construction to destruction.
    CGameModeQBTVOnDemand factoryForm;
    EXPECT_EQ(factoryForm.GetInventoryListener(), nullptr) << "the factory's form subscribes nothing";
    SQBTVOnDemandRequest request;
    request.m_iKind = EQBTVOnDemandType_Tracks;
    {
        CGameModeQBTVOnDemand mode(request);
        ASSERT_NE(mode.GetInventoryListener(), nullptr);
        EXPECT_EQ(mode.GetInventoryListener()->GetCalls(), 0u);
        Post("EVENT_QBTV_INVENTORY_UPDATED");
        // Two equal posts in one delivery are not merged; the listener is called twice.
        Post("EVENT_QBTV_INVENTORY_UPDATED");
        Deliver();
        EXPECT_EQ(mode.GetInventoryListener()->GetCalls(), 2u);
        // Cloned after two updates, the copy starts its own count at zero. The next update takes
        // the original from 2 to 3 and the copy from 0 to 1.
        auto copy = std::unique_ptr<CGameModeQB>(mode.Clone());
        Post("EVENT_QBTV_INVENTORY_UPDATED");
        Deliver();
        EXPECT_EQ(mode.GetInventoryListener()->GetCalls(), 3u);
        EXPECT_EQ(static_cast<CGameModeQBTVOnDemand*>(copy.get())->GetInventoryListener()->GetCalls(), 1u)
            << "a clone listens for itself";
    }
    // The destroyed mode's listener is gone: the update reaches nothing.
    Post("EVENT_QBTV_INVENTORY_UPDATED");
    Deliver();
}

// ---- the online multiplayer settings

TEST(OnlineMultiplayerSettings, TheDelayIsTakenWhenTheSectionHasItAndKeptWhenNot) {
    // The rows depend on their order, as they are loaded into the same listener. The first sets
    // 12.5, the next two have the element missing or empty and keep that value, and the last has
    // it twice, where the first one, 4, counts.
    const struct {
        const char* section;
        f32 delay;
    } loads[] = {
        {"<OnlineMultiplayer><DisableInactivePlayerOnSongEndDelay>12.5</DisableInactivePlayerOnSongEndDelay>"
         "</OnlineMultiplayer>",
         12.5f},
        {"<OnlineMultiplayer><Other>3</Other></OnlineMultiplayer>", 12.5f},
        {"<OnlineMultiplayer><DisableInactivePlayerOnSongEndDelay></DisableInactivePlayerOnSongEndDelay>"
         "</OnlineMultiplayer>",
         12.5f},
        {"<OnlineMultiplayer><DisableInactivePlayerOnSongEndDelay>4</DisableInactivePlayerOnSongEndDelay>"
         "<DisableInactivePlayerOnSongEndDelay>9</DisableInactivePlayerOnSongEndDelay></OnlineMultiplayer>",
         4.0f},
    };
    MultiplayerSettingsListener settings;
    // Zero until a section supplies a value.
    EXPECT_EQ(settings.GetDisableInactivePlayerOnSongEndDelay(), 0.0f);
    for (const auto& load : loads) {
        SCOPED_TRACE(load.section);
        // The parser works inside the buffer it is given, so the literal is copied into writable
        // memory, with one byte more for the terminating zero. The nodes point into this copy, so
        // it is declared before the document and outlives it.
        std::vector<char> text(load.section, load.section + std::strlen(load.section) + 1);
        XmlDocument doc;
        doc.parse<0>(text.data());
        settings.OnCloudConfigChanged(doc.first_node());
        // An exact comparison is fine because 12.5 and 4 have exact binary forms.
        EXPECT_EQ(settings.GetDisableInactivePlayerOnSongEndDelay(), load.delay);
    }
    // Each load counts as a delivery, including the two that changed nothing.
    EXPECT_EQ(settings.GetDeliveryCount(), 4u);
}
