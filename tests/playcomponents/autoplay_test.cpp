// Autoplay's input: the generators press and hold what the chart asks at its
// time, and the gameponent publishes it as the guitar input the judgement reads.
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/autoplay.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "input/feature_set.h"
#include "play_fixture.h"

#include <memory>

namespace {

constexpr f32 kStep = 1.0f / 60.0f;

// The Easy block's note id of button b: the first row's buttons 0-2 are
// notes 5, 7 and 9, the second row's 3-5 notes 6, 8 and 10; later buttons
// follow in order.
constexpr u32 Note(u32 button) { return button < 6 ? 5 + button % 3 * 2 + button / 3 : 5 + button; }

GemRecord Gem(u32 note, f32 time, u32 flags = 0, f32 end = 0.0f) {
    GemRecord g;
    g.m_uFlags = note | flags;
    g.m_fTime = time;
    g.m_fEnd = end;
    return g;
}

// Whether a guitar player's judgement runs: here, while it is activated.
bool TakesPart(const CPlayer& p) { return p.IsActivated() && p.HasRole(kRoleGuitar); }

// Player slot 2's game control map, with its power button (control 20).
CFeatureSet* g_controls = nullptr;
const CFeatureSet* Controls(u32 slot) { return slot == 2 ? g_controls : nullptr; }

class Autoplay : public PlayComponents {
protected:
    void SetUp() override {
        PlayComponents::SetUp();
        CGuitarGameponent::SetPlayTest(&TakesPart);
    }
    void TearDown() override {
        CAutoPlayGuitarGameponent::SetControlSource(nullptr);
        CGuitarGameponent::SetPlayTest(nullptr);
        GameConfig::Destroy();
        PlayComponents::TearDown();
    }
    static void BeginSong(i32 chart = 0) {
        CEventDataSongBegin song;
        song.m_iSessionValue = chart;
        Post("EVENT_SONG_BEGIN", song);
    }
    // One frame of the generator at the time, against its owner.
    static SGuitarPlayerInput Frame(CButtonInputGenerator& gen, CGemListChordOwner& owner, f32 now) {
        owner.Advance(now, gen.GetLeadTime());
        SGuitarPlayerInput f;
        gen.GenerateInput(now, f);
        return f;
    }
};

TEST_F(Autoplay, AGemAtExactlyNowPlusTheLeadIsDueOnlyTheNextFrame) {
    CPlayer* p = Guitarist(0, 2);
    // A float sum of the step, as the clock makes it.
    f32 now = 0.0f;
    for (int i = 0; i < 30; ++i) now += kStep;
    const GemRecord gems[] = {Gem(Note(3), now + kStep)};
    CGemListChordOwner owner;
    owner.SetGems(gems, 1);
    CButtonInputGenerator gen(&owner);
    gen.SetPlayer(p);
    gen.SetLeadTime(kStep);
    BeginSong();
    SGuitarPlayerInput f = Frame(gen, owner, now);
    EXPECT_EQ(f.heldMask, 0u);
    EXPECT_EQ(f.pressedMask, 0u);
    f = Frame(gen, owner, now + kStep);
    EXPECT_EQ(f.pressedMask, 1u << 3);
    EXPECT_EQ(f.heldMask, 1u << 3);
    EXPECT_EQ(f.pressed[3], 1);
    EXPECT_EQ(f.held[3], 1);
    EXPECT_EQ(f.strum & 1u, 1u) << "a new chord is strummed";
}

TEST_F(Autoplay, AButtonHeldTwoFramesIsPressedOnlyInTheFirst) {
    CPlayer* p = Guitarist(0, 2);
    // A sustained two-gem chord at 1 s that ends at 1.05 s, then a tap at 2 s.
    const GemRecord gems[] = {Gem(Note(1), 1.0f, GemFlags::kHeld, 1.05f), Gem(Note(4), 1.0f, GemFlags::kHeld, 1.05f),
                              Gem(Note(1), 2.0f)};
    CGemListChordOwner owner;
    owner.SetGems(gems, 3);
    EXPECT_EQ(owner.GetChordCount(), 2u);
    CButtonInputGenerator gen(&owner);
    gen.SetPlayer(p);
    gen.SetLeadTime(kStep);
    BeginSong();
    const u32 chord = (1u << 1) | (1u << 4);
    SGuitarPlayerInput f = Frame(gen, owner, 1.0f);
    EXPECT_EQ(f.pressedMask, chord);
    EXPECT_EQ(f.heldMask, chord);
    EXPECT_EQ(f.strum, 1u);
    f = Frame(gen, owner, 1.0f + kStep);
    EXPECT_EQ(f.pressedMask, 0u);
    EXPECT_EQ(f.heldMask, chord);
    EXPECT_EQ(f.strum, 0u) << "a sustain is not strummed again";
    f = Frame(gen, owner, 1.1f);
    EXPECT_EQ(f.heldMask, 0u) << "released after the sustain";
    // The same button again later counts as a new press.
    f = Frame(gen, owner, 2.0f);
    EXPECT_EQ(f.pressedMask, 1u << 1);
    gen.ResetState();
    EXPECT_FALSE(gen.WasHeld(1));
}

TEST_F(Autoplay, NothingIsProducedBeforeTheFirstSongBeginOrWithoutAPlayer) {
    CPlayer* p = Guitarist(0, 2);
    const GemRecord gems[] = {Gem(Note(2), 0.5f)};
    CGemListChordOwner owner;
    owner.SetGems(gems, 1);
    CButtonInputGenerator gen(&owner);
    gen.SetLeadTime(kStep);
    EXPECT_EQ(gen.GetChartIndex(), -1);
    gen.SetPlayer(p);
    SGuitarPlayerInput f = Frame(gen, owner, 0.5f);
    EXPECT_EQ(f.heldMask, 0u);
    BeginSong(3);
    EXPECT_EQ(gen.GetChartIndex(), 3);
    gen.SetPlayer(nullptr);
    f = Frame(gen, owner, 0.5f);
    EXPECT_EQ(f.heldMask, 0u);
    gen.SetPlayer(p);
    owner.SetGems(gems, 1);  // the chord was due unplayed: start its song over
    f = Frame(gen, owner, 0.5f);
    EXPECT_EQ(f.heldMask, 1u << 2);
}

// Only a song-begin record is taken: none, or a record of another class,
// leaves the song word and the gems of the song before.
TEST_F(Autoplay, ASongBeginWithoutItsRecordChangesNothing) {
    const GemRecord gems[] = {Gem(Note(2), 0.5f)};
    CGemListChordOwner owner;
    owner.SetGems(gems, 1);
    CButtonInputGenerator gen(&owner);
    BeginSong(3);
    ASSERT_EQ(gen.GetChartIndex(), 3);
    const SGemArray* before = gen.GetGems();
    ASSERT_NE(before, nullptr);
    CEventDataPlayer other(5, nullptr);
    const struct {
        const char* what;
        SEventArg arg;
    } cases[] = {
        {"no payload", SEventArg()},
        {"another record", SEventArg::Payload(&other, kEventArgPayload)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), c.arg);
        EXPECT_EQ(gen.GetChartIndex(), 3);
        EXPECT_EQ(gen.GetGems(), before);
    }
}

