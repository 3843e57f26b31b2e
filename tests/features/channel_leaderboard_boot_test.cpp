// The channel leaderboard in the booted game with what the composition root
// installs: the game's leaderboard service reads the row of the profile
// this machine signed in, under the online id of the account its real
// connection (the game's processor, connected by the online rig) signed in,
// and the row written at a song's end carries the guitar-modifier levels
// the shop database owns.
#include "app/game_features_setup.h"
#include "game/payload/payload_records.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "online/users/user_profile_registry.h"
#include "shop/guitar_modifier_settings.h"
#include "tests/game_object/game_fixture.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/online_rig.h"
#include "tests/support/online_users.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr i32 kBoard = 40;
// Must not be 0, which is what the profile's online id reads while no account is connected.
constexpr u64 kAccount = 0xABCDEF;

using lbtest::Wire;

// Runs the real game with a device-only user registry, an online rig and a leaderboard lobby that
// records requests and supplies answers. SetUp finds the machine's profile and installs the
// features; Boot then starts the rig on the booted game's registry, signs the profile in and
// attaches the lobby. Each step needs the one before it, and TearDown also has to run when a test
// stopped halfway.
class BootedChannelLeaderboard : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        UserProfileRegistry::Set(&users);
        users.Initialise(nullptr);
        // Lets events posted so far reach their listeners before the active profiles are asked
        // for.
        Dispatch();
        PodArray<u32> handles;
        users.GetActiveUsers(handles);
        ASSERT_EQ(handles.Count(), 1u) << "the machine's own profile";
        profile = handles[0];
        AppGameFeatures::Install();
    }
    void TearDown() override {
        // The players and the game may not exist if SetUp or Boot failed early, so both are
        // checked before use.
        if (CGamePlayers* players = CGamePlayers::Get()) players->RemoveAllPlayers();
        rig.Stop();
        if (m_pBooted) m_pBooted->Shutdown();
        // The booted game took the shop world's registry for its own: the
        // world goes after the game.
        m_pShop.reset();
        AppGameFeatures::Uninstall();
        users.Shutdown();
        // Delivers whatever the shutdown posted while the registry is still installed and the base
        // fixture still stands.
        Dispatch();
        UserProfileRegistry::Set(nullptr);
        GameFixture::TearDown();
    }
    static void Dispatch() { EventManager::Instance().Dispatch(); }
    // Dispatches before returning because the payload is a local of the caller: an event left in
    // the queue would point at a dead object.
    static void Post(const char* name, IObject& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
        Dispatch();
    }
    // The game hears the sign-in; the account connects when asked. The
    // game's own start-up providers name the rig's servers.
    void Boot(bool connect) {
        CGame& game = Booted();
        m_pBooted = &game;
        // A failed ASSERT returns only from the function it is in. Wrapping each helper call makes
        // the failure stop the caller as well.
        ASSERT_NO_FATAL_FAILURE(rig.Start(*game.GetFeatures()->GetRegistry()));
        ASSERT_NO_FATAL_FAILURE(rig.LoadServiceEnvironment());
        EventManager::Instance().PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, uptr(profile));
        Dispatch();
        EXPECT_EQ(u32(game.GetPrimaryUser()), profile);
        ASSERT_NO_FATAL_FAILURE(lobby.Attach(*game.GetFeatures()->GetRegistry(), rig));
        if (connect) {
            ASSERT_NO_FATAL_FAILURE(Connect());
        }
    }
    void Connect() {
        ASSERT_NO_FATAL_FAILURE(rig.BringOnline(kAccount));
        Dispatch();
    }
    // The booted registry's frame, with the online pump around it.
    void Frame() {
        lobby.Frame();
        Dispatch();
    }
    // Only the board id is set on the scheduled track. The event carries a pointer to it, so it is
    // a fixture member and outlives the event.
    void BeginSong() {
        track.m_iLeaderboardId = kBoard;
        CEventDataSongBegin begin;
        begin.m_bStageSong = true;
        begin.m_pScheduledTrack = &track;
        Post("EVENT_SONG_BEGIN", begin);
    }

    // Before the game: its boot gives this heap to the online core.
    onlinerig::COnlineHeap onlineHeap;
    onlinerig::COnlineRig rig;
    lbtest::CLeaderboardLobby lobby;
    CUserProfileRegistry users{SOnlineUsers::DeviceOnlyQueries(), &EventManager::Instance()};
    u32 profile = CPlayerServices::kNoUser;
    SScheduledTrack track;
    CGame* m_pBooted = nullptr;
    std::unique_ptr<CShopWorld> m_pShop;
};

