/*
 * Drives the player data components through CPlayer and checks their state together with the
 * events they post. Tests share the fixture's players, services and game time record. Time moves
 * when a test calls SetTime, and a following Update or Activate acts on that value. CEventLog
 * records events by name from its construction on, so the place where a log is created decides
 * what it counts. The last two tests leave the session aside and check the type registry and the
 * enum field descriptors directly.
 */
#include "session_fixture.h"

#include "game/config/config_document.h"

#include <cmath>
#include <limits>

namespace {

using PlayerData = SessionTest;

// The order matters: the schedule test compares the log with this list repeated twice, so one
// applied switch has to post these three events in this sequence.
const std::vector<std::string> kDifficultyEvents = {PlayerEvents::kChangedDifficulty, PlayerEvents::kSetActivationTime,
                                                    PlayerEvents::kDynamicSwitch};

TEST_F(PlayerData, MenuDifficultyChangesOnceAndRefusesOutOfRange) {
    // Saving 1 first makes the later 2 a real change. The second call with 2 then repeats the
    // current value and must add no event.
    services.SetSavedDifficulty(0, 1);
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    CEventLog log({PlayerEvents::kChangedDifficulty});
    p->SetMenuDifficulty(2);
    p->SetMenuDifficulty(2);
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].player, p);
    EXPECT_EQ(log.entries[0].index, -1);
    EXPECT_EQ(services.GetSavedDifficulty(0), 2);
    // 5 is one above 4, the highest level used in these tests. -1 is refused here even though it
    // is the value of an unset difficulty. A refused value leaves both difficulties at 2 and posts
    // nothing.
    for (i32 bad : {5, -1, 100}) {
        p->SetMenuDifficulty(bad);
        EXPECT_EQ(p->GetMenuDifficulty(), 2) << bad;
        EXPECT_EQ(p->GetDifficulty(), 2) << bad;
    }
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(PlayerData, AnUnsetSavedDifficultyIsSavedAsMedium) {
    services.SetSavedDifficulty(1, -1);
    CPlayer* p = players->AddPlayer(1, kGuitar, 1);
    EXPECT_EQ(p->GetDifficulty(), -1);  // the component keeps what it was given
    // The default goes to the services, not to the component: the saved value turns from -1 into 2
    // while the player still reports -1.
    EXPECT_EQ(services.GetSavedDifficulty(1), 2);
}

TEST_F(PlayerData, ScheduledSwitchesApplyOnceTheGameTimeIsPast) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    p->SetDifficulty(2, true);
    p->ScheduleDifficulty(3, 10.0f, false);
    p->ScheduleDifficulty(4, 20.0f, false);
    auto* d = p->Find<CPlayerDataDifficulty>();
    // GetDifficultyAt counts a switch from its exact time on, so 9.99 gives 2 and 10.0 gives 3. It
    // answers from the schedule without applying anything. Compare the frames below, where Update
    // at 10.0 still leaves 2 in play because applying needs a time strictly past the scheduled
    // one.
    struct {
        f32 at;
        i32 expected;
    } lookup[] = {{0.0f, 2}, {9.99f, 2}, {10.0f, 3}, {19.0f, 3}, {20.0f, 4}, {99.0f, 4}};
    for (const auto& c : lookup) EXPECT_EQ(d->GetDifficultyAt(c.at), c.expected) << c.at;

    // Created after the initial SetDifficulty and the scheduling, so the counts below hold only
    // what the frames post.
    CEventLog log(kDifficultyEvents);
    struct {
        f32 time;
        i32 difficulty;
        // Running total, not a count per frame: three events for each applied switch, so 3 after
        // the first and 6 after the second. The frames at 15.0 and 30.0 add nothing because a
        // switch is applied only once.
        size_t events;
    } frames[] = {{5.0f, 2, 0}, {10.0f, 2, 0}, {10.5f, 3, 3}, {15.0f, 3, 3}, {20.5f, 4, 6}, {30.0f, 4, 6}};
    for (const auto& f : frames) {
        CGameTimeRecord::Get()->SetTime(f.time);
        p->Update(0.016f);
        EXPECT_EQ(p->GetDifficulty(), f.difficulty) << f.time;
        EXPECT_EQ(log.entries.size(), f.events) << f.time;
    }
    std::vector<std::string> twice = kDifficultyEvents;
    twice.insert(twice.end(), kDifficultyEvents.begin(), kDifficultyEvents.end());
    EXPECT_EQ(log.Names(), twice);
    // Entry 1 is the activation time event of the first switch. It carries 10.5, the time of the
    // frame that applied the switch, not the scheduled 10.0. The last change time below follows
    // the same rule with 20.5 instead of 20.0.
    EXPECT_FLOAT_EQ(log.entries[1].time, 10.5f);
    EXPECT_EQ(log.entries[1].player, p);
    EXPECT_FLOAT_EQ(p->GetLastDifficultyChangeTime(), 20.5f);
}

