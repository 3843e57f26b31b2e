/*
 * Follows the set-list gameponent from construction to destruction. The setup's kind decides which
 * set list its manager is given. Update then moves tracks from the input into the set list and has
 * the manager start playing and request loads from the track ring, and PublishOutputData fills the
 * track, set-list and transition outputs and hands on the type. The ring, the current manager, the
 * song flow and the track manager are reached through global access points, so a test that
 * installs something also takes it away, and the last tests check who owns the ring when two set
 * lists overlap.
 */
#include "game/setlist/setlist_gameponent.h"
#include "game/config/game_config.h"
#include "game/services/game_data.h"
#include "game/track/track.h"
#include "setlist_files.h"
#include <memory>

namespace {

class CCountingSongFlow : public ISetlistSongFlow {
public:
    u32 leadIns = 0;
    bool RequestLeadIn() override {
        ++leadIns;
        return true;
    }
};

class CTypeTarget : public ISetlistTypeTarget {
public:
    // Starting values that differ from what the set list will deliver, so a call that never came
    // cannot pass for a correct one.
    u32 type = 99;
    std::string name = "unset";
    void SetSetlistType(u32 t, const char* n) override {
        type = t;
        name = n;
    }
};

class SetlistGameponent : public SetlistPopulator {
protected:
    // The kind is 0 for the scheduled list, 1 for the unscheduled online one and 2 for a concert.
    // Name and type matter to a concert alone; the other kinds bring their own.
    static SSetlistGameponentSetup Setup(i32 kind, const char* name = "", i32 type = 0) {
        SSetlistGameponentSetup s;
        s.m_iKind = kind;
        s.m_szName.Assign(name);
        s.m_iConcertSetlistType = type;
        return s;
    }
    static void PostTransition(u32 value) {
        CEventDataVideoTransition command;
        command.m_uTransition = value;
        // A second value that depends on the first, placed in another part of the command, so a
        // test can tell that more than the transition number was copied.
        command.m_auWords[4] = value + 100;
        EventManager::Instance().Post(CEventName(SetlistEvents::kVideoTransitionCommanded),
                                      SEventArg::Payload(&command));
    }
};

// The game data's video blur (the first request on, the last one off)
// reaches the set list's command queue as transitions 9 and 10.
TEST_F(SetlistGameponent, TheGameDatasBlurRequestsAreQueuedAsTransitionCommands) {
    CGameponentSetlist setlist(Setup(2, "", 2));
    ASSERT_EQ(setlist.Initialise(nullptr), 0u);
    // Creates the configuration only when there is none, and later destroys only what it created,
    // so one belonging to others is left alone.
    const bool ownConfig = GameConfig::Get() == nullptr;
    if (ownConfig) GameConfig::Create()->SetDefaults();
    {
        CGameData data;
        data.SubscribeHandlers();
        const struct {
            // The bits in use go 1, 3, 2, 0. Only leaving zero queues a 9 and only returning to
            // zero queues a 10. Nothing is published in between, so the queue grows and the last
            // step sees both commands.
            u32 on, bits;
            std::vector<u32> queued;
        } steps[] = {{1, 0x1, {9}}, {1, 0x2, {9}}, {0, 0x1, {9}}, {0, 0x2, {9, 10}}};
        for (const auto& step : steps) {
            CEventDataVideoTransitionChangeBlurState blur;
            blur.m_uState = step.on;
            blur.m_uValue = step.bits;
            PostPayload("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE", blur);
            EventManager::Instance().Dispatch();
            std::vector<u32> queued;
            for (u32 i = 0; i < setlist.GetTransitionCommands().GetCount(); ++i)
                queued.push_back(setlist.GetTransitionCommands().GetCommand(i).m_uTransition);
            EXPECT_EQ(queued, step.queued) << "on " << step.on << " bits " << step.bits;
        }
    }
    if (ownConfig) GameConfig::Destroy();
}

TEST_F(SetlistGameponent, ASeventeenthTransitionCommandIsDroppedAndEachIsPublishedOnce) {
    CGameponentSetlist setlist(Setup(2, "", 2));  // no set list: the manager posts no command of its own
    ASSERT_EQ(setlist.Initialise(nullptr), 0u);
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(4, nullptr), 0u);
    CGameponentDataTransitionCommands received;
    // The link only enters the target in the listener group; the group starts listening with the
    // SubscribeAll that follows.
    ASSERT_EQ(Gameponent::LinkData(SongDataEvents::kTransitionCommands, &received, set.GetListenerGroup()), 0u);
    set.GetListenerGroup().SubscribeAll();
    // Values 0 to 16 are posted to a queue that holds 16. The newest is lost, not the oldest, so
    // index i still holds value i.
    for (u32 i = 0; i < 17; ++i) PostTransition(i);
    CEventDataTrackSync other;  // a payload of another class is ignored
    PostPayload(SetlistEvents::kVideoTransitionCommanded, other);
    EXPECT_EQ(setlist.GetTransitionCommands().GetCount(), 16u);
    setlist.PublishOutputData();
    ASSERT_EQ(received.GetCount(), 16u);
    for (u32 i = 0; i < 16; ++i) {
        EXPECT_EQ(received.GetCommand(i).m_uTransition, i);
        EXPECT_EQ(received.GetCommand(i).m_auWords[4], i + 100);  // copied whole
    }
    EXPECT_EQ(setlist.GetTransitionCommands().GetCount(), 0u);
    // Cleared by hand, so that a count of 0 below means the second publication delivered nothing,
    // whatever the first one left here.
    received.Reset();
    setlist.PublishOutputData();
    EXPECT_EQ(received.GetCount(), 0u);
    // The queue must take commands again after it has been full and emptied, starting from index
    // 0.
    PostTransition(7);
    setlist.PublishOutputData();
    ASSERT_EQ(received.GetCount(), 1u);
    EXPECT_EQ(received.GetCommand(0).m_uTransition, 7u);
    // The target is destroyed before the set, because it was declared later, so the group stops
    // listening while the target still exists.
    set.GetListenerGroup().UnsubscribeAll();
}