TEST_F(BootedChannelLeaderboard, TheSongsRowIsReadForTheSignedInProfileOnceItsAccountIsConnected) {
    Boot(false);
    const u32 primary = CPlayerServices::Get().GetPrimaryUser();
    ASSERT_EQ(primary, profile) << "the leaderboards follow the game's primary user";
    CQBTVLeaderboardAdapter adapter(i32(primary), 0);
    CGameponentQBTVLeaderboard component(&adapter);
    component.Initialise(nullptr);
    // The same song start is played twice, first without and then with a connected account. The
    // order cannot be swapped, since nothing here disconnects the account again.
    const struct {
        const char* what;
        bool connect;
        u32 error;
        bool bestKnown;
    } steps[] = {
        {"no account connected: the profile has no online id", false, u32(ILeaderboardService::kFailureNoUser), false},
        {"the account connected", true, 0, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.connect) {
            ASSERT_NO_FATAL_FAILURE(Connect());
        }
        EXPECT_EQ(CPlayerServices::Get().GetOnlineUserId(profile), s.connect ? kAccount : 0u);
        BeginSong();
        // Taken after the song has begun and before the frame, so the comparison below covers just
        // what this frame sends.
        const u32 calls = lobby.CallCount();
        Frame();
        // Holds in both steps: the missing account shows up as an error of the read, not of the
        // privilege check.
        EXPECT_TRUE(adapter.GetReadPrivilege().m_szErrorTextId.IsEmpty()) << "the user is known";
        if (s.connect) {
            ASSERT_EQ(lobby.CallCount(), calls + 1) << "the privilege check passed: the service was asked";
            EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(3, Wire().u32(kBoard).u64(kAccount)))
                << "the profile's row, under its account";
            // An answer set to 0, 0 and completed as a success is enough for the best to count as
            // known.
            lobby.SetAnswerRows(0, 0);
            ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
        } else {
            EXPECT_EQ(lobby.CallCount(), calls) << "refused by the service: nothing sent";
        }
        // The first frame sends the request, and this one lets the component take in the answer or
        // the refusal.
        Frame();
        EXPECT_EQ(adapter.GetLastReadError(), s.error);
        EXPECT_EQ(component.IsBestKnown(), s.bestKnown);
        EXPECT_EQ(component.GetPendingRead(), CQBTVLeaderboardAdapter::kInvalidId) << "the read has ended";
    }
    component.Shutdown();
}