// An owner with hand-made chords: empty ones and ones past the gem list;
// a gem's button is its note id, its pair five up, and note 10 holds nothing.
class CTableOwner final : public IAutoplayChordOwner {
public:
    std::vector<SChordRecord> chords;
    std::vector<GemRecord> gems;
    std::vector<const GemRecord*> pointers;
    std::vector<u32> states;  // the gem states by first word; 1 when none
    SGemArray array;
    void Fill() {
        pointers.clear();
        for (u32 i = 0; i < gems.size(); ++i) {
            gems[i].m_uId = i;
            pointers.push_back(&gems[i]);
        }
        array.m_ppGems = pointers.data();
        array.m_uCount = u32(pointers.size());
    }
    u32 GetCandidateCount() const override { return u32(chords.size()); }
    u32 GetCandidate(u32 i) const override { return i; }
    const SChordRecord* GetChord(i32, i32, u32 c) const override { return c < chords.size() ? &chords[c] : nullptr; }
    u32 IsChordPending(u32) const override { return 1; }
    u32 IsChordSustained(u32) const override { return 0; }
    u32 GetGemState(u32 id) const override { return id < states.size() ? states[id] : 1; }
    const SGemArray* GetSongGems(const CEventDataSongBegin&) const override { return &array; }
    u32 ButtonOf(const GemRecord& g, i32) const override { return g.m_uFlags & GemFlags::kNoteMask; }
    u32 PairedButtonOf(const GemRecord& g, i32) const override { return (g.m_uFlags & GemFlags::kNoteMask) + 5; }
    bool HoldsNothing(const GemRecord& g) const override { return (g.m_uFlags & GemFlags::kNoteMask) == 10; }
};