TEST_F(SetlistGameponent, AConcertTypeAboveOneAssignsNoSetList) {
    CSetlistEventLog log({SetlistEvents::kAssigned, SetlistEvents::kStarted});
    // A name is given, so only the type of 2 can be the reason that no set list is assigned.
    CGameponentSetlist setlist(Setup(2, "Seven", 2));
    ASSERT_EQ(setlist.Initialise(nullptr), 0u);
    SSetlistEntry entry;
    entry.m_szName.Assign("track0");
    setlist.GetSetlistTracksInput().Append(entry);
    // Several frames, to show that the manager stays idle with a track waiting. The input is
    // emptied even so, otherwise entries would pile up there.
    for (int f = 0; f < 5; ++f) setlist.Update(0.016f);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_STREQ(setlist.GetManager()->GetStateName(), SetlistEvents::kIdleState);
    EXPECT_EQ(ring.GetLoadRequests(), 0u);
    EXPECT_EQ(setlist.GetSetlistTracksInput().m_uCount, 0u);  // consumed all the same
}

TEST_F(SetlistGameponent, EachKindAssignsItsSetList) {
    // Each case is set up with the name "Seven" and type 1, yet only kind 2 uses them. Kind 0 gets
    // its fixed name, type 0 and a looping ring of 4; kind 1 gets its own name, type 2 and a ring
    // of 20 that does not loop.
    const struct {
        i32 kind;
        const char* name;
        u32 type;
        u32 ring;
        bool looping;
    } cases[] = {
        {0, "ScheduledSetlist", 0, 4, true},
        {1, "UnscheduledOnlineSetlist", 2, 20, false},
        {2, "Seven", 1, 20, false},
    };
    for (const auto& c : cases) {
        // Subscribed before the gameponent is made, because the assignment is announced during
        // construction.
        CSetlistEventLog log({SetlistEvents::kAssigned});
        CGameponentSetlist setlist(Setup(c.kind, "Seven", 1));
        const CSetlistRecord& record = setlist.GetManager()->GetSetlist();
        EXPECT_STREQ(record.m_szName.c_str(), c.name);
        EXPECT_EQ(record.m_uType, c.type);
        EXPECT_EQ(record.m_uRingSize, c.ring);
        EXPECT_EQ(record.m_bLooping, c.looping);
        EXPECT_EQ(setlist.GetManager()->GetCurrentIndex(), -1);  // not started
        EXPECT_EQ(CSetlistManager::GetCurrent(), setlist.GetManager());
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].text, c.name);
    }
    // Each gameponent left its scope at the end of its pass, and the last one takes the current
    // manager with it.
    EXPECT_EQ(CSetlistManager::GetCurrent(), nullptr);
}

