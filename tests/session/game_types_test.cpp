/*
 * Runs the game types against a fake host: a test sets fields on CRecordingHost, drives the
 * current type by calls or posted events, and compares the host's call log, the logged events or
 * the type's own state. SetPendingGameType chooses a type and CreatePendingGameType then builds it
 * into the holder and makes it CurrentGameType. The host must be installed before a type is made
 * and stay until the holder is cleared, because a type's teardown calls it too. Hooks,
 * subscriptions and the current gameponent set are process-wide, so the tests that install them
 * also take them back.
 */
#include "game/session/game_types.h"
#include "game/payload/ui_payloads.h"
#include "game/session/solo_sections.h"
#include "session_fixture.h"

#include <cfloat>
#include <cmath>

namespace {

// A player record that logs what it is told.
class CRecord final : public IPlayerRecord {
public:
    CRecord(std::vector<std::string>& log, std::string name, bool key) : m_log(log), m_name(std::move(name)), m_bKey(key) {}
    bool HasGripKey() const override { return m_bKey; }
    void SetLeftyGrip(bool lefty) override { m_log.push_back("RecordGrip " + m_name + " " + std::to_string(lefty)); }
    void SetPeripheralLefty(bool lefty) override {
        m_log.push_back("Peripheral " + m_name + " " + std::to_string(lefty));
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_bKey;
};

// The game object, game mode and play rules as the game types see them:
// state that a test sets, and a log of the calls the types make.
class CRecordingHost final : public IGameTypeHost {
public:
    i32 songState = -1;
    f32 songTime = 0.0f;
    std::vector<std::string> calls;
    bool punish[2] = {};
    u32 punishCount = 0;
    u32 threshold = 3;
    u32 pickedGem = 0;
    f32 gemTime = 0.0f;
    bool vocals = false;
    bool hasSetlist = false;
    bool inGuide = false;
    bool menuOpen = false;
    bool guitarHUD = true;
    bool overlay = false;
    u8 buttons = 0;
    i32 action = -1;
    i32 portState = -1;
    // Made-up addresses that serve as identities: the host compares them and hands them out but
    // never follows them. The null second stream stands for a player without a gem stream.
    CGuitarPlayerState* guitar[2] = {reinterpret_cast<CGuitarPlayerState*>(0x10),
                                     reinterpret_cast<CGuitarPlayerState*>(0x20)};
    CGemStream* streams[2] = {reinterpret_cast<CGemStream*>(0x30), nullptr};
    // Its address is lent out as the vocal player, so creating one needs no real object and
    // destroying one only writes a log entry.
    int vocalObject = 0;

    i32 GetSongStateIndex() override { return songState; }
    f32 GetSongTime() override { return songTime; }
    void SetSessionChannelFlag(u32 v) override { calls.push_back("ChannelFlag " + std::to_string(v)); }
    void ResetHUD() override { calls.push_back("ResetHUD"); }
    void RenderHUD() override { calls.push_back("RenderHUD"); }
    // The slot indexes an array of two unchecked, so a type may pass only 0 or 1.
    void SetPunishmentFlag(u32 slot, bool on) override { punish[slot] = on; }
    bool AnyGuitarHUDActive() override { return guitarHUD; }
    CGuitarPlayerState* GetGuitarPlayer(u32 p) override { return guitar[p]; }
    CGemStream* GetGemStream(u32 p) override { return streams[p]; }
    // Anything other than the first guitar state is logged as 1, so a wrong pointer would also
    // show up as player 1.
    void ResetGuitarPlayer(CGuitarPlayerState* s) override {
        calls.push_back("ResetGuitar " + std::to_string(s == guitar[0] ? 0 : 1));
    }
    void GiveEventQueues(CGuitarPlayerState* s, const CGameponentDataTrack*) override {
        calls.push_back("Queues " + std::to_string(s == guitar[0] ? 0 : 1));
    }
    u32 GetPunishmentCount(CPlayer*) override { return punishCount; }
    u32 GetPunishmentThreshold() override { return threshold; }
    u32 PickPunishGem(u32, f32, i32, u32) override { return pickedGem; }
    // Index 0 means no gem: the call fails for it although the time has been written, so the
    // caller has to go by the result.
    bool GetGemTime(u32, u32 index, f32& t) override {
        t = gemTime;
        return index != 0;
    }
    CVocalPlayerState* CreateVocalPlayer() override { return reinterpret_cast<CVocalPlayerState*>(&vocalObject); }
    void DestroyVocalPlayer(CVocalPlayerState*) override { calls.push_back("DestroyVocal"); }
    void ResetVocalPlayer(CVocalPlayerState*) override { calls.push_back("ResetVocal"); }
    // Users 7 and 8 have records, only 7's and 9's with the grip key;
    // players 0 and 1 have records.
    CRecord user7{calls, "7", true}, user8{calls, "8", false}, slot0{calls, "0", true}, slot1{calls, "1", true};
    IPlayerRecord* GetPlayerRecord(u32 user) override {
        return user == 7 ? static_cast<IPlayerRecord*>(&user7) : user == 8 ? &user8 : nullptr;
    }
    IPlayerRecord* GetPlayerRecordAt(i32 index) override {
        return index == 0 ? static_cast<IPlayerRecord*>(&slot0) : index == 1 ? &slot1 : nullptr;
    }
    void SetSavedLeftyFlip(i32 index, bool lefty) override {
        calls.push_back("SavedLefty " + std::to_string(index) + " " + std::to_string(lefty));
    }
    // Flips the option and returns the new value, so the first call gives true and the second
    // false.
    bool ToggleVocalsOption() override { return vocals = !vocals; }
    bool IsOverlayFlagSet() override { return overlay; }
    bool AnyMenuOpenOrPending() override { return menuOpen; }
    u8 GetUIControlMap(bool) override { return buttons; }
    i32 GetPendingFrontEndAction() override { return action; }
    i32 QueryPortState(u32) override { return portState; }
    bool ChannelHasSetlist() override { return hasSetlist; }
    bool IsInGuide() override { return inGuide; }
    void SetChannelPortFlag(bool on) override { calls.push_back("PortFlag " + std::to_string(on)); }
    void ShowChannelPrompt() override { calls.push_back("ShowPrompt"); }
    void InvokeChannelMovie(const char* path) override { calls.push_back(std::string("Invoke ") + path); }
    void ConfirmQuit() override { calls.push_back("ConfirmQuit"); }
};

// Time and beat are the same number here, so a test's times can be read as beats: 5.1 lies in beat
// 5.
class CMarkup final : public ITrackMarkup {
public:
    // One beat per second; a count-in of four beats.
    f32 GetBeatAtTime(f32 t) const override { return t; }
    f32 GetCountInBeats() const override { return 4.0f; }
};

class CVideo final : public ITrackVideoObject {
public:
    int starts = 0, renders = 0;
    void Start() override { ++starts; }
    void Render() override { ++renders; }
};

class CAudio final : public ITrackAudioObject {
public:
    bool ended = false, leadInDone = false;
    bool HasReachedEnd() const override { return ended; }
    bool IsLeadInComplete() const override { return leadInDone; }
};

class GameTypes : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        IGameTypeHost::Install(&host);
    }
    void TearDown() override {
        // The holder is cleared while the host is still installed, since the guitar type's
        // teardown calls DestroyVocalPlayer on it.
        holder.Clear();
        // Setting -1 leaves an earlier choice pending, so it is the Take after it that really
        // empties the pending index for the next test.
        SetPendingGameType(-1);
        TakePendingGameType();
        IGameTypeHost::Install(nullptr);
        SessionTest::TearDown();
    }
    // Index 0 creates a guitar type, which is what makes the static cast valid. The track data is
    // made at once so that tests can fill it in. The holder keeps ownership, so the returned
    // pointer ends with the next creation or Clear.
    CGameType_Guitar* CreateConcert() {
        SetPendingGameType(0);
        CreatePendingGameType(holder, this);
        auto* t = static_cast<CGameType_Guitar*>(CurrentGameType);
        t->CreateTrackData();
        return t;
    }
    CRecordingHost host;
    CGameTypeHolder holder;
};

