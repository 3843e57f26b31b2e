// The leaderboard menu over what the composition root installs: its
// adapters read through the game's leaderboard adapters from the real
// leaderboard service, whose requests the tests' lobby server answers when
// told, with rows of its own, with the connection status of a real
// registry whose processor the online rig connects.
#include "app/leaderboard_menu_services.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/type/field_descriptor.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/leaderboard_menu_support.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/online_rig.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using namespace boardtest;

class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

class LeaderboardMenuService : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        kit.SetUp();
        movie = kit.Load(kBoardMovie, "UI/Leaderboard.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        // Online with the rig's signed-in user, before the board's own
        // profiles take over.
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        ASSERT_NO_FATAL_FAILURE(rig.BringOnline());
        processor = rig.processor();
        ASSERT_NE(registry.GetFeature(ConnectionStatus::kKey), nullptr);
        // The player: a profile without an online id.
        UserProfileRegistry::Set(&profiles);
        ASSERT_NO_FATAL_FAILURE(lobby.Start(&registry, kMe, &rig, false));
        CPlayerServices::Get().SetPrimaryUser(kMe);
        AppLeaderboardMenuServices::Install();
    }
    void TearDown() override {
        system.reset();
        AppLeaderboardMenuServices::Uninstall();
        CPlayerServices::Get().SetPrimaryUser(0);
        lobby.Stop();
        UserProfileRegistry::Set(nullptr);
        registry.Shutdown();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    CLeaderboardMenu* Load(u32 kind) {
        Write("ui/board.xml", BoardMenuFile("Board", "UI/Leaderboard.swf"));
        Write("ui/flow.xml",
              "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/Board.xml</Value>"
              "</Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        if (!system) return nullptr;
        auto* menu = dynamic_cast<CLeaderboardMenu*>(system->FindMenu(HashName("Board")));
        if (!menu) return nullptr;
        system->AddInputSource(&source);
        menu->m_eLeaderboardKind = kind;
        menu->m_eOwnRankSupplied = 2;
        menu->m_iLeaderboardId = 55;
        system->GoToMenu("Board", 0);
        Frames(7);
        return menu;
    }
    // A game frame: the menus, the adapters, then the service (the
    // platform's own state is the test's).
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(0.3f);
            lobby.Updater().UpdateAll();
            lobby.ServiceStep(0.3f);
            EventManager::Instance().Dispatch();
        }
    }
    std::string LastCall(const std::string& function) {
        std::string last = "none";
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size(), function) == 0) last = c;
        return last;
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    CorventProcessor* processor = nullptr;
    lbtest::CLeaderboardLobby lobby;
    CProfiles profiles;
    menutest::TestSource source;
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
};

}  // namespace

// The service's rows carry no online id, and the player has none either:
// none of them is the player's.
TEST_F(LeaderboardMenuService, TheServicesRowsReachTheBoardAndNoneIsThePlayersWithoutAnOnlineId) {
    CLeaderboardMenu* menu = Load(CLeaderboardMenu::kConcert);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(lobby.HasPending()) << "the read passed the privilege check and reached the service";
    EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(4, lbtest::Wire().u32(55).u64(1).u32(30)))
        << "a rank range: 30 rows from rank 1";
    lobby.SetAnswerRows(3, 500);
    lobby.SetAnswerColumns(lbtest::Wire().i64(0).append(lbtest::I32(-1)).append(lbtest::I32(0)));
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    Frames(1);
    EXPECT_EQ(LastCall("updateOptions"), "updateOptions[1 Row 1 0 , 2 Row 2 0 , 3 Row 3 0 ]");
    EXPECT_EQ(LastCall("pageScrollInfo"), "pageScrollInfo(0, 500)");
    EXPECT_EQ(LastCall("leaderboardBusy"), "leaderboardBusy=false");
}

