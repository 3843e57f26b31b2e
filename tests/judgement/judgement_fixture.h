/*
 * Builds a chart, a player and the guitar traits for each test, then runs the judgement one frame
 * at a time. A test fills a chart, passes it to Load once SetUp is done, and then calls Frame with
 * rising song times and the input of that moment. Load ties the stream, the state tables and the
 * player into one context, and Frame moves the note window before the traits look at it. What the
 * traits decided is read back from the context, the state tables and the event log. Members are
 * shared by raw pointer, so TearDown takes them apart in a fixed order.
 */
#pragma once
// A small guitar chart built in code, one player's judgement context and the
// traits in a ruleset's order, driven frame by frame with scripted input.
// Events the traits post are recorded by name, in order.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/config/guitar_config.h"
#include "game/config/touch_play.h"
#include "game/rules/guitar/gem_stream.h"
#include "game/rules/guitar/guitar_traits.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "tests/config/config_fixture.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Judgement {

constexpr u32 kExpert = 4;
// Expert's first row (buttons 0-2) and the open note.
constexpr u32 kGreen = 59, kRed = 61, kYellow = 63, kOpen = 69;
constexpr u32 kHammerOn = 1u << 15;

// Packs type, difficulty and extra bits into one flag word: Gem(kGreen, 1.0f) gives 59 | (4 << 11)
// = 8251. The type must stay below 2048 or it runs into the difficulty bits. A negative end means
// no sustain, and the end is then set to the gem's own time; an end of zero or more also sets the
// sustain bit.
inline GemRecord Gem(u32 type, f32 time, u32 difficulty = kExpert, f32 end = -1.0f, u32 extra = 0) {
    GemRecord g;
    g.m_uFlags = type | (difficulty << 11) | extra;
    g.m_fTime = time;
    g.m_fEnd = end < 0.0f ? time : end;
    if (end >= 0.0f) g.m_uFlags |= GemRecord::kSustainBit;
    return g;
}

// Gems with their ids, and the array the stream reads.
struct SChart {
    std::vector<GemRecord> gems;
    std::vector<const GemRecord*> pointers;
    SGemArray array;
    void Add(const GemRecord& g) { gems.push_back(g); }
    // Call it after the last Add. A later Add may move the vector's storage and leave the
    // collected pointers dangling, so Finish clears and gathers them afresh each time. The array
    // borrows from this chart, which must stay alive while the array is read. Ids are the
    // positions in the order of adding, which is how tests index the state tables.
    const SGemArray& Finish() {
        pointers.clear();
        for (u32 i = 0; i < gems.size(); ++i) {
            gems[i].m_uId = i;
            pointers.push_back(&gems[i]);
        }
        array.m_ppGems = pointers.data();
        array.m_uCount = u32(pointers.size());
        return array;
    }
};

// Timing windows small enough to place frames exactly.
inline std::string SmallGuitarConfig(const char* hoposAsTaps = "1") {
    std::string body = std::string("<HOPOsAsTaps>") + hoposAsTaps + "</HOPOsAsTaps>";
    // Two prefixes, five difficulties and four values make 40 elements, such as
    // TouchGemAfterToleranceEasy. With 0.1 on both sides, a gem at 1.0 s has a window from about
    // 0.9 s to 1.1 s.
    for (const char* touch : {"", "Touch"})
        for (const char* d : {"Beginner", "Easy", "Medium", "Hard", "Expert"}) {
            const std::string t(touch);
            body += "<" + t + "GemBeforeTolerance" + d + ">0.1</" + t + "GemBeforeTolerance" + d + ">";
            body += "<" + t + "GemAfterTolerance" + d + ">0.1</" + t + "GemAfterTolerance" + d + ">";
            body += "<" + t + "HeldNoteGracePeriod" + d + ">0.1</" + t + "HeldNoteGracePeriod" + d + ">";
            body += "<" + t + "StrumTimingWindow" + d + ">0.05</" + t + "StrumTimingWindow" + d + ">";
        }
    return ConfigDoc(body);
}

