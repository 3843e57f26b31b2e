/*
 * Supplies the pieces singing tests are put together from: events are pushed into a chart, a list
 * of trait names is turned into a gamehaviour, and analysis samples are fed to it while the test
 * moves the clock. SingingTest sets up and takes down the global state around this, the players
 * and the clock; statistics exist once AddVocalist has run. CEventLog stands beside it and records
 * named events for as long as it lives.
 */
#pragma once
// A vocal chart built in code, the singing records over it, a vocalist and
// the game clock, and gamehaviours made of the singing traits.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/singing_parameters.h"
#include "game/rules/singing_records.h"
#include "game/rules/singing_traits.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/track/track_events.h"
#include "game/types/gameplay_registration.h"
#include "tests/singing/gamehaviour_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Singing {

// Pitch 128 takes the id 256 + 128 = 384, so a phrase does not collide with it.
constexpr u32 kPhrase = 385;

// Vocal chart events in queue order; note ids are 256 + pitch.
struct SChart {
    CTrackEventQueues queues;
    // Shared by phrases, notes and codes, so the numbers follow the order of the calls.
    u32 next = 0;
    void Phrase(f32 start, f32 end) { queues.Push(CTrackEventQueues::kVocalNotes, {kPhrase, start, end, next++, 0, 0}); }
    void Note(f32 start, f32 end, u32 pitch) {
        queues.Push(CTrackEventQueues::kVocalNotes, {256 + pitch, start, end, next++, 0, 0});
    }
    void Code(f32 start, f32 end, u32 code) { queues.Push(CTrackEventQueues::kVocalNotes, {code, start, end, next++, 0, 0}); }
};

// A gamehaviour of one state running the named traits in order.
inline CGamehaviour* LoadGamehaviour(const std::vector<std::string>& traits, void* owner = nullptr) {
    const std::string text = GamehaviourText(traits);
    CGamehaviourFile file;
    file.Set("singing.xml", nullptr);
    // Stays null unless the loader sets it; the caller owns the result.
    CGamehaviour* g = nullptr;
    EXPECT_EQ(file.LoadFromText(text.data(), text.size(), g, owner, 0), 0u);
    return g;
}

// One analysis sample.
inline CSingerSingingAnalysisData Sample(f32 noteValue, i32 detection, u8 rap = 0, f32 richness = 0.0f) {
    CSingerSingingAnalysisData s;
    s.m_note.noteValue = noteValue;
    // Rounds to the nearest note: 61.9 becomes 62 with a deviation of about -0.1.
    s.m_note.noteNumber = u32(noteValue + 0.5f);
    s.m_note.deviation = noteValue - f32(s.m_note.noteNumber);
    s.m_iDetection = detection;
    s.m_uRap = rap;
    s.m_fHarmonicRichness = richness;
    return s;
}

// Records the posts of some events by name, in order.
class CEventLog {
public:
    explicit CEventLog(const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            // Each listener has its own allocation, so the address given to the delegate holds
            // when the vector grows.
            m_listeners.push_back(std::make_unique<SListener>(SListener{this, n}));
            EventManager::Instance().Subscribe(n.c_str(), EventDelegate(m_listeners.back().get(), &SListener::On));
        }
    }
    ~CEventLog() {
        // Builds a delegate from the same listener and method as the subscribed one; this has to
        // happen before the listeners are freed.
        for (auto& l : m_listeners)
            EventManager::Instance().Unsubscribe(l->name.c_str(), EventDelegate(l.get(), &SListener::On));
    }
    size_t Count(const std::string& name) const {
        size_t c = 0;
        for (const std::string& p : posts)
            if (p == name) ++c;
        return c;
    }
    // The three lists grow together in On, so one index names the same post in each. A payload is
    // the bare value and keeps no object alive.
    std::vector<std::string> posts;
    std::vector<uptr> payloads;
    std::vector<u32> kinds;

private:
    struct SListener {
        CEventLog* log;
        std::string name;
        void On(u32, u32 kind, u32, uptr value) {
            log->posts.push_back(name);
            log->kinds.push_back(kind);
            log->payloads.push_back(value);
        }
    };
    std::vector<std::unique_ptr<SListener>> m_listeners;
};

class SingingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown leaves the manager running, so a later test finds it initialised.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        players = CGamePlayers::Create();
        clock = CreateGameTimeRecord();
    }
    void TearDown() override {
        // The statistics were made from a player, so they go before the players do.
        stats.reset();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
    }
    // The vocalist in slot 1, activated, with its statistics container.
    CPlayer* AddVocalist() {
        CPlayer* p = players->AddPlayer(1, 1u << kRoleVocals, 7);
        p->Activate();
        stats = std::make_unique<CPlayerStatistics>(p);
        return p;
    }
    CVocalStatistics* Vocal() const { return stats ? stats->GetVocalStatistics() : nullptr; }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* clock = nullptr;
    std::unique_ptr<CPlayerStatistics> stats;
};

}  // namespace Singing
