// The results a player sees in the booted game, on the shipped data: the
// engine runs in this process as its program does (the main command,
// headless, playing itself, but not ended at the results), and its game
// object, the real one with a look at each frame's end, waits for the end
// of the set list. The "Live Results" menu system is up with the quick-play
// results current, its movie was given one row with the last song's score,
// and select on "Continue", pressed on the keyboard, leaves for the guide:
// the game goes to the front end and the results menus go with the song
// session. The front end's controller then loads the "FrontEnd" menu
// system, shows it through the game UI and, on its first entry since the
// program started, sends player 0 to the guitar search.
#include "app/application_thread.h"
#include "game/game.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "platform/shell_input.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

int Main(int argc, char** argv);

namespace {

constexpr u32 kSelectKey = 4;  // A: the first fret, select in the UI control map
constexpr const char* kSystem = "Live Results";
constexpr i32 kFrontEndState = 1;

struct SRow {
    bool read = false;
    std::string name;
    u32 score = 0, notesHit = 0, streak = 0, stars = 0;
};

struct SSeen {
    bool results = false;
    bool systemUp = false;
    std::string currentMenu;
    bool introDone = false;
    u32 rowCount = 0;
    SRow row;
    bool selected = false;
    i32 lastScore = -1;  // the last song's score as its last frame of play had it
    u32 lastHit = 0, lastStreak = 0, lastStars = 0;
    bool leftForGuide = false;
    bool systemGone = false;
    bool machineGone = false;
    // A second into the front end.
    bool frontEndShown = false;
    std::string frontEndState;
    bool searchAsked = false;
};

// A member path of the results movie, read as the engine reads it.
bool ReadMovie(const char* path, FlashKit::Value* out) {
    u32 id = 0;
    if (!CScaleformManager::FindMovieByFile("Flash/Output/Results.swf", &id)) return false;
    return CScaleformManager::GetVariable(&id, out, path);
}

class CResultsScenarioGame final : public CGame {
public:
    explicit CResultsScenarioGame(SSeen& seen) : m_seen(seen) {}

    u32 UpdateActive(f32 step) override {
        const u32 r = CGame::UpdateActive(step);
        if (r == 0 || m_bDone) return 0;
        const CSongStateMachine* machine = CSongStateMachine::Get();
        const i32 state = machine ? machine->GetCurrentIndex() : -1;
        CGameUI* ui = FindGameUIContainer();
        CMenuSystem* system = ui ? ui->GetMenuSystem(kSystem) : nullptr;
        switch (m_phase) {
            case 0:  // the songs play to the results
                if (state == SongStates::kPlaying) KeepScore();
                if (state != SongStates::kResults) break;
                m_seen.results = true;
                m_phase = 1;
                m_wait = 0.0f;
                break;
            case 1: {  // the quick-play results, their intro played
                m_wait += step;
                m_seen.systemUp = system != nullptr;
                const CMenu* current = system ? system->GetStack(0).current : nullptr;
                m_seen.currentMenu = current ? current->id.c_str() : "";
                if (current && system->GetStack(0).state == CMenuStack::kIdle) {
                    m_seen.introDone = true;
                    ReadRows();
                    ShellInput::SetKeyState(kSelectKey, true);
                    m_seen.selected = true;
                    m_held = 0;
                    m_phase = 2;
                    m_wait = 0.0f;
                } else if (m_wait > 10.0f) {
                    m_bDone = true;
                }
                break;
            }
            case 2:  // select held a few frames; then the way to the guide
                m_wait += step;
                if (++m_held == 3) ShellInput::SetKeyState(kSelectKey, false);
                if (GetGameState() == kFrontEndState) m_seen.leftForGuide = true;
                if (m_seen.leftForGuide && !machine) {
                    m_seen.machineGone = true;
                    m_seen.systemGone = system == nullptr;
                    m_phase = 3;
                    m_wait = 0.0f;
                } else if (m_wait > 10.0f) {
                    m_seen.systemGone = system == nullptr;
                    m_bDone = true;
                }
                break;
            case 3:  // a second in the front end, then the end
                m_wait += step;
                if (m_wait >= 1.0f) {
                    SeeFrontEnd(ui);
                    m_bDone = true;
                }
                break;
        }
        return 1;
    }

private:
    void SeeFrontEnd(CGameUI* ui) {
        CFrontEndController* c = CFrontEndController::Find();
        CMenuSystem* system = c ? c->GetMenuSystem() : nullptr;
        bool active = false;
        for (u32 i = 0; ui && i < ui->GetActiveCount(); ++i) active = active || ui->GetActive(i) == system;
        // Listed and the top for player 0: its stack takes the input.
        m_seen.frontEndShown = system && ui->GetMenuSystem(CFrontEndController::kMenuSystemName) == system &&
                               active && system->GetStack(0).inputDisabled == 0;
        m_seen.frontEndState = c ? c->GetStateStack().GetTopName() : "";
        const SMenuReference* target = system ? system->GetStack(0).target : nullptr;
        m_seen.searchAsked = target && target->name == HashName("SearchForGuitars");
    }
    void KeepScore() {
        CGamePlayers* players = CGamePlayers::Get();
        CPlayerStatistics* stats = players ? CPlayerStatistics::Of(players->GetPlayerForRole(kRoleGuitar, 0)) : nullptr;
        const CGuitarTrackScoreState* s = stats ? stats->GetGuitarStatistics() : nullptr;
        if (!s || !s->IsAttached()) return;
        m_seen.lastScore = s->Record().GetScore();
        m_seen.lastHit = s->Record().GetNotesHit();
        m_seen.lastStreak = s->Record().GetHighestStreak();
        m_seen.lastStars = s->Record().GetStars();
    }
    static u32 Unsigned(const FlashKit::Value& row, const char* name) {
        FlashKit::Value v;
        return row.GetMember(name, &v) ? u32(v.GetNumeric()) : 0xFFFFFFFFu;
    }
    void ReadRows() {
        FlashKit::Value rows;
        if (!ReadMovie("QuickplayResults.results.m_vRows", &rows)) return;
        m_seen.rowCount = rows.GetArraySize();
        FlashKit::Value row;
        if (m_seen.rowCount == 0 || !rows.GetElement(0, &row)) return;
        m_seen.row.read = true;
        FlashKit::Value name;
        if (row.GetMember("m_sPlayerName", &name)) m_seen.row.name = name.GetString();
        m_seen.row.score = Unsigned(row, "m_sScore");
        m_seen.row.notesHit = Unsigned(row, "m_sNotesHit");
        m_seen.row.streak = Unsigned(row, "m_sLongestStreak");
        m_seen.row.stars = Unsigned(row, "m_uStars");
    }