TEST_F(Autoplay, ChordsOutsideTheGemListAndSpecialNotesHoldNothing) {
    CPlayer* p = Guitarist(0, 2);
    CTableOwner owner;
    owner.gems = {Gem(0, 1.0f), Gem(10, 1.0f), Gem(2, 1.0f, GemFlags::kPaired)};
    owner.Fill();
    SChordRecord empty;  // first gem 0xFFFF
    SChordRecord past;
    past.m_uFirst = 7;
    SChordRecord special;
    special.m_uFirst = 1;
    SChordRecord paired;
    paired.m_uFirst = 2;
    owner.chords = {empty, past, special, paired};
    CButtonInputGenerator gen(&owner);
    gen.SetPlayer(p);
    BeginSong();
    SGuitarPlayerInput f;
    gen.GenerateInput(2.0f, f);
    EXPECT_EQ(f.heldMask, (1u << 2) | (1u << 7)) << "the paired gem holds its pair; note 10 holds nothing";
    // With the configuration's switch set a paired gem holds only itself.
    gen.SetPairSwitch(true);
    gen.ResetState();
    f = SGuitarPlayerInput{};
    gen.GenerateInput(2.0f, f);
    EXPECT_EQ(f.heldMask, 1u << 2);
}

TEST_F(Autoplay, TheTouchGeneratorTapsNewLanesAndHoldsSustainedOnes) {
    CPlayer* p = Guitarist(0, 2);
    CGemListChordOwner owner;
    const GemRecord gems[] = {Gem(Note(1), 1.0f, GemFlags::kHeld, 1.2f)};
    owner.SetGems(gems, 1);
    CTouchInputGenerator gen(&owner);
    gen.SetPlayer(p);
    gen.SetLeadTime(kStep);
    BeginSong();
    owner.Advance(1.0f, kStep);
    SGuitarPlayerInput f;
    gen.GenerateInput(1.0f, f);
    EXPECT_EQ(f.tapMask, 1u << 1);
    EXPECT_EQ(f.heldMask, 1u << 1);
    EXPECT_EQ(f.held[1], 1) << "the tapped lane is held, as the judgement reads it";
    owner.Advance(1.0f + kStep, kStep);
    f = SGuitarPlayerInput{};
    gen.GenerateInput(1.0f + kStep, f);
    EXPECT_EQ(f.tapMask, 0u);
    EXPECT_EQ(f.heldMask, 1u << 1);
    EXPECT_EQ(f.held[1], 1);

    // The lane states by themselves, against the previous frame.
    gen.ResetState();
    const struct {
        u8 states[4];
        u32 tap, held, gesture0, gesture1;
    } frames[] = {
        {{2, 4, 5, 0}, 0b0111, 0b0111, 0b0010, 0b0100},
        {{2, 4, 5, 3}, 0b0000, 0b1111, 0b0010, 0b0100},
        {{0, 0, 0, 1}, 0b0000, 0b1000, 0, 0},
        {{2, 0, 0, 0}, 0b0001, 0b0001, 0, 0},
    };
    for (const auto& fr : frames) {
        SGuitarPlayerInput out;
        const u8(&states)[4] = fr.states;
        gen.ApplyLaneStates(states, out);
        EXPECT_EQ(out.tapMask, fr.tap);
        EXPECT_EQ(out.heldMask, fr.held);
        for (u32 l = 0; l < 4; ++l) EXPECT_EQ(out.held[l], (fr.held >> l) & 1u) << "lane " << l << ": byte and mask agree";
        EXPECT_EQ(out.swipeLeftMask, fr.gesture0) << "state 4 swipes left";
        EXPECT_EQ(out.swipeRightMask, fr.gesture1) << "state 5 swipes right";
    }
}

