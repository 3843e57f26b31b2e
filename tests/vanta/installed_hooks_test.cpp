// What the composition root installs for the vanta powers, answered by the
// real game object, its players and the real-time totem feature.
#include "app/game_features_setup.h"
#include "core/service/service_registry.h"
#include "core/type/type_info.h"
#include "game/rules/remote_guitar_play.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/payload/player_payloads.h"
#include "game/rules/vanta/vanta_section_checker.h"
#include "game/session/players.h"
#include "game/types/rules_unit.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/options_model.h"
#include "multiplayer/real_time_standings.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_notifications.h"
#include "shop/equipped_items.h"
#include "telemetry/records/guitar_modifier_change.h"
#include "tests/game_object/game_fixture.h"
#include "tests/support/totem_feed.h"

#include <memory>
#include <vector>

namespace {

// Checks the queries and features that the application installs, by booting a game and letting
// real events travel through it. Most tests install the features, boot the game, post sign-ins,
// peer notices or option payloads, and then ask the installed query, the options model or a
// gameponent what came of it. Online ids tie the parts together: a local user leads to a player,
// and the player's online id is the key for options and standings. Work stops in the opposite
// order, with the game shut down before the features are uninstalled.
class InstalledVantaHooks : public GameFixture {
protected:
    // Runs for each test, also after one that has already uninstalled. The tests that expect null
    // queries at their start depend on nothing being left installed.
    void TearDown() override {
        AppGameFeatures::Uninstall();
        GameFixture::TearDown();
    }
    // Gives all bits set when no query is installed, so that this can't be mistaken for the 0 a
    // query returns when it has no user to name.
    static u64 Primary() {
        const VantaPowerHooks::PrimaryUserQuery q = VantaPowerHooks::GetPrimaryUserQuery();
        return q ? q() : ~u64(0);
    }
    // These events carry the user's number itself in the last field instead of the address of a
    // payload object.
    static void SignIn(u32 user, bool in) {
        EventManager::Instance().Post(CEventName(in ? "EVENT_USER_SIGNED_IN" : "EVENT_USER_SIGNED_OUT"),
                                      SEventArg{0, 0, uptr(user)});
    }
    static STotemSourceEntry Entry(u64 onlineId, u32 score) {
        STotemSourceEntry e;
        e.m_tOnlineId.m_uId = onlineId;
        e.m_uScore = score;
        return e;
    }
};

TEST_F(InstalledVantaHooks, ThePrimaryUsersOnlineIdIsThatOfItsPlayer) {
    // Asked before Install, as the query would be there afterwards.
    EXPECT_EQ(VantaPowerHooks::GetPrimaryUserQuery(), nullptr) << "nothing installed yet";
    AppGameFeatures::Install();
    EXPECT_EQ(Primary(), 0u) << "no game";
    CGame& game = Booted();
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(Primary(), 0u) << "nobody signed in";
    // Sign-in alone is not enough: the answer needs a player that belongs to user 20, and there
    // are none yet.
    SignIn(20, true);
    EXPECT_EQ(Primary(), 0u) << "the primary user has no player";
    CPlayer* other = players->AddPlayer(0, 1u << kRoleGuitar, 31);
    ASSERT_NE(other, nullptr);
    // User 31 is not signed in, so the id 99 must not be returned although this is the only player
    // with an online id.
    other->SetOnlineUserID(99);
    EXPECT_EQ(Primary(), 0u) << "another user's player";
    CPlayer* own = players->AddPlayer(1, 1u << kRoleGuitar, 20);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Primary(), 0u) << "a player without an online id";
    // Only now are all conditions met: user 20 is signed in, has a player, and that player has a
    // nonzero online id.
    own->SetOnlineUserID(77);
    EXPECT_EQ(Primary(), 77u);
    // User 31 already has a player with id 99, so a change of primary user would show up as 99
    // instead of 77.
    SignIn(31, true);
    EXPECT_EQ(Primary(), 77u) << "the first signed-in user stays primary";
    SignIn(20, false);
    EXPECT_EQ(Primary(), 0u) << "the primary user signed out";
    // As the engine ends: the game first, then what the root installed.
    game.Shutdown();
    AppGameFeatures::Uninstall();
    EXPECT_EQ(VantaPowerHooks::GetPrimaryUserQuery(), nullptr);
}

