// The player's reward system as the player container builds it: its parts
// and their list, its handlers, its telemetry value against the real
// telemetry directory; the customisation option's change test; and the
// online-services settings read from the cloud configuration.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/rules/player_reward_system.h"
#include "game/services/game_feature_objects.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/types/players_unit.h"
#include "game/payload/ui_payloads.h"
#include "telemetry/records/customisation_change.h"
#include "telemetry/sessions/session_context.h"
#include "tests/support/cloud_settings_fixture.h"
#include "tests/telemetry/score_bridge_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives every test a player that carries a user-id component. The event manager is shared by the
// whole process, so SetUp initialises it only when no earlier test has done so.
class PlayerRewards : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The test keeps no pointer to the component and never deletes it; from here on it is left
        // to the player.
        player.AddComponent(new CPlayerDataUserID(&player, 5, 5, 77));
    }
    // Posts an event without an argument. The tests look at the effect right after the call and
    // never dispatch, so they rely on the handlers having run by the time Post returns.
    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }
    CPlayer player{false};
};

// Reads the freshly built system part by part, then its list, and only then offers another part
// and posts events, because those last steps change the state that the earlier checks read.
TEST_F(PlayerRewards, TheSystemBuildsItsSevenPartsInOrderAndListsTheSixOffered) {
    CPlayerRewardSystem rewards(&player);
    EXPECT_EQ(rewards.GetOwner(), &player);
    EXPECT_EQ(rewards.GetTypeInfo(), &CPlayerRewardSystem::s_TypeInfo);
    EXPECT_TRUE(rewards.GetTypeInfo()->IsKindOf(CPlayerData::s_TypeInfo.NameHash()));
    EXPECT_EQ(TypeRegistry::Create("CPlayerRewardSystem"), nullptr) << "built by the player container only";

    // Without the progression layer's element maker every part is bare.
    using S = CPlayerRewardSystem;
    // A null event marks a part that waits for no request event. Such a part is expected to have a
    // name hash of 0 and no subscription, while the two parts with an event carry that event's
    // hash and are subscribed.
    const struct {
        u32 part;
        const char* event;
        i32 kind;
        std::vector<std::string> records;
    } parts[] = {
        {S::kPartEndOfSongXp, "EVENT_REWARD_REQUESTED_END_OF_SONG_XP", 1, {"SongEnd"}},
        {S::kPartEndOfSongCoins, "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS", 2, {"CoinAward"}},
        {S::kPartSongStart, nullptr, 3, {"SongStart"}},
        {S::kPartPremiumShowStart, nullptr, 4, {"StartPremiumShow", "StartPremiumShow"}},
        {S::kPartOpenVipPack, nullptr, 5, {"OpenVIPPack"}},
        {S::kPartMatchResult, nullptr, -1, {"RivalsArenaMatchResult"}},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.records[0]);
        const auto* element = rewards.GetPart<CRewardRequestElement>(p.part);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->m_name.Value(), p.event ? HashName(p.event).Value() : 0u);
        EXPECT_EQ(element->IsSubscribed(), p.event != nullptr);
        EXPECT_EQ(element->m_iIndex, p.kind);
        EXPECT_FALSE(element->m_bFirstFlag);
        EXPECT_FALSE(element->m_bSecondFlag);
        std::vector<std::string> records;
        // Collects the record names in order, so one comparison covers their number, their order
        // and repeats: the premium-show part must hold the same name twice.
        for (u32 i = 0; i < element->GetRecordCount(); ++i) records.push_back(element->GetRecord(i).m_szName.c_str());
        EXPECT_EQ(records, p.records);
    }
    EXPECT_EQ(rewards.GetPart<CRewardRequestElement>(S::kPartMatchResult)->m_uValue, 0u);
    // The season-end part has its own class, so it is checked apart from the table. Unlike the
    // match-result part, which also has index -1, it is subscribed from the start.
    const auto* seasonEnd = rewards.GetPart<CRivalsArenaSeasonEndCacheElement>(S::kPartSeasonEnd);
    ASSERT_NE(seasonEnd, nullptr);
    EXPECT_EQ(seasonEnd->m_iIndex, -1);
    EXPECT_TRUE(seasonEnd->IsSubscribed());

    // Six slots: every offered part is kept, in the order offered; the
    // match-result part is not offered.
    ASSERT_EQ(rewards.GetListSlots(), 6u);
    // Part numbers double as list slots: entries 0 to 5 are elements 0 to 5. Renumbering the parts
    // or changing the order in which they are offered breaks this match.
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rewards.GetListEntry(i), rewards.GetElement(i)) << i;
    EXPECT_EQ(rewards.GetListEntry(6), nullptr);
    // Seven parts of their own.
    for (u32 i = 0; i < S::kElements; ++i)
        for (u32 j = i + 1; j < S::kElements; ++j) EXPECT_NE(rewards.GetElement(i), rewards.GetElement(j)) << i << j;
    // An index one past the last part gives null, just as list entry 6 does above.
    EXPECT_EQ(rewards.GetElement(S::kElements), nullptr);
    // A further offer replaces the last slot and nothing beyond it.
    rewards.Offer(rewards.GetElement(S::kPartMatchResult));
    // The list is already full with six entries, so the seventh offer lands in slot 5. Slot 4,
    // which holds the season-end part, must stay as it was.
    EXPECT_EQ(rewards.GetListEntry(5), rewards.GetElement(S::kPartMatchResult));
    EXPECT_EQ(rewards.GetListEntry(4), seasonEnd);

    // Each request event reaches its own part only.
    const auto* xp = rewards.GetPart<CRewardRequestElement>(S::kPartEndOfSongXp);
    const auto* coins = rewards.GetPart<CRewardRequestElement>(S::kPartEndOfSongCoins);
    // The two requests are posted one after the other with both counters read each time: first 1
    // and 0, then 1 and 1. A handler that listened to both events would show up as a count of 2 or
    // as an early 1.
    Post("EVENT_REWARD_REQUESTED_END_OF_SONG_XP");
    EXPECT_EQ(xp->GetRequestCount(), 1u);
    EXPECT_EQ(coins->GetRequestCount(), 0u);
    Post("EVENT_REWARD_REQUESTED_END_OF_SONG_COINS");
    EXPECT_EQ(coins->GetRequestCount(), 1u);
    EXPECT_EQ(xp->GetRequestCount(), 1u);
}