// A restruck gem is pressed again although its button is still down; right
// after a chord that was played its press alone plays it, after one that was
// not it is strummed.
TEST_F(Autoplay, ARestruckGemIsPressedAgainAndStrummedOnlyAfterAnUnplayedChord) {
    CPlayer* p = Guitarist(0, 2);
    CTableOwner owner;
    owner.gems = {Gem(3, 1.0f), Gem(3, 1.2f, GemFlags::kRestrike)};
    owner.Fill();
    SChordRecord first, second;
    first.m_uFirst = 0;
    second.m_uFirst = 1;
    owner.chords = {first, second};
    CButtonInputGenerator gen(&owner);
    gen.SetPlayer(p);
    BeginSong();
    const struct {
        u32 firstState;  // the first chord's gem: 2 played (down), 1 not
        u32 strum;
    } cases[] = {{2, 0u}, {1, 1u}};
    for (const auto& c : cases) {
        owner.states = {c.firstState, 1};
        gen.ResetState();
        SGuitarPlayerInput f;
        gen.GenerateInput(2.0f, f);  // button 3 is down from here on
        f = SGuitarPlayerInput{};
        gen.GenerateInput(2.0f, f);
        EXPECT_EQ(f.pressedMask, 1u << 3) << "state " << c.firstState;
        EXPECT_EQ(f.heldMask, 1u << 3);
        EXPECT_EQ(f.strum, c.strum) << "state " << c.firstState;
    }
    // Without the restrike flag a button held on is not pressed again.
    owner.gems[1].m_uFlags = 3;
    owner.states = {1, 1};
    SGuitarPlayerInput f;
    gen.GenerateInput(2.0f, f);
    EXPECT_EQ(f.pressedMask, 0u);
    EXPECT_EQ(f.heldMask, 1u << 3);
}

// The note ids' buttons: a guitar block's first six ids are three columns
// of an up id (first row, buttons 0-2) and a down id (second row, 3-5), the
// paired note the other id of the column; later ids keep their place. A
// touch block's first four ids are its lanes and pair with nothing; open
// notes and every other id hold nothing.
TEST_F(Autoplay, NoteIdsGiveTheButtonOfTheirColumnAndRow) {
    const struct {
        u32 note, button, paired;
    } cases[] = {
        {5, 0, 6},     {6, 3, 5},      {7, 1, 8},   {8, 4, 7},    {9, 2, 10},   {10, 5, 9},  {11, 6, 12},
        {13, 8, 14},   {14, 9, 13},    {23, 0, 24}, {24, 3, 23},  {41, 0, 42},  {45, 2, 46}, {63, 2, 64},
        {60, 3, 59},
        {526, 0, 526}, {529, 3, 529},  {538, 0, 538}, {541, 3, 541}, {553, 3, 553}, {562, 0, 562},
        {565, 3, 565}, {525, NoteId::kNone, 525}, {530, NoteId::kNone, 530}, {537, NoteId::kNone, 537},
        {561, NoteId::kNone, 561}, {566, NoteId::kNone, 566},
        {15, NoteId::kNone, 15}, {69, NoteId::kNone, 69}, {1, NoteId::kNone, 1}, {4, NoteId::kNone, 4},
        {77, NoteId::kNone, 77}, {600, NoteId::kNone, 600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoteId::ButtonOf(c.note, 0), c.button) << c.note;
        EXPECT_EQ(NoteId::PairedNote(c.note), c.paired) << c.note;
        EXPECT_EQ(NoteId::HoldsNothing(c.note), c.button == NoteId::kNone) << c.note;
    }
    // Ids past a block's tenth lane count as its last lane.
    EXPECT_EQ(NoteId::ButtonOf(20, 0), 10u);
}