// A remote user's vanta-section level is the one its guitar modifiers
// announced, as the booted game's options model keeps them.
TEST_F(InstalledVantaHooks, ARemoteUsersSectionLevelIsTheOneItsOptionsAnnounced) {
    EXPECT_EQ(VantaSectionHooks::GetUserLevelQuery(), nullptr) << "nothing installed yet";
    AppGameFeatures::Install();
    const VantaSectionHooks::UserLevelQuery query = VantaSectionHooks::GetUserLevelQuery();
    ASSERT_NE(query, nullptr);
    // Starts at a value no payload here uses, to show that a failed query leaves the output alone.
    u32 level = 99;
    EXPECT_FALSE(query(55, &level)) << "no game, no model";
    CGame& game = Booted();
    // The model is found through the multiplayer registry, and only after the boot, since before
    // it the query had no model to ask.
    const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->IsInitialised());
    auto post = [](const char* event, IObject& payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
    };
    CEventDataGuitarModifierChange change;
    change.m_uOnlinePlayerID = 55;
    change.m_uVantaSection = 3;
    // This option comes before the user has joined and is dropped, not kept for later. That is why
    // the same payload has to be posted again after the join.
    post(OptionsModel::kOptionReceived, change);
    EXPECT_FALSE(query(55, &level)) << "the user has not joined";
    EXPECT_EQ(level, 99u);
    CMultiplayerEventDataPlayer joined;
    joined.m_tPlayer.m_userId.m_uId = 55;
    post(OptionsModel::kPlayerJoin, joined);
    post(OptionsModel::kOptionReceived, change);
    ASSERT_TRUE(query(55, &level));
    EXPECT_EQ(level, 3u);
    EXPECT_FALSE(query(56, &level)) << "another user";
    // Leaving removes the options along with the user, so the query fails again.
    post(OptionsModel::kPlayerLeave, joined);
    EXPECT_FALSE(query(55, &level));
    game.Shutdown();
    AppGameFeatures::Uninstall();
    EXPECT_EQ(VantaSectionHooks::GetUserLevelQuery(), nullptr);
}

// A rival's guitar-modifier levels for remote play are the ones its options
// announced, as the booted game's options model keeps them.
TEST_F(InstalledVantaHooks, ARivalsModifierLevelsAreTheOnesItsOptionsAnnounced) {
    EXPECT_EQ(RemoteGuitarPlayHooks::GetRivalModifierQuery(), nullptr) << "nothing installed yet";
    AppGameFeatures::Install();
    const RemoteGuitarPlayHooks::RivalModifierQuery query = RemoteGuitarPlayHooks::GetRivalModifierQuery();
    ASSERT_NE(query, nullptr);
    // Filled with 9, which none of the announced levels equals, so each checked element must have
    // been written by the query.
    u32 levels[3] = {9, 9, 9};
    EXPECT_FALSE(query(55, levels)) << "no game, no model";
    CGame& game = Booted();
    auto post = [](const char* event, IObject& payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
    };
    CMultiplayerEventDataPlayer joined;
    joined.m_tPlayer.m_userId.m_uId = 55;
    // Joining makes the user known but gives it no modifiers, and the query has to report that as
    // a failure and not as three zeros.
    post(OptionsModel::kPlayerJoin, joined);
    EXPECT_FALSE(query(55, levels)) << "joined without guitar modifiers";
    CEventDataGuitarModifierChange change;
    change.m_uOnlinePlayerID = 55;
    // All four values differ, so a swapped pair would be noticed. The query returns base score,
    // maximum multiplier and streak in that order; the vanta section's 3 is not among them.
    change.m_uBaseScore = 2;
    change.m_uMaxMultiplier = 4;
    change.m_uStreakPerMultiplierLevel = 5;
    change.m_uVantaSection = 3;
    post(OptionsModel::kOptionReceived, change);
    ASSERT_TRUE(query(55, levels));
    EXPECT_EQ(levels[0], 2u);
    EXPECT_EQ(levels[1], 4u);
    EXPECT_EQ(levels[2], 5u);
    EXPECT_FALSE(query(56, levels)) << "another user";
    game.Shutdown();
    AppGameFeatures::Uninstall();
    EXPECT_EQ(RemoteGuitarPlayHooks::GetRivalModifierQuery(), nullptr);
}

