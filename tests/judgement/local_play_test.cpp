// Local play: the game control map's controls become a player's record.
#include "game/rules/guitar/guitar_local_play.h"
#include "game/session/player_data.h"
#include "input/feature_set.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Judgement {
namespace {

CFeatureSet* g_controls = nullptr;
const CFeatureSet* Controls(u32 slot) { return slot == 1 ? g_controls : nullptr; }

class LocalPlay : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        Write(CGuitarConfig::kPath, ConfigDoc("<AllowBeginnerButtonFlipping>1</AllowBeginnerButtonFlipping>"));
        ASSERT_TRUE(GuitarJudgementConfig::Acquire());
        players = CGamePlayers::Create();
        player = players->AddPlayer(1, 1u << kRoleGuitar, 11);
        player->Activate();
        player->SetDifficulty(4, true);
        SetGuitarType(6);
        controls.Init(CGameponentGuitarLocalPlay::kControls, 0, 0, 0);
        g_controls = &controls;
        CGameponentGuitarLocalPlay::SetControlSource(&Controls);
        ASSERT_EQ(local.Initialise(nullptr), 0u);
        EventManager::Instance().Subscribe("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED", EventDelegate(this, &LocalPlay::OnInput));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED",
                                             EventDelegate(this, &LocalPlay::OnInput));
        CGameponentGuitarLocalPlay::SetControlSource(nullptr);
        g_controls = nullptr;
        CGamePlayers::Destroy();
        GuitarJudgementConfig::Release();
        ConfigFiles::TearDown();
    }
    void SetGuitarType(i32 type) {
        if (auto* info = player->Find<CPlayerDataGuitarInfo>()) info->m_iGuitarType = type;
    }
    void OnInput(u32, u32, u32, uptr) { ++received; }
    // Presses the controls in one frame (held from then on).
    const SGuitarPlayerInput& Press(std::initializer_list<u32> list, f32 whammy = 0.0f) {
        for (u32 i = 0; i < controls.m_aButtons.Count(); ++i)
            controls.m_aButtons[i].Set(std::find(list.begin(), list.end(), i) != list.end() ? 1.0f : 0.0f);
        controls.m_aButtons[CGameponentGuitarLocalPlay::kWhammy].m_fValue = whammy;
        local.Reset(0.016f);
        local.Update(0.016f);
        return local.GetOutput().entries[1];
    }
    CFeatureSet controls;
    CGameponentGuitarLocalPlay local;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    u32 received = 0;
};

TEST_F(LocalPlay, FretsStrumsWhammyAndThePowerButtonFillTheRecord) {
    const SGuitarPlayerInput& in = Press({0, 7, CGameponentGuitarLocalPlay::kStrumDown}, 0.4f);
    EXPECT_EQ(in.valid, 1u);
    EXPECT_EQ(in.heldMask, (1u << 0) | (1u << 7));
    EXPECT_EQ(in.pressedMask, (1u << 0) | (1u << 7));
    EXPECT_EQ(in.held[7], 1u);
    EXPECT_EQ(in.strum, 2u);
    EXPECT_FLOAT_EQ(in.whammy, 0.4f);
    EXPECT_EQ(received, 1u);
    const SGuitarPlayerInput& held = Press({0, 7, CGameponentGuitarLocalPlay::kStrumUp});
    EXPECT_EQ(held.pressedMask, 0u) << "held on, pressed once";
    EXPECT_EQ(held.heldMask, (1u << 0) | (1u << 7));
    EXPECT_EQ(held.strum, 1u);
    EXPECT_EQ(local.GetOutput().entries[0].valid, 0u) << "a slot without a player";
    Press({});
    received = 0;
    const SGuitarPlayerInput& power = Press({CGameponentGuitarLocalPlay::kPower});
    EXPECT_EQ(power.powerButton, 1u);
    EXPECT_EQ(received, 1u) << "the power button alone counts as acting";
}

TEST_F(LocalPlay, OnASixButtonGuitarTheUpperLanesNeverAppearButStillCountAsActing) {
    SetGuitarType(3);
    const SGuitarPlayerInput& in = Press({6, 10});
    EXPECT_EQ(in.heldMask, 0u);
    EXPECT_EQ(in.held[6], 0u);
    EXPECT_EQ(received, 1u);
}

TEST_F(LocalPlay, OnEasyWithButtonFlippingAFretFoldsOntoItsColumn) {
    player->SetDifficulty(1, true);
    EXPECT_EQ(Press({4}).heldMask, 1u << 1);
    player->SetDifficulty(2, true);
    Press({});
    EXPECT_EQ(Press({4}).heldMask, 1u << 4);
}

TEST_F(LocalPlay, AnInactivePlayerOrOneWithoutAMapGetsAnEmptyValidRecord) {
    g_controls = nullptr;
    const SGuitarPlayerInput& none = Press({0});
    EXPECT_EQ(none.valid, 1u);
    EXPECT_EQ(none.heldMask, 0u);
    g_controls = &controls;
    player->Deactivate();
    EXPECT_EQ(Press({1}).heldMask, 0u);
    EXPECT_EQ(received, 0u);
}

}  // namespace
}  // namespace Judgement