// Events missing from this list never show up in a test's expected sequence, so a new event has to
// be added here before it can be checked.
inline const std::vector<const char*>& RecordedEvents() {
    static const std::vector<const char*> names = {
        "EVENT_GUITAR_STRUM", "EVENT_GUITAR_GOOD_STRUM", "EVENT_GUITAR_BAD_STRUM", "EVENT_GUITAR_HIT_NOTE",
        "EVENT_GUITAR_HIT_NOTE_BATCH", "EVENT_GUITAR_FAILED_RESET", "EVENT_GUITAR_MISSED_NOTE",
        "EVENT_PLAYER_PUNISHED", "EVENT_GUITAR_FAILED", "EVENT_GUITAR_HELD_NOTE_DROPPED",
        "EVENT_GUITAR_HELD_NOTE_STARTED", "EVENT_GUITAR_HELD_NOTE_ENDED",
        "EVENT_GUITAR_GOOD_TOUCH", "EVENT_GUITAR_BAD_TOUCH"};
    return names;
}

class CEventLog {
public:
    void Start() {
        for (const char* n : RecordedEvents()) {
            // Each listener has its own heap allocation because the delegate keeps its address;
            // stored by value, listeners would move when the vector grows.
            m_listeners.push_back(std::make_unique<SListener>(SListener{this, n}));
            EventManager::Instance().Subscribe(n, EventDelegate(m_listeners.back().get(), &SListener::On));
        }
    }
    // Unsubscribes with the same listener and method that Start used, before the listeners are
    // freed. A second call finds an empty list and does nothing.
    void Stop() {
        for (auto& l : m_listeners) EventManager::Instance().Unsubscribe(l->name, EventDelegate(l.get(), &SListener::On));
        m_listeners.clear();
    }
    // Hands over what was recorded since the last call and leaves the log empty, so each check
    // sees only newer events.
    std::vector<std::string> Take() { return std::exchange(m_events, {}); }

private:
    struct SListener {
        CEventLog* log;
        const char* name;
        void On(u32, u32, u32, uptr) { log->m_events.push_back(name); }
    };
    std::vector<std::unique_ptr<SListener>> m_listeners;
    std::vector<std::string> m_events;
};

// The trait order of a guitar ruleset: the strum-timer reducer stands before
// the result handler so a strum that never hits is reported in the frame
// its timer runs out.
template <typename... T>
void AddTraits(std::vector<std::unique_ptr<CGuitarTraitBase>>& out) {
    (out.push_back(std::make_unique<T>()), ...);
}

class JudgementTest : public ConfigFiles {
protected:
    // The traits advance by this step in each frame, whatever song time Frame gets: going from
    // 0.90 to 0.98 still counts as one step of 0.016 s.
    static constexpr f32 kStep = 0.016f;

    void SetUp() override {
        ConfigFiles::SetUp();
        // The event manager is a singleton that outlives a single test, so it is initialised by
        // the first one that needs it and then kept.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        TouchPlay::SetActive(false);
        // The config must be on disk before Acquire reads it. The virtual HoposAsTaps reaches a
        // subclass's override here, since SetUp runs after construction.
        Write(CGuitarConfig::kPath, SmallGuitarConfig(HoposAsTaps()));
        ASSERT_TRUE(GuitarJudgementConfig::Acquire());
        players = CGamePlayers::Create();
        player = players->AddPlayer(0, 1u << kRoleGuitar, 11);
        ASSERT_NE(player, nullptr);
        player->Activate();
        player->SetDifficulty(i32(kExpert), true);
        stream = std::make_unique<CGemStream>(&gems[0], &gems[1], &chords[0], &chords[1], 7500, false);
        AddTraits<CTraitStrumValidator, CTraitStrumToleranceChecker, CTraitButtonChecker, CTraitSingleNoteHandler,
                  CTraitChordHandler, CTraitBadInputChecker, CTraitGemHitMarker, CTraitStrumTimerReducer,
                  CTraitResultHandler, CTraitBadStrumResultHandler, CTraitBatchResultHandler,
                  CTraitMissedBatchHandler, CTraitGoodStrumDetector, CTraitSustainDetector, CTraitWhammySetter>(
            traits);
        log.Start();
    }
    // The log stops first, so nothing posted while leaving is recorded. Logic and traits go next
    // because they are bound to the context, which points at the stream and the player; those two
    // are released only afterwards.
    void TearDown() override {
        log.Stop();
        if (logic) logic->Stop();
        logic.reset();
        for (auto& t : traits) t->Exit();
        traits.clear();
        stream.reset();
        CGamePlayers::Destroy();
        GuitarJudgementConfig::Release();
        TouchPlay::SetActive(false);
        ConfigFiles::TearDown();
    }
    virtual const char* HoposAsTaps() const { return "1"; }

