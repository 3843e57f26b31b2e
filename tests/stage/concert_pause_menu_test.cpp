// The pause a player sees in the booted game, on the shipped data: the
// engine runs in this process as its program does (the main command,
// headless, playing itself), and its game object, the real one with a look
// at each frame's end, touches the HUD's pause in the middle of the first
// song. The pause popup shows for player 0 on its panel; back, pressed on
// the keyboard as a player presses it, leaves the pause through the
// countdown's three seconds, and the song plays on.
#include "app/application_thread.h"
#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_time.h"
#include "game/session/pause_controller.h"
#include "game/session/song_data.h"
#include "game/session/song_state_machine.h"
#include "platform/shell_input.h"
#include "ui/menus/dialog_manager.h"
#include "ui/flash/data_binders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

int Main(int argc, char** argv);

namespace {

const char* const kHeard[2] = {"EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_GAMEPLAY_HAS_UNPAUSED"};
constexpr u32 kBackKey = 22;  // S: the second fret, back in the UI control map
constexpr u32 kPauseKey = 41;  // Escape: the pause button of the UI control map

struct SSeen {
    bool touched = false;
    bool popupShown = false;
    i64 setlistTracks = -1;  // as the pause controller's set-list data had it
    std::string popupPanel;
    u32 pausedEvents = 0, unpausedEvents = 0;
    bool songPausedWhileShown = false;
    bool backPressed = false;
    f32 secondsFromBackToUnpause = -1.0f;  // of the countdown's movie time
    bool playingAfter = false;
    f32 songTimeAtTouch = 0.0f, songTimeAfter = 0.0f;
};

class CPauseScenarioGame final : public CGame {
public:
    // With the key the player pauses by pressing Escape, else by touching
    // the HUD's pause.
    CPauseScenarioGame(SSeen& seen, bool key) : m_seen(seen), m_bKey(key) {}

