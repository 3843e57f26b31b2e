#pragma once
// A played song for the rival guitar players: two guitarists (player 0 the
// local one, player 1 the free second slot), the real guitar judgement of
// both roles with its controller traits, and a rival-play component whose
// published input reaches the judgement the way a player's does. Frames
// step the game clock by a fixed step; what the judgement made of the
// rival's chords is collected by chord index.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/rules/remote_guitar_play.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "tests/config/config_fixture.h"
#include "tests/support/event_count.h"
#include "tests/support/judgement_logic.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace RivalPlay {

constexpr f32 kStep = 1.0f / 60.0f;
constexpr i32 kExpert = 4;
// Expert's first row (buttons 0-2).
constexpr u32 kGreen = 59, kRed = 61, kYellow = 63;

inline GemRecord Gem(u32 type, f32 time, u32 difficulty = kExpert) {
    GemRecord g;
    g.m_uFlags = type | (difficulty << 11);
    g.m_fTime = time;
    g.m_fEnd = time;
    return g;
}

// Four Expert single notes: chords 0 to 3.
inline std::vector<GemRecord> FourChords() {
    return {Gem(kGreen, 1.0f), Gem(kRed, 1.5f), Gem(kYellow, 2.0f), Gem(kGreen, 3.0f)};
}

inline bool TakesPart(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

// Copies of every payload of one class posted under an event.
template <typename T>
class CCapture {
public:
    explicit CCapture(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name.c_str(), EventDelegate(this, &CCapture::On));
    }
    ~CCapture() { EventManager::Instance().Unsubscribe(m_name.c_str(), EventDelegate(this, &CCapture::On)); }
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;
    std::vector<T> seen;

private:
    void On(u32, u32 kind, u32, uptr value) {
        if (const T* p = PayloadAs<T>(kind, value)) seen.push_back(*p);
    }
    std::string m_name;
};

struct SPlayed {
    std::set<i32> hit;     // chord indices judged hit
    std::set<i32> missed;  // chord indices judged missed
    u32 frames = 0;
};

class Fixture : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameplayRegistration::EnsureRegistered();
        Write(CGuitarConfig::kPath, ConfigDoc(GuitarWindows()));
        players = CGamePlayers::Create();
        clock = CreateGameTimeRecord();
        config = GameConfig::Create();
        CGuitarGameponent::SetPlayTest(&TakesPart);
        local = players->AddPlayer(0, 1u << kRoleGuitar, 10);
        second = players->AddPlayer(1, 1u << kRoleGuitar, 11);
        ASSERT_TRUE(local && second);
        second->SetDifficulty(kExpert, true);
    }
    void TearDown() override {
        CGuitarGameponent::SetPlayTest(nullptr);
        GameConfig::Destroy();
        DestroyGameTimeRecord();
        CGamePlayers::Destroy();
        GuitarConfig::Destroy();
        ConfigFiles::TearDown();
    }

    static void Post(const char* name, IObject& payload) {
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
    }
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
    static void BeginSong(bool playing = true) {
        CEventDataSongBegin begin;
        begin.m_iSessionValue = 0;  // the track's slot
        begin.m_bStageSong = playing;
        Post("EVENT_SONG_BEGIN", begin);
    }

    // The rival component and the guitar in a set, the component first as
    // the channel set-up orders them. before runs once all is linked and
    // before the song begins (the join); each frame runs atFrame(time)
    // before the set's update.
    SPlayed Play(CRivalGuitarPlayBase& rival, const std::function<void(const GuitarRoleRecords::Table&)>& before,
                 const std::vector<GemRecord>& chart, f32 end, const std::function<void(f32)>& atFrame = {}) {
        SPlayed result;
        CGameponentSet set;
        EXPECT_EQ(set.Initialise(8, nullptr), 0u);
        auto g = std::make_unique<CGuitarGameponent>();
        EXPECT_EQ(set.Add(&rival), 0u);
        EXPECT_EQ(set.Add(g.get()), 0u);
        CEventListenerGroup& group = set.GetListenerGroup();
        CGuitarGameponent::LinkInputData(*g, CRivalGuitarPlayBase::kPublishName, group);
        EXPECT_EQ(group.SubscribeAll(), 0u);
        GuitarRoleRecords::Table records;
        for (u32 r = 0; r < GuitarRoleRecords::kRoles; ++r)
            records[r] = {&g->GetStream(), r, CGuitarGameponent::GetChordStateTable(r),
                          CGuitarGameponent::GetGemStateTable(r)};
        Pointer<CRuleset> ruleset(new CRuleset());
        ruleset->m_pLogic = MakeJudgementLogic();
        g->GetRulesetData().SetSlot(1, ruleset);
        g->LoadChartGems(chart, 0.0f, 100.0f, 0);
        g->PreparePlayers();
        if (before) before(records);
        BeginSong();
        f32 t = 0.0f;
        while (t < end) {
            t += kStep;
            clock->SetTime(t);
            if (atFrame) atFrame(t);
            set.Update(kStep);
            ++result.frames;
            const CGuitaristData& d = g->GetGuitarData().guitarists[1];
            for (u32 i = 0; i < d.hitCount && i < CGuitaristData::kListSize; ++i)
                if (d.hits[i].m_uValid && d.hits[i].m_uNewHit) result.hit.insert(d.hits[i].m_iChordIndex);
            for (u32 i = 0; i < d.missCount && i < CGuitaristData::kListSize; ++i)
                if (d.misses[i].m_uValid && d.misses[i].m_uCountsAsMiss) result.missed.insert(d.misses[i].m_iChordIndex);
        }
        Post("EVENT_SONG_END");
        group.UnsubscribeAll();
        set.Shutdown();
        return result;
    }

    CGamePlayers* players = nullptr;
    CGameTimeRecord* clock = nullptr;
    CGameConfig* config = nullptr;
    CPlayer* local = nullptr;
    CPlayer* second = nullptr;
};

}  // namespace RivalPlay
