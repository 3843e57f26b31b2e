// Which element each part of the reward system is, and the song-start,
// premium-show start, VIP pack and rivals elements over the real parts they
// meet: the events that fill them, the channel session (its set list, its
// song and its clock), the schedule's premium-show channel, the game data's
// rivals flag and audit log id, and the application's route into a real
// telemetry directory, whose rewards sink collects what each element sends.
#include "progression/rewards/reward_elements.h"

#include "app/game_features_setup.h"
#include "channel/data/premium_show_channel.h"
#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/service/service_registry.h"
#include "game/front/player_setup.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/player_reward_system.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/vip_status.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "online/clients/reward_requests.h"
#include "online/time_provider.h"
#include "progression/rewards/end_of_song_elements.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "tests/shop/inventory_stand_in.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using S = CPlayerRewardSystem;
constexpr u32 kUser = 3;
// Ends in 456 ms on purpose: the song start reports whole seconds, so this time has to arrive as
// 1700000123.
constexpr i64 kNowMs = 1700000123456;

const char* const kItems[] = {"BoostPriming", "StartPremiumShow", "OpenVIPPack", "Rivals", "RivalSeasonsSeasonEnd"};

// Builds the telemetry routes, one element per item and all of them to the Rewards dispatcher, so
// that what the elements send ends up in the sink the tests read.
std::string RewardRoutes() {
    std::string s = "<CloudConfig><Telemetry><Session Name=\"Rewards\">";
    for (const char* item : kItems)
        s += std::string("<Element Name=\"") + item + "\"><Destination DispatcherName=\"Rewards\"/></Element>";
    return s + "</Session></Telemetry></CloudConfig>";
}

class CTestClock final : public ITimeProvider {
public:
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(nowMs); }
    // Moved by hand in the tests. The channel session reads the same field, so one assignment
    // shifts both the game clock and the song position.
    i64 nowMs = kNowMs;
};

// The channel session with the game's clock, as the application's one.
class CClockedSession final : public CQBTVSessionState {
public:
    explicit CClockedSession(CTestClock& clock) : m_clock(clock) {}
    i64 GetTimeMs() override { return m_clock.nowMs; }

private:
    // Only a reference, so the clock must outlive the session. The fixture declares the clock
    // first and resets the session in TearDown.
    CTestClock& m_clock;
};

class CSongHost final : public ISongSessionHost {
public:
    ISongPauseController* CreatePauseController() override { return new CGamePauseController(); }
};

// What reached the rewards sink: the record's class and its JSON body.
struct SSent {
    std::string type;
    Json::Value body;
};

class RewardElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by all tests in the process, so only the first one to get
        // here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        registry = std::make_unique<ServiceRegistry>();
        config = std::make_unique<CloudConfig>("RewardElementsCloudConfig");
        // Comes before the config text is loaded, because the listener connected here is what
        // picks up the telemetry routes from that text.
        directory = TelemetryStart::CreateDirectory(*registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        const std::string doc = RewardRoutes();
        ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
        schedule = new CSchedule();
        IRegistered* r = schedule;
        ASSERT_EQ(registry->RegisterFeature(CSchedule::kKey, &r), 1u);
        Clock::Create().AddProvider(&clock, 1000);
        RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());
        // Must precede the construction of the reward system, which builds its parts from what is
        // installed at that time. Otherwise its parts would not be the elements under test.
        RewardElements::Install();
        data = std::make_unique<CGameData>();
        data->SubscribeHandlers();
        session = std::make_unique<CClockedSession>(clock);
        IChannelModeHost::Install(session.get());
        for (const char* e : {"EVENT_TELEMETRY_AUDIT_LOG_FAILURE", "EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", S::kBoostPrimeMessage})
            EventManager::Instance().Subscribe(e, EventDelegate(this, &RewardElementsTest::OnNoted));
        // The user id component is in place before the reward system is built on this player. The
        // same number, 3, is used when the instrument value is registered below.
        player.AddComponent(new CPlayerDataUserID(&player, kUser, kUser, 100 + kUser));
        rewards = std::make_unique<CPlayerRewardSystem>(&player);
        // The value the track-rewards context registers for the primary user.
        rewards->Telemetry().SetValueAndRegister(RewardInstrument::kGuitar, kUser, S::kTrackRewardsSession);
    }
    // The reward system goes first, while the events, session, game data and telemetry its
    // elements work with still exist. The installed globals are cleared before the objects behind
    // them are destroyed.
    void TearDown() override {
        rewards.reset();
        for (const char* e : {"EVENT_TELEMETRY_AUDIT_LOG_FAILURE", "EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", S::kBoostPrimeMessage})
            EventManager::Instance().Unsubscribe(e, EventDelegate(this, &RewardElementsTest::OnNoted));
        // Only tests that play a channel song create the machine. It is released through Destroy,
        // not by a smart pointer.
        if (machine) machine->Destroy();
        ISongSessionHost::Install(nullptr);
        IChannelModeHost::Install(nullptr);
        session.reset();
        data.reset();
        InventoryCache::SetInventory(nullptr);
        RewardElements::Uninstall();
        RewardRequests::SetTelemetry(nullptr);
        Clock::Create().RemoveProvider(&clock);
        // The listener is a member of this fixture, so the config must let go of it before either
        // is destroyed.
        config->RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
        // Runs off events that are still queued now that the listeners are gone, so they cannot
        // reach the next test.
        EventManager::Instance().Dispatch();
    }

    // Handles three events with one method. An audit log failure is noted with its reason,
    // anything else simply as "posted", so a test that counts "posted" must make sure only the
    // event it means can occur.
    void OnNoted(u32, u32 kind, u32, uptr value) {
        std::string note = "posted";
        if (const auto* failure = PayloadAs<CEventData_AuditLogFailure>(kind, value))
            note = "audit failure " + std::to_string(failure->m_uReason);
        noted.push_back(note);
    }

    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }
    // Callers pass payloads that live on their own stack and read the outcome straight afterwards
    // without a Dispatch, so the listeners have to run within this call.
    static void Post(const char* event, IObject& payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
    }

    // What the rewards sink collected since the last call, in order.
    std::vector<SSent> Sent() {
        PodArray<IObject*> records;
        directory->Collect(Telemetry::kSinkRewards, records);
        std::vector<SSent> out;
        for (u32 i = 0; i < records.Count(); ++i) {
            Json::Value v;
            EXPECT_TRUE(PropertySerialiser::WriteJson(records[i], nullptr, v, true));
            // The writer puts the body under the record's class name, so the same name is used to
            // unwrap it.
            const std::string type = records[i]->GetTypeInfo()->Name();
            out.push_back({type, v[type]});
        }
        // Only after every record has been turned into JSON. Acknowledging is what drops them from
        // the sink, and the pointers collected above are not used after it.
        directory->Acknowledge(Telemetry::kSinkRewards);
        return out;
    }

    CBoostPrimingElement& Boost() { return *rewards->GetPart<CBoostPrimingElement>(S::kPartSongStart); }

    // The song start of the channel's scheduled song.
    void BeginSong(u32 trackId, bool playable = true) {
        // The event carries only a pointer to the track, so the fixture's member is used and not a
        // local that would be gone when this helper returns.
        track.m_uTrackId = trackId;
        track.m_ePlayable = playable ? SScheduledTrack::PLAYABLE_YES : SScheduledTrack::PLAYABLE_NO;
        CEventDataSongBegin begin;
        begin.m_pScheduledTrack = &track;
        Post("EVENT_SONG_BEGIN", begin);
    }
    // The mode decides what the song start waits for and which reason it reports: 0 is channel
    // play with an empty reason, 1 PlayPass, 2 PlayToken and 3 PremiumShowSkip. All but 0 need an
    // audit log id as well.
    static void Royalty(u32 mode) {
        CEventData_RoyaltyMode m;
        m.m_uMode = mode;
        Post("EVENT_ROYALTY_VALIDATION_MODE_SET", m);
    }
    static void PublishBoosters(const std::vector<i32>& ids) {
        CGameponentBoosterData boosters;
        // Appends without checking the payload's room, so callers keep the list short.
        for (i32 id : ids) boosters.items[boosters.count++].m_iShopItemId = id;
        Post(CGameponentBoosterData::kPublishName, boosters);
    }
    // The first value is the consumed item, and the product id carries the transaction, which
    // becomes the song start's audit log id when the item is the play token.
    static void Consumed(u32 item, const char* transaction) {
        CEventDataMarketplaceConsumeResponse response;
        response.m_auValues[0] = item;
        response.m_szProductID.Assign(transaction);
        Post("EVENT_MARKETPLACE_CONSUME_RESPONSE", response);
    }
    static void PlayPassAudit(const char* id) {
        CEventData_PlayPassAuditLogReceived log;
        log.m_szPlayPass.Assign(id);
        Post("EVENT_PLAY_PASS_AUDIT_LOG_RECEIVED", log);
    }
    static void Results(u32 result) {
        CEventDataRivalsResultsReady r;
        r.m_uValue = result;
        Post("EVENT_RIVALS_RESULTS_READY", r);
    }
    // The channel session playing this song from now on.
    void PlayChannelSong(u32 trackId, i64 lengthMs, i64 endMs) {
        // The first call in a test creates the machine and later calls reuse it. The host is
        // installed first so that the machine finds it when it needs a pause controller.
        if (!machine) {
            ISongSessionHost::Install(&songHost);
            machine = CSongStateMachine::Create();
        }
        SScheduledTrack current;
        current.m_uTrackId = trackId;
        current.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
        // Only the length and the end are given, so the song's start is the end less the length.
        // An end of now plus the length means it starts now.
        current.m_tPlayLength = CTimeValue::FromMs(lengthMs);
        current.m_tEnd = CTimeValue::FromMs(endMs);
        session->AdvanceTrack(&current, nullptr);
        // The machine needs a few updates to take up the advanced track. The two assertions below
        // confirm that it got there, so the tests do not go on with no current song.
        for (int i = 0; i < 3; ++i) machine->Update(0.0f);
        ASSERT_NE(session->GetCurrentScheduledTrack(), nullptr);
        ASSERT_EQ(session->GetCurrentScheduledTrack()->m_uTrackId, trackId);
    }

    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CSchedule* schedule = nullptr;
    CTestClock clock;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CClockedSession> session;
    CSongHost songHost;
    CSongStateMachine* machine = nullptr;
    CPlayer player{false};
    std::unique_ptr<CPlayerRewardSystem> rewards;
    SScheduledTrack track;
    std::vector<std::string> noted;
};

