// The game types' host the program installs, towards the HUD system: the
// guitar game type's punishment flags.
#include "app/game_type_host.h"
#include "game/rules/hud_access.h"
#include "game/session/game_type_host.h"
#include "game/session/game_types.h"
#include "hud/hud_system.h"
#include "tests/hud/hud_fixture.h"

#include <gtest/gtest.h>

namespace {

class ProgramGameTypeHostHUD : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        AppGameTypeHost::Install();
        HUDAccess::SetFactory(&CHUDSystem::Make);
        ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    }
    void TearDown() override {
        holder.Clear();
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
        AppGameTypeHost::Uninstall();
        HUDContentTest::TearDown();
    }
    CGameTypeHolder holder;
};

// The game types' punishment flags are the HUD system's, one per guitar
// slot; the concert type's frame lowers them while no punishment gem is due.
TEST_F(ProgramGameTypeHostHUD, ThePunishmentFlagsAreTheHUDSystems) {
    IGameTypeHost* host = IGameTypeHost::Get();
    host->SetPunishmentFlag(1, true);
    host->SetPunishmentFlag(2, true);
    const CHUDSystemBase* hud = HUDAccess::GetHUDSystem();
    ASSERT_NE(hud, nullptr);
    EXPECT_FALSE(hud->m_abPunishmentFlags[0]);
    EXPECT_TRUE(hud->m_abPunishmentFlags[1]);
    EXPECT_FALSE(HUDAccess::GetPunishmentFlag(2)) << "no third guitar slot";
    host->SetPunishmentFlag(0, true);
    EXPECT_TRUE(HUDAccess::GetPunishmentFlag(0));

    SetPendingGameType(0);
    CreatePendingGameType(holder, nullptr);
    ASSERT_NE(CurrentGameType, nullptr);
    CurrentGameType->Update(0.016f);
    EXPECT_FALSE(hud->m_abPunishmentFlags[0]);
    EXPECT_FALSE(hud->m_abPunishmentFlags[1]);
    holder.Clear();
    TakePendingGameType();
}

}  // namespace