    SSeen& m_seen;
    u32 m_phase = 0, m_held = 0;
    f32 m_wait = 0.0f;
    bool m_bDone = false;
};

TEST(ConcertResultsMenu, TheSetListEndsInTheQuickPlayResultsAndContinueLeavesForTheGuide) {
    char dir[] = "/tmp/concert_results_XXXXXX";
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
    // The first landing since the program started, whatever ran before.
    FrontEndStates::SetFirstEntry(true);
    TheGameLoop().GetApplication().SetGame(new CResultsScenarioGame(seen));
    const int status = Main(int(args.size()), argv.data());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(seen.results) << "the set list did not reach its results";
    ASSERT_TRUE(seen.systemUp) << "no \"Live Results\" menu system with the game UI";
    EXPECT_EQ(seen.currentMenu, "QuickplayResults");
    ASSERT_TRUE(seen.introDone) << "the results menu did not settle";
    // One row: the one guitar player, with the last song's figures.
    EXPECT_EQ(seen.rowCount, 1u);
    ASSERT_TRUE(seen.row.read);
    ASSERT_GT(seen.lastScore, 0) << "the last song scored nothing";
    EXPECT_EQ(seen.row.score, u32(seen.lastScore));
    EXPECT_EQ(seen.row.notesHit, seen.lastHit);
    EXPECT_EQ(seen.row.streak, seen.lastStreak);
    EXPECT_EQ(seen.row.stars, seen.lastStars);
    ASSERT_TRUE(seen.selected);
    EXPECT_TRUE(seen.leftForGuide) << "Continue did not leave for the guide";
    EXPECT_TRUE(seen.machineGone) << "the song session stayed";
    EXPECT_TRUE(seen.systemGone) << "the results menus stayed with the game UI";
    EXPECT_TRUE(seen.frontEndShown) << "the front end's menu system is not the game UI's active one";
    EXPECT_EQ(seen.frontEndState, "FrontEnd");
    // The first landing since the program started sends player 0 to the
    // guitar search (no external display).
    EXPECT_TRUE(seen.searchAsked) << "the first landing did not ask for the guitar search";
}

}  // namespace
