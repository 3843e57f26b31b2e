// The player-card store over a real shop database: a requested card takes
// its art, name and key from the shop, then the player's values from the
// profile source; the card type comes from the request; a silent profile or
// a card the shop lacks still completes; the rival's card and the rivals
// events; and the installed totem source handing the booted game's cards on.
#include "game/front/player_card_data.h"

#include "app/game_features_setup.h"
#include "app/hud_component_hooks.h"
#include "game/rules/score/stats_payloads.h"
#include "multiplayer/options_model.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"
#include "telemetry/records/customisation_change.h"
#include "game/config/game_config.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/player_services.h"
#include "hud/components/challenge_totem_component.h"
#include "tests/game_object/game_fixture.h"
#include "tests/hudcomponents/card_shop.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test gets its own store, shop database and profile source here without booting a game, so
// nothing moves unless the test posts an event, calls Update or drains the shop.
class PlayerCardStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a process-wide singleton that TearDown leaves running, so only the
        // first test to find it uninitialised starts it.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        GameConfig::Create()->SetDefaults();
        data = std::make_unique<CGameData>();
        data->SubscribeHandlers();
        // The hook holds a bare pointer to a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        PlayerCardHooks::SetProfileSource(&profiles);
        shop = std::make_unique<CardShop>();
        store = std::make_unique<CPlayerCardData>();
    }
    void TearDown() override {
        // The store goes first, while the shop and the profile source it reads still exist; the
        // rest follows in roughly the reverse of the set-up.
        store.reset();
        shop.reset();
        PlayerCardHooks::SetProfileSource(nullptr);
        data.reset();
        GameConfig::Destroy();
    }
    static void Post(const char* name) {
        // Posting only queues the event. Dispatching at once means the store's handlers have run
        // by the time the helper returns, so a test can check the result on its next line.
        EventManager::Instance().Post(CEventName(name), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    template <class T>
    static void PostPayload(const char* name, T& payload) {
        // The event carries the address of the caller's object, not a copy. It is dispatched
        // before this helper returns because callers pass locals, which would be gone by a later
        // dispatch.
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
        EventManager::Instance().Dispatch();
    }
    // Frames until the card query has answered, then one more to fill.
    void RunQuery(f32 step = 0.016f) {
        // The first Update starts the query, Drain brings in the answer, and the second Update
        // fills in the player's values. The step counts towards the wait for late values, so it is
        // kept small. A failed ASSERT leaves only this helper, not the test that called it.
        store->Update(step);
        ASSERT_TRUE(shop->shop.Drain());
        store->Update(step);
    }
    void JoinZeruzevura(u64 id) {
        CEventDataZeruzevuraPlayer p;
        p.m_uRivalID = id;
        PostPayload("EVENT_RIVALS_ZERUZEVURA_JOINED", p);
    }
    // This is a reference into the current store: it shows later changes to the record, but
    // dangles once the store is replaced or reset.
    const CPlayerCardData::SRecord& Card(u32 type) const { return store->GetPlayerCardDataByType(type); }

    CProfiles profiles;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CardShop> shop;
    std::unique_ptr<CPlayerCardData> store;
};

// The rank itself comes from the primary player's arena record (the scoring
// suite's player-card tests); this fixture has no player, so the rank stays
// unknown and the card completes once its wait is over.
TEST_F(PlayerCardStore, ALocalArenaCardTakesItsArtFromTheShopAndItsTypeFromTheRequest) {
    struct SCase {
        const char* name;
        bool arena;
    };
    const SCase cases[] = {
        // The type comes from the request, not from the arena.
        {"arena card while the arena is stopped", false},
        {"arena card in the arena", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each case keeps the completed card of the previous pass from answering
        // for this one.
        store = std::make_unique<CPlayerCardData>();
        Post(c.arena ? "EVENT_RIVALS_ARENA_STARTED" : "EVENT_RIVALS_ARENA_STOPPED");
        // The arena events change only the type the game would ask for. The request below passes
        // type 1 in both cases, so the stopped case shows that the store does not put its own
        // needed type in its place.
        EXPECT_EQ(CPlayerCardData::GetNeededPlayerCardType(), c.arena ? 1u : 0u);
        profiles.localName.Assign("Local Hero");
        // The first argument picks the card, 0 for the local player and 1 for the rival; the
        // second is the type the record is to have.
        store->RequestRecord(0, 1);
        EXPECT_EQ(store->GetRecordState(0), 0u);
        store->Update(0.016f);
        EXPECT_EQ(Card(0).m_uState, u32(CPlayerCardData::STATE_QUERYING));
        EXPECT_TRUE(store->IsQueryPending());
        // The answer itself moves the record from querying to loaded, with no Update in between.
        ASSERT_TRUE(shop->shop.Drain());
        EXPECT_FALSE(store->IsQueryPending());
        EXPECT_EQ(Card(0).m_uState, u32(CPlayerCardData::STATE_LOADED));
        store->Update(0.016f);
        EXPECT_EQ(store->GetRecordState(0), u32(CPlayerCardData::PROGRESS_FILLING)) << "no arena record";
        // Together with the 0.016 of the Update before it, this passes the three-second limit, so
        // the card completes although its rank never came.
        store->Update(3.0f);
        const CPlayerCardData::SRecord& r = Card(0);
        EXPECT_EQ(r.m_uState, u32(CPlayerCardData::STATE_COMPLETE));
        EXPECT_EQ(store->GetRecordState(0), u32(CPlayerCardData::PROGRESS_READY));
        EXPECT_EQ(r.m_uType, 1u);
        EXPECT_EQ(r.m_uCardId, 573u) << "no card chosen: the default card";
        EXPECT_STREQ(r.m_szCardName.c_str(), "Starter Card");
        // The record's large image is built from the shop's medium.img and its small image from
        // small.img, each with its own number in the path.
        EXPECT_EQ(std::string(r.m_szLargeImage.c_str()), Image(573, 5, "medium.img"));
        EXPECT_EQ(std::string(r.m_szSmallImage.c_str()), Image(573, 3, "small.img"));
        EXPECT_TRUE(store->GetContent().IsLive());
        EXPECT_EQ(store->GetContent().GetKind(), 4u);
        EXPECT_EQ(store->GetContent().GetIndex(), 573);
        EXPECT_STREQ(r.m_tValues.m_szName.c_str(), "Local Hero");
        // 20 is the value an arena card shows for an unknown rank; it is not a rank that was read
        // from anywhere.
        EXPECT_EQ(r.m_tValues.m_iRank, 20);
    }
}

TEST_F(PlayerCardStore, ASilentProfileStillCompletesThreeSecondsAfterTheCardLoaded) {
    profiles.hasLocal = false;
    store->RequestRecord(0, 1);
    RunQuery();
    EXPECT_EQ(Card(0).m_uState, u32(CPlayerCardData::STATE_LOADED));
    EXPECT_EQ(store->GetRecordState(0), u32(CPlayerCardData::PROGRESS_FILLING));
    // After the 0.016 of the filling frame this makes 2.916 seconds, just short of three; the 0.2
    // below brings it to 3.116 and ends the wait.
    store->Update(2.9f);
    EXPECT_EQ(store->GetRecordState(0), u32(CPlayerCardData::PROGRESS_FILLING)) << "still waiting";
    store->Update(0.2f);
    EXPECT_EQ(store->GetRecordState(0), u32(CPlayerCardData::PROGRESS_READY));
    EXPECT_EQ(Card(0).m_uState, u32(CPlayerCardData::STATE_COMPLETE));
    EXPECT_STREQ(Card(0).m_szCardName.c_str(), "Starter Card") << "with the data it has";
    EXPECT_EQ(Card(0).m_tValues.m_iRank, 20) << "an arena card's unknown rank";
    EXPECT_STREQ(Card(0).m_tValues.m_szName.c_str(), "");
}

TEST_F(PlayerCardStore, TheRivalsCardIsItsChoiceOrTheDefaultAndACardTheShopLacksStillCompletes) {
    struct SCase {
        const char* name;
        u32 option;
        u32 card;
        const char* cardName;
    };
    const SCase cases[] = {
        {"chosen card", 901, 901, "Gold Card"},
        {"no card chosen", 0, 573, "Starter Card"},
        {"a card the shop does not know", 4444, 4444, ""},
    };
    u64 rival = 77;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile source keeps the options of earlier passes, so a reused id would already
        // have an option and the check for a waiting request would fail. The cases run with ids
        // 78, 79 and 80.
        ++rival;
        JoinZeruzevura(rival);
        EXPECT_EQ(store->GetRival(), rival);
        EXPECT_EQ(Card(1).m_bActive, 1);
        EXPECT_EQ(Card(1).m_bZeruzevura, 1);
        store->Update(0.016f);
        EXPECT_EQ(Card(1).m_uState, u32(CPlayerCardData::STATE_REQUESTED)) << "no card option yet";
        EXPECT_FALSE(store->IsQueryPending());
        // An entry holding 0 differs from no entry at all. Without an entry the request keeps
        // waiting, while 0 is an answer that selects the default card 573.
        profiles.rivalCards[rival] = c.option;
        profiles.rivalWithValues = rival;
        profiles.rivalValues.m_uLevel = 30;
        profiles.rivalValues.m_szName.Assign("Rival");
        // The values are already there when the card loads, so the second Update completes the
        // record without the three-second wait.
        RunQuery();
        const CPlayerCardData::SRecord& r = Card(1);
        EXPECT_EQ(r.m_uState, u32(CPlayerCardData::STATE_COMPLETE));
        EXPECT_EQ(r.m_uCardId, c.card);
        // For card 4444 the shop has no row, so name and art stay empty, yet the record keeps the
        // requested id and still completes.
        EXPECT_STREQ(r.m_szCardName.c_str(), c.cardName);
        EXPECT_STREQ(r.m_tValues.m_szName.c_str(), "Rival");
        EXPECT_EQ(r.m_tValues.m_uLevel, 30u);
        if (c.card == 901) { EXPECT_EQ(std::string(r.m_szLargeImage.c_str()), Image(901, 9, "medium.img")); }
        if (c.card == 4444) { EXPECT_STREQ(r.m_szLargeImage.c_str(), "") << "no art for an unknown card"; }
    }
}

// A rival's arena card whose values never come shows the unknown rank, as
// one that came with rank 0 does; before, it completed showing rank 0.
TEST_F(PlayerCardStore, ARivalsArenaCardWithoutARankShowsTheUnknownRank) {
    const struct {
        const char* what;
        bool values;
    } cases[] = {{"no values", false}, {"values without a rank", true}};
    u64 rival = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Joined while the arena is stopped: a normal card, rank unset.
        Post("EVENT_RIVALS_ARENA_STOPPED");
        JoinZeruzevura(++rival);
        ASSERT_EQ(Card(1).m_tValues.m_iRank, 0);
        profiles.rivalCards[rival] = 901;
        // With 0 here the source has values for no rival of this test, whose ids are 301 and 302.
        profiles.rivalWithValues = c.values ? rival : 0;
        // Resetting the values leaves the rank at its default, so the second case delivers a level
        // of 12 but no usable rank.
        profiles.rivalValues = SPlayerCardValues();
        profiles.rivalValues.m_uLevel = 12;
        // Joining made a normal card, so this request is what turns the rival's record into an
        // arena card.
        store->RequestRecord(1, 1);
        RunQuery();
        store->Update(3.0f);
        const CPlayerCardData::SRecord& r = Card(1);
        EXPECT_EQ(r.m_uState, u32(CPlayerCardData::STATE_COMPLETE));
        EXPECT_EQ(r.m_uType, 1u);
        EXPECT_EQ(r.m_tValues.m_iRank, 20);
        // The level tells the two cases apart: 12 proves the values arrived and only the rank was
        // unknown, 0 that nothing arrived.
        EXPECT_EQ(r.m_tValues.m_uLevel, c.values ? 12u : 0u);
    }
}