    // Builds the chords and binds the context, as a song begin does.
    void Load(SChart& c) {
        const SGemArray& a = c.Finish();
        ASSERT_TRUE(stream->BuildAllChords(a, 0.0f, 1000.0f, 0));
        const i32 slots[2] = {0, -1};
        stream->BeginSong(a, 1, slots, TouchPlay::IsActive());
        // Hits and chord states from an earlier chart are wiped, so a test may load several charts
        // in turn.
        for (auto& g : gems) g.ResetAll();
        for (auto& ch : chords) ch.ResetAll();
        ctx.BindTo(stream.get(), &gems[0], &chords[0], nullptr, player, 0, 0);
        ctx.m_pGems = &stream->GetSongGems();
        for (auto& t : traits) {
            t->Bind(&ctx, 0);
            t->Enter();
        }
    }
    // One frame at song time t with this input.
    void Frame(f32 t, SGuitarPlayerInput in = {}) {
        ctx.FrameClear();
        in.valid = 1;
        ctx.m_input = in;
        ctx.m_fJudgementTime = t;
        CGemStream::SWindowFrame f;
        f.difficulty = ctx.GetDifficulty();
        f.activation = -1.0f;
        f.now = t;
        const CGuitarConfig* cfg = GuitarJudgementConfig::Get();
        f.before = cfg->GetGemBeforeTolerance(f.difficulty);
        f.after = cfg->GetGemAfterTolerance(f.difficulty);
        f.touch = TouchPlay::IsActive();
        // The window has to be moved to t before the traits run, or they would judge against the
        // due and passed chords of the frame before.
        stream->UpdateNoteWindow(0, f);
        if (logic)
            logic->Update(kStep);
        else
            for (auto& trait : traits) trait->Update(kStep);
    }
    // Runs the traits of a shipped logic gamehaviour instead of the list.
    void UseShippedLogic(const char* file) {
        GameplayRegistration::EnsureRegistered();
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/rulesets/gamehaviours/" + file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as empty text, so this check also catches a wrong
        // name. The assertion leaves just this helper, not the calling test.
        ASSERT_FALSE(text.empty()) << file;
        CGamehaviourFile reader;
        CGamehaviour* g = nullptr;
        ASSERT_EQ(reader.LoadFromText(text.data(), text.size(), g, nullptr, 0), 0u) << file;
        logic.reset(g);
        CGamehaviourBindContext bind;
        bind.m_pOwner = &ctx;
        CGamehaviour::Bind(logic.get(), bind);
        logic->Start();
    }
    // Takes lane numbers counted from 0, not gem types: lane 0 answers kGreen, lane 1 kRed and
    // lane 2 kYellow.
    static SGuitarPlayerInput Hold(std::initializer_list<u32> lanes, bool strum = false) {
        SGuitarPlayerInput in;
        for (u32 l : lanes) in.Hold(l);
        if (strum) in.strum = 1;
        return in;
    }
    const SChordList& Due() { return *stream->GetNoteWindow(0)->m_pDue; }
    const SChordList& Passed() { return *stream->GetNoteWindow(0)->m_pPassed; }
    // Copies the due chords, so the list can still be compared after later frames. Pointers do not
    // convert to i32, so the braces pick the vector's range constructor.
    std::vector<i32> DueList() { return {Due().m_aiItems, Due().m_aiItems + Due().m_uCount}; }

    CGemStateTable gems[2];
    CChordStateTable chords[2];
    std::unique_ptr<CGemStream> stream;
    CGuitaristData ctx;
    std::vector<std::unique_ptr<CGuitarTraitBase>> traits;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    CEventLog log;
    std::unique_ptr<CGamehaviour> logic;
};

}  // namespace Judgement