TEST_F(SetlistGameponent, AnIncreasedTrackRepublishesThenAsksForTheLeadInOrHandsOnTheTime) {
    CCountingSongFlow flow;
    ISetlistSongFlow::Install(&flow);
    // A concert asks the song flow for a lead-in and sends no time. The other two kinds leave the
    // flow alone and pass their input time, 123456 here, to the channel.
    for (const i32 kind : {2, 0, 1}) {
        CGameponentSetlist setlist(Setup(kind, "Seven", 0));
        ASSERT_EQ(setlist.Initialise(nullptr), 0u);
        setlist.GetDateTimeInput().m_iCurrent = 123456;
        // Cleared after Initialise, so that only what the increased-track event causes is counted.
        channel.dateTimes.clear();
        flow.leadIns = 0;
        CSetlistEventLog log({SongDataEvents::kTrack, SongDataEvents::kSetlist});
        EventManager::Instance().PostKind1(CEventName(SetlistEvents::kIncreasedTrack), 0, 0);
        // The order is part of the check: the track is published before the set list.
        EXPECT_EQ(log.Names(), (std::vector<std::string>{SongDataEvents::kTrack, SongDataEvents::kSetlist}));
        EXPECT_EQ(flow.leadIns, kind == 2 ? 1u : 0u) << kind;
        EXPECT_EQ(channel.dateTimes, kind == 2 ? std::vector<i64>{} : std::vector<i64>{123456}) << kind;
    }
    // The flow is a local object, so it is uninstalled before it goes.
    ISetlistSongFlow::Install(nullptr);
}

TEST_F(SetlistGameponent, TrackDataIsEmptyUntilTheCurrentTrackHasLoaded) {
    CGameponentSetlist setlist(Setup(2, "Seven", 0));
    ASSERT_EQ(setlist.Initialise(nullptr), 0u);
    setlist.PublishOutputData();
    EXPECT_EQ(setlist.GetTrackData().m_iLoadState, -1);
    EXPECT_EQ(setlist.GetTrackData().m_iPlayState, -1);
    SSetlistLoadRequest first;
    first.m_pszName = "track0";
    first.m_bFirst = true;
    // The slot has a name now, but a requested track that has not finished loading still publishes
    // as empty, with -1 for its load state.
    ring.RequestLoad(first);  // load state 0
    setlist.PublishOutputData();
    EXPECT_EQ(setlist.GetTrackData().m_iLoadState, -1);
    EXPECT_EQ(setlist.GetTrackData().m_uGemReservation, 0u);
    // The end time is 100 and the slot's tolerance is 2 in each case. Mode 2 ignores the tolerance
    // and finishes at 100.0; mode 0 finishes at 100 - 2 = 98.0. In both, reaching the limit
    // exactly is enough and a tenth less is not.
    const struct {
        i32 mode;
        f32 time;
        bool finished;
    } cases[] = {
        {2, 99.9f, false}, {2, 100.0f, true},  // a concert track: its end time exactly
        {0, 97.9f, false}, {0, 98.0f, true},   // others less their tolerance
    };
    for (const auto& c : cases) {
        ring.Complete(0, 3, 100.0f);
        ring.Slot(0).m_iMode = c.mode;
        ring.Slot(0).m_fEndTolerance = 2.0f;
        ring.Slot(0).m_bHasRecord = true;
        SetSongTime(c.time);
        setlist.PublishOutputData();
        const CGameponentDataTrack& t = setlist.GetTrackData();
        EXPECT_EQ(t.m_iLoadState, 3);
        EXPECT_EQ(t.m_uGemReservation, 38975u);
        EXPECT_FLOAT_EQ(t.m_fEndGameTime, 100.0f);
        EXPECT_STREQ(t.m_szTrackName.c_str(), "track0");
        EXPECT_EQ(t.m_bTrackFinished, c.finished) << c.mode << " " << c.time;
        // The slot claims a record in each case, but a concert track still publishes no scheduled
        // track.
        EXPECT_EQ(t.m_pScheduledTrack != nullptr, c.mode != 2);
    }
    // Once the slot is no longer loaded the output must go back to empty, without keeping the
    // values or the finished flag of the last publication.
    ring.Set(0, 0);
    setlist.PublishOutputData();
    EXPECT_EQ(setlist.GetTrackData().m_iLoadState, -1);
    EXPECT_FALSE(setlist.GetTrackData().m_bTrackFinished);
}