// The first guitarist's equipped power reaches the booted game's options
// model as an option of the primary user's online id, the latest power
// replacing the earlier; no other user gets one.
TEST_F(InstalledVantaHooks, AnEquippedPowerIsKeptAsThePrimaryUsersOption) {
    AppGameFeatures::Install();
    CGame& game = Booted();
    const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
    ASSERT_NE(model, nullptr);
    SignIn(20, true);
    CPlayer* own = CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 20);
    ASSERT_NE(own, nullptr);
    // The online id is set before anything is equipped, because the option is filed under it.
    own->SetOnlineUserID(77);
    CGameponentVantaPower vanta(CGamePlayers::Get(), true, false);
    ASSERT_EQ(vanta.Initialise(nullptr), 0u);
    // Equips through slot 0, the role index of the first guitarist.
    auto equip = [&vanta](i32 id) {
        CGameponentVantaPower::SItem item;
        item.m_iItemId = id;
        vanta.Equip(0, item);
    };
    EXPECT_EQ(model->FindUser(77), nullptr) << "nothing announced yet";
    // The higher id comes first, so keeping 1 at the end shows that the latest power wins and not
    // the largest. No join is posted for user 77: its own equipped power is enough to enter it in
    // the model.
    for (const i32 id : {2, 1}) {
        SCOPED_TRACE(id);
        equip(id);
        const auto* held = model->FindUserOption<CEventDataVantaPowerChange>(77);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->m_uOnlinePlayerID, 77u);
        EXPECT_EQ(held->VantaPowerID, u32(id));
        EXPECT_TRUE(held->KeepAsState());
    }
    EXPECT_EQ(model->FindUser(20), nullptr) << "filed by online id, not the local user";
    // Each option's type name is written with the separator after it. A second power kept beside
    // the first would make the text longer than this one name.
    char names[64];
    model->FindUser(77)->Describe(names, sizeof names, ";", 63);
    EXPECT_STREQ(names, "CEventDataVantaPowerChange;") << "one option, the latest";
    // The gameponent works on the booted game's players, so it is shut down before the game.
    vanta.Shutdown();
    game.Shutdown();
}

