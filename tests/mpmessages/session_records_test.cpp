// The session's registered records: what each factory makes, the class
// chain each answers, the hosted play list's entry numbers and capacity,
// and how counted option records and the records that hold sessions die.
#include "multiplayer/multiplayer_event_data.h"
#include "telemetry/records/online_records.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One row per class. The registry must both find and make the class exactly when creatable is
// true. The kinds are checked on the type info of a made object, so for a row that cannot be made
// they are not consulted.
struct RecordCase {
    const char* name;
    bool creatable;
    std::vector<const char*> kinds;  // classes it answers IsKindOf for, itself aside
};

TEST(SessionRecords, FactoriesAndParents) {
    // Referenced so that the records' registrations are linked in.
    (void)CRoundStartEvent::s_TypeInfo;
    // List every ancestor in a row, not just the direct parent: CEventDataRivalsSample names
    // CEventDataRivals and also CMultiplayerEventData. A family root left out of a row fails the
    // exact check on roots further down.
    const RecordCase cases[] = {
        {"CMultiplayerEventData", false, {}},
        {"CMultiplayerEventDataPlayer", true, {"CMultiplayerEventData"}},
        {"CMultiplayerEventDataControl", true, {"CMultiplayerEventData"}},
        {"CMultiplayerEventDataSession", true, {"CMultiplayerEventData"}},
        {"COptionsEvent", true, {"CMultiplayerEventData"}},
        {"CZeruzevuraIDsGeneratedEvent", true, {"CMultiplayerEventData"}},
        {"CFirstPartySessionIDAvailable", true, {"CMultiplayerEventData"}},
        {"CRoundStartEvent", true, {"CMultiplayerEventData"}},
        {"CMultiplayerEventDataRealTimeBase", false, {"CMultiplayerEventData"}},
        {"CMultiplayerEventDataRealTime", true, {"CMultiplayerEventDataRealTimeBase", "CMultiplayerEventData"}},
        {"CMultiplayerEventDataRealTimeSample", true, {"CMultiplayerEventDataRealTimeBase", "CMultiplayerEventData"}},
        {"CMultiplayerEventDataRealTimeSampleSet", true,
         {"CMultiplayerEventDataRealTimeBase", "CMultiplayerEventData"}},
        {"CEventDataRivals", true, {"CMultiplayerEventData"}},
        {"CEventDataRivalsSample", true, {"CEventDataRivals", "CMultiplayerEventData"}},
        {"CEventData_HostedPlaylist_OutgoingPeerReadiness", true, {"CMultiplayerEventData"}},
        {"CEventData_HostedPlaylist_OutgoingPeerSongVote", true, {"CMultiplayerEventData"}},
        {"CEventData_HostedPlaylist_OutgoingHostPlaylist", true, {"CMultiplayerEventData"}},
        {"CEventData_HostedPlaylist_IncomingHostUpdate", true, {"CMultiplayerEventData"}},
        {"CBroadcastEventData", false, {}},
        {"CBroadcastEventDataPlaylist", true, {"CBroadcastEventData"}},
        {"CRelayRTTIBase", false, {}},
        {"CRelay", false, {"CRelayRTTIBase"}},
        {"COptionsCollector", true, {"CRelayRTTIBase"}},
        {"CRealTimeSampleCollector", true, {"CRelayRTTIBase"}},
        {"CRivalsRelay", true, {"CRelayRTTIBase"}},
        {"CLobbyCollector", true, {"CRelayRTTIBase"}},
        {"COptionsEventData", false, {"CMultiplayerEventData"}},
        {"CEventDataSortValueDetails", true, {"COptionsEventData", "CMultiplayerEventData"}},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A class that cannot be made must be absent from the registry, not merely yield null from
        // Create. The two lookups are therefore checked separately.
        EXPECT_EQ(TypeRegistry::Find(c.name) != nullptr, c.creatable);
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        EXPECT_EQ(bool(made), c.creatable);
        // Without an object there is no type info to ask, so a row that cannot be made ends here.
        if (!made) continue;
        const CTypeInfo* type = made->GetTypeInfo();
        EXPECT_STREQ(type->Name(), c.name);
        // IsKindOf takes the hash of a class name, so each listed name is hashed first and the
        // plain name is printed on failure.
        for (const char* kind : c.kinds) EXPECT_TRUE(type->IsKindOf(HashName(kind))) << kind;
        // Of the family roots it answers exactly those listed.
        for (const char* root : {"CMultiplayerEventData", "COptionsEventData", "CMultiplayerEventDataRealTimeBase",
                                 "CEventDataRivals", "CBroadcastEventData", "CRelayRTTIBase"}) {
            // A class counts as its own kind, so a root is also expected when it is the row's own
            // class: CEventDataRivals answers for itself although its kinds hold only
            // CMultiplayerEventData. The std::string makes this compare characters; two plain
            // const char pointers would compare addresses.
            bool listed = std::string(root) == c.name;
            for (const char* kind : c.kinds) listed = listed || std::string(root) == kind;
            EXPECT_EQ(type->IsKindOf(HashName(root)), listed) << root;
        }
        // They declare no fields of their own.
        if (std::string(c.name) != "CEventDataSortValueDetails") {
            // The count must be zero for each class reached here. CEventDataSortValueDetails is
            // skipped, so its count is neither required nor ruled out.
            EXPECT_EQ(type->Fields().Count(), 0u);
        }
    }
}