// The gameponent plays the configured guitarists from song begin to song
// end and publishes their input in their slots.
TEST_F(Autoplay, TheGameponentPublishesTheBrainsInputInThePlayersSlot) {
    CGameConfig* game = GameConfig::Create();
    game->AutoplayGuitar = 1;
    players->AddPlayer(0, 1u << kRoleVocals, 1)->Activate();
    CPlayer* guitarist = Guitarist(2, 3);
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    auto owned = std::make_unique<CAutoPlayGuitarGameponent>();
    CAutoPlayGuitarGameponent* a = owned.get();
    ASSERT_EQ(set.Add(a), 0u);
    EXPECT_STREQ(a->GetOutput().GetPublishName(), "EVENT_GAMEPONENT_DATA_PUBLISH_AUTOPLAY_INPUT_DATA");
    a->Wire(0, guitarist, kStep);
    const GemRecord gems[] = {Gem(Note(5), 0.5f), Gem(Note(6), 0.7f), Gem(Note(7), 0.8f)};
    a->SetGems(0, gems, 3);
    CGuitarPlayerInputGameponentData seen;
    CEventListenerGroup& group = set.GetListenerGroup();
    Gameponent::LinkData(CAutoPlayGuitarGameponent::kPublishName, &seen, group);
    ASSERT_EQ(group.SubscribeAll(), 0u);

    // A linked copy takes only valid records, so each frame starts empty as
    // the guitar's input does.
    auto frameAt = [&](f32 t) {
        clock->SetTime(t);
        seen.ClearRecords();
        set.Update(kStep);
        return seen.entries[2];
    };
    SGuitarPlayerInput f = frameAt(0.5f);
    EXPECT_EQ(f.valid, 0) << "disabled until a song begins";
    BeginSong();
    EXPECT_TRUE(a->IsAutoplay(0));
    f = frameAt(0.5f);
    EXPECT_EQ(f.valid, 1);
    EXPECT_EQ(f.pressedMask, 1u << 5);
    EXPECT_EQ(seen.entries[0].valid, 0) << "the singer's slot stays empty";

    // A guitarist whose judgement does not run gets no record.
    guitarist->Deactivate();
    f = frameAt(0.5f);
    EXPECT_EQ(f.valid, 0);
    guitarist->Activate();

    // Paused: nothing; unpaused again: the next gem.
    CEventDataGameplayHasPaused pause;
    pause.m_bPaused = 1;
    pause.m_bGameplayWasActive = 1;
    Post("EVENT_GAMEPLAY_HAS_PAUSED", pause);
    EXPECT_TRUE(a->IsPaused(0));
    f = frameAt(0.7f);
    EXPECT_EQ(f.valid, 0);
    pause.m_bPaused = 0;
    Post("EVENT_GAMEPLAY_HAS_UNPAUSED", pause);
    f = frameAt(0.7f);
    EXPECT_EQ(f.pressedMask, 1u << 6);

    // After the song's end the gameponent is off: the gem at 0.8 s is not played.
    Post("EVENT_SONG_END");
    EXPECT_FALSE(a->IsAutoplay(0));
    EXPECT_FALSE(a->IsEnabled());
    f = frameAt(0.8f);
    EXPECT_EQ(f.pressedMask & (1u << 7), 0u);
    group.UnsubscribeAll();
}

// The autoplay plays for its guitarists: each frame it plays in counts as
// their input, so the song session's idle pause never stops an autoplayed
// song; a frame it does not play in (before the song, paused) is no input.
TEST_F(Autoplay, EachFrameItPlaysCountsAsThePlayersInput) {
    CGameConfig* game = GameConfig::Create();
    game->AutoplayGuitar = 1;
    CPlayer* guitarist = Guitarist(2, 3);
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    auto owned = std::make_unique<CAutoPlayGuitarGameponent>();
    CAutoPlayGuitarGameponent* a = owned.get();
    ASSERT_EQ(set.Add(a), 0u);
    a->Wire(0, guitarist, kStep);
    const GemRecord gems[] = {Gem(Note(5), 0.5f)};
    a->SetGems(0, gems, 1);
    struct SCount {
        void On(u32, u32, u32, uptr) { ++count; }
        u32 count = 0;
    } inputs;
    const EventDelegate d(&inputs, &SCount::On);
    EventManager::Instance().Subscribe("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED", d);
    auto framesAt = [&](f32 t, u32 n) {
        inputs.count = 0;
        for (u32 i = 0; i < n; ++i) {
            clock->SetTime(t + f32(i) * kStep);
            set.Update(kStep);
        }
        return inputs.count;
    };
    EXPECT_EQ(framesAt(0.1f, 3), 0u) << "before the song";
    BeginSong();
    EXPECT_EQ(framesAt(0.1f, 3), 3u) << "one input a frame, notes or none";
    CEventDataGameplayHasPaused pause;
    pause.m_bPaused = 1;
    pause.m_bGameplayWasActive = 1;
    Post("EVENT_GAMEPLAY_HAS_PAUSED", pause);
    EXPECT_EQ(framesAt(0.2f, 3), 0u) << "paused";
    EventManager::Instance().Unsubscribe("EVENT_GAMEPLAY_PLAYER_INPUT_RECEIVED", d);
}

