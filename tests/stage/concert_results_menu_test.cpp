// The results a player sees in the booted game, on the shipped data: the
// engine runs in this process as its program does (the main command,
// headless, playing itself, but not ended at the results), and its game
// object, the real one with a look at each frame's end, waits for the end
// of the play. The "Live Results" menu system is up with the results menu
// the play asks for: the shipped festival's "LiveResults" after its act's
// set list, with a row per song and that song's score, or the quick-play
// results after a song played alone, with one row for the guitar player.
// Select on "Continue", pressed on the keyboard, leaves for the guide: the
// game goes to the front end and the results menus go with the song
// session. The front end's controller then loads the "FrontEnd" menu
// system, shows it through the game UI and, on its first entry since the
// program started, sends player 0 to the guitar search.
#include "app/application_thread.h"
#include "game/game.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_manager.h"
#include "platform/shell_input.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

int Main(int argc, char** argv);

namespace {

constexpr u32 kSelectKey = 4;  // A: the first fret, select in the UI control map
constexpr const char* kSystem = "Live Results";
constexpr i32 kFrontEndState = 1;

struct SRow {
    std::string name;  // the player's or the song's, by menu
    u32 score = 0, notesHit = 0, streak = 0, stars = 0;
};

struct SScore {
    i32 score = -1;
    u32 hit = 0, streak = 0, stars = 0;
};

struct SSeen {
    bool results = false;
    bool systemUp = false;
    std::string currentMenu;
    bool introDone = false;
    bool rowsRead = false;
    std::vector<SRow> rows;
    bool selected = false;
    // Each song's figures as its last frame of play had them, by its
    // position in the set list.
    std::map<i32, SScore> songs;
    i32 lastSong = -1;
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
    CResultsScenarioGame(SSeen& seen, const char* member) : m_seen(seen), m_member(member) {}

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
            case 2:  // select held a few frames, again while an unlock notice is up; then the way to the guide
                m_wait += step;
                ++m_held;
                if (m_held == 3) ShellInput::SetKeyState(kSelectKey, false);
                if (m_held == 30 && system && state == SongStates::kResults) {
                    ShellInput::SetKeyState(kSelectKey, true);
                    m_held = 0;
                }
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
        const CSetlistManager* setlist = CSetlistManager::GetCurrent();
        if (!s || !s->IsAttached() || !setlist) return;
        m_seen.lastSong = setlist->GetCurrentIndex();
        SScore& song = m_seen.songs[m_seen.lastSong];
        song.score = s->Record().GetScore();
        song.hit = s->Record().GetNotesHit();
        song.streak = s->Record().GetHighestStreak();
        song.stars = s->Record().GetStars();
    }
    static u32 Unsigned(const FlashKit::Value& row, const char* name) {
        FlashKit::Value v;
        return row.GetMember(name, &v) ? u32(v.GetNumeric()) : 0xFFFFFFFFu;
    }
    void ReadRows() {
        FlashKit::Value rows;
        if (!ReadMovie((m_member + ".results.m_vRows").c_str(), &rows)) return;
        m_seen.rowsRead = true;
        FlashKit::Value row;
        for (u32 i = 0; i < rows.GetArraySize() && rows.GetElement(i, &row); ++i) {
            SRow r;
            FlashKit::Value name;
            if (row.GetMember("m_sPlayerName", &name) || row.GetMember("m_sSongTitle", &name)) r.name = name.GetString();
            r.score = Unsigned(row, "m_sScore");
            r.notesHit = Unsigned(row, "m_sNotesHit");
            r.streak = Unsigned(row, "m_sLongestStreak");
            r.stars = Unsigned(row, "m_uStars");
            m_seen.rows.push_back(r);
        }
    }

    SSeen& m_seen;
    std::string m_member;
    u32 m_phase = 0, m_held = 0;
    f32 m_wait = 0.0f;
    bool m_bDone = false;
};