TEST_F(PlayerCardStore, TypesAboveOneReadTheLocalCardAndTheRivalsEventsMoveTheRival) {
    store->RequestRecord(0, 1);
    RunQuery();
    store->Update(3.0f);  // no arena record here: the wait completes it
    // The addresses are compared because the lookup must return the local record itself, not an
    // equal one. The state query does not fall back in this way: type 5 reports 0 while card 0 is
    // ready.
    EXPECT_EQ(&store->GetPlayerCardDataByType(5), &Card(0));
    EXPECT_EQ(store->GetRecordState(5), 0u);
    EXPECT_EQ(store->GetRecordState(0), u32(CPlayerCardData::PROGRESS_READY));

    JoinZeruzevura(5);
    profiles.rivalCards[5] = 901;
    profiles.rivalWithValues = 5;
    RunQuery();
    ASSERT_EQ(Card(1).m_uCardId, 901u);
    // Leaving clears only the rival's id, whereas the no-player event below also deactivates the
    // card and resets its state.
    Post("EVENT_RIVALS_PLAYER_LEFT");
    EXPECT_EQ(store->GetRival(), 0u);
    EXPECT_EQ(Card(1).m_uCardId, 901u) << "a rival who left keeps the card";
    JoinZeruzevura(6);
    Post("EVENT_RIVALS_NO_PLAYER");
    EXPECT_EQ(store->GetRival(), 0u);
    EXPECT_EQ(Card(1).m_bActive, 0);
    EXPECT_EQ(Card(1).m_uState, u32(CPlayerCardData::STATE_NONE));
    EXPECT_EQ(store->GetRecordState(1), 0u);

    // An activation without a player or a player at its index has no rival.
    JoinZeruzevura(7);
    // The rival is set to 7 first, so that the 0 checked below comes from this event and not from
    // the one before.
    CEventDataPlayer nobody(2, nullptr);
    PostPayload("EVENT_RIVALS_PLAYER_ACTIVATED", nobody);
    EXPECT_EQ(store->GetRival(), 0u);
}