TEST_F(PlayerRewards, WithoutTheGamesPrimaryUserNoTrackRewardsContextIsOpened) {
    // No game object: its primary user reads -1, which no player's user is.
    CPlayerRewardSystem rewards(&player);
    // With no context opened, the telemetry value also stays out of the directory and keeps its
    // starting value, kInvalid.
    EXPECT_FALSE(rewards.HasTrackRewardsContext());
    EXPECT_FALSE(rewards.Telemetry().IsRegistered());
    EXPECT_EQ(rewards.Telemetry().Get(), RewardInstrument::kInvalid);
    // A player without a user-id component has user -1 too: still none.
    CPlayer anonymous(false);
    // Here the owner's user and the primary user are both -1, so comparing the two would find them
    // equal. No context may open even so, which means -1 has to be refused as a user in its own
    // right.
    CPlayerRewardSystem other(&anonymous);
    EXPECT_FALSE(other.HasTrackRewardsContext());
}

TEST_F(PlayerRewards, AChannelModeStartReinitialisesThePartsAndEveryStartTellsTheReaders) {
    CPlayerRewardSystem rewards(&player);
    // Only a registered value is set by a start.
    rewards.Telemetry().SetValueAndRegister(RewardInstrument::kInvalid, 5, CPlayerRewardSystem::kTrackRewardsSession);
    // Readers 3 and 5 join with their flags clear, so a raised flag further down means a write
    // that came after this point.
    const u32 readers[] = {3, 5};
    rewards.Telemetry().TakeIds(readers, 2);
    EXPECT_FALSE(rewards.Telemetry().TestFlag(3));

    Post("EVENT_SONG_BEGIN");
    EXPECT_EQ(rewards.Telemetry().Get(), RewardInstrument::kGuitar);
    EXPECT_TRUE(rewards.Telemetry().TestFlag(3));
    EXPECT_TRUE(rewards.Telemetry().TestFlag(5));
    using S = CPlayerRewardSystem;
    CRewardCacheElement* xp = rewards.GetElement(S::kPartEndOfSongXp);
    CRewardCacheElement* coins = rewards.GetElement(S::kPartEndOfSongCoins);
    CRewardCacheElement* vip = rewards.GetElement(S::kPartOpenVipPack);
    EXPECT_EQ(xp->m_iIndex, 1) << "a song's start leaves the parts";

    // Dirties two parts with different flags, so the reset can be seen to clear both flags and to
    // reach more than one part.
    xp->m_bFirstFlag = true;
    vip->m_bSecondFlag = true;
    // Takes reader 3's news of the song start; otherwise the old flag would still be up when the
    // later starts are checked.
    rewards.Telemetry().TakeChanged(3);
    Post("EVENT_QBTV_PREMIUM_SHOW_STARTED");
    EXPECT_EQ(rewards.PremiumShowState().Get(), 2u);
    for (const char* start : {"EVENT_GAMEMODE_QBTV_STARTED", "EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED"}) {
        SCOPED_TRACE(start);
        // The first pass leaves this index at -1, so it is set again before each start to give the
        // second event something to reset as well.
        coins->m_iIndex = 2;
        Post(start);
        for (const CRewardCacheElement* e : {xp, coins, vip}) {
            EXPECT_FALSE(e->m_bFirstFlag);
            EXPECT_FALSE(e->m_bSecondFlag);
            // The reset does not restore the index a part was built with: xp goes from 1 to -1,
            // not back to 1.
            EXPECT_EQ(e->m_iIndex, -1);
        }
        // The flag is taken again at the end of each pass, so in the second pass it can only have
        // been raised by that pass's own start event.
        EXPECT_TRUE(rewards.Telemetry().TestFlag(3));
        rewards.Telemetry().TakeChanged(3);
    }
    EXPECT_EQ(rewards.PremiumShowState().Get(), 0u) << "the channel mode's start resets the premium state";
}

