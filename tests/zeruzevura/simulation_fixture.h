/*
 * Builds small charts in memory and prepares a ruleset, loaded from the guitar gamehaviour files,
 * to play them under hand-picked configurations. A test fills an SChart, and Song() numbers its
 * gems and sections and hands out pointer arrays that the chart still owns. RulesTest sets up
 * process-wide state first (events, services, game type, touch flag, configurations) and loads the
 * ruleset last. TearDown releases the ruleset before it withdraws the services and the scoring
 * link.
 */
#pragma once
// The play rules as a zeruzevura runs them: the shipped guitar logic and
// scoring gamehaviours as one ruleset, small score, streak and timing
// configurations with numbers easy to work by hand, the players'
// statistics installed, and charts built in code.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/config/guitar_config.h"
#include "game/config/score_config.h"
#include "game/config/touch_play.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/rulesets.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/types/gameplay_registration.h"
#include "multiplayer/zeruzevuras/zeruzevura_simulation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ZeruzevuraTest {

// Also the last index of the five-entry difficulty arrays filled in SetUp.
constexpr u32 kExpert = 4;
// Expert's first row (buttons 0-2, fret bits 0-2) and the second row's
// first (button 3, fret bit 3).
constexpr u32 kGreen = 59, kRed = 61, kYellow = 63, kBlue = 60;

inline GemRecord Note(u32 type, f32 time, u32 difficulty = kExpert) {
    GemRecord g;
    // The difficulty sits above the low 11 bits, so a type must stay below 2048. A green Expert
    // note is 59 | (4 << 11) = 8251.
    g.m_uFlags = type | (difficulty << 11);
    g.m_fTime = time;
    // The end equals the start, so the note has no length. A test that wants a held note must move
    // m_fEnd itself.
    g.m_fEnd = time;
    return g;
}

// A vanta section of a difficulty: start and end.
inline GemRecord Section(f32 start, f32 end, u32 difficulty = kExpert) {
    GemRecord g;
    // No type bits are set: an Expert section is just 4 << 11 = 8192, and its extent lies in the
    // two times.
    g.m_uFlags = difficulty << 11;
    g.m_fTime = start;
    g.m_fEnd = end;
    return g;
}

// Gems (with their ids) and sections, and the arrays a song hands over.
struct SChart {
    std::vector<GemRecord> gems;
    // Points into gems, so adding a gem or copying the chart after Song() leaves a song's pointers
    // stale; call Song() again after a change.
    std::vector<const GemRecord*> pointers;
    std::vector<GemRecord> sections;
    std::vector<const GemRecord*> sectionPointers;
    void Add(const GemRecord& g) { gems.push_back(g); }
    // One note per gem at the times, all of the type.
    void Singles(u32 type, f32 first, f32 step, u32 n) {
        // Each time is computed from the start and not summed up, so rounding errors do not pile
        // up over long runs. First 1, step 0.5 and n 3 give 1, 1.5 and 2.
        for (u32 i = 0; i < n; ++i) Add(Note(type, first + step * f32(i)));
    }
    SZeruzevuraSong Song(bool withSections = true) {
        // Cleared first, so a second call rebuilds the array instead of listing each gem twice.
        pointers.clear();
        for (u32 i = 0; i < gems.size(); ++i) {
            // The id is the index in insertion order; nothing is sorted here, so gems should be
            // added in the order the test wants.
            gems[i].m_uId = i;
            pointers.push_back(&gems[i]);
        }
        sectionPointers.clear();
        for (u32 i = 0; i < sections.size(); ++i) {
            sections[i].m_uId = i;
            sectionPointers.push_back(&sections[i]);
        }
        SZeruzevuraSong s;
        s.m_gems.m_ppGems = pointers.data();
        s.m_gems.m_uCount = u32(pointers.size());
        // Without sections only the flag changes; the array and its count are still handed over.
        s.m_bHasSections = withSections;
        s.m_sections.m_ppGems = sectionPointers.data();
        s.m_sections.m_uCount = u32(sectionPointers.size());
        s.m_szTrackName = "TST0001";
        return s;
    }
};

class RulesTest : public ::testing::Test {
protected:
    // Points per note, and the bonus share of a perfect hit.
    static constexpr u32 kNoteScore = 50;
    static constexpr f32 kPerfectShare = 0.5f;
    static constexpr u32 kNotesPerLevel = 4;
    static constexpr u32 kMaxMultiplier = 4;