// A read the service is still running is dropped when the board pages on:
// for another page it reads again; back to the page the loaded rows serve,
// it reads nothing, and no late answer replaces those rows.
TEST_F(LeaderboardMenuService, ARunningReadIsDroppedWhenTheBoardPagesOn) {
    CLeaderboardMenu* menu = Load(CLeaderboardMenu::kConcert);
    ASSERT_NE(menu, nullptr);
    lobby.SetAnswerRows(30, 500);
    lobby.SetAnswerColumns(lbtest::Wire().i64(0).append(lbtest::I32(-1)).append(lbtest::I32(0)));
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
    Frames(1);
    auto press = [&](u32 code) {
        menu->highlight[0] = code == SMenuInput::kNext ? 9 : 0;
        source.Give(code);
        Frames(2);
    };
    // Page 1 is served by the rows loaded; page 2 reads from rank 11.
    press(SMenuInput::kNext);
    press(SMenuInput::kNext);
    ASSERT_EQ(menu->m_uPage, 2u);
    ASSERT_TRUE(lobby.HasPending());
    ASSERT_EQ(lobby.LastCall().first, 11u);
    struct SStep {
        const char* what;
        u32 code;
        u32 page;
        i32 reads;  // the new read's first rank; -1: none
    };
    const SStep steps[] = {
        {"on to page 3 while page 2 is read", SMenuInput::kNext, 3, 21},
        {"back to page 2 while page 3 is read", SMenuInput::kPrevious, 2, 11},
        {"back to page 1, which the first rows serve", SMenuInput::kPrevious, 1, -1},
    };
    for (const SStep& s : steps) {
        SCOPED_TRACE(s.what);
        const u32 calls = lobby.CallCount();
        press(s.code);
        EXPECT_EQ(menu->m_uPage, s.page);
        // The running read was let go: its answer, still to come, is dropped.
        ASSERT_TRUE(lobby.HasPending());
        lobby.Send(lbtest::RowsReply(0, 0, lbtest::Wire()));
        Frames(1);
        if (s.reads < 0) {
            EXPECT_FALSE(lobby.HasPending());
            EXPECT_EQ(lobby.CallCount(), calls);
            EXPECT_EQ(menu->m_iPendingQueryId, CLeaderboardMenu::kNoQuery);
            EXPECT_EQ(LastCall("leaderboardBusy"), "leaderboardBusy=false");
            EXPECT_EQ(LastCall("updateOptions").substr(0, 22), "updateOptions[11 Row 1") << "ranks 11 to 20";
        } else {
            ASSERT_TRUE(lobby.HasPending());
            EXPECT_EQ(lobby.PendingCount(), 1u);
            EXPECT_EQ(lobby.LastCall().first, u64(s.reads));
        }
    }
}

// Offline, no service answers: a read is refused at once and the board
// tells why instead of staying busy. The processor is still busy with an
// attempt ("offline" to the board), so the board asks for no new one.
TEST_F(LeaderboardMenuService, OfflineTheSongBoardTellsWhy) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(false));
    ASSERT_NO_FATAL_FAILURE(rig.HoldMidAttempt());
    ASSERT_TRUE(processor->IsOffline());
    // The platform has lost the network meanwhile (its next poll would say so).
    PlatformProcessor::Find()->SetState(PlatformProcessor::kStateUnreachable);
    CLeaderboardMenu* menu = Load(CLeaderboardMenu::kSong);
    ASSERT_NE(menu, nullptr);
    const u32 calls = lobby.CallCount();
    Frames(2);
    EXPECT_EQ(lobby.CallCount(), calls) << "nothing reaches the service";
    EXPECT_EQ(LastCall("setPlayerMessage"), "setPlayerMessage(STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE)");
    EXPECT_EQ(LastCall("leaderboardBusy"), "leaderboardBusy=false");
    EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kConnectSteps)) << "the held attempt goes on";
    EXPECT_TRUE(processor->IsConnecting());
}