// Two players with the same role differ only in slot and user. User 4 is the primary user and has
// an online id, user 6 is neither, and only the first gets a reward system.
TEST_F(PlayerRewards, TheContainerBuildsTheSystemForThePrimaryUserWithAnOnlineId) {
    class COnline final : public CPlayerServices {
    public:
        // Answers 99 for the primary user and 0, meaning no online id, for anyone else.
        u64 GetOnlineUserId(u32 user) override { return user == GetPrimaryUser() ? 99 : 0; }
    } services;
    services.SetPrimaryUser(4);
    // The services go in before any player is added, because the system is expected to exist as
    // soon as AddPlayer returns.
    CPlayerServices::Install(&services);
    CGamePlayers players;
    CPlayer* primary = players.AddPlayer(0, 1u << kRoleGuitar, 4);
    CPlayer* guest = players.AddPlayer(1, 1u << kRoleGuitar, 6);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(guest, nullptr);
    CPlayerRewardSystem* rewards = primary->Find<CPlayerRewardSystem>();
    ASSERT_NE(rewards, nullptr);
    EXPECT_EQ(rewards->GetOwner(), primary);
    EXPECT_EQ(guest->Find<CPlayerRewardSystem>(), nullptr);
    // The players leave while the services are still installed. The services object is a local of
    // this test, so it must be uninstalled before the test returns, or the global pointer would
    // outlive it.
    players.RemovePlayer(0);
    players.RemovePlayer(1);
    CPlayerServices::Install(nullptr);
}

// Fixes both the numbers and their texts. kMax is 6 and has a row of its own, so the first value
// without a name is 7, for which the lookup gives null.
TEST(RewardInstrumentNames, EachValueHasItsOneRow) {
    const struct {
        u32 value;
        const char* name;
    } cases[] = {{0, "Invalid"}, {1, "Guitar"}, {2, "Mic"}, {3, "Touch Guitar"},
                 {4, "Touch Mic"}, {5, "Drums"}, {6, "Max"}, {7, nullptr}};
    for (const auto& c : cases) {
        const char* name = RewardInstrument::Name(c.value);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.value;
        else
            EXPECT_EQ(name, nullptr) << c.value;
    }
    CRewardTelemetryProvider value;
    value.Set(RewardInstrument::kTouchGuitar);
    EXPECT_STREQ(value.GetValueName(), "Touch Guitar");
}