TEST_F(GameTypes, PendingIndexChoosesTheTypeAndTheQueriesFollowIt) {
    struct Case {
        i32 pending;
        const char* type;
        bool concert, channel;
    } cases[] = {{0, "CGameType_ViredArozaz", true, false},
                 {1, "CGameType_QBTV", false, true},
                 {2, "CGameType_DivudErovoz", false, true}};
    for (const Case& c : cases) {
        SetPendingGameType(c.pending);
        CreatePendingGameType(holder, this);
        ASSERT_NE(CurrentGameType, nullptr) << c.pending;
        EXPECT_STREQ(CurrentGameType->GetTypeInfo()->Name(), c.type);
        EXPECT_EQ(CurrentGameType->GetTypeIndex(), c.pending);
        // Each creation replaces the type before it: the count stays at 1 throughout the loop
        // instead of growing to 3.
        EXPECT_EQ(holder.GetCount(), 1u);
        EXPECT_EQ(holder.Get(0), CurrentGameType);
        EXPECT_EQ(holder.GetOwner(), this);
        EXPECT_EQ(IsViredArozazGameType(), c.concert);
        EXPECT_EQ(IsQBTVGameType(), c.channel);
        EXPECT_EQ(HasChannelGameType(), c.channel);
        EXPECT_EQ(GetGameTypeFlag(c.pending), c.channel ? 1 : 0);
    }
    // -1 chooses nothing: the type chosen before stays pending.
    SetPendingGameType(-1);
    EXPECT_EQ(GetPendingGameType(), 2);
    // The valid indices are 0 to 2. Both 3, the first one past them, and 100 leave the holder
    // empty and CurrentGameType null, so the previous type does not live on after a bad choice.
    for (i32 bad : {3, 100}) {
        SetPendingGameType(bad);
        CreatePendingGameType(holder, this);
        EXPECT_EQ(CurrentGameType, nullptr) << bad;
        EXPECT_EQ(holder.GetCount(), 0u);
        EXPECT_FALSE(IsViredArozazGameType());
        EXPECT_FALSE(IsQBTVGameType());
    }
    EXPECT_EQ(GetGameTypeFlag(3), 0);
    EXPECT_STREQ(GetGameTypeTable()[2].name, "DIVUDEROVOZ");
    SetPendingGameType(2);
    // Taking moves the index along: the pending 2 becomes the previous type and the pending one
    // returns to -1.
    TakePendingGameType();
    EXPECT_EQ(GetPendingGameType(), -1);
    EXPECT_EQ(GetPreviousGameType(), 2);
}

TEST_F(GameTypes, SetlistQuestionsWithAndWithoutACurrentType) {
    // With no current type the queries fall back to plain answers: gameplay counts as active, and
    // there is no channel to be idle.
    EXPECT_FALSE(CGameType_Base::CurrentHasNoSetlist());
    EXPECT_TRUE(IsGameplayActive());
    EXPECT_FALSE(IsChannelIdleOutsideGuide());
    SetPendingGameType(1);
    CreatePendingGameType(holder, this);
    // The channel type counts as gameplay only with a set list, and it counts as idle only without
    // one and outside the guide. The next steps change one host flag at a time.
    EXPECT_FALSE(IsGameplayActive());
    EXPECT_TRUE(IsChannelIdleOutsideGuide());
    host.inGuide = true;
    EXPECT_FALSE(IsChannelIdleOutsideGuide());
    host.hasSetlist = true;
    EXPECT_TRUE(IsGameplayActive());
    // The concert type stays active whatever the host says about a set list, which the cleared
    // flag below shows.
    CreateConcert();
    host.hasSetlist = false;
    EXPECT_TRUE(IsGameplayActive());
}