    u32 UpdateActive(f32 step) override {
        if (!m_bSubscribed && EventManager::Instance().IsInitialised()) {
            m_bSubscribed = true;
            for (u32 i = 0; i < 2; ++i) EventManager::Instance().Subscribe(kHeard[i], Handler(), i);
        }
        const u32 r = CGame::UpdateActive(step);
        if (r == 0 || m_bDone) {
            Unsubscribe();
            return 0;
        }
        const CSongStateMachine* machine = CSongStateMachine::Get();
        const i32 state = machine ? machine->GetCurrentIndex() : -1;
        const f32 songTime = GetGameTimeWithOffset(CGameTimeRecord::Get(), 0);
        switch (m_phase) {
            case 0:  // into the first song's play, four seconds in
                if (state != SongStates::kPlaying || songTime < 4.0f) break;
                m_seen.touched = true;
                m_seen.songTimeAtTouch = songTime;
                if (m_bKey)
                    ShellInput::SetKeyState(kPauseKey, true);
                else
                    EventManager::Instance().Post(CEventName("EVENT_HUD_TOUCH_PAUSE_REQUESTED"),
                                                  SEventArg::Payload(&m_touch));
                m_phase = 1;
                m_wait = 0.0f;
                m_held = 0;
                break;
            case 1: {  // the popup, its intro played
                m_wait += step;
                if (m_bKey && ++m_held == 3) ShellInput::SetKeyState(kPauseKey, false);
                CDialogManager* dialogs = CDialogManager::Exists() ? &CDialogManager::Get() : nullptr;
                const CDialogRequest* shown = dialogs ? dialogs->GetShownRequest(0) : nullptr;
                CDialog* panel = shown ? dialogs->GetDialog(shown->panel.c_str(), 0) : nullptr;
                if (shown && panel && panel->renderData && panel->renderData->IsIntroFinished()) {
                    m_seen.popupShown = true;
                    const CGamePauseController* c = CGamePauseController::GetCurrent();
                    if (const CSetlistDataListener* s = c ? c->GetSetlistData() : nullptr)
                        m_seen.setlistTracks = s->GetTrackCount();
                    m_seen.popupPanel = shown->panel.c_str();
                    m_seen.songPausedWhileShown = state == SongStates::kPaused;
                    ShellInput::SetKeyState(kBackKey, true);
                    m_seen.backPressed = true;
                    m_fMovieTimeAtBack = MovieTime();
                    m_phase = 2;
                    m_wait = 0.0f;
                    m_held = 0;
                } else if (m_wait > 10.0f) {
                    m_bDone = true;
                }
                break;
            }
            case 2:  // back held a few frames, let go; then the countdown
                m_wait += step;
                if (++m_held == 3) ShellInput::SetKeyState(kBackKey, false);
                if (m_seen.unpausedEvents != 0 && m_seen.secondsFromBackToUnpause < 0.0f)
                    m_seen.secondsFromBackToUnpause = f32(MovieTime() - m_fMovieTimeAtBack);
                if (m_seen.secondsFromBackToUnpause >= 0.0f && state == SongStates::kPlaying) {
                    m_phase = 3;
                    m_wait = 0.0f;
                } else if (m_wait > 10.0f) {
                    m_bDone = true;
                }
                break;
            case 3:  // a second of play after the pause
                m_wait += step;
                if (m_wait < 1.0f) break;
                m_seen.playingAfter = state == SongStates::kPlaying;
                m_seen.songTimeAfter = songTime;
                m_bDone = true;
                break;
        }
        return 1;
    }

private:
    // The countdown counts in its movie's time, which an unpaced headless
    // frame advances by at least a display refresh.
    static f64 MovieTime() {
        u32 id = 0;
        FlashKit::Movie* movie =
            CScaleformManager::FindMovieByFile("Flash/Output/Persistent.swf", &id) ? CScaleformManager::FindMovie(id)
                                                                                  : nullptr;
        return movie ? movie->GetTime() : -1.0;
    }
    EventDelegate Handler() { return EventDelegate(this, &CPauseScenarioGame::OnEvent); }
    void OnEvent(u32 context, u32, u32, uptr) { ++(context == 0 ? m_seen.pausedEvents : m_seen.unpausedEvents); }
    void Unsubscribe() {
        if (!m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
        m_bSubscribed = false;
        for (const char* name : kHeard) EventManager::Instance().Unsubscribe(name, Handler());
    }

    SSeen& m_seen;
    bool m_bKey;
    CEventDataTouchPauseRequest m_touch;
    u32 m_phase = 0, m_held = 0;
    f32 m_wait = 0.0f;
    f64 m_fMovieTimeAtBack = 0.0;
    bool m_bSubscribed = false, m_bDone = false;
};

// The pause touched on the HUD, or pressed on the keyboard's pause key.
void RunPauseScenario(bool key) {
    char dir[] = "/tmp/concert_pause_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::vector<std::string> args = {"engine", "--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents",
                                     std::string(dir) + "/documents", "--headless", "--frames", "36000",
                                     "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0", "--set", "BootSetlist=1",
                                     "--set", "DefaultSetlist=Warm-up Set", "--set", "DefaultP1Difficulty=1",
                                     "--set", "UseLocalQBLiveSWF=1", "--set", "AutoplayGuitar=1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Headless, on the dummy sound driver, as the engine's program runs in CI.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    SSeen seen;
    TheGameLoop().GetApplication().SetGame(new CPauseScenarioGame(seen, key));
    const int status = Main(int(args.size()), argv.data());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(seen.touched) << "the first song did not play four seconds";
    EXPECT_EQ(seen.pausedEvents, 1u);
    ASSERT_TRUE(seen.popupShown) << "no pause popup was shown to player 0";
    EXPECT_EQ(seen.popupPanel, "PauseMenu");
    EXPECT_GT(seen.setlistTracks, 0) << "the set list in play did not reach the pause controller";
    EXPECT_TRUE(seen.songPausedWhileShown);
    ASSERT_GE(seen.secondsFromBackToUnpause, 0.0f) << "back did not leave the pause";
    EXPECT_EQ(seen.unpausedEvents, 1u);
    // The countdown's three seconds of movie time lie between.
    EXPECT_GE(seen.secondsFromBackToUnpause, 3.0f);
    EXPECT_LT(seen.secondsFromBackToUnpause, 3.5f);
    EXPECT_TRUE(seen.playingAfter);
    EXPECT_GT(seen.songTimeAfter, seen.songTimeAtTouch + 0.5f) << "the song's clock did not go on";
}

TEST(ConcertPauseMenu, ATouchedPauseShowsThePopupAndBackResumesTheSongAfterTheCountdown) { RunPauseScenario(false); }

TEST(ConcertPauseMenu, ThePauseKeyShowsThePopupAndBackResumesTheSongAfterTheCountdown) { RunPauseScenario(true); }

}  // namespace