// The populator and the set-list gameponent in one set, linked as a game
// mode links them: a concert list of seven reaches the set list in two
// frames, the manager starts playing in the first and loads the first
// track in the second.
TEST_F(SetlistGameponent, APopulatedConcertListReachesTheSetListAndLoads) {
    WriteSetlists({{"Seven", 7}});
    CGameponentSet set;
    ASSERT_EQ(set.Initialise(8, nullptr), 0u);
    auto* populator = new CSetlistPopulatorGameponent(Concert("Seven"));
    auto* setlist = new CGameponentSetlist(Setup(2, "Seven", 0));
    CTypeTarget gameplay;
    setlist->SetGameplayData(&gameplay);
    ASSERT_EQ(set.Add(populator), 0u);
    ASSERT_EQ(set.Add(setlist), 0u);
    // Ties the populator's output to the set list's input, so tracks pass between the two through
    // the group and the test never appends one itself.
    CSetlistPopulatorGameponent::LinkSetlistTracks link(&setlist->GetSetlistTracksInput());
    ASSERT_EQ(link.Link(set.GetListenerGroup()), 0u);
    set.GetListenerGroup().SubscribeAll();
    CSetlistEventLog log({SetlistEvents::kTrackAdded, SetlistEvents::kStarted});
    set.Update(0.016f);  // the manager starts playing
    // The seven tracks arrive in two portions, four in this frame and three in the next. Although
    // four are already listed, no load is requested until the second frame.
    EXPECT_EQ(setlist->GetManager()->GetSetlist().m_uCount, 4u);
    EXPECT_EQ(ring.GetLoadRequests(), 0u);
    set.Update(0.016f);
    EXPECT_EQ(setlist->GetManager()->GetSetlist().m_uCount, 7u);
    EXPECT_EQ(ring.GetLoadRequests(), 1u);
    EXPECT_STREQ(ring.GetTrackName(0), "track0");
    EXPECT_EQ(log.Count(SetlistEvents::kTrackAdded), 7u);
    EXPECT_EQ(log.Count(SetlistEvents::kStarted), 1u);
    set.Update(0.016f);
    EXPECT_EQ(setlist->GetManager()->GetSetlist().m_uCount, 7u);
    EXPECT_EQ(setlist->GetSetlistData().m_uTrackCount, 7u);
    // The first track has been asked for but not loaded, so no track is current yet. Completing it
    // below and updating once more moves the index to 0 and the next index to 1.
    EXPECT_EQ(setlist->GetSetlistData().m_iCurrentIndex, -1);
    EXPECT_EQ(setlist->GetSetlistData().m_pSetlist, &setlist->GetManager()->GetSetlist());
    EXPECT_EQ(gameplay.type, 0u);
    EXPECT_EQ(gameplay.name, "ESETLISTTYPE_SET");
    ring.Complete(0, 3, 100.0f);
    set.Update(0.016f);
    EXPECT_EQ(setlist->GetManager()->GetCurrentIndex(), 0);
    EXPECT_EQ(setlist->GetSetlistData().m_iCurrentIndex, 0);
    EXPECT_EQ(setlist->GetSetlistData().m_iNextIndex, 1);
    set.GetListenerGroup().UnsubscribeAll();
    set.Shutdown();
    // The test made both gameponents with new and deletes them itself, after the group has stopped
    // listening and the set has shut down.
    delete setlist;
    delete populator;
}

TEST_F(SetlistGameponent, ResettingTheStreamsPutsTheSetListBackToNotStarted) {
    CGameponentSetlist setlist(Setup(2, "Seven", 0));
    ASSERT_EQ(setlist.Initialise(nullptr), 0u);
    SSetlistEntry entries[2];
    entries[0].m_szName.Assign("track0");
    entries[1].m_szName.Assign("track1");
    setlist.GetSetlistTracksInput().Append(entries[0]);
    setlist.GetSetlistTracksInput().Append(entries[1]);
    // The first update starts play and the second requests the load. After the ring completes it,
    // the third makes track 0 current, which is the state the reset has to undo.
    setlist.Update(0.016f);
    setlist.Update(0.016f);
    ring.Complete(0, 3, 100.0f);
    setlist.Update(0.016f);
    ASSERT_EQ(setlist.GetManager()->GetCurrentIndex(), 0);
    ASSERT_STREQ(setlist.GetManager()->GetStateName(), SetlistEvents::kPlayingState);
    PostTransition(3);
    setlist.PublishOutputData();
    ASSERT_EQ(setlist.GetTrackData().m_iLoadState, 3);
    CSetlistEventLog log({SetlistEvents::kFinished});
    // This command is still waiting when the reset comes, unlike the 3 that was published before
    // it, so an empty queue afterwards shows that the reset throws waiting commands away.
    PostTransition(4);
    // The reset goes back to idle with index -1, no preload asked for and empty track data, but it
    // keeps the assigned list, so the same two tracks can be played again.
    EXPECT_EQ(setlist.ResetDataStreams(), 0u);
    EXPECT_EQ(setlist.GetManager()->GetCurrentIndex(), -1);
    EXPECT_FALSE(setlist.GetManager()->IsPreloadRequested());
    EXPECT_STREQ(setlist.GetManager()->GetStateName(), SetlistEvents::kIdleState);
    EXPECT_EQ(log.entries.size(), 1u);  // leaving play says the set list finished
    EXPECT_EQ(setlist.GetTrackData().m_iLoadState, -1);
    EXPECT_EQ(setlist.GetTransitionCommands().GetCount(), 0u);
    EXPECT_EQ(setlist.GetManager()->GetSetlist().m_uCount, 2u);  // the tracks stay
}