TEST_F(PlayerData, TheScheduleRefusesWhatChangesNothing) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    p->SetDifficulty(2, true);
    auto* d = p->Find<CPlayerDataDifficulty>();
    p->ScheduleDifficulty(2, 1.0f, false);  // already in play
    EXPECT_EQ(d->m_uSwitchCount, 0u);
    p->ScheduleDifficulty(3, -1.0f, false);
    // NaN needs its own case because every ordered comparison with it is false, so a plain check
    // for a negative time would let it through.
    p->ScheduleDifficulty(3, std::nanf(""), false);
    EXPECT_EQ(d->m_uSwitchCount, 0u);
    p->ScheduleDifficulty(3, 1.0f, false);
    p->ScheduleDifficulty(3, 2.0f, false);  // same as the last queued
    EXPECT_EQ(d->m_uSwitchCount, 1u);
    // The levels alternate 4, 3, 4 and so on after the queued 3, so no entry repeats the one
    // before it and the duplicate rule never applies. Times rise from 2.0 to 13.0. With the one
    // already queued this makes 13 attempts, so the check works only while kMaxSwitches is at most
    // 13.
    for (u32 i = 0; i < 12; ++i) p->ScheduleDifficulty(i % 2 ? 3 : 4, 2.0f + f32(i), false);
    EXPECT_EQ(d->m_uSwitchCount, CPlayerDataDifficulty::kMaxSwitches);
    // With the last argument true the full queue is dropped first, so the new switch fits and
    // lands in slot 0.
    p->ScheduleDifficulty(1, 50.0f, true);  // replace
    EXPECT_EQ(d->m_uSwitchCount, 1u);
    EXPECT_EQ(d->m_aSwitches[0].difficulty, 1);
    // Reset empties the queue and also puts the last change time back to -1, its value in a newly
    // created component.
    d->Reset();
    EXPECT_EQ(d->m_uSwitchCount, 0u);
    EXPECT_FLOAT_EQ(p->GetLastDifficultyChangeTime(), -1.0f);
}

TEST_F(PlayerData, PeakTrackingKeepsTheHighestDifficulty) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    p->SetDifficulty(2, true);
    auto* d = p->Find<CPlayerDataDifficulty>();
    // Turning tracking on seeds the peak with the difficulty in play, here 2, so a later drop to 1
    // cannot lower it.
    d->SetPeakTracking(true);
    EXPECT_EQ(d->m_iPeakDifficulty, 2);
    p->ScheduleDifficulty(1, 1.0f, false);
    p->ScheduleDifficulty(4, 2.0f, false);
    CGameTimeRecord::Get()->SetTime(1.5f);
    p->Update(0.0f);
    EXPECT_EQ(p->GetDifficulty(), 1);
    EXPECT_EQ(d->m_iPeakDifficulty, 2);
    CGameTimeRecord::Get()->SetTime(2.5f);
    p->Update(0.0f);
    EXPECT_EQ(d->m_iPeakDifficulty, 4);
    p->SetDifficulty(0, true);
    // Song begin restarts the peak from the current difficulty. That is how it can fall from 4 to
    // 0, which a plain maximum never would.
    EventManager::Instance().Post(CEventName(PlayerEvents::kSongBegin), EventArgNone);
    EXPECT_EQ(d->m_iPeakDifficulty, 0);
    d->SetPeakTracking(false);
    EXPECT_EQ(d->m_iPeakDifficulty, -1);
}

