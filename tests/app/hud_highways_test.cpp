// What the highways read of the game through the composition root: the
// installed answers replace the neutral ones and go on removal; without a
// track, a clock or a song they answer neutrally, and the clock's time and
// step come through once it exists. Without a render system no scene
// targets are installed.
#include "app/hud_highways.h"
#include "core/device/device.h"
#include "game/session/game_time.h"
#include "game/session/game_types.h"
#include "hud/highway/highway_view.h"
#include "hud/scene/hud_scene.h"

#include <gtest/gtest.h>

TEST(AppHUDHighways, InstallingReplacesTheNeutralAnswersUntilRemoved) {
    IHUDHighwayGame* neutral = &IHUDHighwayGame::Get();
    AppHUDHighways::Install();
    IHUDHighwayGame* installed = &IHUDHighwayGame::Get();
    EXPECT_NE(installed, neutral);
    EXPECT_EQ(CHUDScene::GetTargets().manager, nullptr) << "no render system: no targets";
    AppHUDHighways::Uninstall();
    EXPECT_EQ(&IHUDHighwayGame::Get(), neutral);
    // A second removal leaves another installation alone.
    struct SOther : IHUDHighwayGame {} other;
    IHUDHighwayGame::Set(&other);
    AppHUDHighways::Uninstall();
    EXPECT_EQ(&IHUDHighwayGame::Get(), &other);
    IHUDHighwayGame::Set(nullptr);
}

TEST(AppHUDHighways, WithoutAGameItAnswersNeutrallyAndFollowsTheClockOnceMade) {
    CGameTimeRecord::Destroy();
    AppHUDHighways::Install();
    IHUDHighwayGame& game = IHUDHighwayGame::Get();
    EXPECT_EQ(game.GetSongStateWord(), 0u) << "no song state machine";
    EXPECT_EQ(game.GetSongStateId(), 0u);
    EXPECT_LT(game.GetFrameStep(), 0.0f) << "no clock: the frame's own step";
    EXPECT_EQ(game.GetTempoMap(), nullptr) << "no track";
    f32 times[4] = {-1, -1, -1, -1};
    EXPECT_EQ(game.FindMarkers(83, 0.0f, 100.0f, times, 4), 0u);
    EXPECT_EQ(times[0], -1.0f);
    EXPECT_FALSE(game.HasMarkerAt(85, 1.0f));
    EXPECT_FALSE(game.IsTutorialTrack());
    EXPECT_EQ(game.GetDeviceTier(), Device::GetTier());
    EXPECT_EQ(game.GetGameTypeIndex(), -1) << "no game type";
    {
        // The multiplier-drop rule tells the concert game type (0) from the
        // channel ones by the current type's index.
        CGameType_Base type;
        CGameType_Base* before = CurrentGameType;
        CurrentGameType = &type;
        for (const i32 index : {0, 1, 2}) {
            type.SetTypeIndex(index);
            EXPECT_EQ(game.GetGameTypeIndex(), index);
        }
        CurrentGameType = before;
    }

    CGameTimeRecord* clock = CGameTimeRecord::Create();
    ASSERT_NE(clock, nullptr);
    clock->SetTime(12.5f);
    EXPECT_FLOAT_EQ(game.GetSongTime(), GetGameTimeWithOffset(clock, 0));
    EXPECT_FLOAT_EQ(game.GetSongTime(), 12.5f);
    EXPECT_FLOAT_EQ(game.GetFrameStep(), clock->GetFrameStep()) << "the clock's own step";
    CGameTimeRecord::Destroy();
    AppHUDHighways::Uninstall();
}