// The session layer's peer notifications reach the booted game's options
// model through the multiplayer controller: a joined or returning peer may
// announce options, a peer that left has none.
TEST_F(InstalledVantaHooks, PeersJoinAndLeaveTheOptionsModelThroughTheMultiplayerController) {
    AppGameFeatures::Install();
    CGame& game = Booted();
    ASSERT_NE(MultiplayerRegistry::Feature<MultiplayerController>(), nullptr);
    const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
    ASSERT_NE(model, nullptr);
    auto post = [](const char* event, IObject& payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
    };
    CEventDataVantaPowerChange power;
    power.m_uOnlinePlayerID = 55;
    power.VantaPowerID = 3;
    // Posts the option and reports whether the model kept it. For a user the model doesn't know,
    // the option is dropped and the result is false.
    auto announced = [&] {
        post(OptionsModel::kOptionReceived, power);
        return model->FindUserOption<CEventDataVantaPowerChange>(55) != nullptr;
    };
    SSessionPlayer peerRecord;
    peerRecord.m_userId.m_uId = 55;
    CEventDataSessionPeerAction peer;
    // The notice holds a pointer to the session's player record, so the record must live as long
    // as the notice is posted.
    peer.m_player = &peerRecord;
    // Names the same user 55 but is of the wrong type for these events, so any effect it had would
    // be seen under that id.
    CMultiplayerEventDataPlayer notAPeerAction;
    notAPeerAction.m_tPlayer.m_userId.m_uId = 55;
    // The steps build on each other and their order matters. A wrong payload must neither add the
    // user in the first step nor remove it in the fifth, where the user is present from the rejoin
    // before it.
    const struct {
        const char* event;
        IObject* payload;
        bool present;  // afterwards
    } steps[] = {
        {MultiplayerController::kPeerJoin, &notAPeerAction, false},
        {MultiplayerController::kPeerJoin, &peer, true},
        {MultiplayerController::kPeerLeave, &peer, false},
        {MultiplayerController::kPeerRejoin, &peer, true},
        {MultiplayerController::kPeerLeave, &notAPeerAction, true},
        {MultiplayerController::kPeerLeave, &peer, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.event << " with " << step.payload->GetTypeInfo()->Name());
        post(step.event, *step.payload);
        // The user is looked up before announced is called, because that call posts an option and
        // could itself change the model.
        EXPECT_EQ(model->FindUser(55) != nullptr, step.present);
        EXPECT_EQ(announced(), step.present);
    }
    // A payload of the wrong type that was read anyway could have left an entry under id 0.
    EXPECT_EQ(model->FindUser(0), nullptr) << "nobody was added under the null id";
    game.Shutdown();
}

// A rival's power is the one its options announced, told to the booted
// game's inventory, whose answer equips it on the rival's guitar role; the
// rivals feed may also name the power itself.
TEST_F(InstalledVantaHooks, ARivalsPowerComesFromItsOptionsOrFromTheFeed) {
    // The equipped items outlive a single test, so they are cleared before it and again at its
    // end.
    EquippedItems::Reset();
    AppGameFeatures::Install();
    CGame& game = Booted();
    const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
    ASSERT_NE(model, nullptr);
    auto post = [](const char* event, IObject& payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
    };
    CPlayer* rival = CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 31);
    ASSERT_NE(rival, nullptr);
    rival->SetOnlineUserID(66);
    CGameponentVantaPower vanta(CGamePlayers::Get(), true, false);
    ASSERT_EQ(vanta.Initialise(nullptr), 0u);
    // Reads the power held in slot 0, which is -1 while none is equipped.
    auto power = [&vanta] { return vanta.GetSlot(0).m_data.slot.m_iPowerID; };

    CEventDataPlayer activated(rival->GetPlayerIndex(), rival);
    post("EVENT_RIVALS_PLAYER_ACTIVATED", activated);
    EXPECT_EQ(power(), -1) << "the rival announced no power";
    SSessionPlayer peerRecord;
    peerRecord.m_userId.m_uId = 66;
    CEventDataSessionPeerAction peer;
    peer.m_player = &peerRecord;
    // The peer has to join before its option arrives, or the model would drop it. The activation
    // is then posted a second time, now that the model holds power 3 for id 66.
    post(MultiplayerController::kPeerJoin, peer);
    CEventDataVantaPowerChange announced;
    announced.m_uOnlinePlayerID = 66;
    announced.VantaPowerID = 3;
    post(OptionsModel::kOptionReceived, announced);
    ASSERT_NE(model->FindUserOption<CEventDataVantaPowerChange>(66), nullptr);
    post("EVENT_RIVALS_PLAYER_ACTIVATED", activated);
    EXPECT_EQ(power(), 3);

    struct SCase {
        i32 player, id, expected;
    } cases[] = {{0, 2, 2}, {0, -1, 2}, {3, 1, 2}, {-1, 1, 2}, {0, 1, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.player << " " << c.id);
        CEventDataZeruzevuraRivalVantaPowerUpdated updated;
        updated.m_iPlayerIndex = c.player;
        updated.m_iVantaPowerID = c.id;
        post("EVENT_RIVALS_ZERUZEVURA_VANTA_POWER_UPDATED", updated);
        EXPECT_EQ(power(), c.expected);
    }
    vanta.Shutdown();
    game.Shutdown();
    EquippedItems::Reset();
}