TEST_F(SetlistGameponent, SetListTypeNames) {
    EXPECT_STREQ(CGameponentSetlist::SetlistTypeName(0), "ESETLISTTYPE_SET");
    EXPECT_STREQ(CGameponentSetlist::SetlistTypeName(1), "ESETLISTTYPE_QUICKPLAY");
    // Type 2 has an entry of its own that reads as unknown. From 3 on the type is outside the
    // table and gives an empty string, not a null pointer.
    EXPECT_STREQ(CGameponentSetlist::SetlistTypeName(2), "ESETLISTTYPE_UNKNOWN");
    EXPECT_STREQ(CGameponentSetlist::SetlistTypeName(3), "");
}

namespace {
// Counts the value changes the telemetry directory is told of.
class CChangeCounter final : public IPayloadValueRegistrar {
public:
    u32 changes = 0;
    // Any handle that is not null will do, since the other two functions ignore the one they get
    // back.
    void* Register(CPayloadValueItem&, const char*, const char*) override { return this; }
    void Unregister(CPayloadValueItem&, void*) override {}
    void Changed(CPayloadValueItem&, void*) override { ++changes; }
};
}  // namespace

// Each publish hands the set list's type to the gameplay data: the value
// as it is, the name from the table (none for a type outside it), and the
// telemetry value marked changed every time, also when nothing changed.
TEST_F(SetlistGameponent, EachPublishStoresTheSetListTypeAndItsNameInTheGameplayData) {
    CChangeCounter counter;
    CPayloadValueItem::InstallRegistrar(&counter);
    {
        // Declared inside the block so that the gameplay data, which registers its value here, is
        // gone before the registrar is uninstalled and the counter destroyed.
        CGameplayData gameplay;
        ASSERT_TRUE(gameplay.RegisterTelemetry("ctx"));
        EXPECT_EQ(gameplay.m_uSetlistType, 2u);
        CGameplaySetlistTarget target;
        target.Bind(&gameplay);
        CGameponentSetlist setlist(Setup(2, "", 2));
        ASSERT_EQ(setlist.Initialise(nullptr), 0u);
        setlist.SetGameplayData(&target);
        const struct {
            u32 type;
            const char* name;
        } cases[] = {{1, "ESETLISTTYPE_QUICKPLAY"}, {7, ""}, {0, "ESETLISTTYPE_SET"}, {2, "ESETLISTTYPE_UNKNOWN"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.type);
            setlist.GetManager()->Assign("Listed", c.type, 20, false);
            // Read after the assignment, so that only the change made by publishing is counted.
            const u32 before = counter.changes;
            setlist.PublishOutputData();
            EXPECT_EQ(gameplay.m_uSetlistType, c.type);
            EXPECT_STREQ(gameplay.m_tSetlistType.Get().c_str(), c.name);
            EXPECT_EQ(counter.changes, before + 1);
            setlist.PublishOutputData();
            EXPECT_EQ(counter.changes, before + 2) << "an unchanged type is marked again";
            EXPECT_STREQ(gameplay.m_tSetlistType.Get().c_str(), c.name);
        }
        // A name left by a type in the table is replaced by the empty one.
        setlist.GetManager()->Assign("Listed", 1, 20, false);
        // Puts a real name in place first; the empty name for type 7 then has to overwrite it, and
        // keeping the old one would fail.
        setlist.PublishOutputData();
        setlist.GetManager()->Assign("Listed", 7, 20, false);
        setlist.PublishOutputData();
        EXPECT_EQ(gameplay.m_uSetlistType, 7u);
        EXPECT_STREQ(gameplay.m_tSetlistType.Get().c_str(), "");
    }
    CPayloadValueItem::InstallRegistrar(nullptr);
}

