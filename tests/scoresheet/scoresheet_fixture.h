/*
 * Supplies the player list, game clock and statistics that scoring reads, so a test can set them
 * by hand and watch the outcome. SetUp creates the shared records before it installs the sources
 * and subscribes the winner log; TearDown undoes those steps in reverse. Tests add players through
 * Guitarist or Singer, give them numbers through Stats and send song events through Post. A
 * ruleset from ScoringRuleset carries one trait whose points and update count show whether a
 * gamehaviour ran and which line it scored.
 */
#pragma once
// Players, the game-time record and the score sheet's sources, with a small
// scoring gamehaviour of the tests' own: one update element that adds its
// points to the bound player's line every frame.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/payload/player_payloads.h"
#include "game/rules/rulesets.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// Adds its points to the bound line each update; answers its result.
class CTestScoreTrait final : public IGamehaviour_Update {
    ENGINE_TYPE(CTestScoreTrait)
public:
    u32 Bind(void* owner, u32 value) override {
        // The owner comes in as an untyped pointer and is read as an IObject, so the caller must
        // pass that base. The kind is checked before the downcast; a null owner or another kind
        // leaves m_pBinding null, and Update then counts without scoring.
        auto* o = static_cast<IObject*>(owner);
        m_pBinding = o && o->GetTypeInfo()->IsKindOf(CScoringBinding::s_TypeInfo.NameHash())
                         ? static_cast<CScoringBinding*>(o)
                         : nullptr;
        m_uBoundValue = value;
        ++m_uBinds;
        return 0;
    }
    u32 Update(f32) override {
        ++m_uUpdates;
        // The line is looked up again on each update, not kept from Bind, so a binding without a
        // line is tolerated.
        if (CScoreData* line = m_pBinding ? m_pBinding->GetLine() : nullptr)
            line->SetScore(line->GetScore() + m_uPoints);
        return m_uResult;
    }

    CScoringBinding* m_pBinding = nullptr;
    u32 m_uBoundValue = 0;
    u32 m_uBinds = 0;
    u32 m_uUpdates = 0;
    u32 m_uPoints = 100;
    u32 m_uResult = 0;
};

class CTestScoringSources final : public IScoringSources {
public:
    bool GetGuitarStatistics(const CPlayer& player, SGuitarStatisticsView& out) override {
        // Keyed by user ID, not slot. Guitarist and Stats both use slot + 1, so slot 2 is found
        // under key 3.
        auto it = stats.find(player.GetUserID());
        if (it == stats.end()) return false;
        out = it->second;
        return true;
    }
    bool GetLastPlayableGemEnd(const CGameponentDataTrack&, f32& end) override {
        if (!hasTrack) return false;
        end = lastGemEnd;
        return true;
    }
    std::map<u32, SGuitarStatisticsView> stats;
    bool hasTrack = true;
    f32 lastGemEnd = 10.0f;
};

// Every payload posted under one name, as the listeners saw it.
class CWinnerLog {
public:
    void OnEvent(u32, u32 kind, u32, uptr value) {
        kinds.push_back(kind);
        // The event value is the address of an IObject. An event without one is logged as -99,
        // which can't be mistaken for the -1 that means no player.
        const auto* e = value ? static_cast<const CEventDataGuitarPlayer*>(reinterpret_cast<IObject*>(value)) : nullptr;
        playerIndices.push_back(e ? e->m_iPlayerIndex : -99);
        roleIndices.push_back(e ? e->m_iGuitarIndex : -99);
        players.push_back(e ? e->m_pPlayer : nullptr);
    }
    std::vector<u32> kinds;
    std::vector<i32> playerIndices, roleIndices;
    std::vector<CPlayer*> players;
};

class ScoreSheetTest : public testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        time = CreateGameTimeRecord();
        IScoringSources::Install(&sources);
        EventManager::Instance().Subscribe(ScoringEvents::kWinner, EventDelegate(&winners, &CWinnerLog::OnEvent));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe(ScoringEvents::kWinner, EventDelegate(&winners, &CWinnerLog::OnEvent));
        // The sources are a member of this fixture, so the installed pointer must be cleared
        // before the fixture goes away.
        IScoringSources::Install(nullptr);
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
    }

    CPlayer* Guitarist(i32 slot, bool activate = true) {
        // Roles are a bit mask, one bit per role, and the user ID is slot + 1, so slot 0 never
        // gets ID 0.
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
        if (p && activate) p->Activate();
        return p;
    }
    CPlayer* Singer(i32 slot) { return players->AddPlayer(slot, 1u << kRoleVocals, u32(slot + 1)); }
    void Stats(i32 slot, u32 score, bool live = true, u32 multiplier = 1, f32 factor = 1.0f) {
        SGuitarStatisticsView v;
        v.m_bLive = live;
        v.m_uScore = score;
        v.m_uMultiplier = multiplier;
        v.m_fMultiplierFactor = factor;
        sources.stats[u32(slot + 1)] = v;
    }

    // A ruleset whose scoring gamehaviour is one state holding one test trait.
    static Pointer<CRuleset> ScoringRuleset(CTestScoreTrait*& trait, const char* name = "Scoring") {
        // Builds the chain from the top down: gamehaviour, state container, one named state,
        // update container, trait. The trait also goes back to the caller as a raw pointer, for
        // setting its points and result and reading its counters.
        auto* g = new CGamehaviour();
        g->m_pStates = new CGamehaviour_StateContainer();
        auto* state = new CGamehaviour_State();
        state->SetName(name);
        state->m_pUpdates = new CGamehaviour_UpdateContainer();
        trait = new CTestScoreTrait();
        state->m_pUpdates->m_updates.Append(trait);
        g->m_pStates->m_states.Append(state);
        Pointer<CRuleset> r(new CRuleset());
        r->m_pScoring = g;
        return r;
    }

    static void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* time = nullptr;
    CTestScoringSources sources;
    CWinnerLog winners;
};