// Follows the flags of single readers through a change of the reader list. A write raises the flag
// of each listed reader, and each reader lowers only its own.
TEST(RewardTelemetryValue, ReadersAndTheDirectorysPairedReadUnderKindEleven) {
    CRewardTelemetryProvider value;
    const u32 first[] = {1, 2};
    value.TakeIds(first, 2);
    value.Set(RewardInstrument::kGuitar);
    value.TakeChanged(1);  // reader 1 has taken the write, reader 2 not
    const u32 ten[] = {2, 1, 3, 4, 5, 6, 7, 8, 9, 10};
    // The new list replaces the old one, but flags are carried over by id and not by position.
    // Reader 2 moves from slot 1 to slot 0 with its flag still 1, reader 1 moves to slot 1 with 0,
    // and of the ten ids offered 9 and 10 find no slot.
    value.TakeIds(ten, 10);
    ASSERT_EQ(value.GetReaderCount(), 8u);
    EXPECT_EQ(value.GetReader(0).id, 2u);
    EXPECT_EQ(value.GetReader(0).flag, 1u) << "a reader flagged before keeps its flag";
    EXPECT_EQ(value.GetReader(1).flag, 0u);
    EXPECT_EQ(value.GetReader(7).id, 8u) << "ids past eight are dropped";
    EXPECT_TRUE(value.TestFlag(2));
    EXPECT_FALSE(value.TestFlag(1));
    EXPECT_FALSE(value.TestFlag(10));

    u32 status = 0;
    u8 flag = 7;
    // ReadFlag returns the kind, 11, and also stores it in status, even when the id is not a
    // reader. The result therefore does not tell whether the flag was found; only the untouched 7
    // does.
    EXPECT_EQ(value.ReadFlag(status, 10, flag), 11u);
    EXPECT_EQ(status, 11u);
    EXPECT_EQ(flag, 7u) << "an absent id writes nothing";
    // Clearing an id that is not listed must leave the others alone: reader 2 still reads 1 in the
    // next call.
    value.ClearFlag(10);
    EXPECT_EQ(value.ReadFlag(status, 2, flag), 11u);
    EXPECT_EQ(flag, 1u);
    value.ClearFlag(2);
    EXPECT_FALSE(value.TestFlag(2));
}

using RewardTelemetryDirectory = ScoreBridgeTest;

TEST_F(RewardTelemetryDirectory, SetValueAndRegisterPublishesTheInstrumentWithTheDirectorysReaders) {
    // The session name ends in the user number, 5, so this entry serves the group of that one
    // user. It is applied before the value registers, because the value is expected to have its
    // two readers as soon as registration returns.
    Apply("<Telemetry><Session Name=\"SESSION_TRACK_REWARDS5\"><Element "
          "Name=\"TELEMETRY_LAST_TRACK_REWARDS_PRIMARY_INSTRUMENT\"><Destination DispatcherName=\"Rewards\"/>"
          "<Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry>");
    const std::string group = CScoreTelemetryBridge::GroupOf(5, CPlayerRewardSystem::kTrackRewardsSession).c_str();
    {
        // The value lives in an inner scope so that the checks after it can see the directory once
        // the value has been destroyed.
        CRewardTelemetryProvider value;
        value.SetValueAndRegister(RewardInstrument::kGuitar, 5, CPlayerRewardSystem::kTrackRewardsSession);
        EXPECT_TRUE(value.IsRegistered());
        ASSERT_EQ(value.GetReaderCount(), 2u);
        EXPECT_EQ(value.GetReader(0).id, u32(Telemetry::kSinkRewards));
        EXPECT_EQ(value.GetReader(1).id, u32(Telemetry::kSinkEventLog));
        EXPECT_TRUE(value.TestFlag(Telemetry::kSinkRewards)) << "the registered value is news to its readers";
        bool found = false;
        EXPECT_EQ(directory->GetValueUInt32(CRewardTelemetryProvider::kName, group.c_str(), found), 1u);
        EXPECT_TRUE(found);
        // There is no second registration here: the directory reads the live value, so the number
        // changes from 1 to 3 with the write alone.
        value.Set(RewardInstrument::kTouchGuitar);
        EXPECT_EQ(directory->GetValueUInt32(CRewardTelemetryProvider::kName, group.c_str(), found), 3u);

        // The readers take it as an enumeration: type code 11, and the
        // instrument's name through the enumeration interface.
        TelemetryProvider* provider = directory->GetProvider(CRewardTelemetryProvider::kName, group.c_str());
        ASSERT_NE(provider, nullptr);
        EXPECT_EQ(provider->GetType(), 11u);
        void* named = nullptr;
        // IsA hands the interface out as a void pointer. It may be cast back only to the interface
        // that was asked for, which is why the cast below names ITelemetryCleverEnum and not the
        // provider's own class.
        ASSERT_TRUE(provider->IsA(&ITelemetryCleverEnum_Id, named));
        ASSERT_NE(named, nullptr);
        EXPECT_STREQ(static_cast<ITelemetryCleverEnum*>(named)->GetName(), "Touch Guitar");
        // The interface pointer is kept across writes; the name is looked up from the current
        // value on each call.
        value.Set(RewardInstrument::kGuitar);
        EXPECT_STREQ(static_cast<ITelemetryCleverEnum*>(named)->GetName(), "Guitar");
        value.Set(RewardInstrument::kMax + 3);
        EXPECT_EQ(static_cast<ITelemetryCleverEnum*>(named)->GetName(), nullptr) << "a value with no row has no name";
    }
    // Starts as true so that the false below has to come from the lookup itself.
    bool found = true;
    directory->GetValueUInt32(CRewardTelemetryProvider::kName, group.c_str(), found);
    EXPECT_FALSE(found) << "the destroyed value leaves the directory";
}