TEST_F(SetlistGameponent, WithoutAnInstalledRingItKeepsItsOwn) {
    // Takes away the ring the fixture installed. Finding none, the gameponent makes one, installs
    // it for others to use and removes it again when it goes.
    ISetlistTrackRing::Install(nullptr);
    {
        CGameponentSetlist setlist(Setup(2, "Seven", 0));
        ASSERT_NE(setlist.GetTrackRing(), nullptr);
        EXPECT_EQ(ISetlistTrackRing::Get(), setlist.GetTrackRing());
    }
    EXPECT_EQ(ISetlistTrackRing::Get(), nullptr);
}

}  // namespace

namespace {

// The leaving mode's set list may go after the next mode's has taken the ring
// it made: the ring lives on, with its song, until the last set list goes.
TEST_F(SetlistGameponent, ARingTheNextSetListPlaysOnOutlivesTheSetListThatMadeIt) {
    ISetlistTrackRing::Install(nullptr);
    // Held by pointer so that it can be destroyed while the newer set list, which is made later,
    // is still alive.
    auto older = std::make_unique<CGameponentSetlist>(Setup(2, "Seven", 0));
    ISetlistTrackRing* ring = older->GetTrackRing();
    ASSERT_NE(ring, nullptr);
    {
        CGameponentSetlist newer(Setup(2, "Seven", 0));
        // The newer set list finds a ring installed and shares it instead of making a second one.
        ASSERT_EQ(newer.GetTrackRing(), ring);
        ASSERT_EQ(newer.Initialise(nullptr), 0u);
        older.reset();
        EXPECT_EQ(ISetlistTrackRing::Get(), ring) << "the newer set list still plays on it";
        // These frames run after the maker is gone, so they would reach a destroyed ring if
        // ownership had gone with it. No tracks were added, so the track data stays empty.
        for (int f = 0; f < 3; ++f) newer.Update(0.016f);
        newer.PublishOutputData();
        EXPECT_EQ(newer.GetTrackData().m_iLoadState, -1);
    }
    EXPECT_EQ(ISetlistTrackRing::Get(), nullptr) << "the last set list frees it";
    // A ring made afresh is counted afresh.
    {
        // After the last user has gone, a new set list must be able to start over with a ring of
        // its own, and that ring must be freed as well.
        CGameponentSetlist again(Setup(2, "Seven", 0));
        EXPECT_NE(ISetlistTrackRing::Get(), nullptr);
    }
    EXPECT_EQ(ISetlistTrackRing::Get(), nullptr);
}

}  // namespace

namespace {

// The ring a set list makes is the global track manager, and the set list
// hands it its transition data as it is made: the newest set list's while
// two share the ring, through the tracks' own set-up, none once the ring goes.
TEST_F(SetlistGameponent, TheMadeRingsTrackManagerHoldsTheNewestSetListsTransitionData) {
    ISetlistTrackRing::Install(nullptr);
    auto older = std::make_unique<CGameponentSetlist>(Setup(1));
    ASSERT_NE(CTrackManager::Get(), nullptr);
    // The addresses are compared, not the contents: the track manager must point at this very set
    // list's input.
    EXPECT_EQ(CTrackManager::Get()->GetTransitionData(), &older->GetTransitionInput());
    {
        CGameponentSetlist newer(Setup(1));
        EXPECT_EQ(CTrackManager::Get()->GetTransitionData(), &newer.GetTransitionInput());
        // The older set list goes second to last, and its destruction must neither clear the
        // pointer that the newer one has set nor take the track manager away.
        older.reset();
        ASSERT_NE(CTrackManager::Get(), nullptr);
        EXPECT_EQ(CTrackManager::Get()->GetTransitionData(), &newer.GetTransitionInput());
        ASSERT_EQ(newer.Initialise(nullptr), 0u);
        newer.SetUpTracks();
        EXPECT_EQ(CTrackManager::Get()->GetTransitionData(), &newer.GetTransitionInput())
            << "setting up the tracks keeps it";
    }
    // The track manager goes with the ring, so no pointer to a destroyed set list's input can be
    // reached through it.
    EXPECT_EQ(CTrackManager::Get(), nullptr);
}

}  // namespace