TEST_F(GameTypes, TrackLoadedAndSongOver) {
    CGameType_Guitar* t = CreateConcert();
    CGameponentDataTrack* track = t->GetTrackData();
    ASSERT_NE(track, nullptr);
    EXPECT_STREQ(track->GetPublishName(), SongDataEvents::kTrack);
    // A second call returns the existing track data, so pointers that were taken earlier stay
    // valid.
    EXPECT_EQ(t->CreateTrackData(), track);
    EXPECT_FALSE(t->IsTrackLoaded());
    track->m_iLoadState = kLoadReady;
    EXPECT_TRUE(t->IsTrackLoaded());

    // The song is over when four things hold together: the lead-out state, a game time past the
    // end time, the finished flag and audio at its end. All but the state are set up here, with
    // 150 against an end time of 100, and the steps below take them away one by one.
    CAudio audio;
    track->m_pAudio = &audio;
    track->m_fEndGameTime = 100.0f;
    track->m_bTrackFinished = true;
    audio.ended = true;
    host.songTime = 150.0f;
    host.songState = SongStates::kPlaying;
    EXPECT_FALSE(t->IsSongOver());  // only in the lead-out
    host.songState = SongStates::kLeadOut;
    EXPECT_TRUE(t->IsSongOver());
    host.songTime = 90.0f;
    EXPECT_FALSE(t->IsSongOver());  // the end time is not reached
    // Switches off the time condition alone: at 90 the end time of 100 is still ahead, yet the
    // song now counts as over.
    t->SetEndTimeCheck(false);
    EXPECT_TRUE(t->IsSongOver());
    track->m_bTrackFinished = false;
    EXPECT_FALSE(t->IsSongOver());  // the guitar type needs the finished flag
    track->m_bTrackFinished = true;
    audio.ended = false;
    EXPECT_FALSE(t->IsSongOver());

    EXPECT_FALSE(t->IsLeadInComplete());
    audio.leadInDone = true;
    EXPECT_TRUE(t->IsLeadInComplete());
}

TEST_F(GameTypes, PreparingThePlayersResetsSoloSectionsAfterTheHUD) {
    services.SetPrimaryUser(7);
    CPlayer* g0 = players->AddPlayer(0, kGuitar, 7);
    CPlayer* g1 = players->AddPlayer(1, kGuitar, 8);
    players->AddPlayer(2, kVocals, 9);
    g0->SetGrip(1);
    g1->SetGrip(1);
    CGameType_Guitar* t = CreateConcert();
    CSoloSections* solo = t->GetSoloSections();
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(solo->GetGuitarPlayer(0), host.guitar[0]);
    EXPECT_EQ(solo->GetGemStream(0), host.streams[0]);
    EXPECT_EQ(solo->GetGemStream(1), nullptr);
    // Slot 1 is given values other than zero, so that the checks at the end prove a reset and not
    // just the state after construction.
    solo->GetState(1)->m_uInSection = 1;
    solo->GetState(1)->m_uWarningPosted = 1;
    solo->GetState(1)->m_fEntryDelay = 2.0f;
    // Drops what the creation of the type and the grip changes have logged, leaving only the calls
    // of PreparePlayers.
    host.calls.clear();
    holder.PreparePlayers();
    // User 8's record lacks the grip key and is not told.
    const std::vector<std::string> expected = {"RecordGrip 7 1", "ResetGuitar 0", "ResetGuitar 1", "ResetVocal",
                                               "ResetHUD",       "Queues 0",      "Queues 1"};
    // The list is compared as a whole, so its order counts: grips first, then the guitar and vocal
    // resets, then the HUD, and the event queues last, handed to guitar states that have already
    // been reset.
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(solo->GetState(1)->m_uInSection, 0u);
    EXPECT_EQ(solo->GetState(1)->m_uWarningPosted, 0u);
    EXPECT_EQ(solo->GetState(1)->m_fEntryDelay, 0.0f);
}

TEST_F(GameTypes, AGuitarPlayersDueSwitchAppliesOnceOnTheChangeEvent) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    CPlayer* v = players->AddPlayer(1, kVocals, 2);
    CreateConcert();
    p->Activate();
    v->Activate();
    p->SetDifficulty(2, true);
    // Scheduled for time 1.0, so the switch is overdue once the game time is set to 5.0, but
    // nothing applies it before the event is posted.
    p->ScheduleDifficulty(3, 1.0f, false);
    CGameTimeRecord::Get()->SetTime(5.0f);
    // The log starts only here, so that events from activating the players and setting the first
    // difficulty stay out of it.
    CEventLog log({PlayerEvents::kChangedDifficulty, PlayerEvents::kSetActivationTime, PlayerEvents::kDynamicSwitch});
    // The type updates the named player; the switch it applies posts the
    // change again, which must not apply it a second time (that recursed
    // without end while the applied switch stayed first in the schedule).
    CEventDataPlayer payload(-1, p);
    EventManager::Instance().Post(CEventName(PlayerEvents::kChangedDifficulty), SEventArg::Payload(&payload));
    EXPECT_EQ(p->GetDifficulty(), 3);
    // The type hears the test's post before the log does: the applied
    // switch's three events come first, the test's own post last.
    const std::vector<std::string> expected = {PlayerEvents::kChangedDifficulty, PlayerEvents::kSetActivationTime,
                                               PlayerEvents::kDynamicSwitch, PlayerEvents::kChangedDifficulty};
    EXPECT_EQ(log.Names(), expected);
    // The applied switch has left the schedule, so a later change event finds nothing more to
    // apply.
    EXPECT_EQ(p->Find<CPlayerDataDifficulty>()->m_uSwitchCount, 0u);
}