// The finish position is the primary user's place among the real-time
// totem's players once the awards are done.
TEST_F(InstalledVantaHooks, TheFinishPositionRanksThePrimaryUserAmongTheTotemsPlayers) {
    AppGameFeatures::Install();
    CGame& game = Booted();
    SignIn(20, true);
    CPlayer* own = CGamePlayers::Get()->AddPlayer(1, 1u << kRoleGuitar, 20);
    ASSERT_NE(own, nullptr);

    // The requirement is made by type name and owned by this pointer; finish is just a typed view
    // of it. It hears of the awards only after Subscribe.
    std::unique_ptr<IObject> object(TypeRegistry::Create("CRequirement_FinishPosition"));
    auto* finish = dynamic_cast<CRequirement_FinishPosition*>(object.get());
    ASSERT_NE(finish, nullptr);
    finish->Subscribe();
    auto awards = [] { EventManager::Instance().Post(CEventName("EVENT_AWARDSMODEL_DONE"), SEventArg{}); };

    ServiceRegistry registry;
    auto* totem = new RealTimeTotem();
    IRegistered* feature = totem;
    // The totem is registered under its own key, which is how the standings come to find it. The
    // test never deletes it and ends by shutting the registry down.
    ASSERT_TRUE(registry.RegisterFeature(RealTimeTotem::kKey, &feature));
    CTotemFeed feed(*totem);

    // Positions count from 0, and -1 means none found yet. One requirement serves all the cases,
    // so an unchanged position is the one left by the case before: the fourth and fifth both keep
    // the 0 of the third.
    const struct {
        const char* what;
        u64 ownId;
        std::vector<STotemSourceEntry> players;
        i32 position;  // after the awards
    } cases[] = {
        {"no online id: an AI player without one is not the user", 0, {Entry(0, 500), Entry(5, 100)}, -1},
        {"second by score", 77, {Entry(5, 400), Entry(77, 300), Entry(9, 200)}, 1},
        {"first by score, wherever listed", 77, {Entry(5, 100), Entry(9, 200), Entry(77, 300)}, 0},
        {"not among them: unchanged", 77, {Entry(5, 100), Entry(9, 200)}, 0},
        // 79 comes last in the totem's order (bucket 9, after 9).
        {"last of eleven: only ten are read", 79,
         {Entry(1, 11), Entry(2, 10), Entry(3, 9), Entry(4, 8), Entry(5, 7), Entry(6, 6), Entry(7, 5), Entry(8, 4),
          Entry(9, 3), Entry(10, 2), Entry(79, 1)},
         0},
        {"tenth", 77,
         {Entry(1, 11), Entry(2, 10), Entry(3, 9), Entry(4, 8), Entry(5, 7), Entry(6, 6), Entry(7, 5), Entry(8, 4),
          Entry(9, 3), Entry(77, 2)},
         9},
    };
    for (const auto& c : cases) {
        // The id and the totem's players are both set before the awards event, as the position is
        // worked out when that event arrives.
        own->SetOnlineUserID(c.ownId);
        feed.Set(c.players);
        awards();
        EXPECT_EQ(finish->m_iPosition, c.position) << c.what;
    }

    // The user still has id 77 from the last case and now leads, so a working reader would give 0.
    // With the reader taken out, the 9 of the last case stays.
    feed.Set({Entry(77, 900), Entry(5, 100)});
    RealTimeStandings::Install(false);
    awards();
    EXPECT_EQ(finish->m_iPosition, 9) << "no standings reader: the position stands";
    // With the reader back, the same players and the same event give 0, so it was the missing
    // reader that held the position at 9.
    RealTimeStandings::Install(true);
    awards();
    EXPECT_EQ(finish->m_iPosition, 0);
    game.Shutdown();
    registry.Shutdown();
}

}  // namespace
