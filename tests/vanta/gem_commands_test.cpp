// The gem-window and difficulty commands of a vanta power on a real guitar
// gameponent's chart: which gems a window marks and clears, and which
// difficulty changes the step commands ask for.
#include "core/event/event_manager.h"
#include "core/type/type_info.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/player_data.h"
#include "game/types/rules_unit.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Judgement;

// Runs vanta power commands against a guitar gameponent loaded with five gems and records what
// they ask for. A command is made by type name, bound to the fixture's player and told the song
// time and highway through a posted HUD payload; executing it then posts a gem list, which the
// fixture collects, or puts a switch in the player's difficulty data. The command must be bound
// before the HUD payload is posted, because it works from the last one it received. This level
// serves both as the guitarist's difficulty and as an index into the list of times.
constexpr u32 kHardLevel = 3;

// Installed as the gameponent's play test, it lets an activated player with the guitar role take
// part. It is a plain function pointer shared by all guitar gameponents, hence the reset to null
// in TearDown.
bool Plays(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

// One received gem event, copied out: the flag is true for gems being marked and false for gems
// being cleared.
struct SWindow {
    i32 player;
    bool flag;
    std::vector<u32> gems;
};

class GemCommands : public ConfigFiles {
protected:
    // The config file, players, time record and play test are in place before the gameponent is
    // built, and the song begins only once the chart is loaded and the players prepared. The
    // closing count makes sure that all five gems reached stream 0, since the expected ids are
    // read from there.
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        Write(CGuitarConfig::kPath, SmallGuitarConfig());
        players = CGamePlayers::Create();
        time = CreateGameTimeRecord();
        CGuitarGameponent::SetPlayTest(&Plays);
        // Slot 1 holds the only guitarist: guitar role index 0.
        guitarist = players->AddPlayer(1, 1u << kRoleGuitar, 11);
        guitarist->Activate();
        EventManager::Instance().Subscribe("EVENT_VANTAPOWER_ACTIVATE_GEMS", EventDelegate(this, &GemCommands::OnGems));
        // The player index is 1 although the guitar role index is 0, so a command that mixed up
        // the two would report the wrong player.
        params.m_iPlayerIndex = 1;
        params.m_pPlayers = players;
        args.m_pParams = &params;
        args.m_pOwner = &record;
        g = std::make_unique<CGuitarGameponent>();
        // Gems at 1, 2, 4, 6 and 30 seconds.
        std::vector<GemRecord> chart = {Gem(kGreen, 1.0f), Gem(kRed, 2.0f), Gem(kYellow, 4.0f), Gem(kYellow, 6.0f),
                                        Gem(kGreen, 30.0f)};
        g->LoadChartGems(chart, 0.0f, 100.0f, 0);
        g->PreparePlayers();
        CEventDataSongBegin begin;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        ASSERT_EQ(CGuitarGameponent::GetGemStream(0)->GetSongGems().m_uCount, 5u);
    }
    // The gameponent goes first, while the players and the time record it was set up with still
    // exist.
    void TearDown() override {
        g.reset();
        EventManager::Instance().Unsubscribe("EVENT_VANTAPOWER_ACTIVATE_GEMS", EventDelegate(this, &GemCommands::OnGems));
        CGuitarGameponent::SetPlayTest(nullptr);
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        ConfigFiles::TearDown();
    }
    void OnGems(u32, u32 kind, u32, uptr payload) {
        const auto* e = PayloadAs<CEventDataGuitarPlayerSetVantaPowerActivateGems>(kind, payload);
        if (!e) return;
        // The ids are copied at once, so the recorded window doesn't depend on how long the sender
        // keeps its table. A null table is recorded as an empty list.
        const auto* table = static_cast<const SVantaPowerGemTable*>(e->m_pGemIDs);
        SWindow w{e->m_iPlayerIndex, e->m_bAlternate != 0, {}};
        for (u32 i = 0; table && i < table->m_uCount; ++i) w.gems.push_back(table->m_auGems[i]);
        windows.push_back(w);
    }
    template <typename T>
    std::unique_ptr<T> Make(const char* name) {
        // Creating by name goes through the type registry, as opposed to a plain new. If the name
        // gives nothing or another type, the object is deleted and null returned, which the
        // callers must check before use.
        IObject* o = TypeRegistry::Create(name);
        T* t = dynamic_cast<T*>(o);
        EXPECT_NE(t, nullptr) << name;
        if (!t) {
            delete o;
            return nullptr;
        }
        t->Bind(&args, SVantaBindArgs::kTag);
        return std::unique_ptr<T>(t);
    }
    // The song is at now; the guitarist's highway looks ahead this far and
    // ends at far.
    void View(f32 now, f32 ahead, f32 far) {
        time->SetTime(now);
        CHUDToGameGameponentData hud;
        // The HUD data is indexed by player, so slot 1 is the guitarist's. Both calls in these
        // tests pass a far end equal to now plus the look-ahead.
        hud.players[1].highwayVisible = 1;
        hud.players[1].viewStart = now;
        hud.players[1].viewEnd = far;
        hud.players[1].timeAhead = ahead;
        EventManager::Instance().Post(CEventName(CHUDToGameGameponentData::kPublishName), SEventArg::Payload(&hud));
    }
    // The gem ids of chart positions.
    std::vector<u32> Ids(const std::vector<u32>& positions) const {
        // Expected gems are written as chart positions and turned into ids here, because the
        // events carry ids. A position without a gem is skipped, which would make the expected
        // list too short.
        std::vector<u32> ids;
        const SGemArray& gems = CGuitarGameponent::GetGemStream(0)->GetSongGems();
        for (u32 p : positions)
            if (const GemRecord* gem = gems.Get(i32(p))) ids.push_back(gem->m_uId);
        return ids;
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    CPlayer* guitarist = nullptr;
    // The commands are bound to the address of args, which in turn points at params and record, so
    // all three are members and outlive the commands made in the tests.
    CEquipableItemInitParams params;
    CVantaPowerData record;
    SVantaBindArgs args;
    std::unique_ptr<CGuitarGameponent> g;
    std::vector<SWindow> windows;
};

// The window starts now, or past what the highway already shows; it lasts
// the player's "Time", or to the song's end for a time of 0; leaving the
// state clears from now with the Expert window.
TEST_F(GemCommands, ActivateGemsMarksItsWindowOncePerEntryAndClearsItOnLeaving) {
    struct SCase {
        const char* what;
        i32 activation;
        f32 playersTime, expertTime;
        std::vector<u32> marked, cleared;
    } cases[] = {
        {"now, 3 seconds", EVantaPowerGemActivationTimeImmediate, 3.0f, 5.0f, {0, 1, 2}, {0, 1, 2, 3}},
        {"past the look-ahead", EVantaPowerGemActivationTimeHighwayViewFuture, 3.0f, 5.0f, {2, 3}, {0, 1, 2, 3}},
        {"to the song's end", EVantaPowerGemActivationTimeImmediate, 0.0f, 0.0f, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        guitarist->SetDifficulty(i32(kHardLevel), true);
        auto gems = Make<CTransitionCommand_ActivateGems>("CTransitionCommand_ActivateGems");
        ASSERT_NE(gems, nullptr);
        gems->m_eActivationTime = c.activation;
        // Difficulties that must not be read get 99 seconds. A window of that length would take in
        // the gem at 30 and give the first two cases away.
        for (u32 d = 0; d < 5; ++d) gems->m_time.PushBack(d == kHardLevel ? c.playersTime : d == kExpert ? c.expertTime : 99.0f);
        View(1.0f, 2.0f, 3.0f);
        windows.clear();
        gems->Enter();
        gems->Execute();
        // Executing again within the same entry must not post a second window.
        gems->Execute();
        ASSERT_EQ(windows.size(), 1u) << "once per entry";
        EXPECT_EQ(windows[0].player, 1);
        EXPECT_TRUE(windows[0].flag);
        EXPECT_EQ(windows[0].gems, Ids(c.marked));
        // Leaving posts the clearing window, with the same player and the flag off.
        gems->Exit();
        ASSERT_EQ(windows.size(), 2u);
        EXPECT_EQ(windows[1].player, 1);
        EXPECT_FALSE(windows[1].flag);
        EXPECT_EQ(windows[1].gems, Ids(c.cleared));
        // Entering again lets the command mark once more. The command then goes out of scope
        // without Exit, and the next case starts from an emptied list.
        gems->Enter();
        gems->Execute();
        EXPECT_EQ(windows.size(), 3u) << "a new entry marks again";
    }
}

TEST_F(GemCommands, DeactivateGemsClearsFromNowOrPastTheLookAheadToTheEnd) {
    struct SCase {
        i32 deactivation;
        std::vector<u32> cleared;
    } cases[] = {{EVantaPowerGemActivationTimeImmediate, {1, 2, 3, 4}},
                 {EVantaPowerGemActivationTimeHighwayViewFuture, {3, 4}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.deactivation);
        auto gems = Make<CTransitionCommand_DeactivateGems>("CTransitionCommand_DeactivateGems");
        ASSERT_NE(gems, nullptr);
        gems->m_eDeactivationTime = c.deactivation;
        View(2.0f, 3.0f, 5.0f);
        windows.clear();
        // Executed without Enter: this command needs no entry to post its window.
        gems->Execute();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_FALSE(windows[0].flag);
        EXPECT_EQ(windows[0].player, 1);
        EXPECT_EQ(windows[0].gems, Ids(c.cleared));
    }
}

// A step asks for the next difficulty, at once or where the highway ends;
// none is asked below Beginner or above Expert.
TEST_F(GemCommands, DifficultyStepsAskForTheNextDifficultyWithinTheFive) {
    struct SCase {
        const char* type;
        i32 difficulty;
        i32 activation;
        i32 asked;  // -1: nothing asked
        // An immediate step is recorded with time 0, not with the song time of 2. A step at the
        // highway's end gets 5, which is also 2 + 3. The value is not read where nothing is asked.
        f32 at;
    } cases[] = {
        {"CTransitionCommand_DifficultyDown", 0, EVantaPowerGemActivationTimeImmediate, -1, 0.0f},
        {"CTransitionCommand_DifficultyDown", 2, EVantaPowerGemActivationTimeImmediate, 1, 0.0f},
        {"CTransitionCommand_DifficultyDown", 4, EVantaPowerGemActivationTimeHighwayViewFuture, 3, 5.0f},
        {"CTransitionCommand_DifficultyUp", 4, EVantaPowerGemActivationTimeImmediate, -1, 0.0f},
        {"CTransitionCommand_DifficultyUp", 0, EVantaPowerGemActivationTimeImmediate, 1, 0.0f},
        {"CTransitionCommand_DifficultyUp", 3, EVantaPowerGemActivationTimeHighwayViewFuture, 4, 5.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " from " + std::to_string(c.difficulty));
        // The cases share one guitarist, and the counts below expect no switch left over from the
        // case before.
        guitarist->SetDifficulty(c.difficulty, true);
        IObject* o = TypeRegistry::Create(c.type);
        // Ownership is taken before the cast, so the object is still deleted when the cast fails
        // and the assertion leaves the test.
        std::unique_ptr<IObject> owned(o);
        auto* step = dynamic_cast<CCommandHelperBase*>(o);
        ASSERT_NE(step, nullptr);
        // The two step types have separate fields for the activation time, so each is tried and
        // the one that matches is set.
        if (auto* down = dynamic_cast<CTransitionCommand_DifficultyDown*>(step)) down->m_eActivationTime = c.activation;
        if (auto* up = dynamic_cast<CTransitionCommand_DifficultyUp*>(step)) up->m_eActivationTime = c.activation;
        step->Bind(&args, SVantaBindArgs::kTag);
        // The HUD publishes its highways every frame; the step keeps the last.
        View(2.0f, 3.0f, 5.0f);
        step->Execute();
        const CPlayerDataDifficulty* d = guitarist->Find<CPlayerDataDifficulty>();
        ASSERT_NE(d, nullptr);
        if (c.asked < 0) {
            // At either end of the range the step adds no switch at all, not even one to the same
            // difficulty.
            EXPECT_EQ(d->m_uSwitchCount, 0u);
            continue;
        }
        ASSERT_EQ(d->m_uSwitchCount, 1u);
        EXPECT_EQ(d->m_aSwitches[0].difficulty, c.asked);
        EXPECT_EQ(d->m_aSwitches[0].time, c.at);
    }
}

}  // namespace