// Two switches already due apply one update at a time, each with its three
// events in order, though the type updates the player again on each change.
TEST_F(GameTypes, DueSwitchesApplyOneUpdateAtATimeUnderTheGuitarType) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    CreateConcert();
    p->Activate();
    p->SetDifficulty(2, true);
    p->ScheduleDifficulty(3, 1.0f, false);
    p->ScheduleDifficulty(4, 2.0f, false);
    CGameTimeRecord::Get()->SetTime(5.0f);
    CEventLog log({PlayerEvents::kChangedDifficulty, PlayerEvents::kSetActivationTime, PlayerEvents::kDynamicSwitch});
    const std::vector<std::string> one = {PlayerEvents::kChangedDifficulty, PlayerEvents::kSetActivationTime,
                                          PlayerEvents::kDynamicSwitch};
    const CPlayerDataDifficulty* d = p->Find<CPlayerDataDifficulty>();
    // Both times, 1.0 and 2.0, lie before the game time of 5.0. The first update applies 3 and the
    // second 4; a type that applied everything due at once would show 4 and six events on the
    // first pass.
    for (const i32 expected : {3, 4}) {
        // Each pass has to show its own three events, so the log must not carry over those of the
        // pass before.
        log.Clear();
        p->Update(0.0f);
        EXPECT_EQ(p->GetDifficulty(), expected);
        EXPECT_EQ(log.Names(), one) << expected;
    }
    EXPECT_EQ(d->m_uSwitchCount, 0u);
}

TEST_F(GameTypes, PunishmentMarkersFollowTheCountAndTheThreshold) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    CGameType_Guitar* t = CreateConcert();
    CEventDataPlayer payload(-1, p);
    // Posts the same payload each time, so only the host's punishment count differs from one call
    // to the next.
    auto punish = [&] {
        EventManager::Instance().Post(CEventName(GameTypeEvents::kPlayerPunished), SEventArg::Payload(&payload));
    };
    host.pickedGem = 42;
    // The count decides among three outcomes, with the host's threshold at 3: three or more stores
    // the picked gem, 0 clears it, and 1 or 2 leave whatever is stored.
    host.punishCount = 2;  // below the threshold: no marker
    punish();
    EXPECT_EQ(t->GetPunishGemIndex(0), 0u);
    host.punishCount = 3;
    punish();
    EXPECT_EQ(t->GetPunishGemIndex(0), 42u);
    host.punishCount = 1;  // below: kept
    punish();
    EXPECT_EQ(t->GetPunishGemIndex(0), 42u);
    // The HUD's flag is set once the gem's time lies before game time.
    host.gemTime = 10.0f;
    CGameTimeRecord::Get()->SetTime(9.0f);
    t->Update(0.016f);
    EXPECT_FALSE(host.punish[0]);
    // The gem lies at 10.0: at 9.0 it is still ahead and the flag stays off, and at 11.0 it is
    // behind and the flag comes on.
    CGameTimeRecord::Get()->SetTime(11.0f);
    t->Update(0.016f);
    EXPECT_TRUE(host.punish[0]);
    host.punishCount = 0;
    punish();
    EXPECT_EQ(t->GetPunishGemIndex(0), 0u);
    // The event clears only the stored gem; the HUD's flag follows in the type's next Update.
    t->Update(0.016f);
    EXPECT_FALSE(host.punish[0]);
    // A slot outside the range answers 0, the same as a slot with no marker, so callers need no
    // check of their own.
    EXPECT_EQ(t->GetPunishGemIndex(5), 0u);
    EXPECT_EQ(t->GetPunishGemIndex(-1), 0u);
    // A non-guitar payload names slot 0's player; markers clear on reset.
    host.punishCount = 5;
    // This form of the event carries the number 0 in place of a player payload, and the type has
    // to find the player by itself.
    EventManager::Instance().PostKind1(CEventName(GameTypeEvents::kPlayerPunished), 0, 0);
    EXPECT_EQ(t->GetPunishGemIndex(0), 42u);
    t->ResetMarkers();
    EXPECT_EQ(t->GetPunishGemIndex(0), 0u);
}

// A reset song (a restart, or the next song of a set list) starts with no
// guitarist punished: the kept gems go, and with them the HUD's flags.
TEST_F(GameTypes, AResetTakesEveryGuitaristsPunishmentAway) {
    CPlayer* band[] = {players->AddPlayer(0, kGuitar, 1), players->AddPlayer(1, kGuitar, 2)};
    CGameType_Guitar* t = CreateConcert();
    host.pickedGem = 42;
    host.punishCount = 3;
    // The event marks only the player it names, so each guitarist gets one of his own.
    for (CPlayer* p : band) {
        CEventDataPlayer payload(-1, p);
        EventManager::Instance().Post(CEventName(GameTypeEvents::kPlayerPunished), SEventArg::Payload(&payload));
    }
    host.gemTime = 10.0f;
    CGameTimeRecord::Get()->SetTime(11.0f);
    t->Update(0.016f);
    for (i32 slot : {0, 1}) {
        ASSERT_EQ(t->GetPunishGemIndex(slot), 42u) << slot;
        ASSERT_TRUE(host.punish[slot]) << slot;
    }
    // Reset drops the stored gems, but the flags were last written by Update, so another Update
    // has to run before the host sees them go off.
    t->Reset();
    t->Update(0.016f);
    for (i32 slot : {0, 1}) {
        EXPECT_EQ(t->GetPunishGemIndex(slot), 0u) << slot;
        EXPECT_FALSE(host.punish[slot]) << slot;
    }
}

TEST_F(GameTypes, CountInPostsEachBeatChangeButNotTheFirst) {
    CGameType_Guitar* t = CreateConcert();
    CMarkup markup;
    t->GetTrackData()->m_pMarkup = &markup;
    // The count-in starts four beats before the reference time: 8 - 4 = 4. The beat at 8 no longer
    // belongs to it.
    t->SetCountInReferenceTime(8.0f);  // beats 4 to 7 count in
    CEventLog log({GameTypeEvents::kCountInBeat});
    u32 posts = 0;
    const f32 times[] = {4.2f, 4.5f, 5.1f, 6.0f, 6.9f, 7.3f, 8.1f, 9.0f};
    // Beat 4 at 4.2 is only remembered. The changes to 5, 6 and 7, at 5.1, 6.0 and 7.3, post once
    // each; 4.5 and 6.9 stay within a beat, and 8.1 and 9.0 lie past the count-in, so the total
    // ends at 3.
    const u32 expected[] = {0, 0, 1, 2, 2, 3, 3, 3};
    for (u32 i = 0; i < 8; ++i) {
        CGameTimeRecord::Get()->SetTime(times[i]);
        t->Update(0.1f);
        posts = u32(log.entries.size());
        EXPECT_EQ(posts, expected[i]) << times[i];
    }
    t->Reset();
    EXPECT_EQ(t->GetLastCountInBeat(), -1);
    CGameTimeRecord::Get()->SetTime(4.0f);
    t->SetCountInReferenceTime(8.0f);
    // After the reset beat 4 is a first beat again and is remembered without a post, so the total
    // stays at 3.
    t->Update(0.1f);
    EXPECT_EQ(log.entries.size(), 3u);
}