TEST_F(RewardElementsTest, TheSystemsPartsAreTheElementsWithTheirKinds) {
    const struct {
        u32 part;
        i32 kind;
        const char* requested;  // the request event it answers, if any
    } parts[] = {
        {S::kPartEndOfSongXp, 1, "EVENT_REWARD_REQUESTED_END_OF_SONG_XP"},
        {S::kPartEndOfSongCoins, 2, "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS"},
        {S::kPartSongStart, 3, nullptr},
        {S::kPartPremiumShowStart, 4, nullptr},
        {S::kPartSeasonEnd, -1, nullptr},
        {S::kPartOpenVipPack, 5, nullptr},
        {S::kPartMatchResult, -1, nullptr},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.part);
        CRewardCacheElement* e = rewards->GetElement(p.part);
        ASSERT_NE(e, nullptr);
        // The kinds 1 to 5 belong to the parts that have one. The season end and the match result
        // stay at -1, the value the others also fall back to once they have sent or been emptied.
        EXPECT_EQ(e->GetKind(), p.kind);
        EXPECT_EQ(dynamic_cast<CRewardRequestElement*>(e), nullptr) << "no bare part is left";
        EXPECT_EQ(e->GetTypeInfo(), &CRewardCacheElement::s_TypeInfo) << "every element answers the base's record";
        EXPECT_FALSE(e->IsSending());
        // Only the two end-of-song parts are named after the request event they answer. The others
        // have a name hash of 0.
        EXPECT_EQ(e->m_name.Value(), p.requested ? HashName(p.requested).Value() : 0u);
    }
    // All elements share one type record, so the type info cannot tell them apart. These typed
    // lookups are what prove which class sits in which slot.
    EXPECT_NE(rewards->GetPart<CEndOfSongXpElement>(S::kPartEndOfSongXp), nullptr);
    EXPECT_NE(rewards->GetPart<CEndOfSongCoinsElement>(S::kPartEndOfSongCoins), nullptr);
    EXPECT_NE(rewards->GetPart<CBoostPrimingElement>(S::kPartSongStart), nullptr);
    EXPECT_NE(rewards->GetPart<CPremiumShowStartElement>(S::kPartPremiumShowStart), nullptr);
    EXPECT_NE(rewards->GetPart<CRivalsSeasonEndElement>(S::kPartSeasonEnd), nullptr);
    EXPECT_NE(rewards->GetPart<COpenVipPackElement>(S::kPartOpenVipPack), nullptr);
    EXPECT_NE(rewards->GetPart<CRivalsMatchResultElement>(S::kPartMatchResult), nullptr);
    EXPECT_FALSE(rewards->IsListeningForVipPacks()) << "the VIP element listens itself";
}

// --- the song start

TEST_F(RewardElementsTest, AChannelSongsStartGoesWithItsFieldsOnceItsBoostersAreKnown) {
    // Published before the song begins, so the element must keep the booster ids and not clear
    // them at the song's start.
    PublishBoosters({11, 12, 13});
    BeginSong(321);
    Royalty(0);
    EXPECT_TRUE(Sent().empty()) << "complete, but the boosters are not known yet";
    // A complete record alone is not enough: the request is also held back until the boosters are
    // reported ready or late.
    EXPECT_TRUE(Boost().GetRecord().IsComplete());
    Post("EVENT_AUTO_BOOSTS_READY");
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "CBoostPrimingDetails");
    const Json::Value& b = sent[0].body;
    EXPECT_EQ(b["Action"].asString(), "SongStart");
    EXPECT_EQ(b["SongId"].asInt(), 321);
    EXPECT_EQ(b["Time"].asUInt64(), u64(kNowMs / 1000)) << "whole seconds";
    EXPECT_EQ(b["Controller"].asString(), "Guitar");
    EXPECT_EQ(b["RoyaltyReason"].asString(), "") << "channel play";
    EXPECT_EQ(b["PremiumShowId"].asUInt(), 0u);
    ASSERT_EQ(b["Items"].size(), 3u);
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(b["Items"][i].asInt(), 11 + i32(i));
    // The required mask grows with the song: an arena song also needs the rivals flag, and a mode
    // other than 0 needs the audit log id. This song needs neither, so the mask is still the basic
    // one.
    EXPECT_EQ(Boost().GetRecord().GetRequiredMask(), CBoostPrimingDetails::kRequiredMask)
        << "neither the rivals flag nor an audit log id was needed";
    // Sent and emptied: nothing goes twice.
    EXPECT_EQ(Boost().GetRecord().GetSetMask(), 0u);
    EXPECT_FALSE(Boost().AreBoostsReady());
    EXPECT_EQ(Boost().GetKind(), -1);
    // With the record emptied, boosters and a royalty mode alone cannot complete it. Only another
    // song start could.
    Post("EVENT_AUTO_BOOSTS_READY");
    Royalty(0);
    EXPECT_TRUE(Sent().empty());
}

