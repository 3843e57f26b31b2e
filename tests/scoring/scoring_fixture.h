/*
 * Builds the world the scoring tests run in and takes it down again after each test. SetUp
 * installs the services, fills the configurations with small round numbers, adds the guitar player
 * and then creates the statistics that depend on that player. Tests act by posting events or by
 * queueing hits in the scoring context for a rule made with Bound, and read the outcome from
 * state, from scoring or from a CPostRecorder. The event manager is initialised once and stays up
 * between tests, so whatever subscribes to it has to unsubscribe before it dies.
 */
#pragma once
// A small scoring configuration, one guitar player on slot 0 with its
// statistics container, a scoring context and the scoring data, and a
// recorder of the events the rules post.
#include "core/event/event_manager.h"
#include "game/config/guitar_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/score_config.h"
#include "game/config/touch_play.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_rules.h"
#include "game/types/rules_unit.h"
#include "game/session/game_time.h"
#include "game/session/game_to_hud.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/services/game_transitions.h"
#include "hud/views/hud_popup_availability.h"
#include "hud/views/hud_render_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A flat copy of the payload fields the tests look at. Indices start at -2 because -1 is a value
// the rules really post, so -2 shows that the payload had no such field.
struct SPosted {
    std::string name;
    i32 index = -2;
    CPlayer* player = nullptr;
    i32 oldMultiplier = 0, newMultiplier = 0;
    f32 oldModifier = 0.0f, newModifier = 0.0f;
    u32 streak = 0;
    i32 guitarIndex = -2;
    std::string title, text;
    u32 popupType = 0;
    i32 popupSlot = -2;
    std::string path;
    i32 errorKind = -2;
};

// Subscribes one handler to several event names and tells them apart by the context number, which
// is the position in m_names. The delegates hold this object's address, so it must stay where it
// was built until the destructor unsubscribes them.
class CPostRecorder {
public:
    explicit CPostRecorder(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CPostRecorder::Record), i);
    }
    ~CPostRecorder() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPostRecorder::Record));
    }
    std::vector<SPosted> posts;
    std::vector<SPosted> Named(const std::string& n) const {
        std::vector<SPosted> out;
        for (const SPosted& p : posts)
            if (p.name == n) out.push_back(p);
        return out;
    }
    void Clear() { posts.clear(); }

private:
    // Gives null for a null object or one of another kind. IsKindOf is asked before the
    // static_cast because the cast itself checks nothing.
    template <class T>
    static const T* As(const IObject* o) {
        return o && o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash()) ? static_cast<const T*>(o) : nullptr;
    }
    void Record(u32 context, u32 kind, u32, uptr value) {
        SPosted p;
        p.name = m_names[context];
        // The value is an object address just for the two payload kinds; with anything else the
        // post is stored with its name and default fields.
        const IObject* o = (kind == kEventArgPayload || kind == kEventArgPayload2) && value
                               ? reinterpret_cast<const IObject*>(value)
                               : nullptr;
        // The checks are separate and not an else chain, since one payload can be of several
        // kinds: a multiplier change also fills the player fields. Values are copied now because
        // payloads may be locals of the poster.
        if (const auto* e = As<CEventDataPlayer>(o)) {
            p.index = e->m_iPlayerIndex;
            p.player = e->m_pPlayer;
        }
        if (const auto* e = As<CEventDataMultiplierChange>(o)) {
            p.oldMultiplier = e->m_iPreviousMultiplier;
            p.newMultiplier = e->m_iMultiplier;
            p.oldModifier = e->m_fPreviousModifier;
            p.newModifier = e->m_fModifier;
        }
        if (const auto* e = As<CEventDataGuitarPlayer>(o)) p.guitarIndex = e->m_iGuitarIndex;
        if (const auto* e = As<CEventDataGuitarPlayerStreak>(o)) p.streak = e->m_uStreak;
        if (const auto* e = As<CEventDataPopupMessageRequested>(o)) {
            p.title = e->m_szTitle;
            p.text = e->m_szText;
            p.popupType = e->m_uPopupType;
            p.popupSlot = e->m_iHighwaySlot;
        }
        if (const auto* e = As<CEventDataTrackAssetError>(o)) {
            p.path = e->m_szPath.c_str();
            p.errorKind = e->m_iErrorKind;
        }
        posts.push_back(p);
    }
    std::vector<std::string> m_names;
};

// The published track figures and the crowd entry, as the track side gives them.
class CTestTrackSource : public ITrackScoreSource {
public:
    STrackScoreFigures figures;
    SCrowdTrackEntry entry;
    SCrowdTransition transition;
    bool hasEntry = true;
    STrackScoreFigures* GetTrackFigures() override { return &figures; }
    bool GetCurrentEntry(SCrowdTrackEntry& out) override {
        if (!hasEntry) return false;
        out = entry;
        // An entry without a transition gets the source's own, so a successful call never hands
        // out a null one. The pointer stays good as long as this source lives.
        if (!out.transition) out.transition = &transition;
        return true;
    }
};

class ScoringTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        CPlayerServices::Install(&services);
        clock = CGameTimeRecord::Create();
        players = CGamePlayers::Create();
        CurrentGameType = nullptr;
        TouchPlay::SetActive(false);

        // These values are written for every test because tests change them and TearDown does not
        // restore them. The streak tests count on 10 notes per level and a maximum of 4.
        CStreakConfig& streak = *StreakConfig::Create();
        streak.StreakPerMultiplierLevel = 10;
        streak.MaxMultiplier = 4;
        streak.MaxStreakValue = 9999;
        for (u32 d = 0; d < 5; ++d) {
            // The row runs 10, 20 and so on to 100, the same for all five difficulties.
            for (u32 i = 0; i < 10; ++i) streak.StreakValue[d][i] = 10 * (i + 1);
            streak.StreakIncrement[d] = 50;
        }
        CScoreConfig& score = *ScoreConfig::Create();
        score.SingleNoteScore = 50;
        score.PerfectHitPercentage = 0.5f;
        score.PointsPerHeldNoteSegment = 10;
        score.HeldNoteSegmentLength = 1.0f;
        score.OneStar = 10;
        score.TwoStar = 20;
        score.ThreeStar = 30;
        score.FourStar = 40;
        score.FiveStar = 50;
        score.TwoThumbsDown = 10;
        score.OneThumbDown = 20;
        score.OneThumbUp = 30;
        score.TwoThumbsUp = 40;
        score.RockHand = 50;
        CGuitarConfig& guitar = *GuitarConfig::Create();
        for (u32 d = 0; d < 5; ++d) {
            guitar.PerfectHitTolerance[d] = 0.05f;
            guitar.TouchPerfectHitTolerance[d] = 0.05f;
            guitar.GemBeforeTolerance[d] = 0.1f;
            guitar.GemAfterTolerance[d] = 0.1f;
            guitar.NotesRequiredForStartBonus[d] = 30;
            guitar.NotesRequiredForEndBonus[d] = 20;
        }
        ITrackScoreSource::Install(&track);
        track.figures.hasStatistics = true;
        track.figures.hasRecord = true;
        for (u32 d = 0; d < 5; ++d) {
            track.figures.maxScore[d] = 10000;
            track.figures.noteCount[d] = 400;
        }

        // The second argument is a mask of roles, hence the shift. The player must exist before
        // the statistics, which are built around its pointer.
        player = players->AddPlayer(0, 1u << kRoleGuitar, 1);
        ASSERT_NE(player, nullptr);
        player->SetDifficulty(4, true);
        player->SetMenuDifficulty(4);
        stats = std::make_unique<CPlayerStatistics>(player);
        state = stats->GetGuitarStatistics();
        context.player = player;
        context.roleIndex = 0;
        // The HUD's own answer to the game's pop-up requests: the guitar
        // player's highway is drawn in render slot 0.
        slots.m_aiSlots[0] = 0;
        popups.SetSlots(&slotView);
        CGameTransitions::SetPopups(&popups);
    }
    void TearDown() override {
        CGameTransitions::SetPopups(nullptr);
        // The statistics go before CGamePlayers::Destroy, since they were built on a player from
        // that collection. The services, installed first, are removed last.
        stats.reset();
        ITrackScoreSource::Install(nullptr);
        CurrentGameType = nullptr;
        TouchPlay::SetActive(false);
        CGamePlayers::Destroy();
        CGameTimeRecord::Destroy();
        CPlayerServices::Install(nullptr);
    }

    // Without a payload an empty argument is sent. The payload is borrowed for the call: BeginSong
    // and EndSong pass the address of a local, so handlers must be done with it when Post returns.
    void Post(const char* name, IObject* payload = nullptr, u32 word = kEventArgPayload) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload, word) : SEventArg{});
    }
    void BeginSong(const char* name = "TST0001") {
        CEventDataSongBegin e;
        e.m_szTrackName = name;
        e.m_iTrackValueA = 3;
        Post("EVENT_SONG_BEGIN", &e);
    }
    void EndSong() {
        CEventDataSongEnd e;
        Post("EVENT_SONG_END", &e);
    }
    // A chord of n gems at time t; flags on every gem.
    static SScoringChord Chord(u32 n, f32 t, bool held = false, f32 length = 0.0f) {
        // Gem i gets lane i and id i. Chord(2, 1.0f, true, 0.5f) makes held gems in lanes 0 and 1
        // that start at 1.0 and end at 1.5; n must fit the gems array.
        SScoringChord c;
        c.count = n;
        for (u32 i = 0; i < n; ++i) {
            c.gems[i].time = t;
            c.gems[i].endTime = t + length;
            c.gems[i].lane = i;
            c.gems[i].id = i32(i);
            c.gems[i].held = held;
        }
        return c;
    }
    void Hit(const SScoringChord& chord, i32 index = 0, u32 sustain = 0, bool newHit = true) {
        // Stops before the write when the context is full. The assertion leaves just this helper,
        // and the test body runs on.
        ASSERT_LT(context.hitCount, CGuitarScoringContext::kEntries);
        SScoringHit& h = context.hits[context.hitCount++];
        // Wipes what an earlier hit may have left in the entry, so fields not set below hold their
        // defaults.
        h = SScoringHit();
        h.chordIndex = index;
        h.chord = chord;
        h.newHit = newHit ? 1 : 0;
        h.valid = 1;
        h.sustainMode = sustain;
    }
    // Makes a rule ready to run: binding comes before Enter, so the context and data are already
    // in place when the rule starts. Both belong to the fixture, which must outlive the rule.
    template <class T>
    std::unique_ptr<T> Bound() {
        auto rule = std::make_unique<T>();
        rule->BindScoring(&context, &scoring);
        rule->Enter();
        return rule;
    }
    // A field of slot 0's line, by the line's own numbers.
    u32 Entry(u32 field) const { return scoring.scores[0].Field(field); }

    CPlayerServices services;
    CGameTimeRecord* clock = nullptr;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    CTestTrackSource track;
    std::unique_ptr<CPlayerStatistics> stats;
    CHUDRenderSlots slots;
    CHUDRenderSlotView slotView{&slots};
    CHUDPopupAvailability popups;
    // Borrowed from stats and gone once stats is reset.
    CGuitarTrackScoreState* state = nullptr;
    CGuitarScoringContext context;
    CScoringGameponentData scoring;
};