// A song whose first note comes early counts in across its first beat: the
// game time before the first tempo gives beats below 0, and the beat just
// below 0 is a beat like the others, not the state after a reset.
TEST_F(GameTypes, CountInBeforeTheFirstBeatPostsEveryBeatChange) {
    CGameType_Guitar* t = CreateConcert();
    CMarkup markup;
    t->GetTrackData()->m_pMarkup = &markup;
    // The range takes in beat -1, the same number that GetLastCountInBeat gives after a reset, so
    // that number alone cannot tell whether a beat has been seen.
    t->SetCountInReferenceTime(2.0f);  // beats -2 to 1 count in
    CEventLog log({GameTypeEvents::kCountInBeat});
    // Beats round down: -0.5 is beat -1 and 0.5 is beat 0, where cutting off the fraction would
    // put both in beat 0 and lose a post. The step at -2.5 lies before the count-in and posts
    // nothing, but it gives a beat to compare with, so entering beat -2 at -1.5 already counts as
    // a change. The last step, beat 2, is past the end.
    const struct {
        f32 time;
        u32 posts;
    } steps[] = {{-2.5f, 0}, {-1.5f, 1}, {-0.5f, 2}, {0.5f, 3}, {1.5f, 4}, {2.5f, 4}};
    for (const auto& s : steps) {
        CGameTimeRecord::Get()->SetTime(s.time);
        t->Update(0.1f);
        EXPECT_EQ(log.entries.size(), s.posts) << s.time;
    }
}

TEST_F(GameTypes, SoloSectionsUpdateOnlyWhileTheSongRuns) {
    // Static, because the hook is a lambda without captures and could not reach an ordinary local.
    // It is set to 0 separately, since its initialisation would not happen again if the test were
    // repeated in one process.
    static u32 updates;
    updates = 0;
    CSoloSections::InstallHooks([](CSoloSections&, f32) { ++updates; }, nullptr);
    CGameType_Guitar* t = CreateConcert();
    for (i32 state : {0, 1, 2, 3, 4, 5, 6, 7}) {
        host.songState = state;
        t->Update(0.016f);
    }
    // The hooks are shared by all solo sections and would go on counting in later tests.
    CSoloSections::InstallHooks(nullptr, nullptr);
    // Checks how many of the eight states let the sections run, not which ones they are.
    EXPECT_EQ(updates, 3u);
}

TEST_F(GameTypes, RenderDrawsTheVideoOnlyWithALoadStateAndWhileShown) {
    static u32 soloRenders;
    soloRenders = 0;
    CSoloSections::InstallHooks(nullptr, [](CSoloSections&) { ++soloRenders; });
    CGameType_Guitar* t = CreateConcert();
    CVideo video;
    t->GetTrackData()->m_pVideo = &video;
    // Before any load state is set, only the solo sections are drawn; neither the video nor the
    // HUD is asked for.
    t->Render();
    EXPECT_EQ(soloRenders, 1u);
    EXPECT_EQ(video.renders, 0);
    EXPECT_TRUE(host.calls.empty());
    // Loading is enough: the video and the HUD are drawn from here on without waiting for
    // kLoadReady.
    t->GetTrackData()->m_iLoadState = kLoadLoading;
    t->Render();
    EXPECT_EQ(video.renders, 1);
    EXPECT_EQ(host.calls, std::vector<std::string>{"RenderHUD"});
    t->SetVideoShown(false);
    t->Render();
    EXPECT_EQ(video.renders, 1);
    // The solo sections were drawn in all three calls, so neither the load state nor the hidden
    // video holds them back.
    EXPECT_EQ(soloRenders, 3u);
    // Starting the video does not depend on its being shown: it was hidden above and still starts.
    t->StartVideo();
    EXPECT_EQ(video.starts, 1);
    CSoloSections::InstallHooks(nullptr, nullptr);
}

TEST_F(GameTypes, TheFromHUDDataIsLinkedIntoTheRunningSetAndRemovedWithTheType) {
    CGameponentSet set;
    set.Initialise(4, nullptr);
    // The set has to be current before the type is created, because the type links its from-HUD
    // data into whichever set is current at that time.
    CGameponentSet::SetCurrent(&set);
    // Activates the group while it is still empty, so the link that the type adds later receives
    // events at once.
    set.GetListenerGroup().SubscribeAll();
    CGameType_Guitar* t = CreateConcert();
    EXPECT_EQ(set.GetListenerGroup().GetCount(), 1u);
    CGameponentPerPlayerBase hud(SongDataEvents::kFromHUD);
    hud.m_aBlocks[2].m_uFlag = 1;
    EventManager::Instance().Post(CEventName(SongDataEvents::kFromHUD),
                                  SEventArg::Payload(static_cast<IObject*>(&hud), kEventArgPayload2));
    EXPECT_EQ(t->GetFromHUDData()->m_aBlocks[2].m_uFlag, 1);
    holder.Clear();
    EXPECT_EQ(set.GetListenerGroup().GetCount(), 0u);
    // Posts once more with the type gone: its link has left the group, so the event must no longer
    // reach the freed data.
    EventManager::Instance().Post(CEventName(SongDataEvents::kFromHUD),
                                  SEventArg::Payload(static_cast<IObject*>(&hud), kEventArgPayload2));
    set.GetListenerGroup().UnsubscribeAll();
    CGameponentSet::SetCurrent(nullptr);
    EXPECT_EQ(host.calls.back(), "DestroyVocal");
}