TEST_F(PlayerData, GripPostsEveryTimeAndMarksOnlyAChange) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    CEventLog log({PlayerEvents::kHandednessUpdated});
    p->SetGrip(1);
    EXPECT_TRUE(p->IsGripChanged());
    // Setting the same grip still posts, giving two events in the log, but it clears the change
    // flag because 1 replaces 1.
    p->SetGrip(1);
    EXPECT_FALSE(p->IsGripChanged());
    EXPECT_EQ(log.entries.size(), 2u);
    p->SetGrip(0);
    // Update ends the change flag, so a reader has to look at it before the next Update. The grip
    // itself stays.
    p->Update(0.0f);
    EXPECT_FALSE(p->IsGripChanged());
    EXPECT_EQ(p->GetGrip(), 0);
}

TEST_F(PlayerData, SavedLeftyFlipSetsTheGripWhenSettingsAreLoaded) {
    services.SetLeftyFlip(1, 1, false);
    EXPECT_EQ(players->AddPlayer(1, kGuitar, 1)->GetGrip(), 0);  // settings not loaded
    // The saved flip is applied while the player is being added, so the settings must be marked as
    // loaded before AddPlayer for it to count.
    services.SetSettingsLoaded(true);
    EXPECT_EQ(players->AddPlayer(1, kGuitar, 1)->GetGrip(), 1);
    // At session start the grip follows the connected guitar only.
    players->StartSession(0);
    EXPECT_EQ(players->GetPlayerAtIndex(1)->GetGrip(), 0);
}

TEST_F(PlayerData, ActivationPostsOnlyForPlayersWithEvents) {
    CEventLog log({PlayerEvents::kActivated, PlayerEvents::kDeactivated});
    // Built with false, this player posts no events, and its component is attached by hand because
    // it does not come from AddPlayer. Its state still changes as usual; only the log stays empty.
    CPlayer quiet(false);
    CPlayerDataActivation::CreateAndAttach(&quiet);
    quiet.Activate();
    EXPECT_TRUE(quiet.IsActivated());
    quiet.Deactivate();
    EXPECT_FALSE(quiet.IsActivated());
    EXPECT_TRUE(quiet.WasJustDeactivated());
    EXPECT_TRUE(log.entries.empty());

    CPlayer* p = players->AddPlayer(2, kGuitar, 1);
    p->Deactivate();  // never activated: nothing
    EXPECT_TRUE(log.entries.empty());
    CGameTimeRecord::Get()->SetTime(4.0f);
    p->Activate();
    // A repeated Activate is ignored. Otherwise the log compared below would hold a second
    // activated event.
    p->Activate();
    EXPECT_FLOAT_EQ(p->GetActivationTime(), 4.0f);
    p->Deactivate();
    // ASSERT rather than EXPECT, because the next lines index the entries and would read past the
    // end of a shorter log.
    ASSERT_EQ(log.Names(), (std::vector<std::string>{PlayerEvents::kActivated, PlayerEvents::kDeactivated}));
    // The two events differ in their index: activation carries -1, deactivation the player's
    // index, 2.
    EXPECT_EQ(log.entries[0].index, -1);
    EXPECT_EQ(log.entries[1].index, 2);
    EXPECT_EQ(log.entries[1].player, p);
    p->Update(0.0f);
    EXPECT_FALSE(p->WasJustDeactivated());
}

TEST_F(PlayerData, NotAllowedPlayersStayInactive) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    p->Find<CPlayerDataActivation>()->m_bAllowed = 0;
    p->Activate();
    EXPECT_FALSE(p->IsActivated());
}

TEST_F(PlayerData, AutoActivationWaitsForTheHUDReceiver) {
    CPlayer* p = players->AddPlayer(0, kGuitar, 1);
    p->SetAutoActivate(1);
    EXPECT_FALSE(p->IsActivated());
    // Setting auto activation changes nothing by itself; PostStartSession performs it. By then the
    // component has its receiver, which counts the link event posted next.
    p->PostStartSession();
    EXPECT_TRUE(p->IsActivated());
    EventManager::Instance().Post(CEventName(CHUDDataReceiver::kLinkName), EventArgNone);
    EXPECT_EQ(p->Find<CPlayerDataActivation>()->m_pReceiver->ReceivedCount(), 1u);
}