// The composition root hands the challenge totem the booted game's cards,
// and the store the local user's name from the online user service and the
// rival's card choice, level and arena rank from the options model.
class PlayerCardTotemSource : public GameFixture {
protected:
    void TearDown() override {
        // This also covers a test that stops early at a failed ASSERT. After a test that ran to
        // its end it is a second Uninstall, so calling it twice has to stay harmless.
        AppGameFeatures::Uninstall();
        GameFixture::TearDown();
    }
    static void Post(const char* event, IObject& payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
        EventManager::Instance().Dispatch();
    }
};

TEST_F(PlayerCardTotemSource, TheTotemReadsTheGamesCardsOnceTheyAreComplete) {
    EXPECT_EQ(ChallengeTotemHooks::GetPlayerCardSource(), nullptr);
    CardShop shop;
    AppGameFeatures::Install();
    CGame& game = Booted();
    CPlayerCardData* store = game.GetPlayerCards();
    ASSERT_NE(store, nullptr) << "made at the boot";
    ChallengeTotemHooks::IPlayerCardSource* source = ChallengeTotemHooks::GetPlayerCardSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetNeededCardType(), 0);
    SPlayerCardRecord card;
    EXPECT_FALSE(source->GetCardByType(0, card)) << "nothing asked for yet";
    source->RequestCards(1);
    // The test steps the store directly, so the time counted towards the wait is exactly what it
    // passes in.
    store->Update(0.016f);
    ASSERT_TRUE(shop.shop.Drain());
    store->Update(0.016f);
    // The source hands out a card only once its record is complete; a loaded card still waiting
    // for its rank is refused.
    EXPECT_FALSE(source->GetCardByType(0, card)) << "loaded; no service knows the rank yet";
    store->Update(3.1f);
    ASSERT_TRUE(source->GetCardByType(0, card));
    EXPECT_EQ(card.m_uIdentifier, 573u);
    EXPECT_EQ(card.m_iCardType, 1);
    EXPECT_EQ(card.m_uStatusType1, 20u) << "an unknown rank";
    EXPECT_EQ(std::string(card.m_szGamerImage.c_str()), Image(573, 5, "medium.img"));
    EXPECT_FALSE(source->GetCardByType(1, card)) << "no rival";
    // Shutdown takes the store away with the game, so the store pointer must not be used after
    // this. The totem source stays installed until Uninstall.
    game.Shutdown();
    EXPECT_EQ(game.GetPlayerCards(), nullptr);
    AppGameFeatures::Uninstall();
    EXPECT_EQ(ChallengeTotemHooks::GetPlayerCardSource(), nullptr);
}