// Each case is a run of steps; the request reaches the sink at the step
// named, and never when none is.
TEST_F(RewardElementsTest, TheSongStartWaitsForItsLastMissingPiece) {
    // Filled in anew for each case, since the inventory is local to the loop body. The step
    // captures this pointer by reference and so sees the current one.
    CInventoryStandIn* inventoryPtr = nullptr;
    const std::map<std::string, std::function<void()>> steps = {
        {"begin", [&] { BeginSong(77); }},
        {"begin unplayable", [&] { BeginSong(77, false); }},
        {"boosts", [&] { Post("EVENT_AUTO_BOOSTS_READY"); }},
        {"boosts late", [&] { Post("EVENT_AUTO_BOOSTS_NOT_READY_IN_TIME"); }},
        {"mode 0", [&] { Royalty(0); }},
        {"mode 1", [&] { Royalty(1); }},
        {"mode 2", [&] { Royalty(2); }},
        {"mode 3", [&] { Royalty(3); }},
        {"consume other", [&] { Consumed(7, "other-tx"); }},
        {"consume token", [&] { Consumed(CBoostPrimingElement::kPlayTokenItemId, "token-tx"); }},
        {"pass audit", [&] { PlayPassAudit("pass-log"); }},
        {"arena on", [&] { Post("EVENT_RIVALS_ARENA_STARTED"); }},
        {"paired", [&] { Post("EVENT_RIVALS_PAIRED"); }},
        {"unpaired", [&] { Post("EVENT_RIVALS_STOP"); }},
        {"prime", [&] { Post(S::kBoostPrimeMessage); }},
        {"inventory pass", [&] { InventoryCache::SetInventory(inventoryPtr); }},
    };
    struct SCase {
        const char* what;
        std::vector<std::string> run;
        i32 sentAt;  // index of the step after which it went, -1 never
        const char* audit;
        bool rivals;
        const char* reason;
    } cases[] = {
        {"channel play, boosters first", {"boosts late", "begin", "mode 0"}, 2, "", false, ""},
        {"a song that is not playable", {"begin unplayable", "mode 0", "boosts"}, -1, "", false, ""},
        {"play token: held for the consumption", {"begin", "mode 2", "boosts", "consume other", "consume token"},
         4, "token-tx", false, "PlayToken"},
        {"a consumption outside play-token mode", {"begin", "mode 1", "boosts", "consume token"}, -1, "", false, ""},
        {"play pass: the audit log event", {"begin", "mode 1", "boosts", "pass audit"}, 3, "pass-log", false,
         "PlayPass"},
        {"play pass: the inventory knows it", {"inventory pass", "begin", "boosts", "mode 1"}, 3, "uuid-of-pass", false,
         "PlayPass"},
        {"the game holds the audit log", {"begin", "boosts", "mode 3"}, 2, "skip-log", false, "PremiumShowSkip"},
        {"rivals arena: the pairing", {"arena on", "begin", "mode 1", "pass audit", "boosts", "paired"}, 5, "pass-log",
         true, "PlayPass"},
        {"rivals arena: the boost prime message", {"arena on", "begin", "mode 1", "pass audit", "boosts", "prime"}, 5,
         "pass-log", false, "PlayPass"},
        {"rivals arena: nothing comes", {"arena on", "begin", "mode 1", "pass audit", "boosts", "unpaired"}, -1, "",
         false, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An inventory that is ready and knows a play pass. Its uuid serves as the audit log id
        // when mode 1 is set, so no audit log event is needed in that case.
        struct CPassInventory final : CInventoryStandIn {
            bool IsReady() const override { return true; }
            bool GetPlayPassStatus(SPlayPassStatus& status) const override {
                status.m_szUuid.Assign("uuid-of-pass");
                return true;
            }
        } pass;
        inventoryPtr = &pass;
        // Set for every case, though only mode 3 takes the id from the game data. The other cases
        // thereby show that it does not leak into them.
        data->SetRoyaltyAuditLogId("skip-log");
        // The arena is stopped by its own event, because a channel mode start empties requests and
        // does not end the arena.
        Post("EVENT_RIVALS_ARENA_STOPPED");
        Post("EVENT_GAMEMODE_QBTV_STARTED");  // a fresh element
        // Throws away whatever the two events above may have sent, so the steps start from an
        // empty sink.
        Sent();
        i32 sentAt = -1;
        std::vector<SSent> sent;
        for (size_t i = 0; i < c.run.size(); ++i) {
            // at() throws for a misspelt step name, so a typing error cannot pass as a step that
            // does nothing.
            steps.at(c.run[i])();
            // The sink is read after every single step, which pins the send to the step that
            // caused it. In the play-token case steps 0 to 3 send nothing, as item 7 is not the
            // token, and step 4 sends.
            for (SSent& s : Sent()) {
                sent.push_back(s);
                // Only the first send sets the index. A second one still lands in the list and
                // fails the check for exactly one.
                if (sentAt < 0) sentAt = i32(i);
            }
        }
        // Before the checks, because the continue below would skip it and leave a pointer to a
        // destroyed inventory.
        InventoryCache::SetInventory(nullptr);
        EXPECT_EQ(sentAt, c.sentAt);
        if (c.sentAt < 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << "once";
        EXPECT_EQ(sent[0].body["SongId"].asInt(), 77);
        EXPECT_EQ(sent[0].body["RoyaltyAuditLogId"].asString(), c.audit);
        EXPECT_EQ(sent[0].body["IsRivalsArenaSong"].asBool(), c.rivals);
        EXPECT_EQ(sent[0].body["RoyaltyReason"].asString(), c.reason);
    }
}

TEST_F(RewardElementsTest, AtLeadOutAMissingAuditLogIsReportedWithTheRoyaltyReason) {
    // The reported reason is the royalty mode itself. Mode 0 needs no audit log, so nothing can be
    // missing there.
    const struct {
        u32 mode;
        bool audit;
        std::vector<std::string> noted;
    } cases[] = {
        {1, false, {"audit failure 1"}},
        {2, false, {"audit failure 2"}},
        {2, true, {}},  // the audit log came: nothing is missing
        {0, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.audit ? " with its audit log" : ""));
        Post("EVENT_GAMEMODE_QBTV_STARTED");
        // Cleared after the fresh start, so that only what the lead-out reports is compared.
        noted.clear();
        BeginSong(9);
        Royalty(c.mode);
        if (c.audit) Consumed(CBoostPrimingElement::kPlayTokenItemId, "tx");
        // Not ready: the record stays, whatever it holds.
        Post("EVENT_STATE_LEADOUT_ENTER");
        EXPECT_EQ(noted, c.noted);
        // The boosters were never reported ready in these cases, so even the complete request with
        // its audit log stays unsent.
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(RewardElementsTest, APremiumShowsFirstSongReportsZeroAndTheFollowingSongsTheShow) {
    CQBTVPremiumShowChannel* show = schedule->GetPremiumShowChannel();
    ASSERT_NE(show, nullptr);
    // Under this set list type the element treats the songs as part of a premium show. The next
    // test switches to 0 and the show's rules no longer apply.
    session->SetSetlistType(3);
    show->StartPremiumShow(4401, 2, 0, 0, CTimeValue::FromMs(kNowMs));
    std::vector<u32> reported;
    // Each turn is one full song: start, royalty mode, boosters, send, then the end message. The
    // state goes to sent and back to started, and that return is what allows the next song's
    // request.
    for (u32 song = 0; song < 3; ++song) {
        BeginSong(60 + song);
        Royalty(0);
        Post("EVENT_AUTO_BOOSTS_READY");
        const std::vector<SSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << song;
        reported.push_back(sent[0].body["PremiumShowId"].asUInt());
        EXPECT_EQ(Boost().GetPremiumState(), u32(CBoostPrimingElement::kPremiumSent));
        // The song's end message ties the next premium song to this one.
        Post("EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT");
        EXPECT_EQ(Boost().GetPremiumState(), u32(CBoostPrimingElement::kPremiumStarted));
    }
    // The first song goes out with id 0, and the show's id appears from the second song on.
    EXPECT_EQ(reported, (std::vector<u32>{0, 4401, 4401}));
    // A new show starts over.
    show->StartPremiumShow(4402, 1, 0, 0, CTimeValue::FromMs(kNowMs));
    BeginSong(70);
    Royalty(0);
    Post("EVENT_AUTO_BOOSTS_READY");
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body["PremiumShowId"].asUInt(), 0u);
}

TEST_F(RewardElementsTest, APremiumSongWithoutThePreviousSongsEndMessageIsWithheldAndTheShowEnds) {
    session->SetSetlistType(3);
    schedule->GetPremiumShowChannel()->StartPremiumShow(12, 0, 0, 0, CTimeValue::FromMs(kNowMs));
    Post("EVENT_QBTV_PREMIUM_SHOW_STARTED");
    // Runs a complete song start without the end message and returns how many requests it sent.
    const auto song = [&](u32 id) {
        BeginSong(id);
        Royalty(0);
        Post("EVENT_AUTO_BOOSTS_READY");
        return Sent().size();
    };
    EXPECT_EQ(song(1), 1u);
    // Drops earlier notes, so the single "posted" expected below can only come from the second
    // song.
    noted.clear();
    EXPECT_EQ(song(2), 0u) << "the first song's end was never reported";
    // The note does not name its event. It stands for the request to leave the custom set list,
    // since no boost prime message is posted here.
    EXPECT_EQ(noted, std::vector<std::string>{"posted"}) << "the premium show is asked to end";
    EXPECT_EQ(Boost().GetPremiumState(), u32(CBoostPrimingElement::kPremiumChannel));
    EXPECT_EQ(Boost().GetRecord().GetSetMask(), 0u) << "the withheld request is dropped";
    // Outside a premium show the same state lets the request go.
    session->SetSetlistType(0);
    // Two songs go out in a row with no end message between them, so the withholding depends on
    // the premium set list type and not on the state alone.
    EXPECT_EQ(song(3), 1u);
    EXPECT_EQ(song(4), 1u);
}

TEST_F(RewardElementsTest, AChannelModeStartEmptiesTheElements) {
    // Fills the song start as far as possible without letting it go: mode 2 needs an audit log id
    // that never comes, so the pairing and the boosters cannot trigger a send before the reset.
    BeginSong(5);
    Royalty(2);
    Post("EVENT_RIVALS_ARENA_STARTED");
    Post("EVENT_RIVALS_PAIRED");
    Post("EVENT_AUTO_BOOSTS_READY");
    ASSERT_NE(Boost().GetRecord().GetSetMask(), 0u);
    auto* match = rewards->GetPart<CRivalsMatchResultElement>(S::kPartMatchResult);
    CPremiumShowStartDetailsNoSkips partial;
    // Only the programme id is given. Difficulty and tier are missing, so the record waits half
    // filled, which is just what the reset has to clear.
    partial.SetPremiumShowProgrammeId(3);
    Post("EVENT_REWARD_REQUESTED_PREMIUM_SHOW", partial);
    ASSERT_NE(rewards->GetPart<CPremiumShowStartElement>(S::kPartPremiumShowStart)->GetNoSkipsRecord().GetSetMask(), 0u);

    Post("EVENT_GAMEMODE_QBTV_STARTED");
    EXPECT_EQ(Boost().GetRecord().GetSetMask(), 0u);
    EXPECT_EQ(Boost().GetRoyaltyMode(), 0u);
    EXPECT_FALSE(Boost().AreBoostsReady());
    EXPECT_FALSE(Boost().IsRivalsPaired());
    EXPECT_EQ(rewards->GetPart<CPremiumShowStartElement>(S::kPartPremiumShowStart)->GetNoSkipsRecord().GetSetMask(), 0u);
    EXPECT_TRUE(match->IsArenaActive()) << "the arena is not a request's field";
    for (u32 i = 0; i < S::kElements; ++i) EXPECT_EQ(rewards->GetElement(i)->GetKind(), -1) << i;
    EXPECT_TRUE(Sent().empty());
}

// --- the reward system's update

TEST_F(RewardElementsTest, InTheRivalsArenaTheBoostPrimeMessageGoesOnceAFifthOfTheSongHasPlayed) {
    const i64 length = 200000;
    const i64 end = kNowMs + length;  // the song starts now
    ASSERT_NO_FATAL_FAILURE(PlayChannelSong(500, length, end));
    // Counts the boost prime messages among the notes. The set list exit is noted with the same
    // word, but it cannot occur here because no premium show runs.
    const auto primes = [&] {
        return u32(std::count(noted.begin(), noted.end(), std::string("posted")));
    };
    rewards->Update(0.016f);
    EXPECT_EQ(primes(), 0u) << "the arena is not active";
    Post("EVENT_RIVALS_ARENA_STARTED");
    const struct {
        // A fifth of 200000 ms is 40000 ms, and the message goes only once more than that has
        // played: not at 40000, but at 40001. Later moments, even one past the song's end, do not
        // send it again.
        i64 playedMs;
        u32 primes;
    } moments[] = {{0, 0}, {39999, 0}, {40000, 0}, {40001, 1}, {120000, 1}, {250000, 1}};
    for (const auto& m : moments) {
        clock.nowMs = kNowMs + m.playedMs;
        rewards->Update(0.016f);
        EXPECT_EQ(primes(), m.primes) << m.playedMs;
    }
    EXPECT_TRUE(rewards->IsBoostPrimeSent());
    // The next song may have its own.
    Post("EVENT_SONG_BEGIN");
    // The clock still stands at 250000 ms, well past a fifth, so the first update after the new
    // song start sends at once.
    rewards->Update(0.016f);
    EXPECT_EQ(primes(), 2u);
    // A song without a length never reaches a fifth.
    Post("EVENT_SONG_BEGIN");
    // With a length of 0 there is no fifth to pass, so the message must stay away although the
    // clock is far beyond the song's end.
    ASSERT_NO_FATAL_FAILURE(PlayChannelSong(501, 0, kNowMs));
    rewards->Update(0.016f);
    EXPECT_EQ(primes(), 2u);
}

TEST_F(RewardElementsTest, TheBoostPrimeMessageSendsTheWaitingSongStartAsNoRivalsSong) {
    ASSERT_NO_FATAL_FAILURE(PlayChannelSong(502, 100000, kNowMs + 100000));
    Post("EVENT_RIVALS_ARENA_STARTED");
    BeginSong(33);
    Royalty(2);
    Consumed(CBoostPrimingElement::kPlayTokenItemId, "tx-33");
    Post("EVENT_AUTO_BOOSTS_READY");
    // No time has played yet, so this update posts no message and the otherwise complete request
    // keeps waiting.
    rewards->Update(0.016f);
    EXPECT_TRUE(Sent().empty()) << "waiting for a pairing";
    // The song lasts 100000 ms, so a fifth is 20000 ms and 30000 ms is past it. The update then
    // posts the message, and the request goes out with the rivals flag set to false.
    clock.nowMs = kNowMs + 30000;
    rewards->Update(0.016f);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].body["IsRivalsArenaSong"].asBool());
    EXPECT_EQ(sent[0].body["RoyaltyAuditLogId"].asString(), "tx-33");
}