SSeen PlayToTheResults(const std::vector<std::string>& play, const char* member, int* status) {
    char dir[] = "/tmp/concert_results_XXXXXX";
    SSeen seen;
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "no temporary directory";
        return seen;
    }
    std::vector<std::string> args = {"engine", "--bundle", std::string(ENGINE_BINARY_DIR) + "/bundle", "--documents",
                                     std::string(dir) + "/documents", "--headless", "--frames", "36000",
                                     "--set", "BootToFEM=0", "--set", "GameTypeToActivate=0",
                                     "--set", "DefaultP1Difficulty=1", "--set", "UseLocalQBLiveSWF=1",
                                     "--set", "AutoplayGuitar=1"};
    for (const std::string& p : play) {
        args.push_back("--set");
        args.push_back(p);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Headless, on the dummy sound driver, as the engine's program runs in CI.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // The first landing since the program started, whatever ran before.
    FrontEndStates::SetFirstEntry(true);
    TheGameLoop().GetApplication().SetGame(new CResultsScenarioGame(seen, member));
    *status = Main(int(args.size()), argv.data());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return seen;
}

// Select on "Continue" leaves for the guide, and the front end comes back
// with the guitar search on its first landing.
void ExpectTheWayToTheGuide(const SSeen& seen) {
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

// The demo's set list is the shipped festival's act, so its end opens the
// festival's results menu, "LiveResults", with a row per song.
TEST(ConcertResultsMenu, TheFestivalActsSetListEndsInTheFestivalsResultsAndContinueLeavesForTheGuide) {
    int status = -1;
    const SSeen seen = PlayToTheResults({"BootSetlist=1", "DefaultSetlist=Warm-up Set"}, "LiveResults", &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(seen.results) << "the set list did not reach its results";
    ASSERT_TRUE(seen.systemUp) << "no \"Live Results\" menu system with the game UI";
    EXPECT_EQ(seen.currentMenu, "LiveResults");
    ASSERT_TRUE(seen.introDone) << "the results menu did not settle";
    ASSERT_TRUE(seen.rowsRead);
    // The set list's two songs, in order, each with its own figures.
    ASSERT_EQ(seen.rows.size(), 2u);
    ASSERT_EQ(seen.songs.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const SScore& song = seen.songs.at(i32(i));
        ASSERT_GT(song.score, 0) << "the song scored nothing";
        EXPECT_EQ(seen.rows[i].score, u32(song.score));
        // A concert row gives the share of notes hit, and the guitar plays
        // itself, hitting every one.
        EXPECT_GT(song.hit, 0u);
        EXPECT_EQ(seen.rows[i].notesHit, 100u);
        EXPECT_EQ(seen.rows[i].streak, song.streak);
        EXPECT_EQ(seen.rows[i].stars, song.stars);
    }
    EXPECT_NE(seen.rows[0].name, seen.rows[1].name) << "each row names its own song";
    ExpectTheWayToTheGuide(seen);
}

// A song played alone belongs to no festival: the quick-play results, with
// one row of the guitar player's figures.
TEST(ConcertResultsMenu, ASongPlayedAloneEndsInTheQuickPlayResultsAndContinueLeavesForTheGuide) {
    int status = -1;
    const SSeen seen = PlayToTheResults({"BootSetlist=0", "DefaultTrack=encore"}, "QuickplayResults", &status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(seen.results) << "the song did not reach its results";
    ASSERT_TRUE(seen.systemUp) << "no \"Live Results\" menu system with the game UI";
    EXPECT_EQ(seen.currentMenu, "QuickplayResults");
    ASSERT_TRUE(seen.introDone) << "the results menu did not settle";
    ASSERT_TRUE(seen.rowsRead);
    ASSERT_EQ(seen.rows.size(), 1u);
    ASSERT_TRUE(seen.songs.count(seen.lastSong));
    const SScore& song = seen.songs.at(seen.lastSong);
    ASSERT_GT(song.score, 0) << "the song scored nothing";
    EXPECT_EQ(seen.rows[0].score, u32(song.score));
    EXPECT_EQ(seen.rows[0].notesHit, song.hit);
    EXPECT_EQ(seen.rows[0].streak, song.streak);
    EXPECT_EQ(seen.rows[0].stars, song.stars);
    ExpectTheWayToTheGuide(seen);
}

}  // namespace