TEST_F(PlayerCardTotemSource, TheRivalsCardIsTheOneItsCustomisationOptionAnnounced) {
    CardShop shop;
    AppGameFeatures::Install();
    CGame& game = Booted();
    CPlayerCardData* store = game.GetPlayerCards();
    ASSERT_NE(store, nullptr);
    CEventDataZeruzevuraPlayer rival;
    rival.m_uRivalID = 55;
    Post("EVENT_RIVALS_ZERUZEVURA_JOINED", rival);
    store->Update(0.016f);
    EXPECT_FALSE(store->IsQueryPending()) << "the rival announced no card yet";
    CMultiplayerEventDataPlayer joined;
    joined.m_tPlayer.m_userId.m_uId = 55;
    Post(OptionsModel::kPlayerJoin, joined);
    CEventDataCustomiastionChange change;
    // The same id, 55, has to appear in the rival event, the player join and the option, since it
    // is what ties the announced card to the rival.
    change.m_uOnlinePlayerID = 55;
    change.m_uPlayercardID = 901;
    Post(OptionsModel::kOptionReceived, change);
    // No new request is needed: the one made when the rival joined has been waiting, and this
    // Update finds the card option and starts the query.
    store->Update(0.016f);
    EXPECT_TRUE(store->IsQueryPending());
    ASSERT_TRUE(shop.shop.Drain());
    // Name and art come with the shop's answer, so they can be checked without a further Update to
    // fill in the player's values.
    const CPlayerCardData::SRecord& r = store->GetPlayerCardDataByType(1);
    EXPECT_EQ(r.m_uCardId, 901u);
    EXPECT_STREQ(r.m_szCardName.c_str(), "Gold Card");
    EXPECT_EQ(std::string(r.m_szLargeImage.c_str()), Image(901, 9, "medium.img"));
    game.Shutdown();
}