TEST_F(RewardElementsTest, WithTheTouchGuitarTheUpdateMakesTheInstrumentTouchGuitarAndTellsItsReaders) {
    CPlayerSetupState setup;
    setup.SetTouchGuitarOverride(0);
    const u32 readers[] = {4, 9};
    rewards->Telemetry().TakeIds(readers, 2);
    // Clears any change mark left from signing up, so that a mark seen later can only come from
    // the update.
    for (u32 id : readers) rewards->Telemetry().TakeChanged(id);
    rewards->Update(0.016f);
    EXPECT_EQ(rewards->GetControllerKind(), RewardInstrument::kGuitar);
    EXPECT_FALSE(rewards->Telemetry().TestFlag(4));
    setup.SetTouchGuitarOverride(1);
    // The update compares the setup with the value and changes it, and both readers are marked so
    // each learns of the change on its own.
    rewards->Update(0.016f);
    EXPECT_EQ(rewards->GetControllerKind(), RewardInstrument::kTouchGuitar);
    EXPECT_TRUE(rewards->Telemetry().TestFlag(4));
    EXPECT_TRUE(rewards->Telemetry().TestFlag(9));
    // The song start names it.
    BeginSong(8);
    Royalty(0);
    Post("EVENT_AUTO_BOOSTS_READY");
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body["Controller"].asString(), "Touch Guitar");
    // Not registered: the value is left alone.
    rewards->Telemetry().Set(RewardInstrument::kGuitar);
    // The touch guitar is still switched on here. Only the missing registration keeps the update
    // from writing the value again.
    rewards->Telemetry().Unregister();
    rewards->Update(0.016f);
    EXPECT_EQ(rewards->GetControllerKind(), RewardInstrument::kGuitar);
}