TEST_F(PlayerData, ActivationTimeEventsReachOnlyTheNamedPlayer) {
    CPlayer* a = players->AddPlayer(0, kGuitar, 1);
    CPlayer* b = players->AddPlayer(1, kGuitar, 2);
    CEventDataSetActivationTime payload;
    payload.m_iPlayerIndex = 1;
    payload.m_fActivationTime = 12.5f;
    // The payload is a local passed by address. The handlers run inside Post, as the checks right
    // after it show, so it only has to live until Post returns.
    EventManager::Instance().Post(CEventName(PlayerEvents::kSetActivationTime), SEventArg::Payload(&payload));
    EXPECT_FLOAT_EQ(b->GetActivationTime(), 12.5f);
    EXPECT_FLOAT_EQ(a->GetActivationTime(), 0.0f);
    // A payload of another class changes nothing.
    CEventDataPlayer other(0, a);
    EventManager::Instance().Post(CEventName(PlayerEvents::kSetActivationTime), SEventArg::Payload(&other));
    // The event name alone is not enough: an argument that carries no payload object must leave
    // the time alone as well.
    EventManager::Instance().PostKind1(CEventName(PlayerEvents::kSetActivationTime), 0, 1);
    EXPECT_FLOAT_EQ(a->GetActivationTime(), 0.0f);
}

// A channel-mode session with one current track.
class CTrackContext : public ISongStartContext {
public:
    STrack track;
    i32 timing = 0;
    // Stays true in these tests, so every case has a current track and differs only in the track's
    // state.
    bool present = true;
    bool GetCurrentTrack(STrack& out) override {
        out = track;
        return present;
    }
    i32 GetSongStartTimingState() override { return timing; }
};