// The current type's teardown releases the players' HUD-data receivers
// that its session linked; a type no longer current leaves them to the
// session that replaced it.
TEST_F(GameTypes, TheCurrentTypesTeardownReleasesThePlayersHUDReceivers) {
    CGameponentSet set;
    set.Initialise(4, nullptr);
    CGameponentSet::SetCurrent(&set);
    set.GetListenerGroup().SubscribeAll();
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    const CPlayerDataActivation* a = p->Find<CPlayerDataActivation>();
    // The first pass clears a type that is still current; the second takes that status away first.
    // Activation data and set are shared by both passes.
    for (const bool current : {true, false}) {
        CreateConcert();
        players->StartSession(0);
        players->PostStartSession();
        ASSERT_NE(a->m_pReceiver, nullptr) << current;
        EXPECT_EQ(set.GetListenerGroup().GetCount(), 2u) << "the type's from-HUD data and the receiver";
        // Imitates a type that another one has already replaced, while the holder still owns it
        // and tears it down.
        if (!current) CurrentGameType = nullptr;
        holder.Clear();
        EXPECT_EQ(a->m_pReceiver == nullptr, current) << current;
        // The type's own from-HUD link goes in both passes, so the count falls from 2 to 1 at
        // least; the receiver's link goes with it only if the type was current.
        EXPECT_EQ(set.GetListenerGroup().GetCount(), current ? 0u : 1u) << current;
        players->EndSession();
    }
    // Removes the receiver left over from the second pass, which would otherwise stay linked into
    // a set that is about to be destroyed.
    players->ReleaseHUDLinks();
    EXPECT_EQ(set.GetListenerGroup().GetCount(), 0u);
    set.GetListenerGroup().UnsubscribeAll();
    CGameponentSet::SetCurrent(nullptr);
}

TEST_F(GameTypes, ResetClearsTheTypeAndResetsEveryPlayer) {
    players->AddPlayer(0, kGuitar, 1);
    // A player with both roles is still a single player and must get one reset event, hence two
    // events for two players below.
    players->AddPlayer(1, kVocals | kGuitar, 2);
    CGameType_Guitar* t = CreateConcert();
    t->SetState(9);
    CEventLog log({PlayerEvents::kReset});
    host.calls.clear();
    holder.Reset();
    EXPECT_EQ(t->GetState(), 0u);
    EXPECT_EQ(log.entries.size(), 2u);
    const std::vector<std::string> expected = {"ResetGuitar 0", "ResetGuitar 1", "ResetVocal"};
    // Unlike PreparePlayers, a reset leaves the HUD, the event queues and the saved grips alone.
    EXPECT_EQ(host.calls, expected);
}

TEST_F(GameTypes, ScoreChaseStateAndReset) {
    SetPendingGameType(2);
    CreatePendingGameType(holder, this);
    auto* t = static_cast<CGameType_DivudErovoz*>(CurrentGameType);
    EXPECT_EQ(t->m_uByte, 255u);
    // The port flag that the type passes on depends on the host's port state: of the values tried,
    // 2, 6 and 7 turn it on, while -1 and 3 turn it off.
    struct Case {
        i32 port;
        bool flag;
    } cases[] = {{-1, false}, {2, true}, {6, true}, {7, true}, {3, false}};
    CEventLog bars({"EVENT_UI_LEGEND_ACTIVATED", "EVENT_UI_HEADER_ACTIVATED"});
    for (const Case& c : cases) {
        host.calls.clear();
        bars.Clear();
        host.portState = c.port;
        // Given a value beforehand, so that the 0 checked below is seen to come from SetState.
        t->m_uThird = 5;
        t->SetState(4);
        EXPECT_EQ(t->GetState(), 4u);
        EXPECT_TRUE(t->GetPromptFlag());
        EXPECT_EQ(t->m_uThird, 0u);
        EXPECT_EQ(t->GetDialogLatch(), 0u);
        const std::vector<std::string> expected = {"ChannelFlag 1",
                                                   std::string("PortFlag ") + (c.flag ? "1" : "0")};
        EXPECT_EQ(host.calls, expected) << c.port;
        EXPECT_EQ(bars.Names(), (std::vector<std::string>{"EVENT_UI_LEGEND_ACTIVATED", "EVENT_UI_HEADER_ACTIVATED"}));
    }
    // Under the overlay the two host calls are still made; only the events for the legend and the
    // header are left out.
    host.overlay = true;
    host.calls.clear();
    bars.Clear();
    t->SetState(1);
    EXPECT_EQ(host.calls.size(), 2u);
    EXPECT_TRUE(bars.entries.empty()) << "no header and legend under the overlay";
    t->m_uFirst = 3;
    t->m_uByte = 1;
    t->Reset();
    EXPECT_EQ(t->m_uFirst, 0u);
    // 255 is also the value after construction, so a reset brings the byte back to its start and
    // not to 0.
    EXPECT_EQ(t->m_uByte, 255u);
    EXPECT_EQ(t->GetSocialMessages().GetDelay(), -1.0f);
}

// The channel type's legend and header: the legend carries one "Back"
// item; deactivation waits for the guide to close, and forcing only marks.
struct SBarSpy {
    std::vector<std::string> seen;
    std::string button, text;
    u32 valueB = 0, count = 0;
    std::vector<u32> deactivated;
    // Copies the fields it needs into strings and numbers, so the test never reads the payload
    // after the handler has returned. A failed ASSERT leaves only the handler, before a null
    // pointer is followed; the test body runs on and fails on its own checks.
    void OnLegend(u32, u32 kind, u32, uptr value) {
        seen.push_back("legend");
        ASSERT_EQ(kind, kEventArgPayload2);
        const auto* p = dynamic_cast<const CEventUILegendActivated*>(reinterpret_cast<const IObject*>(value));
        ASSERT_NE(p, nullptr);
        valueB = p->m_uValueB;
        count = p->m_tLegend.m_uItemCount;
        button = p->m_tLegend.m_aItems[0].m_szButton.c_str();
        text = p->m_tLegend.m_aItems[0].m_szText.c_str();
    }
    void OnHeader(u32, u32, u32, uptr) { seen.push_back("header"); }
    void OnLegendOff(u32, u32, u32, uptr value) {
        seen.push_back("legend off");
        const auto* p = dynamic_cast<const CEventUILegendDeactivated*>(reinterpret_cast<const IObject*>(value));
        ASSERT_NE(p, nullptr);
        deactivated.assign(p->m_auValues, p->m_auValues + 3);
    }
    void OnHeaderOff(u32, u32, u32, uptr) { seen.push_back("header off"); }
};