// The track-rewards context through the bridge the game installs: its
// creation and release post the context's opening and closing for the
// user's session, and its id names the group the instrument value is kept in.
TEST_F(RewardTelemetryDirectory, TheTrackRewardsContextOpensAndClosesAroundTheValuesGroup) {
    // Turns each notification into one line of text, id, user, session name and quoted context
    // name, so the whole sequence can be compared at once.
    struct SContextEvents {
        std::vector<std::string> seen;
        void On(u32, u32 kind, u32, uptr value) {
            // The value is the address of a session record only for the two payload kinds. Other
            // kinds and null are dropped before the cast, which could not tell them apart.
            if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
            const auto* e = reinterpret_cast<const CEventDataSession*>(value);
            seen.push_back(std::to_string(e->m_iSessionID) + " " + std::to_string(e->m_uUserID) + " " +
                           e->m_tSessionName.Get().c_str() + " '" + e->m_tContextName.Get().c_str() + "'");
        }
    } events;
    EventManager& manager = EventManager::Instance();
    // The delegate points at a local object, so it has to be unsubscribed before the test ends.
    // Unsubscribe is given a second delegate built from the same object and method, not the first
    // one.
    manager.Subscribe(TelemetryNames::kEventSessionContextSet, EventDelegate(&events, &SContextEvents::On));
    const std::string group = CScoreTelemetryBridge::GroupOf(5, CPlayerRewardSystem::kTrackRewardsSession).c_str();

    void* context = bridge.CreateSessionContext(5, CPlayerRewardSystem::kTrackRewardsSession, "");
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(std::string(bridge.GetSessionContextId(context)), group);
    bridge.ReleaseSessionContext(context);
    EXPECT_EQ(bridge.CreateSessionContext(u32(-1), CPlayerRewardSystem::kTrackRewardsSession, ""), nullptr)
        << "no user, no context";
    // Delivers what is still queued while the listener is subscribed; unsubscribing first could
    // lose the closing notification.
    manager.Dispatch();
    manager.Unsubscribe(TelemetryNames::kEventSessionContextSet, EventDelegate(&events, &SContextEvents::On));
    // Creation reports id 0 and release reports id 1, both for user 5 with an empty context name.
    // There is no third line, so the refused creation for user -1 announced nothing.
    const std::vector<std::string> expected = {"0 5 SESSION_TRACK_REWARDS ''", "1 5 SESSION_TRACK_REWARDS ''"};
    EXPECT_EQ(events.seen, expected);
}

TEST(CustomisationChange, DiffersOnTheUserOrEitherId) {
    CEventDataCustomiastionChange a;
    a.m_uOnlinePlayerID = 8;
    a.m_uHighwayID = 573;
    a.m_uPlayercardID = 787;
    const struct {
        u64 user;
        u32 highway;
        u32 card;
        bool differs;
    } cases[] = {{8, 573, 787, false}, {8, 573, 788, true}, {8, 574, 787, true}, {9, 573, 787, true}};
    // Each differing case changes one field alone, so each of the three is shown to count by
    // itself. The comparison is made from both sides, as the answer must not depend on which
    // record is asked.
    for (const auto& c : cases) {
        CEventDataCustomiastionChange b;
        b.m_uOnlinePlayerID = c.user;
        b.m_uHighwayID = c.highway;
        b.m_uPlayercardID = c.card;
        EXPECT_EQ(a.Differs(&b), c.differs) << c.user << " " << c.highway << " " << c.card;
        EXPECT_EQ(b.Differs(&a), c.differs);
    }
    // Another record type has a user id of 1, not 8, and still does not count as a difference:
    // only a record of the same class is compared, and null is answered with false too.
    CEventDataSortValueDetails stranger;
    stranger.m_uOnlinePlayerID = 1;
    EXPECT_FALSE(a.Differs(&stranger));
    EXPECT_FALSE(a.Differs(nullptr));

    std::unique_ptr<IObject> byName(TypeRegistry::Create("CEventDataCustomiastionChange"));
    ASSERT_NE(dynamic_cast<CEventDataCustomiastionChange*>(byName.get()), nullptr);
    EXPECT_TRUE(byName->GetTypeInfo()->IsKindOf(COptionsEventData::s_TypeInfo.NameHash()));
    // Reports its own destruction through a pointer to a flag outside it, since the object itself
    // cannot be asked once it is gone.
    struct SHeld : CRefCounted {
        explicit SHeld(bool* gone) : m_pGone(gone) {}
        ~SHeld() override { *m_pGone = true; }
        bool* m_pGone;
    };
    bool gone = false;
    // The new object is handed straight to the record's pointer, so the record holds the last
    // reference and destroying the record must destroy the object.
    static_cast<CEventDataCustomiastionChange*>(byName.get())->m_holder = Pointer<CRefCounted>(new SHeld(&gone));
    byName.reset();
    EXPECT_TRUE(gone) << "the record releases what it holds";
}