TEST_F(BootedChannelLeaderboard, TheWrittenRowCarriesTheSumOfTheOwnedGuitarModifierLevels) {
    // Two base-score items, one vanta section, three multipliers, no streak.
    m_pShop = std::make_unique<CShopWorld>();
    CShopWorld& shop = *m_pShop;
    std::string sql;
    // Pairs of item id and modifier kind. Kind 15 occurs twice, 14 once and 16 three times, which
    // gives the levels 2, 1, 3 and 0 expected further down.
    const int owned[][2] = {{1, 15}, {2, 15}, {3, 14}, {4, 16}, {5, 16}, {6, 16}};
    for (const auto& [item, kind] : owned)
        sql += "INSERT INTO GuitarModifier VALUES(" + std::to_string(item) + ",'p','s',10," + std::to_string(kind) +
               ",'m" + std::to_string(item) + "','',0);";
    RunSql(shop.shop(), sql);
    ASSERT_TRUE(shop.Open());
    // A row in the table only defines a modifier. Owning it is a separate step, done once the shop
    // is open, and the levels count what is owned.
    for (const auto& [item, kind] : owned) {
        ASSERT_NO_FATAL_FAILURE(shop.OwnRows({{u32(item), 1}}));
    }
    ASSERT_TRUE(GuitarModifierSettings::IsInstalled()) << "installed by the shop's start-up";

    // The shop world is already up at this point because the game takes over its registry when it
    // boots.
    Boot(true);
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    // The row written at the end of the song is built from this player's statistics, so the player
    // is added under the signed-in profile.
    CPlayer* player = players->AddPlayer(0, 1u << kRoleGuitar, profile);
    ASSERT_NE(player, nullptr);
    CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    ASSERT_NE(stats, nullptr);
    ASSERT_NE(stats->GetGuitarStatistics(), nullptr);

    CGameponentGuitarModifiers modifiers;
    ASSERT_EQ(modifiers.Initialise(nullptr), 0u);
    modifiers.OnGameModeStarted();
    // The levels do not arrive in one go: the first dispatch delivers this event, Drain lets the
    // shop finish its work, and the second dispatch delivers what came of it. The settings are
    // read only after all three.
    EventManager::Instance().Post(CEventName("EVENT_QBTV_INVENTORY_UPDATED"), EventArgNone);
    Dispatch();
    ASSERT_TRUE(shop.Drain());
    Dispatch();
    // No level here is 9, so a slot that was never filled would show.
    u32 settings[4] = {9, 9, 9, 9};
    ASSERT_TRUE(GuitarModifierSettings::GetGuitarModifierSettings(settings));
    EXPECT_EQ(std::vector<u32>(settings, settings + 4), (std::vector<u32>{2, 1, 3, 0}))
        << "base score, vanta power, max multiplier, streak counter";

    CQBTVLeaderboardAdapter adapter(i32(profile), 0);
    CGameponentQBTVLeaderboard component(&adapter);
    component.Initialise(nullptr);
    // Completes the read at the start of the song first, so the best is known before the song ends
    // and the request pending afterwards is the write.
    BeginSong();
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    lobby.SetAnswerRows(0, 0);
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    Frame();
    ASSERT_TRUE(component.IsBestKnown());

    // Set before the end event goes out, because the row is made up from the record as it stands
    // then.
    stats->GetGuitarStatistics()->Record().SetScore(1200);
    stats->GetGuitarStatistics()->Record().SetStars(2);
    CEventDataSongEnd end;
    end.m_bStageSong = true;
    Post("EVENT_SONG_END", end);
    Frame();
    ASSERT_TRUE(lobby.HasPending());
    // Asked of the player and not written as a number, so the expected row follows whatever
    // difficulty the player was given.
    const i32 difficulty = player->GetMenuDifficulty();
    // The modifier column is the sum of the four levels, 2 + 1 + 3 + 0 = 6. The score 1200 appears
    // twice in the request, once through RowWritten and once as the first column, where it is 64
    // bits wide.
    const Wire columns = Wire().i64(1200).append(lbtest::I32(difficulty)).append(lbtest::I32(0))
                             .append(lbtest::I32(2 + 1 + 3 + 0)).append(lbtest::I32(0)).append(lbtest::I32(0))
                             .append(lbtest::I32(2));
    EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(1, lbtest::RowWritten(kBoard, kAccount, 0, 1200).append(columns)))
        << "score, menu difficulty, superstar status, the modifier total, two spare values, stars";
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    Frame();
    // Both components are shut down while the game is still running; TearDown ends the game
    // afterwards.
    component.Shutdown();
    modifiers.Shutdown();
}

}  // namespace