bool StudioName(CString& out) {
    out.Assign("studio-pc");
    return true;
}

// The profile registry of this machine with its one local profile, signed
// in under the device's name.
class CLocalProfile {
public:
    // The handle is set only if exactly one user is active; otherwise it stays kNoUser, which the
    // tests check before they use it. The registry is made global before it is initialised.
    CLocalProfile() : users(Queries(), &EventManager::Instance()) {
        UserProfileRegistry::Set(&users);
        users.Initialise(nullptr);
        EventManager::Instance().Dispatch();
        PodArray<u32> handles;
        users.GetActiveUsers(handles);
        if (handles.Count() == 1) handle = handles[0];
    }
    // The global pointer is cleared before the registry member is destroyed. Shutting the registry
    // down is a separate call, which the tests make after the game has gone.
    ~CLocalProfile() { UserProfileRegistry::Set(nullptr); }
    void Shutdown() {
        users.Shutdown();
        EventManager::Instance().Dispatch();
    }
    CUserProfileRegistry users;
    u32 handle = CPlayerServices::kNoUser;

private:
    static SLocalIdentityQueries Queries() {
        SLocalIdentityQueries queries;
        queries.deviceName = &StudioName;
        return queries;
    }
};

TEST_F(PlayerCardTotemSource, TheProfilesComeFromTheOnlineUserServiceAndTheRivalsOptions) {
    // The profile exists before the game boots, so the online user service can find a signed-in
    // user, and as the first local it is also destroyed last.
    CLocalProfile profile;
    ASSERT_NE(profile.handle, CPlayerServices::kNoUser) << "one signed-in profile";
    const u32 local = profile.handle;

    CardShop shop;
    AppGameFeatures::Install();
    CGame& game = Booted();
    ASSERT_NE(OnlineUserService::Find(), nullptr) << "booted with the online features";
    PlayerCardHooks::IProfileSource* source = PlayerCardHooks::GetProfileSource();
    ASSERT_NE(source, nullptr);
    CFixedString<64> name;
    EXPECT_TRUE(source->ReadLocalName(local, name));
    EXPECT_STREQ(name.c_str(), "studio-pc");
    EXPECT_FALSE(source->ReadLocalName(local + 1, name)) << "not a signed-in profile";

    // The rival's values are the options it announced, as they arrive.
    constexpr u64 kRival = 55;
    CMultiplayerEventDataPlayer joined;
    joined.m_tPlayer.m_userId.m_uId = kRival;
    Post(OptionsModel::kPlayerJoin, joined);
    SPlayerCardValues v;
    // The second argument is the card type. Type 0 needs only a level, while type 1 also needs an
    // arena standing, so the same rival can be readable for one and not for the other.
    EXPECT_FALSE(source->ReadRival(kRival, 0, v)) << "no level announced";
    CEventDataSkillChange skill;
    skill.m_uOnlinePlayerID = kRival;
    skill.SuperstarStatus = 14;
    Post(OptionsModel::kOptionReceived, skill);
    ASSERT_TRUE(source->ReadRival(kRival, 0, v));
    EXPECT_EQ(v.m_uLevel, 14u);
    EXPECT_FALSE(source->ReadRival(kRival, 1, v)) << "no arena standing announced";
    CEventDataRivalArenaStatsChange standing;
    standing.m_uOnlinePlayerID = kRival;
    standing.RivalRank = 6;
    standing.TokenTotal = 80;
    Post(OptionsModel::kOptionReceived, standing);
    // Clearing the values makes sure the level of 14 comes from this read and not from the earlier
    // one.
    v = SPlayerCardValues();
    ASSERT_TRUE(source->ReadRival(kRival, 1, v));
    EXPECT_EQ(v.m_iRank, 6);
    EXPECT_EQ(v.m_uLevel, 14u) << "the level badge";
    EXPECT_EQ(v.m_uExtra, 80u);
    EXPECT_STREQ(v.m_szName.c_str(), "") << "no session player list holds the rival's name";
    EXPECT_FALSE(source->ReadRival(kRival + 1, 0, v)) << "another player announced nothing";

    // The store's rival arena card, end to end.
    CEventDataCustomiastionChange change;
    change.m_uOnlinePlayerID = kRival;
    change.m_uPlayercardID = 901;
    // Here the card option arrives before the rival joins, the reverse of the previous test, so
    // the store must also find a choice that was announced earlier.
    Post(OptionsModel::kOptionReceived, change);
    CPlayerCardData* store = game.GetPlayerCards();
    ASSERT_NE(store, nullptr);
    CEventDataZeruzevuraPlayer rival;
    rival.m_uRivalID = kRival;
    Post("EVENT_RIVALS_ZERUZEVURA_JOINED", rival);
    store->RequestRecord(1, 1);
    store->Update(0.016f);
    ASSERT_TRUE(shop.shop.Drain());
    store->Update(0.016f);
    const CPlayerCardData::SRecord& r = store->GetPlayerCardDataByType(1);
    // Rank and level were known when the card loaded, so two short Updates are enough and the
    // three-second wait never comes into play.
    EXPECT_EQ(store->GetRecordState(1), u32(CPlayerCardData::PROGRESS_READY)) << "its values were there";
    EXPECT_EQ(r.m_uCardId, 901u);
    EXPECT_EQ(r.m_tValues.m_iRank, 6);
    EXPECT_EQ(r.m_tValues.m_uLevel, 14u);

    game.Shutdown();
    AppGameFeatures::Uninstall();
    profile.Shutdown();
}