// Lists the four delays first and then the four durations, each group in the order key archive,
// rewards, telemetry, user storage. The expected lists below are read by these positions.
class OnlineServicesSettings : public CloudSettings {
protected:
    static std::vector<f32> Values(const COnlineServicesParameterAdapter& a) {
        return {a.m_fKeyArchiveSendDelay,    a.m_fRewardsSendDelay,    a.m_fTelemetrySendDelay,
                a.m_fUserStorageSendDelay,   a.m_fKeyArchiveSendDuration, a.m_fRewardsSendDuration,
                a.m_fTelemetrySendDuration, a.m_fUserStorageSendDuration};
    }
};

TEST_F(OnlineServicesSettings, TheBuiltInValuesStayWithoutACloudConfiguration) {
    COnlineServicesParameterAdapter adapter;
    EXPECT_EQ(Values(adapter), (std::vector<f32>{10, 10, 10, 10, 5, 10, 5, 5}));
    // With no configuration to listen to, the adapter adds no listener, so the count stays at the
    // fixture's m_listeners.
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners);
}

TEST_F(OnlineServicesSettings, TheSectionsDelaysAndDurationsAreReadAtOnceAndOnEveryDelivery) {
    RegisterCloudConfig();
    // Delivers two delays and one usable duration. Key archive delay becomes 2, telemetry delay
    // 30.5 and user storage duration 1.25, while the empty rewards duration leaves the built-in
    // 10.
    Load("<CloudConfig><OnlineServicesDistribution><Delays><KeyArchiveSendDelay>2</KeyArchiveSendDelay>"
         "<telemetrysenddelay>30.5</telemetrysenddelay></Delays><Durations>"
         "<UserStorageSendDuration>1.25</UserStorageSendDuration><RewardsSendDuration></RewardsSendDuration></Durations>"
         "</OnlineServicesDistribution></CloudConfig>");
    {
        // The configuration is loaded before the adapter exists, so its values can only have been
        // read during construction; a later delivery alone would be too late.
        COnlineServicesParameterAdapter adapter;
        EXPECT_EQ(Values(adapter), (std::vector<f32>{2, 10, 30.5f, 10, 5, 10, 5, 1.25f}))
            << "absent and empty elements keep their values; names match in any letter case";
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners + 1);
        // A delivery changes only what it names. Key archive duration goes from 5 to 7, and the 2,
        // 30.5 and 1.25 of the earlier delivery stay instead of falling back to the built-in
        // values.
        Load("<CloudConfig><OnlineServicesDistribution><Durations><KeyArchiveSendDuration>7</KeyArchiveSendDuration></Durations>"
             "</OnlineServicesDistribution></CloudConfig>");
        EXPECT_EQ(Values(adapter), (std::vector<f32>{2, 10, 30.5f, 10, 7, 10, 5, 1.25f}));
        // The by-name factory builds a listening one too.
        std::unique_ptr<IObject> made(TypeRegistry::Create("COnlineServicesParameterAdapter"));
        ASSERT_NE(made, nullptr);
        // The new adapter was made after the second delivery and reads 7 at once, so it too takes
        // the current configuration when it is built.
        EXPECT_EQ(static_cast<COnlineServicesParameterAdapter*>(made.get())->m_fKeyArchiveSendDuration, 7.0f);
        EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners + 2);
    }
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), m_listeners) << "destroyed: no longer told";
}

}  // namespace