TEST_F(RewardElementsTest, AControllerKindOutsideTheTableIsSentAsAnEmptyName) {
    // 9 has no name in the table. The controller is a required field, so if the empty name did not
    // count as given, this song start would never go out.
    rewards->Telemetry().Set(9);
    BeginSong(8);
    Royalty(0);
    Post("EVENT_AUTO_BOOSTS_READY");
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << "the empty name counts as given";
    EXPECT_EQ(sent[0].body["Controller"].asString(), "");
}

// --- premium-show start, VIP pack, rivals

TEST_F(RewardElementsTest, APremiumShowStartGoesAsTheRecordItCameAsOnceComplete) {
    CPremiumShowStartDetails withSkips;
    withSkips.SetPremiumShowProgrammeId(900);
    withSkips.SetDifficulty(3);
    withSkips.SetTier(2);
    // Copied before the skip count is set, so this record lacks exactly that one field.
    CPremiumShowStartDetails noSkipCount = withSkips;
    withSkips.SetNumberOfSkips(1);
    CPremiumShowStartDetailsNoSkips noSkips;
    noSkips.SetPremiumShowProgrammeId(901);
    noSkips.SetDifficulty(4);
    // A tier of 0 is a real value: what counts is that the field was set, not what it holds, and
    // this record is sent.
    noSkips.SetTier(0);
    CPremiumShowStartDetailsNoSkips noTier;
    noTier.SetPremiumShowProgrammeId(902);
    noTier.SetDifficulty(1);
    CVIPRequestVipPackEventData stranger;
    CRewardsProcessEventData_PremiumShowUnlock unlock;
    const struct {
        const char* what;
        const char* event;
        IObject* payload;
        const char* type;  // null: nothing sent
        i32 programme;
        bool skips;
    } cases[] = {
        {"with skips", "EVENT_REWARD_REQUESTED_PREMIUM_SHOW", &withSkips, "CPremiumShowStartDetails", 900, true},
        {"without skips", "EVENT_REWARD_REQUESTED_PREMIUM_SHOW", &noSkips, "CPremiumShowStartDetailsNoSkips", 901, false},
        {"the skip count missing", "EVENT_REWARD_REQUESTED_PREMIUM_SHOW", &noSkipCount, nullptr, 0, false},
        {"the tier missing", "EVENT_REWARD_REQUESTED_PREMIUM_SHOW", &noTier, nullptr, 0, false},
        {"a payload of another class", "EVENT_REWARD_REQUESTED_PREMIUM_SHOW", &stranger, nullptr, 0, false},
        {"an unlock notification", "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", &unlock, nullptr, 0, false},
    };
    auto* element = rewards->GetPart<CPremiumShowStartElement>(S::kPartPremiumShowStart);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the element between cases. Otherwise the fields of an incomplete case would stay
        // and could complete the one after it.
        Post("EVENT_GAMEMODE_QBTV_STARTED");
        Post(c.event, *c.payload);
        const std::vector<SSent> sent = Sent();
        if (!c.type) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, c.type);
        EXPECT_EQ(sent[0].body["Action"].asString(), "StartPremiumShow");
        EXPECT_EQ(sent[0].body["PremiumShowProgrammeId"].asInt(), c.programme);
        // The two record classes differ in this member, so it must be absent, not 0, when the
        // start came without a skip count.
        EXPECT_EQ(sent[0].body.isMember("NumberOfSkips"), c.skips);
        EXPECT_EQ(element->GetRecord().GetSetMask(), 0u);
        EXPECT_EQ(element->GetNoSkipsRecord().GetSetMask(), 0u);
        // The empty programme id is -1, so an id left over from the last show cannot be taken for
        // a new one.
        EXPECT_EQ(element->GetRecord().m_iPremiumShowProgrammeId, -1) << "emptied";
    }
    // A payload that completes a start waiting for its skips.
    Post("EVENT_REWARD_REQUESTED_PREMIUM_SHOW", noSkipCount);
    EXPECT_TRUE(Sent().empty());
    noSkipCount.SetNumberOfSkips(3);
    // The same start is posted again, now with its skip count, and goes out exactly once.
    Post("EVENT_REWARD_REQUESTED_PREMIUM_SHOW", noSkipCount);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body["NumberOfSkips"].asUInt(), 3u);
}