TEST_F(PlayerCardTotemSource, TheLocalCardNamesTheProfileTheGameSignedInFirst) {
    CLocalProfile profile;
    ASSERT_NE(profile.handle, CPlayerServices::kNoUser);
    CardShop shop;
    AppGameFeatures::Install();
    CGame& game = Booted();
    // The game takes its primary user from the first sign-in it hears.
    EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, uptr(profile.handle));
    EventManager::Instance().Dispatch();
    // The local card's name is looked up through the game's primary user, so without this the name
    // check at the end would say nothing about the store.
    ASSERT_EQ(u32(game.GetPrimaryUser()), profile.handle);

    CPlayerCardData* store = game.GetPlayerCards();
    ASSERT_NE(store, nullptr);
    store->RequestRecord(0, 0);
    store->Update(0.016f);
    ASSERT_TRUE(shop.shop.Drain());
    store->Update(0.016f);
    // This runs past the wait, so the card is ready whatever values came; the name check below is
    // what shows that the profile was read.
    store->Update(3.1f);
    ASSERT_EQ(store->GetRecordState(0), u32(CPlayerCardData::PROGRESS_READY));
    EXPECT_STREQ(store->GetPlayerCardDataByType(0).m_tValues.m_szName.c_str(), "studio-pc");

    // The game goes first, then the installed sources, and the profile registry they read from
    // last.
    game.Shutdown();
    AppGameFeatures::Uninstall();
    profile.Shutdown();
}

}  // namespace