// The power button of the player's game control map passes through into the
// record the brain made; without a map, or unpressed, it stays 0.
TEST_F(Autoplay, ThePowerButtonOfThePlayersControlMapPassesThrough) {
    CGameConfig* game = GameConfig::Create();
    game->AutoplayGuitar = 1;
    CPlayer* guitarist = Guitarist(2, 3);
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    auto owned = std::make_unique<CAutoPlayGuitarGameponent>();
    CAutoPlayGuitarGameponent* a = owned.get();
    ASSERT_EQ(set.Add(a), 0u);
    a->Wire(0, guitarist, kStep);
    const GemRecord gems[] = {Gem(Note(1), 0.5f)};
    a->SetGems(0, gems, 1);
    CFeatureSet map;
    map.Init(CGameponentGuitarLocalPlay::kControls, 0, 0, 0);
    g_controls = &map;
    BeginSong();
    const struct {
        bool installed;
        u8 flags;  // control 20's flags
        u8 power;
    } cases[] = {{false, BUTTON_PRESSED | BUTTON_HELD, 0}, {true, 0, 0}, {true, BUTTON_HELD, 0},
                 {true, BUTTON_PRESSED | BUTTON_HELD, 1}};
    for (const auto& c : cases) {
        CAutoPlayGuitarGameponent::SetControlSource(c.installed ? &Controls : nullptr);
        map.m_aButtons[CGameponentGuitarLocalPlay::kPower].m_uFlags = c.flags;
        a->GetBrain(0)->ResetState();
        a->GetGemListOwner(0).SetGems(gems, 1);
        clock->SetTime(0.5f);
        set.Update(kStep);
        const SGuitarPlayerInput& r = a->GetOutput().entries[2];
        EXPECT_EQ(r.powerButton, c.power) << int(c.flags);
        EXPECT_EQ(r.valid, 1);
        EXPECT_EQ(r.pressedMask, 1u << 1) << "the brain's own buttons are kept";
    }
    g_controls = nullptr;
}

TEST_F(Autoplay, SwitchingAutoplayForAPlayerAllowsOrDisallowsItsDropOut) {
    CPlayer* first = Guitarist(0, 2);
    CPlayer* second = Guitarist(1, 2);
    CAutoPlayGuitarGameponent a;
    CPayloadLog<CEventDataSetDropInDropOutEnabled> drops("EVENT_PLAYER_SET_DROP_OUT_ENABLED");
    CEventDataGuitarPlayer who;
    who.m_pPlayer = second;
    Post("EVENT_GUITAR_SET_AUTOPLAY_ENABLED", who);
    EXPECT_FALSE(a.IsAutoplay(0));
    EXPECT_TRUE(a.IsAutoplay(1));
    ASSERT_EQ(drops.seen.size(), 1u);
    EXPECT_FALSE(drops.seen[0].m_bEnabled);
    EXPECT_EQ(drops.seen[0].m_pPlayer, second);
    EXPECT_EQ(drops.seen[0].m_uRequester, 8u);
    Post("EVENT_GUITAR_SET_AUTOPLAY_DISABLED", who);
    EXPECT_FALSE(a.IsAutoplay(1));
    ASSERT_EQ(drops.seen.size(), 2u);
    EXPECT_TRUE(drops.seen[1].m_bEnabled);

    who.m_pPlayer = first;
    Post("EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_ENABLED", who);
    EXPECT_TRUE(a.IsOverride(0));
    // A payload of another class, or a player without the guitar role, changes nothing.
    CEventDataPlayer plain(0, first);
    Post("EVENT_GUITAR_SET_AUTOPLAY_OVERRIDE_DISABLED", plain);
    EXPECT_TRUE(a.IsOverride(0));
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 3);
    who.m_pPlayer = singer;
    Post("EVENT_GUITAR_SET_AUTOPLAY_ENABLED", who);
    EXPECT_FALSE(a.IsAutoplay(0));
    EXPECT_FALSE(a.IsAutoplay(1));
    EXPECT_EQ(drops.seen.size(), 2u);
}

}  // namespace

