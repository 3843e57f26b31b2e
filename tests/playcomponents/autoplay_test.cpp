// Autoplay's input: the generators press and hold what the chart asks at its
// time, and the gameponent publishes it as the guitar input the judgement reads.
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/autoplay.h"
#include "play_fixture.h"

#include <memory>

namespace {

constexpr f32 kStep = 1.0f / 60.0f;

GemRecord Gem(u32 note, f32 time, u32 flags = 0, f32 end = 0.0f) {
    GemRecord g;
    g.m_uId = note;
    g.m_uFlags = flags;
    g.m_fTime = time;
    g.m_fEnd = end;
    return g;
}

class Autoplay : public PlayComponents {
protected:
    void TearDown() override {
        GameConfig::Destroy();
        PlayComponents::TearDown();
    }
    static void BeginSong(i32 chart = 0) {
        CEventDataSongBegin song;
        song.m_iSessionValue = chart;
        Post("EVENT_SONG_BEGIN", song);
    }
    // One frame of the generator at the time, against its owner.
    static SGuitarInputFrame Frame(CButtonInputGenerator& gen, CGemListChordOwner& owner, f32 now) {
        owner.Advance(now, gen.GetLeadTime());
        SGuitarInputFrame f;
        gen.GenerateInput(now, f);
        return f;
    }
};

TEST_F(Autoplay, AGemAtExactlyNowPlusTheLeadIsDueOnlyTheNextFrame) {
    CPlayer* p = Guitarist(0, 2);
    // A float sum of the step, as the clock makes it.
    f32 now = 0.0f;
    for (int i = 0; i < 30; ++i) now += kStep;
    const GemRecord gems[] = {Gem(3, now + kStep)};
    CGemListChordOwner owner;
    owner.SetGems(gems, 1);
    CButtonInputGenerator gen(&owner);
    gen.SetPlayer(p);
    gen.SetLeadTime(kStep);
    BeginSong();
    SGuitarInputFrame f = Frame(gen, owner, now);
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
    const GemRecord gems[] = {Gem(1, 1.0f, GemFlags::kHeld, 1.05f), Gem(4, 1.0f, GemFlags::kHeld, 1.05f),
                              Gem(1, 2.0f)};
    CGemListChordOwner owner;
    owner.SetGems(gems, 3);
    EXPECT_EQ(owner.GetChordCount(), 2u);
    CButtonInputGenerator gen(&owner);
    gen.SetPlayer(p);
    gen.SetLeadTime(kStep);
    BeginSong();
    const u32 chord = (1u << 1) | (1u << 4);
    SGuitarInputFrame f = Frame(gen, owner, 1.0f);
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
    const GemRecord gems[] = {Gem(2, 0.5f)};
    CGemListChordOwner owner;
    owner.SetGems(gems, 1);
    CButtonInputGenerator gen(&owner);
    gen.SetLeadTime(kStep);
    EXPECT_EQ(gen.GetChartIndex(), -1);
    gen.SetPlayer(p);
    SGuitarInputFrame f = Frame(gen, owner, 0.5f);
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

// An owner with hand-made chords: empty ones and ones past the gem list.
class CTableOwner final : public IAutoplayChordOwner {
public:
    std::vector<SChordRecord> chords;
    std::vector<GemRecord> gems;
    std::vector<GemRecord*> pointers;
    BoundedArray<GemRecord> array;
    void Fill() {
        pointers.clear();
        for (GemRecord& g : gems) pointers.push_back(&g);
        array.m_ppItems = pointers.data();
        array.m_uCount = u32(pointers.size());
    }
    u32 GetCandidateCount() const override { return u32(chords.size()); }
    u32 GetCandidate(u32 i) const override { return i; }
    const SChordRecord* GetChord(i32, i32, u32 c) const override { return &chords[c]; }
    u32 IsChordPending(u32) const override { return 1; }
    u32 IsChordSustained(u32) const override { return 0; }
    u32 GetGemState(u32) const override { return 1; }
    const BoundedArray<GemRecord>* GetSongGems(const CEventDataSongBegin&) const override { return &array; }
    u32 ButtonOf(u32 note, i32) const override { return note; }
    u32 PairedNote(u32 note) const override { return note + 5; }
    bool HoldsNothing(u32 note) const override { return note == 10; }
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
    SGuitarInputFrame f;
    gen.GenerateInput(2.0f, f);
    EXPECT_EQ(f.heldMask, (1u << 2) | (1u << 7)) << "the paired gem holds its pair; note 10 holds nothing";
    // With the configuration's switch set a paired gem holds only itself.
    gen.SetPairSwitch(true);
    gen.ResetState();
    f = SGuitarInputFrame{};
    gen.GenerateInput(2.0f, f);
    EXPECT_EQ(f.heldMask, 1u << 2);
}

TEST_F(Autoplay, TheTouchGeneratorTapsNewLanesAndHoldsSustainedOnes) {
    CPlayer* p = Guitarist(0, 2);
    CGemListChordOwner owner;
    const GemRecord gems[] = {Gem(1, 1.0f, GemFlags::kHeld, 1.2f)};
    owner.SetGems(gems, 1);
    CTouchInputGenerator gen(&owner);
    gen.SetPlayer(p);
    gen.SetLeadTime(kStep);
    BeginSong();
    owner.Advance(1.0f, kStep);
    SGuitarInputFrame f;
    gen.GenerateInput(1.0f, f);
    EXPECT_EQ(f.tapMask, 1u << 1);
    EXPECT_EQ(f.heldMask, 1u << 1);
    owner.Advance(1.0f + kStep, kStep);
    f = SGuitarInputFrame{};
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
        SGuitarInputFrame out;
        const u8(&states)[4] = fr.states;
        gen.ApplyLaneStates(states, out);
        EXPECT_EQ(out.tapMask, fr.tap);
        EXPECT_EQ(out.heldMask, fr.held);
        EXPECT_EQ(out.gestureMasks[0], fr.gesture0);
        EXPECT_EQ(out.gestureMasks[1], fr.gesture1);
    }
}

TEST_F(Autoplay, TheInputRecordKeepsEveryValueOfTheFrame) {
    SGuitarInputFrame f;
    f.strum = 3;
    f.whammy = 0.625f;
    f.valid = 1;
    f.heldMask = 0x7FF;
    f.pressedMask = 0x405;
    f.powerButton = 1;
    f.tapMask = 0xA;
    f.swipeLeftMask = 0x3;
    f.swipeRightMask = 0xC;
    SGuitarPlayerInput record;
    GuitarInputRecord::Store(f, record);
    SGuitarInputFrame back;
    GuitarInputRecord::Load(record, back);
    EXPECT_EQ(back.strum, 3u);
    EXPECT_FLOAT_EQ(back.whammy, 0.625f);
    EXPECT_EQ(back.valid, 1);
    EXPECT_EQ(back.heldMask, 0x7FFu);
    EXPECT_EQ(back.pressedMask, 0x405u);
    EXPECT_EQ(back.pressed[10], 1);
    EXPECT_EQ(back.pressed[1], 0);
    EXPECT_EQ(back.held[6], 1);
    EXPECT_EQ(back.powerButton, 1);
    EXPECT_EQ(back.tapMask, 0xAu);
    EXPECT_EQ(back.swipeLeftMask, 0x3u);
    EXPECT_EQ(back.swipeRightMask, 0xCu);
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
    const GemRecord gems[] = {Gem(5, 0.5f), Gem(6, 0.7f), Gem(7, 0.8f)};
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
        SGuitarInputFrame f;
        GuitarInputRecord::Load(seen.entries[2], f);
        return f;
    };
    SGuitarInputFrame f = frameAt(0.5f);
    EXPECT_EQ(f.valid, 0) << "disabled until a song begins";
    BeginSong();
    EXPECT_TRUE(a->IsAutoplay(0));
    f = frameAt(0.5f);
    EXPECT_EQ(f.valid, 1);
    EXPECT_EQ(f.pressedMask, 1u << 5);
    SGuitarInputFrame other;
    GuitarInputRecord::Load(seen.entries[0], other);
    EXPECT_EQ(other.valid, 0) << "the singer's slot stays empty";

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