TEST_F(PlayerData, SongStartJudgement) {
    struct SCase {
        const char* name;
        u32 loadState, assetState;
        bool hasTiming;
        f32 lead;  // NaN: the built-in lead
        i32 timing;
        f32 now;
        const char* event;  // null: none
        f32 activationTime;
    };
    const f32 builtIn = std::numeric_limits<f32>::quiet_NaN();
    const SCase cases[] = {
        {"BuiltInLeadAlwaysHits", 3, 0, true, builtIn, 0, 500.0f, PlayerEvents::kHitSongStart, 500.0f},
        {"InTime", 3, 0, true, 2.0f, 0, 7.5f, PlayerEvents::kHitSongStart, 7.5f},
        {"Late", 3, 0, true, 2.0f, 0, 9.0f, PlayerEvents::kMissedSongStart, 11.0f},
        {"LateButTimingStateThree", 3, 0, true, 2.0f, 3, 9.0f, PlayerEvents::kHitSongStart, 9.0f},
        {"LateButTimingStateFour", 3, 0, true, 2.0f, 4, 9.0f, PlayerEvents::kHitSongStart, 9.0f},
        {"AssetError", 3, 2, true, 2.0f, 0, 9.0f, PlayerEvents::kTrackAssetError, 9.0f},
        {"NoTiming", 3, 0, false, 2.0f, 0, 9.0f, nullptr, 9.0f},
        {"NotLoaded", 2, 0, true, 2.0f, 0, 9.0f, nullptr, 9.0f},
    };
    CTrackContext context;
    ISongStartContext::Install(&context);
    for (const SCase& c : cases) {
        context.track.loadState = c.loadState;
        context.track.assetState = c.assetState;
        context.track.hasTiming = c.hasTiming;
        context.track.songStartTime = 10.0f;
        context.track.assetName = "Tracks/Song";
        context.timing = c.timing;
        CPlayer* p = players->AddPlayer(0, kGuitar, 1);
        // NaN marks rows that keep the lead the component was created with. It has to be tested
        // with isnan because NaN does not compare equal even to itself.
        if (!std::isnan(c.lead)) p->Find<CPlayerDataActivation>()->SetSongStartLead(c.lead);
        CGameTimeRecord::Get()->SetTime(c.now);
        CEventLog log({PlayerEvents::kHitSongStart, PlayerEvents::kMissedSongStart, PlayerEvents::kTrackAssetError});
        p->Activate();
        // The verdict never blocks activation: the player becomes active in every row, including a
        // miss, an asset error and no verdict.
        EXPECT_TRUE(p->IsActivated()) << c.name;
        if (c.event) {
            EXPECT_EQ(log.Names(), std::vector<std::string>{c.event}) << c.name;
        } else {
            EXPECT_TRUE(log.entries.empty()) << c.name;
        }
        EXPECT_FLOAT_EQ(p->GetActivationTime(), c.activationTime) << c.name;
        // Every row gets a new player, so neither the activation nor the lead of one row reaches
        // the next.
        players->RemovePlayer(0);
    }
    // The lead comes from the gameplay values the cloud configuration delivers.
    CPlayer* tuned = players->AddPlayer(0, kGuitar, 1);
    const std::string text = "<Gameplay><GuitarHighwayLeadIn>2.5</GuitarHighwayLeadIn></Gameplay>";
    CConfigDocument doc;
    ASSERT_EQ(doc.Parse(text.data(), text.size(), "fragment"), CONFIG_OK);
    tuned->Find<CPlayerDataActivation>()->m_cloud.OnCloudConfigChanged(doc.FirstRoot());
    EXPECT_FLOAT_EQ(tuned->Find<CPlayerDataActivation>()->GetSongStartLead(), 2.5f);
    // Needed because the last table row left the load state at 2, which would give no verdict. The
    // timing state is still 0 from that row, so lateness counts.
    context.track = {3, 0, "", 0, true, 10.0f};
    CGameTimeRecord::Get()->SetTime(9.0f);
    tuned->Activate();
    EXPECT_FLOAT_EQ(tuned->GetActivationTime(), 11.5f);  // missed: 9.0 - 0.1001 > 10.0 - 2.5
    players->RemovePlayer(0);
    // A player that posts no events is never judged.
    CPlayer quiet(false);
    CPlayerDataActivation::CreateAndAttach(&quiet);
    CEventLog log({PlayerEvents::kHitSongStart, PlayerEvents::kMissedSongStart});
    // The loaded track and its context are still in place and the built-in lead would score a hit,
    // so the empty log comes from the player's own setting.
    quiet.Activate();
    EXPECT_TRUE(log.entries.empty());
    // The context is a local of this test, so its pointer is withdrawn before the object goes out
    // of scope.
    ISongStartContext::Install(nullptr);
}