TEST_F(GameTypes, TheChannelTypesLegendAndHeader) {
    SBarSpy spy;
    // Kept in a table so that the very same names and delegates can be used to unsubscribe. Each
    // delegate points at the local spy, so all four must be gone before it is.
    const std::pair<const char*, EventDelegate> subs[] = {
        {"EVENT_UI_LEGEND_ACTIVATED", EventDelegate(&spy, &SBarSpy::OnLegend)},
        {"EVENT_UI_HEADER_ACTIVATED", EventDelegate(&spy, &SBarSpy::OnHeader)},
        {"EVENT_UI_LEGEND_DEACTIVATED", EventDelegate(&spy, &SBarSpy::OnLegendOff)},
        {"EVENT_UI_HEADER_DEACTIVATED", EventDelegate(&spy, &SBarSpy::OnHeaderOff)}};
    for (const auto& s : subs) ASSERT_TRUE(EventManager::Instance().Subscribe(s.first, s.second));
    {
        // Made directly and not through the holder, so that the end of this block destroys it and
        // the last check can see what the destructor posts.
        CGameType_QBTV t;
        t.ActivateHeaderAndLegend();
        EXPECT_EQ(spy.seen, (std::vector<std::string>{"legend", "header"}));
        EXPECT_EQ(spy.valueB, 1u);
        EXPECT_EQ(spy.count, 1u);
        EXPECT_EQ(spy.button, "2");
        EXPECT_EQ(spy.text, "STR_BACK");

        spy.seen.clear();
        // Activating the legend and header posts their events but does not raise the prompt flag,
        // and without the flag an unforced deactivation has nothing to do.
        t.DeactivateHeaderAndLegend(false);
        EXPECT_TRUE(spy.seen.empty()) << "the legend was never marked active";
        t.DeactivateHeaderAndLegend(true);
        EXPECT_TRUE(t.GetPromptFlag()) << "forcing marks it active";
        EXPECT_TRUE(spy.seen.empty()) << "and posts nothing";
        // The flag is up now, so the guide is the only thing that holds the deactivation back; the
        // same call goes through as soon as it closes.
        host.inGuide = true;
        t.DeactivateHeaderAndLegend(false);
        EXPECT_TRUE(spy.seen.empty()) << "not while the guide shows";
        host.inGuide = false;
        t.DeactivateHeaderAndLegend(false);
        EXPECT_EQ(spy.seen, (std::vector<std::string>{"legend off", "header off"}));
        EXPECT_EQ(spy.deactivated, (std::vector<u32>{0, 0, 1}));
        EXPECT_FALSE(t.GetPromptFlag());
        // Raises the flag again, so that the destructor finds an active legend to take away.
        t.SetPromptFlag(true);
        spy.seen.clear();
    }
    EXPECT_EQ(spy.seen, (std::vector<std::string>{"legend off", "header off"})) << "the type's end takes them away";
    for (const auto& s : subs) EventManager::Instance().Unsubscribe(s.first, s.second);
}

// The join prompt fades by the number of players present and the state.
TEST_F(GameTypes, TheJoinPromptFadesByPlayersPresent) {
    CGameType_QBTV t;
    struct SCase {
        u32 players;
        bool on;
        i32 state;
        const char* call;
    };
    // With state 0, fading on needs an empty session and fading off exactly one player; state 3
    // fades even where the number does not fit. In the last row neither holds, since there is no
    // player and the state is 1.
    const SCase cases[] = {
        {0, true, 0, "Invoke _root.fadeOnPrompt"}, {1, true, 0, nullptr},  {1, true, 3, "Invoke _root.fadeOnPrompt"},
        {1, false, 0, "Invoke _root.fadeOffPrompt"}, {2, false, 0, nullptr}, {2, false, 3, "Invoke _root.fadeOffPrompt"},
        {0, false, 1, nullptr},
    };
    for (const SCase& c : cases) {
        while (players->GetPlayerCount() > c.players) players->RemovePlayer(players->GetPlayerCount() - 1);
        while (players->GetPlayerCount() < c.players) players->AddPlayer(players->GetPlayerCount(), 1, 10 + players->GetPlayerCount());
        ASSERT_EQ(players->GetPlayerCount(), c.players);
        host.calls.clear();
        t.FadePrompt(c.on, c.state);
        if (c.call)
            EXPECT_EQ(host.calls, std::vector<std::string>{c.call}) << c.players << c.on << c.state;
        else
            EXPECT_TRUE(host.calls.empty()) << c.players << c.on << c.state;
    }
}

TEST_F(GameTypes, TheQuitPromptWaitsForMenusAndAsksOnTheButtonOrAction) {
    SetPendingGameType(1);
    CreatePendingGameType(holder, this);
    auto* t = static_cast<CGameType_QBTV*>(CurrentGameType);
    t->SetPromptFlag(true);
    // In the first two rows the button bit 1 or the action 8 is enough by itself to ask, and in
    // the third neither is there. The last four have both, and each is stopped by a different
    // thing: an open menu, a lowered prompt flag, no guitar HUD, or the overlay.
    struct Case {
        bool menu, prompt, hud, overlay;
        u8 buttons;
        i32 action;
        bool quits;
    } cases[] = {
        {false, true, true, false, 1, -1, true},  {false, true, true, false, 0, 8, true},
        {false, true, true, false, 2, 7, false},  {true, true, true, false, 1, 8, false},
        {false, false, true, false, 1, 8, false}, {false, true, false, false, 1, 8, false},
        {false, true, true, true, 1, 8, false},
    };
    for (const Case& c : cases) {
        host.calls.clear();
        host.menuOpen = c.menu;
        t->SetPromptFlag(c.prompt);
        host.guitarHUD = c.hud;
        host.overlay = c.overlay;
        host.buttons = c.buttons;
        host.action = c.action;
        t->UpdateOutOfPlay(0.016f);
        // Only the last call is compared, so other calls made during the update do not matter; the
        // test for an empty list comes first because back() needs an entry.
        EXPECT_EQ(!host.calls.empty() && host.calls.back() == "ConfirmQuit", c.quits)
            << c.menu << c.prompt << c.hud << c.overlay << int(c.buttons) << c.action;
    }
}

