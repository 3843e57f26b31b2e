// A screen rotation on the guitar highway, from the game object's handler
// through the engine's session hooks to the song's real pause controller.
#include "app/game_session_hooks.h"
#include "game/game.h"
#include "game/game_host.h"
#include "pause_fixture.h"

namespace {
class RotationPause : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        AppGameSessionHooks::Install();
        // The engine's hooks bring a pause host of their own: this session's
        // menus stay.
        IPauseHost::Install(&menus);
        m_game = CGame::Create();
        // The game object's song hosts replace the session's.
        ISongSessionHost::Install(&pauseHost);
    }
    void TearDown() override {
        m_game.Reset();
        AppGameSessionHooks::Uninstall();
        PauseSession::TearDown();
    }
    void Rotate(bool highway) {
        if (highway)
            m_game->OnHighwayEnterComplete(0, 0, 0, 0);
        else
            m_game->OnHighwayExitStarted(0, 0, 0, 0);
        m_game->OnScreenRotating(0, 0, 0, 0);
    }
    Pointer<CGame> m_game;
};

// A rotation asks for a pause by the pending-pause flag alone; a player
// already paused on its own holds it back, a pause of several players
// together does not.
TEST_F(RotationPause, ARotationOnTheHighwaySetsThePendingPauseUnlessAPlayerIsPausedAlone) {
    enum EPaused { kNone, kAlone, kTogether };
    struct SCase {
        EPaused paused;
        bool highway, pending;
    };
    const SCase cases[] = {
        {kNone, true, true},
        {kNone, false, false},
        {kAlone, true, false},
        {kTogether, true, true},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(testing::Message() << "paused " << k.paused << " highway " << k.highway);
        Guitarist(0);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(CGamePauseController::GetCurrent(), c);
        if (k.paused != kNone) {
            ASSERT_TRUE(c->PausePlayer(0, k.paused == kTogether, true, 0, 0, false));
        }
        const i32 before = c->GetPlayerPauseState(0);
        Rotate(k.highway);
        EXPECT_EQ(c->IsPendingPause(), k.pending);
        EXPECT_EQ(c->GetPlayerPauseState(0), before) << "nothing pauses before the controller's update";
        EXPECT_FALSE(c->IsOpenWithoutPress()) << "no forced pause with its menu";
        machine->Destroy();
        machine = nullptr;
    }
}
}  // namespace