TEST_F(PlayerData, RegisteredClassesAndTheirFactoryValues) {
    // Abstract classes are registered so that others can name them as parent, but creating one
    // yields null, both through its type info and by name.
    for (const CTypeInfo* abstract : {&CPlayerData::s_TypeInfo, &CPlayerDataRemote::s_TypeInfo}) {
        EXPECT_EQ(abstract->Flag(), 1u) << abstract->Name();
        EXPECT_EQ(abstract->Create(), nullptr) << abstract->Name();
        EXPECT_EQ(TypeRegistry::Create(abstract->Name()), nullptr) << abstract->Name();
    }
    EXPECT_EQ(CPlayerDataRemote::s_TypeInfo.Parent(), &CPlayerData::s_TypeInfo);
    struct {
        const char* name;
        // Each check downcasts with static_cast, which verifies nothing at run time, so its target
        // type must match the class named in the same row.
        void (*check)(IObject*);
    } cases[] = {
        {"CPlayerDataPlayerIndex",
         [](IObject* o) { EXPECT_EQ(static_cast<CPlayerDataPlayerIndex*>(o)->m_iPlayerIndex, -1); }},
        {"CPlayerDataRoles",
         [](IObject* o) {
             auto* r = static_cast<CPlayerDataRoles*>(o);
             EXPECT_EQ(r->m_uRoleMask, 0u);
             for (i32 i : r->m_aiRoleIndices) EXPECT_EQ(i, -1);
             EXPECT_EQ(r->GetRoleIndex(6), -1);
         }},
        {"CPlayerDataMenuInput", [](IObject* o) { EXPECT_EQ(static_cast<CPlayerDataMenuInput*>(o)->m_uInputPort, 0xFFFFFFFFu); }},
        {"CPlayerDataMicrophone",
         [](IObject* o) { EXPECT_EQ(static_cast<CPlayerDataMicrophone*>(o)->m_iMicrophoneIndex, -1); }},
        {"CPlayerDataDifficulty",
         [](IObject* o) {
             auto* d = static_cast<CPlayerDataDifficulty*>(o);
             EXPECT_EQ(d->m_iDifficultyLevel, -1);
             EXPECT_EQ(d->m_iMenuDifficultyLevel, -1);
             EXPECT_FLOAT_EQ(d->m_fLastChangeTime, -1.0f);
         }},
        {"CPlayerDataUserID",
         [](IObject* o) {
             auto* u = static_cast<CPlayerDataUserID*>(o);
             EXPECT_EQ(u->m_uHomeUser, CPlayerServices::kNoUser);
             EXPECT_EQ(u->m_uOnlineId, 0u);
         }},
        {"CPlayerDataGuitarInfo",
         [](IObject* o) {
             EXPECT_EQ(static_cast<CPlayerDataGuitarInfo*>(o)->m_iGuitarType, 0);
             EXPECT_EQ(static_cast<CPlayerDataGuitarInfo*>(o)->m_iGrip, 0);
         }},
        {"CPlayerDataActivation",
         [](IObject* o) {
             auto* a = static_cast<CPlayerDataActivation*>(o);
             EXPECT_EQ(a->m_bAllowed, 1);
             EXPECT_EQ(a->m_bActivated, 0);
             EXPECT_EQ(a->GetSongStartLead(), CPlayerDataActivation::kBuiltInLead);
         }},
    };
    for (const auto& c : cases) {
        IObject* o = TypeRegistry::Create(c.name);
        ASSERT_NE(o, nullptr) << c.name;
        EXPECT_TRUE(o->GetTypeInfo()->IsKindOf(HashName("CPlayerData"))) << c.name;
        c.check(o);
        // The object returned by Create belongs to the caller.
        delete o;
    }
}

TEST_F(PlayerData, EnumeratedAttributesReadAndWriteByName) {
    CPlayerDataGuitarInfo info;
    CPlayerDataDifficulty difficulty;
    struct {
        IObject* object;
        const char* field;
        const char* text;
        // Points into the same object as the row's first entry, so the loop can see what the field
        // descriptor wrote without going through the descriptor.
        i32* member;
        i32 value;
    } cases[] = {
        {&info, "Grip", "LeftyFlip", &info.m_iGrip, 1},
        {&info, "Guitar Type", "3x2plus5whammy", &info.m_iGuitarType, 6},
        {&difficulty, "DifficultyLevel", "Expert", &difficulty.m_iDifficultyLevel, 4},
        {&difficulty, "MenuDifficultyLevel", "Difficulty Not Set", &difficulty.m_iMenuDifficultyLevel, -1},
    };
    for (const auto& c : cases) {
        const CFieldDescriptor* field = nullptr;
        for (const CFieldDescriptor* f : c.object->GetTypeInfo()->Fields())
            if (std::strcmp(f->Name(), c.field) == 0) field = f;
        ASSERT_NE(field, nullptr) << c.field;
        // Guards the static_cast to CEnumField below, which would be invalid for a field of
        // another kind.
        ASSERT_EQ(field->GetKind(), u32(kFieldEnum));
        *c.member = 99;
        // The member was set to 99 first, so a call that wrote nothing cannot pass.
        // MenuDifficultyLevel needs this most: its expected -1 is also the value it starts with.
        EXPECT_TRUE(static_cast<const CEnumField*>(field)->SetFromText(c.object, c.text)) << c.text;
        EXPECT_EQ(*c.member, c.value) << c.text;
        // An unknown name is reported as false and leaves the value just written untouched.
        EXPECT_FALSE(static_cast<const CEnumField*>(field)->SetFromText(c.object, "NoSuchName"));
        EXPECT_EQ(*c.member, c.value);
    }
}

}  // namespace