TEST_F(GameTypes, HandednessToggleAndVocalToggle) {
    CPlayer* p = players->AddPlayer(1, kGuitar, 4);
    CEventLog log({PlayerEvents::kHandednessUpdated, GameTypeEvents::kVocalToggleEnabled,
                   GameTypeEvents::kVocalToggleDisabled});
    TogglePlayerHandedness(p);
    EXPECT_EQ(p->GetGrip(), 1);
    TogglePlayerHandedness(p);
    EXPECT_EQ(p->GetGrip(), 0);
    // The toggle compares with 1 and not with zero: 1 goes to 0, while any other grip tried here,
    // 0 as well as 5, goes to 1.
    p->SetGrip(5);
    TogglePlayerHandedness(p);
    EXPECT_EQ(p->GetGrip(), 1);
    const std::vector<std::string> calls = {"Peripheral 1 1", "SavedLefty 1 1", "Peripheral 1 0", "SavedLefty 1 0",
                                            "Peripheral 1 1", "SavedLefty 1 1"};
    // Only the toggles reach the record and the saved option; the direct SetGrip(5) in between
    // adds no host call.
    EXPECT_EQ(host.calls, calls);
    // Each toggle posts the player's own event then ours, with index -1.
    u32 ours = 0;
    for (const auto& e : log.entries)
        if (e.name == PlayerEvents::kHandednessUpdated && e.index == -1 && e.player == p) ++ours;
    EXPECT_EQ(ours, 7u);  // three grip changes, three toggles, the explicit SetGrip

    // Without a player: the first player's saved option flips.
    host.calls.clear();
    services.SetSettingsLoaded(true);
    services.SetLeftyFlip(0, 0, true);
    SetPlayerHandedness(nullptr, 0);
    // Here the saved option is written before the peripheral, the reverse of the order in a
    // player's toggle.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SavedLefty 0 1", "Peripheral 0 0"}));

    log.Clear();
    // Only the request 1 toggles the option. These three values must neither post an event nor
    // change the host's setting.
    for (i32 request : {0, 2, -1}) SetVocalUserToggle(request);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(host.vocals);
    SetVocalUserToggle(1);
    // The same request again switches the option off: the type of event follows the value that the
    // host returns, not the request.
    SetVocalUserToggle(1);
    EXPECT_EQ(log.Names(), (std::vector<std::string>{GameTypeEvents::kVocalToggleEnabled,
                                                     GameTypeEvents::kVocalToggleDisabled}));
}

TEST(SoloSectionsTest, ConstructionAndResetLeaveTheReferencesAlone) {
    // Null arrays are allowed and give null for each player, so a caller need not have any guitar
    // states or streams.
    CSoloSections none(nullptr, nullptr);
    EXPECT_EQ(none.GetGuitarPlayer(0), nullptr);
    EXPECT_EQ(none.GetGemStream(1), nullptr);
    CGuitarPlayerState* players[2] = {reinterpret_cast<CGuitarPlayerState*>(0x100), nullptr};
    CGemStream* streams[2] = {nullptr, reinterpret_cast<CGemStream*>(0x200)};
    CSoloSections solo(players, streams);
    for (i32 s = 0; s < 3; ++s) {
        const SSoloSectionState* st = solo.GetState(s);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->m_fStart + st->m_fEnd + st->m_fHitShare + st->m_fEntryDelay, 0.0f);
        EXPECT_EQ(st->m_uWarningPosted + st->m_uInSection, 0u);
    }
    // There are three sections states, 0 to 2; an index outside them gives null and not a
    // neighbouring one.
    EXPECT_EQ(solo.GetState(3), nullptr);
    EXPECT_EQ(solo.GetState(-1), nullptr);
    // Fills every field with something other than zero, so that each zero checked after Reset is
    // really its work.
    for (i32 s = 0; s < 3; ++s) *solo.GetState(s) = SSoloSectionState{1.0f, 2.0f, 0.5f, 3.0f, 1, 1};
    solo.Reset();
    for (i32 s = 0; s < 3; ++s) {
        EXPECT_EQ(solo.GetState(s)->m_uInSection, 0u);
        EXPECT_EQ(solo.GetState(s)->m_uWarningPosted, 0u);
        EXPECT_EQ(solo.GetState(s)->m_fEntryDelay, 0.0f);
        EXPECT_EQ(solo.GetState(s)->m_fHitShare, 0.0f);
    }
    EXPECT_FALSE(solo.GetFlag());
    // Reset clears the per-slot state only; the player and stream pointers given at construction
    // stay as they were.
    EXPECT_EQ(solo.GetGuitarPlayer(0), players[0]);
    EXPECT_EQ(solo.GetGemStream(1), streams[1]);
}

TEST(SoloSectionsTest, ResetPostsNoSoloEvents) {
    // There is no fixture here, so the test brings the event manager up itself unless an earlier
    // test has done so.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CEventLog log({"EVENT_SOLO_DISABLED", "EVENT_TRACK_SOLOSECTION_WARNING_DISABLED"});
    CSoloSections solo(nullptr, nullptr);
    // Both flags are raised first, so that Reset has something to lower; it has to do so silently,
    // without the disabling events the log listens for.
    solo.GetState(0)->m_uInSection = 1;
    solo.GetState(0)->m_uWarningPosted = 1;
    solo.Reset();
    EXPECT_TRUE(log.entries.empty());
}

}  // namespace