    void SetUp() override {
        // The event manager is shared by every test in the process and TearDown leaves it running,
        // so only the first test to find it down starts it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        CPlayerServices::Install(&services);
        CurrentGameType = nullptr;
        TouchPlay::SetActive(false);
        GuitarScoringLink::Install();
        CStreakConfig& streak = *StreakConfig::Create();
        streak.StreakPerMultiplierLevel = kNotesPerLevel;
        streak.MaxMultiplier = kMaxMultiplier;
        streak.MaxStreakValue = 9999;
        for (u32 d = 0; d < 5; ++d) {
            for (u32 i = 0; i < 10; ++i) streak.StreakValue[d][i] = 1000 * (i + 1);
            streak.StreakIncrement[d] = 50;
        }
        CScoreConfig& score = *ScoreConfig::Create();
        score.SingleNoteScore = kNoteScore;
        score.PerfectHitPercentage = kPerfectShare;
        // Must be read before Create(), after which Get() would no longer be null. It records
        // whether TearDown has to destroy the configuration or leave one that was already there.
        ownsGuitar = GuitarConfig::Get() == nullptr;
        CGuitarConfig& guitar = *GuitarConfig::Create();
        for (u32 d = 0; d < 5; ++d) {
            guitar.PerfectHitTolerance[d] = guitar.TouchPerfectHitTolerance[d] = 0.05f;
            // Before and after, and touch and plain, all get different widths, so mixing them up
            // changes a result. An offset of 0.15 before a gem fits the touch tolerance of 0.2 but
            // not the plain 0.1.
            guitar.GemBeforeTolerance[d] = 0.1f;
            guitar.GemAfterTolerance[d] = 0.12f;
            guitar.TouchGemBeforeTolerance[d] = 0.2f;
            guitar.TouchGemAfterTolerance[d] = 0.25f;
            guitar.HeldNoteGracePeriod[d] = guitar.TouchHeldNoteGracePeriod[d] = 0.1f;
            guitar.StrumTimingWindow[d] = guitar.TouchStrumTimingWindow[d] = 0.05f;
            // Far more notes than a short chart has, which keeps both bonuses out of sums worked
            // by hand.
            guitar.NotesRequiredForStartBonus[d] = 1000;
            guitar.NotesRequiredForEndBonus[d] = 1000;
        }
        guitar.HOPOsAsTaps = 1;
        ruleset = LoadRuleset("guitar_logic.xml", "guitar_scoring.xml");
        ASSERT_TRUE(ruleset);
    }
    void TearDown() override {
        ruleset.Reset();
        GuitarScoringLink::Uninstall();
        if (ownsGuitar) GuitarConfig::Destroy();
        TouchPlay::SetActive(false);
        CPlayerServices::Install(nullptr);
    }

    static CGamehaviour* LoadGamehaviour(const char* file) {
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/rulesets/gamehaviours/" + file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. A
        // missing file reads as empty text and is named here.
        EXPECT_FALSE(text.empty()) << file;
        CGamehaviourFile reader;
        CGamehaviour* g = nullptr;
        EXPECT_EQ(reader.LoadFromText(text.data(), text.size(), g, nullptr, 0), 0u) << file;
        return g;
    }
    static Pointer<CRuleset> LoadRuleset(const char* logic, const char* scoring) {
        Pointer<CRuleset> r(new CRuleset());
        r->m_pLogic = LoadGamehaviour(logic);
        r->m_pScoring = LoadGamehaviour(scoring);
        // A half-loaded ruleset is dropped, so SetUp's assertion stops the test instead of letting
        // it run with a null gamehaviour.
        if (!r->m_pLogic || !r->m_pScoring) r.Reset();
        return r;
    }
    // Every gem hit, or none.
    static std::vector<u8> All(u8 value) { return std::vector<u8>(ZeruzevuraLimits::kGems, value); }

    CPlayerServices services;
    // Stays false when SetUp stops early; TearDown still runs then and must not destroy a
    // configuration this test did not create.
    bool ownsGuitar = false;
    Pointer<CRuleset> ruleset;
};

}  // namespace ZeruzevuraTest