TEST_F(RewardElementsTest, AVipPackOpeningGoesWithItsPackIdAndAFreshTransactionId) {
    const struct {
        bool hasId;
        u32 id;
        bool sent;
        // Without an id the pack is reported as -1, even though the number field holds 42. A given
        // id of 0 is refused and sends nothing.
        i32 packId;
    } cases[] = {{true, 42, true, 42}, {false, 42, true, -1}, {true, 0, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hasId) + " " + std::to_string(c.id));
        CVIPRequestVipPackEventData request;
        request.m_bHasPackId = c.hasId;
        request.m_uPackId = c.id;
        Post("EVENT_REWARD_REQUESTED_OPEN_VIP_PACK", request);
        const std::vector<SSent> sent = Sent();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(sent[0].body["Action"].asString(), "OpenVIPPack");
        EXPECT_EQ(sent[0].body["VIPPackID"].asInt(), c.packId);
        const std::string tx = sent[0].body["ClientTx"].asString();
        // Base64 turns every 3 bytes into 4 characters, so 16 bytes need 6 groups, or 24
        // characters. The last group holds a single byte, which is why the text ends in two
        // padding signs.
        ASSERT_EQ(tx.size(), 24u) << "16 bytes in Base64";
        EXPECT_EQ(tx.substr(22), "==");
        EXPECT_EQ(tx.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(rewards->GetPart<COpenVipPackElement>(S::kPartOpenVipPack)->GetRecord().GetSetMask(), 0u);
    }
    // The request event without its payload asks for nothing.
    Post("EVENT_REWARD_REQUESTED_OPEN_VIP_PACK");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(RewardElementsTest, ARivalsMatchResultGoesOnlyForAPairedPlayerInTheArena) {
    const std::map<std::string, std::function<void()>> steps = {
        {"arena on", [] { Post("EVENT_RIVALS_ARENA_STARTED"); }},
        {"arena off", [] { Post("EVENT_RIVALS_ARENA_STOPPED"); }},
        {"paired", [] { Post("EVENT_RIVALS_PAIRED"); }},
        {"win", [] { Results(1); }},
        {"draw", [] { Results(3); }},
        {"channel change", [] { Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED"); }},
        {"inactive", [] { Post("EVENT_RIVALS_LOCAL_PLAYER_INACTIVE"); }},
        {"bare results", [] { Post("EVENT_RIVALS_RESULTS_READY"); }},
    };
    const struct {
        const char* what;
        std::vector<std::string> run;
        // The first number is the result and the second the streak. Results 1 and 3 come from the
        // event, while 2 with streak 0 is what an abandoned match sends.
        std::vector<std::string> sent;  // "result/streak" of each send
    } cases[] = {
        {"a result after a pairing", {"arena on", "paired", "win"}, {"1/1"}},
        {"every pairing's result has the streak 1", {"arena on", "paired", "win", "paired", "draw"}, {"1/1", "3/1"}},
        {"a second result without a new pairing", {"arena on", "paired", "win", "draw"}, {"1/1"}},
        {"leaving the channel abandons the match", {"arena on", "paired", "channel change"}, {"2/0"}},
        {"an inactive player abandons it", {"arena on", "paired", "inactive"}, {"2/0"}},
        {"a result without a pairing", {"arena on", "win"}, {}},
        {"a pairing outside the arena", {"paired", "win", "channel change"}, {}},
        {"the arena stopped before the result", {"arena on", "paired", "arena off", "win"}, {}},
        {"results without their payload", {"arena on", "paired", "bare results", "win"}, {"1/1"}},
    };
    auto* match = rewards->GetPart<CRivalsMatchResultElement>(S::kPartMatchResult);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The arena is switched on so that the channel change takes effect, as it is ignored
        // outside. If the last case left a pairing, this sends an abandoned match, which the
        // Sent() below throws away.
        Post("EVENT_RIVALS_ARENA_STOPPED");
        Post("EVENT_RIVALS_ARENA_STARTED");
        Post("EVENT_QBTV_CHANNEL_CHANGE_REQUESTED");  // unpairs, leaving the record empty
        Post("EVENT_RIVALS_ARENA_STOPPED");
        Sent();
        ASSERT_FALSE(match->IsPaired());
        std::vector<std::string> sent;
        for (const std::string& step : c.run) {
            steps.at(step)();
            // Read after each step so that the sends are listed in the order they happened. A
            // result uses up its pairing, so "win" followed by "draw" gives only one entry.
            for (const SSent& s : Sent()) {
                EXPECT_EQ(s.body["Action"].asString(), "RivalsArenaMatchResult");
                sent.push_back(std::to_string(s.body["Result"].asUInt()) + "/" +
                               std::to_string(s.body["CompletionistStreak"].asUInt()));
            }
        }
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(match->GetRecord().GetSetMask(), 0u) << "nothing is left half-filled";
    }
}

TEST_F(RewardElementsTest, ASeasonEndIsSentTheMomentItIsAskedFor) {
    // Asked twice, to show that the request is ready again after each send and that no other field
    // or event is needed for it.
    for (u32 asked = 1; asked <= 2; ++asked) {
        Post(CRivalsSeasonEndElement::kRequested);
        const std::vector<SSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u) << asked;
        EXPECT_EQ(sent[0].type, "CRivalsSeasonSeasonEnd");
        EXPECT_EQ(sent[0].body["Action"].asString(), "RivalsArenaSeasonEnd");
    }
    EXPECT_FALSE(rewards->GetElement(S::kPartSeasonEnd)->IsSending());
}

// --- lifetime

TEST_F(RewardElementsTest, DestroyingTheSystemTakesEveryElementsListenersAndNothingReachesThemAfter) {
    // Each event with the listeners the system and its elements hold.
    const struct {
        // A row must be adjusted whenever an element gains or loses a subscription to that event,
        // since the counts are compared exactly.
        const char* name;
        u32 listeners;
    } events[] = {
        {"EVENT_SONG_BEGIN", 4},  // the system's own, the song end's, the coins' and the song start's
        {"EVENT_STATE_LEADOUT_ENTER", 1},
        {CGameponentBoosterData::kPublishName, 3},  // the song end, the coins and the song start
        {"EVENT_ROYALTY_VALIDATION_MODE_SET", 1},
        {"EVENT_MARKETPLACE_CONSUME_RESPONSE", 1},
        {"EVENT_PLAY_PASS_AUDIT_LOG_RECEIVED", 1},
        {"EVENT_AUTO_BOOSTS_READY", 2},  // the song end and the song start
        {"EVENT_AUTO_BOOSTS_NOT_READY_IN_TIME", 1},
        {"EVENT_RIVALS_PAIRED", 2},  // the song start and the match result
        {"EVENT_RIVALS_STOP", 1},
        {S::kBoostPrimeMessage, 1},
        {"EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", 1},
        {"EVENT_REWARD_REQUESTED_PREMIUM_SHOW", 1},
        {"EVENT_REWARD_REQUESTED_OPEN_VIP_PACK", 1},
        {"EVENT_RIVALS_LOCAL_PLAYER_INACTIVE", 1},
        {"EVENT_RIVALS_RESULTS_READY", 3},  // the song end, the coins and the match result
        {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", 1},
        {"EVENT_RIVALS_ARENA_STOPPED", 1},
        {"EVENT_RIVALS_ARENA_STARTED", 1},
        {CRivalsSeasonEndElement::kRequested, 1},
        {CEndOfSongXpElement::kRequested, 1},
        {CEndOfSongCoinsElement::kRequested, 1},
        {"EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", 2},
        {"EVENT_PLAYER_CHANGED_DIFFICULTY", 1},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", 2},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", 2},  // the system's own and the song end's
        {"EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", 1},
        {"EVENT_AWARDED_STRONG_FINISH", 1},
        {"EVENT_AWARDED_HOT_START", 1},
    };
    EventManager& manager = EventManager::Instance();
    // The counts before destruction include listeners that are not the reward system's, such as
    // the game data's. The check therefore compares the difference and not the totals.
    std::vector<u32> with;
    for (const auto& e : events) with.push_back(manager.ListenerCount(e.name));
    rewards.reset();
    for (size_t i = 0; i < std::size(events); ++i)
        EXPECT_EQ(manager.ListenerCount(events[i].name) + events[i].listeners, with[i]) << events[i].name;
    // Posts every event once more with the system gone. A subscription left behind would call into
    // a destroyed element here.
    for (const auto& e : events) Post(e.name);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