// The song clock follows the music and can stand still and then jump. The
// brains play a chord on the clock value nearest its time: half the clock's
// usual step ahead (frames in which it stood still do not count), further
// ahead only by as much as the largest recent step reaches past the chord's
// window (0.1 s here: no guitar configuration is loaded), and never before
// the window opens; once the clock runs evenly again for a while the lead
// is half a frame again.
TEST_F(Autoplay, TheBrainsPlayAChordOnTheClockValueNearestItsTime) {
    CGameConfig* game = GameConfig::Create();
    game->AutoplayGuitar = 1;
    CPlayer* guitarist = Guitarist(2, 3);
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    auto owned = std::make_unique<CAutoPlayGuitarGameponent>();
    CAutoPlayGuitarGameponent* a = owned.get();
    ASSERT_EQ(set.Add(a), 0u);
    a->Wire(0, guitarist, kStep);
    // The first gem lies 0.4 of a frame after the tenth frame's time; the
    // second 60 ms after where a 90 ms jump of the clock lands, 30 ms before
    // where the next such jump lands.
    const f32 jumped = 1.0f + 10 * kStep + 0.09f;
    const GemRecord gems[] = {Gem(Note(1), 1.0f + 10.4f * kStep), Gem(Note(4), jumped + 0.06f)};
    a->SetGems(0, gems, 2);
    BeginSong();
    const CGuitarInputGenerator& brain = *a->GetBrain(0);
    f32 t = 1.0f;
    auto frameAt = [&](f32 time) {
        t = time;
        clock->SetTime(t);
        set.Update(kStep);
        return a->GetOutput().entries[2];
    };
    frameAt(t);
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(frameAt(t + kStep).pressedMask, i == 10 ? 1u << 1 : 0u) << "frame " << i << ": nearest is the tenth";
    EXPECT_NEAR(brain.GetStrikeLead(), kStep / 2.0f, 1e-4f) << "an even clock: half a frame";
    // The clock stands still for three frames, then jumps twice.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frameAt(t).pressedMask, 0u);
    SGuitarPlayerInput f = frameAt(t + 0.09f);
    EXPECT_NEAR(brain.GetUsualClockStep(), (10 * kStep + 0.09f) / 11.0f, 1e-4f) << "standing still is no step";
    EXPECT_NEAR(brain.GetStrikeLead(), brain.GetUsualClockStep() / 2.0f, 1e-5f);
    EXPECT_EQ(f.pressedMask, 0u) << "60 ms early, and the next value lies nearer";
    f = frameAt(t + 0.09f);
    EXPECT_EQ(f.pressedMask, 1u << 4) << "30 ms late: the value nearest the gem";
    EXPECT_EQ(f.strum & 1u, 1u);

    // A step that reaches 30 ms past a chord's window plays that much ahead;
    // a longer one counts only up to the cap, and the lead never passes the
    // window's start. A clock set back is no step.
    frameAt(t + 0.13f);
    EXPECT_NEAR(brain.GetLargestClockStep(), 0.13f, 1e-5f);
    EXPECT_NEAR(brain.GetStrikeLead(), brain.GetUsualClockStep() / 2.0f + 0.03f, 1e-5f);
    frameAt(t + 1.0f);
    EXPECT_FLOAT_EQ(brain.GetLargestClockStep(), CAutoPlayGuitarGameponent::kMaxClockStep);
    EXPECT_FLOAT_EQ(brain.GetStrikeLead(), CGuitarInputGenerator::kDefaultWindow);
    for (u32 i = 0; i < CAutoPlayGuitarGameponent::kClockFrames; ++i) frameAt(t + kStep);
    EXPECT_NEAR(brain.GetStrikeLead(), kStep / 2.0f, 1e-4f) << "the jumps are forgotten after the last frames";
    frameAt(0.5f);
    frameAt(0.5f + kStep);
    EXPECT_NEAR(brain.GetStrikeLead(), kStep / 2.0f, 1e-4f);
    Post("EVENT_SONG_END");
}