// Objects are made through the registry by name, so the values checked are those the factory
// leaves. The downcasts are static and have no runtime check: a name and the type it is cast to
// must be changed together.
TEST(SessionRecords, FactoryDefaults) {
    std::unique_ptr<IObject> control(TypeRegistry::Create("CMultiplayerEventDataControl"));
    ASSERT_TRUE(control);
    const auto& c = static_cast<const CMultiplayerEventDataControl&>(*control);
    // The defaults are not uniform, so zero filling the words would fail: the second starts at 2
    // and the last two have all bits set.
    const u32 words[5] = {0, 2, 0, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(c.m_auWords[i], words[i]) << i;
    for (u8 b : c.m_auBytes) EXPECT_EQ(b, 0);

    for (const char* name : {"COptionsCollector", "CRealTimeSampleCollector", "CRivalsRelay", "CLobbyCollector"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        ASSERT_TRUE(made);
        // The four classes share this base, so one cast serves them all and the same starting
        // values are required of each.
        const auto& r = static_cast<const CRelayRTTIBase&>(*made);
        for (u32 w : r.m_auWords) EXPECT_EQ(w, 0u);
        // The starting state is 2, not zero, while the three ids below start with all bits set.
        EXPECT_EQ(r.m_uState, 2u);
        EXPECT_EQ(r.m_uWord, 0u);
        EXPECT_EQ(r.m_uFirstId, 0xFFFFFFFFu);
        EXPECT_EQ(r.m_uSecondId, 0xFFFFFFFFu);
        EXPECT_EQ(r.m_uChannelId, 0xFFFFFFFFu);
        // Counts cannot be negative, so one sum of zero shows that both peer tables are empty.
        EXPECT_EQ(r.m_aPeerTables[0].m_peers.Count() + r.m_aPeerTables[1].m_peers.Count(), 0u);
        EXPECT_EQ(r.m_szName.Length(), 0u);
        // The stored hash has to agree with the empty name, so the expected value is computed the
        // same way instead of written as a number.
        EXPECT_EQ(r.m_nameHash, HashName(""));
        EXPECT_FALSE(r.m_bActive);
        EXPECT_FALSE(r.m_bBound);
    }

    std::unique_ptr<IObject> options(TypeRegistry::Create("COptionsEvent"));
    const auto& o = static_cast<const COptionsEvent&>(*options);
    EXPECT_EQ(o.m_userId.m_uId, 0u);
    EXPECT_FALSE(o.m_pOption);
    EXPECT_EQ(o.m_dValue, 0.0);

    std::unique_ptr<IObject> sample(TypeRegistry::Create("CMultiplayerEventDataRealTimeSample"));
    const auto& s = static_cast<const CMultiplayerEventDataRealTimeSample&>(*sample);
    EXPECT_FALSE(s.m_pSession);
    // Compared as a whole with a freshly made sample, so this check relies on that type's own
    // equality.
    EXPECT_EQ(s.m_sample, SRealTimeSample());

    std::unique_ptr<IObject> rivals(TypeRegistry::Create("CEventDataRivalsSample"));
    const auto& rv = static_cast<const CEventDataRivalsSample&>(*rivals);
    EXPECT_EQ(rv.m_rival.m_uId, 0u);
    EXPECT_EQ(rv.m_uSampleFirst + rv.m_uSampleSecond, 0u);

    std::unique_ptr<IObject> first(TypeRegistry::Create("CFirstPartySessionIDAvailable"));
    EXPECT_EQ(static_cast<const CFirstPartySessionIDAvailable&>(*first).m_szSessionId.Length(), 0u);
    std::unique_ptr<IObject> ids(TypeRegistry::Create("CZeruzevuraIDsGeneratedEvent"));
    EXPECT_EQ(static_cast<const CZeruzevuraIDsGeneratedEvent&>(*ids).m_ids.Count(), 0u);
    std::unique_ptr<IObject> list(TypeRegistry::Create("CEventData_HostedPlaylist_OutgoingHostPlaylist"));
    EXPECT_EQ(static_cast<const CEventData_HostedPlaylist_OutgoingHostPlaylist&>(*list).m_playlist.Count(), 0u);

    CHostedPlaylistEntry entry;
    // The entry id starts with all bits set until someone assigns it. It is separate from the
    // serial number, which is given on construction.
    EXPECT_EQ(entry.m_uEntryId, 0xFFFFFFFFu);
    EXPECT_EQ(entry.m_szName.Length(), 0u);
    EXPECT_EQ(entry.m_firstUsers.Count() + entry.m_secondUsers.Count(), 0u);
}

// ---- Hosted play list -----------------------------------------------------------

TEST(HostedPlaylist, EntriesAreNumberedAsTheyAreMadeAndCopiesKeepTheirSource) {
    // The serial counter outlives a single test, so entries made earlier in the run have already
    // moved it. Numbers are checked relative to this starting point.
    const u32 base = CHostedPlaylistEntry::LastSerial();
    // Declarators in one declaration are constructed left to right, which is what gives a, b and c
    // the numbers base + 1, 2 and 3.
    CHostedPlaylistEntry a, b, c;
    EXPECT_EQ(a.m_uSerial, base + 1);
    EXPECT_EQ(b.m_uSerial, base + 2);
    EXPECT_EQ(c.m_uSerial, base + 3);
    a.m_szName = "A";
    CHostedPlaylist list;
    EXPECT_TRUE(list.Append(a));
    EXPECT_TRUE(list.Append(b));
    EXPECT_TRUE(list.Append(c));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[0].m_uSerial, base + 1);
    EXPECT_EQ(list[1].m_uSerial, base + 2);
    EXPECT_EQ(list[2].m_uSerial, base + 3);
    EXPECT_STREQ(list[0].m_szName.c_str(), "A");
    CHostedPlaylistEntry next;
    // Three numbers went to a, b and c, and three more are used up while the list is built and
    // filled, even though its entries show their sources' serials. The next entry therefore gets
    // base + 3 + 3 + 1.
    EXPECT_EQ(next.m_uSerial, base + 7);
}

TEST(HostedPlaylist, AnEleventhEntryIsNotAdded) {
    CHostedPlaylist list;
    // One entry is reused with a changing id, so the list has to hold copies for its last element
    // to read 9.
    CHostedPlaylistEntry e;
    for (u32 i = 0; i < 10; ++i) {
        e.m_uEntryId = i;
        EXPECT_TRUE(list.Append(e));
    }
    e.m_uEntryId = 10;
    // A full list answers false and keeps what it has: the count stays 10 and the last id is still
    // 9, so nothing was overwritten to make room.
    EXPECT_FALSE(list.Append(e));
    ASSERT_EQ(list.Count(), 10u);
    EXPECT_EQ(list[9].m_uEntryId, 9u);
}

TEST(HostedPlaylist, AssigningReplacesTheEntriesHeld) {
    CHostedPlaylist target, source;
    CHostedPlaylistEntry e;
    // The target starts longer than the source, so an assignment that appended would leave 5
    // entries and one that only overwrote the front would leave 4. Only a real replacement leaves
    // 1.
    for (u32 i = 0; i < 4; ++i) target.Append(e);
    e.m_uEntryId = 42;
    // A user is added so that the copy is also checked for the list nested inside the entry.
    e.m_firstUsers.PushBack(CCorventUserID(9));
    source.Append(e);
    target = source;
    ASSERT_EQ(target.Count(), 1u);
    EXPECT_EQ(target[0].m_uEntryId, 42u);
    EXPECT_EQ(target[0].m_firstUsers[0].m_uId, 9u);
    CHostedPlaylist copy(source);
    ASSERT_EQ(copy.Count(), 1u);
    EXPECT_EQ(copy[0].m_uSerial, e.m_uSerial);
}

// ---- Lifetime -------------------------------------------------------------------

struct Watched : CRefCounted {
    // The log is borrowed, not owned. It must outlive the object because the destructor writes to
    // it.
    explicit Watched(std::vector<std::string>* log) : m_log(log) {}
    ~Watched() override { m_log->push_back("held"); }
    std::vector<std::string>* m_log;
};

// Logs from the derived destructor, which shows whether destruction through a base pointer reaches
// the most derived class.
struct WatchedPairList : CEventDataRivalsPairList {
    explicit WatchedPairList(std::vector<std::string>* log) : m_log(log) {}
    ~WatchedPairList() override { m_log->push_back("record"); }
    std::vector<std::string>* m_log;
};

TEST(OptionRecordLifetime, TheLastReleaseFreesTheWholeRecordAndWhatItHolds) {
    std::vector<std::string> log;
    Pointer<COptionsEventData> record = new WatchedPairList(&log);
    // The record holds the only reference to this object, so its log line can appear only once the
    // record lets go.
    record->m_pHeld = new Watched(&log);
    Pointer<COptionsEventData> second = record;
    EXPECT_EQ(record->GetRefCount(), 2);
    // The count drops from 2 to 1, so nothing may be destroyed yet.
    record.Reset();
    EXPECT_TRUE(log.empty());
    // Released through the counted base: the derived destructor runs, then
    // the record's own held reference goes.
    CRefCounted* counted = second.Get();
    second = Pointer<COptionsEventData>();
    (void)counted;
    // A derived destructor's body runs before base members are destroyed, hence "record" before
    // "held". A missing first line would mean the derived destructor was bypassed, a missing
    // second one that the held reference leaked.
    EXPECT_EQ(log, (std::vector<std::string>{"record", "held"}));
}

TEST(OptionRecordLifetime, ANullReferenceReleasesNothing) {
    Pointer<COptionsEventData> none;
    none.Reset();
    EXPECT_FALSE(none);
}

TEST(OptionRecordLifetime, ASampleSetLetsItsSessionsGo) {
    std::vector<std::string> log;
    {
        CMultiplayerEventDataRealTimeSampleSet set;
        CMultiplayerEventDataRealTimeSampleSet::SEntry e;
        e.m_pSession = new Watched(&log);
        set.m_samples.PushBack(e);
        // Drops the local entry's reference so that only the set's copy keeps the session alive.
        // Otherwise the empty log below would prove nothing about the set.
        e.m_pSession.Reset();
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log.size(), 1u);
    {
        CMultiplayerEventDataRealTimeSample sample;
        sample.m_pSession = new Watched(&log);
    }
    // The log is shared with the block above, so one more line brings it to 2: a single sample
    // frees its session just as the set does.
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
