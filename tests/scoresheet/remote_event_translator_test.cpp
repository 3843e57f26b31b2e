// The remote event translator's own part: its queue, its remote-player
// records and its listener table.
#include "game/rules/remote_event_translator.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The event manager is a singleton that outlives each test, so SetUp starts it just once, and
// tests that count subscriptions compare with a baseline taken beforehand instead of an absolute
// number.
class RemoteEventTranslatorTest : public testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
    static u32 Listeners(const char* name) { return EventManager::Instance().ListenerCount(name); }
};

}  // namespace

TEST_F(RemoteEventTranslatorTest, InitialiseMakesTwoFreshRecordsAndTheQueue) {
    // The smart pointer owns the object made by the registry; t is a borrowed view of it, reached
    // by dynamic_cast because the registry hands out the base type. Nothing exists before
    // Initialise: no queue, no records, no listeners.
    std::unique_ptr<IObject> o(TypeRegistry::Create("CGameponentRemoteEventTranslator"));
    auto* t = dynamic_cast<CGameponentRemoteEventTranslator*>(o.get());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetQueue(), nullptr);
    EXPECT_EQ(t->GetRecords().m_uCount, 0u);
    EXPECT_EQ(t->GetListenerCount(), 0u);
    // Zero is the success result. The queue, both records and the six listeners must all be there
    // once it returns.
    ASSERT_EQ(t->Initialise(nullptr), 0u);
    ASSERT_NE(t->GetQueue(), nullptr);
    ASSERT_EQ(t->GetRecords().m_uCount, 2u);
    // The listeners in their order.
    ASSERT_EQ(t->GetListenerCount(), 6u);
    // The order matters beyond this test: others fetch index 0 and static_cast it to the guitar
    // listener, which is valid only while that listener stays first. The dynamic_casts here are
    // what prove the types.
    EXPECT_NE(dynamic_cast<CGuitarDataListener*>(t->GetListener(0)), nullptr);
    EXPECT_NE(dynamic_cast<CVantaSectionListener*>(t->GetListener(1)), nullptr);
    EXPECT_NE(dynamic_cast<CDifficultyListener*>(t->GetListener(2)), nullptr);
    EXPECT_NE(dynamic_cast<CScoreListener*>(t->GetListener(3)), nullptr);
    EXPECT_NE(dynamic_cast<CVantaPowerListener*>(t->GetListener(4)), nullptr);
    EXPECT_NE(dynamic_cast<CActivityListener*>(t->GetListener(5)), nullptr);
    for (const SRemotePlayerRecord& r : t->GetRecords().m_aRecords) {
        EXPECT_EQ(r.m_update.m_iA, 1);
        EXPECT_EQ(r.m_update.m_iD, -1);
        EXPECT_EQ(r.m_update.m_iE, -1);
        EXPECT_EQ(r.m_update.m_uG, 0xFFFFFFFFu);
        EXPECT_EQ(r.m_uActive, 0u);
    }
    // The update posts what the queue holds.
    struct SLog {
        int heard = 0;
        void On(u32, u32, u32, uptr) { ++heard; }
    } log;
    // The delegate holds the address of a local, so it has to be unsubscribed below before log
    // goes out of scope; the manager would otherwise keep a dangling pointer.
    EventManager::Instance().Subscribe("EVENT_REMOTE_TRANSLATED", EventDelegate(&log, &SLog::On));
    CEventDataRemotePlayerUpdateData d;
    // Queueing alone must not reach the subscriber. The single delivery counted below comes from
    // the Update call, which drains the queue through the event manager.
    t->GetQueue()->Queue("EVENT_REMOTE_TRANSLATED", &d);
    t->Update(0.016f);
    EXPECT_EQ(log.heard, 1);
    EventManager::Instance().Unsubscribe("EVENT_REMOTE_TRANSLATED", EventDelegate(&log, &SLog::On));
    t->Shutdown();
}

// Works on a translator that was never initialised, so resizing has to manage the records without
// the queue or the listeners. Shrinking only clears the active flag of a dropped record; growing
// again is what resets its contents.
TEST_F(RemoteEventTranslatorTest, ResizingStartsNewRecordsAndRetiresDroppedOnes) {
    CGameponentRemoteEventTranslator t;
    t.ResizeRemotePlayerRecords(2);
    t.GetRecords().m_aRecords[0].m_uActive = 1;
    t.GetRecords().m_aRecords[1].m_uActive = 1;
    // A fresh record holds 1 here, so 9 tells a record that was merely retired from one that was
    // reset: it survives the shrink to one and is gone after the growth back to two.
    t.GetRecords().m_aRecords[1].m_update.m_iA = 9;
    t.ResizeRemotePlayerRecords(1);
    EXPECT_EQ(t.GetRecords().m_uCount, 1u);
    EXPECT_EQ(t.GetRecords().m_aRecords[0].m_uActive, 1u);
    EXPECT_EQ(t.GetRecords().m_aRecords[1].m_uActive, 0u);
    EXPECT_EQ(t.GetRecords().m_aRecords[1].m_update.m_iA, 9);  // only retired
    t.ResizeRemotePlayerRecords(2);
    EXPECT_EQ(t.GetRecords().m_aRecords[1].m_update.m_iA, 1);  // afresh
    t.ResizeRemotePlayerRecords(5);
    // Two is the upper limit of the record array. A request for 5 leaves the count at 2, so code
    // that walks m_uCount records stays within bounds.
    EXPECT_EQ(t.GetRecords().m_uCount, 2u);
}

TEST_F(RemoteEventTranslatorTest, ListenersSubscribeUntilTheTableOfTenIsFull) {
    // Baselines taken before the translator exists. The checks below look at differences, and the
    // ones after the inner scope expect the counts to be back at these values.
    const u32 songBegin = Listeners(RemoteTranslatorEvents::kSongBegin);
    const u32 guitar = Listeners(RemoteTranslatorEvents::kGuitar);
    const u32 vanta = Listeners(RemoteTranslatorEvents::kVantaPower);
    const u32 rivals = Listeners(RemoteTranslatorEvents::kRivalsStart);
    {
        CGameponentRemoteEventTranslator t;
        ASSERT_EQ(t.Initialise(nullptr), 0u);
        ASSERT_EQ(t.GetListenerCount(), 6u);
        // A second initialisation adds none.
        ASSERT_EQ(t.Initialise(nullptr), 0u);
        ASSERT_EQ(t.GetListenerCount(), 6u);
        // Listeners do not own a queue or records of their own; they share the translator's, which
        // is why writes made by one listener show up in GetRecords.
        EXPECT_EQ(t.GetListener(0)->GetQueue(), t.GetQueue());
        EXPECT_EQ(t.GetListener(4)->GetRecords(), &t.GetRecords());
        // By listener index, 9 in all. The difficulty and activity listeners at 2 and 5 subscribe
        // to nothing, so their fields can only be refreshed by the per-frame update.
        const u32 subscriptions[6] = {2, 2, 0, 1, 4, 0};
        for (u32 i = 0; i < 6; ++i) EXPECT_EQ(t.GetListener(i)->GetSubscriptionCount(), subscriptions[i]) << i;
        // Four song-start subscriptions after two calls to Initialise. Had the second call
        // subscribed again, the difference would be 8 instead of 4.
        EXPECT_EQ(Listeners(RemoteTranslatorEvents::kSongBegin), songBegin + 4);
        EXPECT_EQ(Listeners(RemoteTranslatorEvents::kRivalsStart), rivals + 1);
        EXPECT_EQ(Listeners(RemoteTranslatorEvents::kGuitar), guitar + 1);
        EXPECT_EQ(Listeners(RemoteTranslatorEvents::kVantaPower), vanta + 1);
        // The guitar listener's receiver takes the published guitar data.
        CGuitarGameponentData published;
        // The publish name decides which event PostPublished raises, so it has to be set first. No
        // Update is needed afterwards: the listener's receiver takes the data during the post
        // itself.
        published.SetPublishName(RemoteTranslatorEvents::kGuitar);
        published.count = 2;
        published.guitarists[1].m_iPlayerIndex = 2;
        published.PostPublished(EventManager::Instance());
        auto* g = static_cast<CGuitarDataListener*>(t.GetListener(0));
        EXPECT_EQ(g->GetGuitarData().count, 2u);
        EXPECT_EQ(g->GetGuitarData().guitarists[1].m_iPlayerIndex, 2);
        // Six listeners plus these four make ten, the size of the table. After that an add of
        // either kind returns false and leaves the count at 10.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(t.AddVantaPowerListener());
        EXPECT_FALSE(t.AddGuitarDataListener());
        EXPECT_FALSE(t.AddVantaPowerListener());
        EXPECT_EQ(t.GetListenerCount(), 10u);
        t.Shutdown();
        EXPECT_EQ(t.GetListenerCount(), 0u);
    }
    // Checked outside the scope, when both Shutdown and the destructor have run. Counts equal to
    // the baselines mean no subscription was left pointing at the destroyed translator, and none
    // was removed twice at another subscriber's expense.
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kSongBegin), songBegin);
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kGuitar), guitar);
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kVantaPower), vanta);
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kRivalsStart), rivals);
    EXPECT_EQ(Listeners(RemoteTranslatorEvents::kRivalsStop), rivals);
}

namespace {

// A translator with its listeners over a players container: slot 2 joins
// the guitar role first, so slot 0 (player 0) is guitar index 1.
class RemoteListenerTest : public RemoteEventTranslatorTest {
protected:
    // The base SetUp comes first because Initialise subscribes to the event manager, which must be
    // running by then. No players are added here: each test adds its own, and the order of its
    // AddPlayer calls decides the guitar indices.
    void SetUp() override {
        RemoteEventTranslatorTest::SetUp();
        players = CGamePlayers::Create();
        ASSERT_EQ(translator.Initialise(nullptr), 0u);
        ASSERT_EQ(translator.GetListenerCount(), 6u);
    }
    // Takes things down in reverse order, so the listeners are unsubscribed while the players
    // container still exists.
    void TearDown() override {
        translator.Shutdown();
        CGamePlayers::Destroy();
    }
    // Returns a live reference into the translator, so tests can both plant values and read
    // results through it. The index is not checked; only 0 and 1 are valid.
    SRemotePlayerUpdate& Record(u32 k) { return translator.GetRecords().m_aRecords[k].m_update; }
    // Every field the song's start sets, away from its song-start value.
    void Scramble() {
        for (u32 k = 0; k < 2; ++k) {
            SRemotePlayerUpdate& r = Record(k);
            r.m_iA = 2;
            r.m_uB = 17;
            r.m_iC = 3;
            r.m_uListedCount = 2;
            r.m_auListed[0] = 4;
            r.m_uFlag1 = 1;
            r.m_uG = 4;
            r.m_uH = 1200;
            r.m_uI = 12;
            r.m_iD = 99;  // a field the song's start leaves alone
        }
    }
    // The unchecked cast relies on the guitar listener being first in the table, as the
    // initialisation test verifies.
    CGuitarDataListener& GuitarListener() { return *static_cast<CGuitarDataListener*>(translator.GetListener(0)); }
    // Publishes the guitar data as the guitar gameponent does, then runs
    // one frame of the translator.
    void PublishAndUpdate(CGuitarGameponentData& data) {
        // The order is publish, then update: the post hands the frame's data to the listener and
        // Update turns it into record fields. The count is fixed at 2 even when there is one
        // guitar player, so the listener must consult the players to know which block belongs to
        // someone.
        data.SetPublishName(RemoteTranslatorEvents::kGuitar);
        data.count = 2;
        data.PostPublished(EventManager::Instance());
        translator.Update(0.016f);
    }
    static void Post(const char* name, IObject* payload = nullptr) {
        // Without a payload the event carries EventArgNone instead of a payload argument wrapping
        // a null pointer.
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
    }
    CGamePlayers* players = nullptr;
    CGameponentRemoteEventTranslator translator;
};

}  // namespace

TEST_F(RemoteListenerTest, SongBeginResetsTheGuitarPlayersRecordsOnly) {
    // One guitar player: the second record is nobody's and stays as it is.
    for (u32 guitarists : {2u, 1u}) {
        SCOPED_TRACE(guitarists);
        // The container is replaced while the translator stays initialised, so the listeners have
        // to work with the container that exists when the event arrives, not with one seen at
        // Initialise.
        CGamePlayers::Destroy();
        players = CGamePlayers::Create();
        // The singer takes slot 1 but no guitar index. The guitarist in slot 2 joins before the
        // one in slot 0, giving them guitar indices 0 and 1, so slot order and record order differ
        // on purpose.
        players->AddPlayer(1, 1u << kRoleVocals, 7);
        players->AddPlayer(2, 1u << kRoleGuitar, 3);
        if (guitarists == 2) players->AddPlayer(0, 1u << kRoleGuitar, 1);
        Scramble();
        Post(RemoteTranslatorEvents::kSongBegin);
        for (u32 k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const SRemotePlayerUpdate& r = Record(k);
            // Records below the number of guitar players are reset. With one guitarist, record 1
            // keeps the scrambled 2, 17, 2, 1 and 4, since no player holds guitar index 1.
            if (k < guitarists) {
                EXPECT_EQ(r.m_iA, 1);
                EXPECT_EQ(r.m_uB, 0u);
                EXPECT_EQ(r.m_iC, CGuitarDataListener::kSongStartGemState);
                ASSERT_EQ(r.m_uListedCount, 6u);
                for (u32 id : r.m_auListed) EXPECT_EQ(id, 0xFFFFFFFFu);
                EXPECT_EQ(r.m_uFlag1, 0u);
                EXPECT_EQ(r.m_uG, 0xFFFFFFFFu);
            } else {
                EXPECT_EQ(r.m_iA, 2);
                EXPECT_EQ(r.m_uB, 17u);
                EXPECT_EQ(r.m_uListedCount, 2u);
                EXPECT_EQ(r.m_uFlag1, 1u);
                EXPECT_EQ(r.m_uG, 4u);
            }
            // Score and streak start again in every record.
            EXPECT_EQ(r.m_uH, 0u);
            EXPECT_EQ(r.m_uI, 0u);
            EXPECT_EQ(r.m_iD, 99);
        }
        auto* g = static_cast<CGuitarDataListener*>(translator.GetListener(0));
        // An empty ring slot is -1, which is the same bit pattern as the 0xFFFFFFFF seen in the
        // record's unsigned list. Six such slots therefore give a list of six empty ids, not an
        // empty list.
        for (u32 i = 0; i < CGuitarDataListener::kRingSize; ++i) EXPECT_EQ(g->GetRingEntry(i), -1);
        EXPECT_EQ(g->GetRingCursor(), 0u);
    }
}

TEST_F(RemoteListenerTest, VantaPowerActivationMarksPlayerZerosRecordOnly) {
    CPlayer* other = players->AddPlayer(2, 1u << kRoleGuitar, 3);
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 7);
    // The expected values below assume that player 0 is guitar index 1 and so owns record 1. If
    // the role order ever changed, this stops the test before the cases give misleading failures.
    ASSERT_EQ(first->GetRoleIndex(kRoleGuitar), 1);
    // A record is marked only when the payload names player index 0 and its player pointer holds
    // the guitar role. Index 0 with the singer's pointer, or with a null pointer, marks nothing,
    // so the index by itself is not enough here.
    struct {
        const char* what;
        i32 playerIndex;
        CPlayer* player;
        bool guitarPayload;
        u8 expected;  // player 0's record (guitar index 1)
    } cases[] = {
        {"player 0", 0, first, true, 1},
        {"player 0, a plain player payload", 0, first, false, 1},
        {"another guitarist", 2, other, true, 0},
        {"player 0 without the guitar role", 0, singer, true, 0},
        {"no player", 0, nullptr, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Record(0).m_uFlag1 = Record(1).m_uFlag1 = 0;
        CEventDataGuitarPlayerVantaPower vanta;
        CEventDataPlayer plain;
        // The cast gives both arms of the conditional the same type, so e is a reference to the
        // chosen object, not a sliced copy. The payload posted below thus keeps its real class,
        // guitar or plain.
        CEventDataPlayer& e = c.guitarPayload ? static_cast<CEventDataPlayer&>(vanta) : plain;
        e.m_iPlayerIndex = c.playerIndex;
        e.m_pPlayer = c.player;
        Post(RemoteTranslatorEvents::kVantaActivated, &e);
        EXPECT_EQ(Record(1).m_uFlag1, c.expected);
        EXPECT_EQ(Record(0).m_uFlag1, 0u);
        // Deactivation is posted in every case. It clears the flag after a case that set it and
        // must leave the flag at 0 after a case that did not.
        Post(RemoteTranslatorEvents::kVantaDeactivated, &e);
        EXPECT_EQ(Record(1).m_uFlag1, 0u);
    }
    // A payload of another class is ignored; the song's start clears.
    CGuitarGameponentData notAPlayer;
    Post(RemoteTranslatorEvents::kVantaActivated, &notAPlayer);
    EXPECT_EQ(Record(1).m_uFlag1, 0u);
    // The flag is set by hand because the ignored payload above left it at 0, and clearing could
    // not be seen otherwise.
    Record(1).m_uFlag1 = 1;
    Post(RemoteTranslatorEvents::kSongBegin);
    EXPECT_EQ(Record(1).m_uFlag1, 0u);
}

TEST_F(RemoteListenerTest, APlayerWithoutAUserIdDoesNotMarkItsRecord) {
    // As the only guitarist, slot 0 has guitar index 0 here, so its record is 0 and not 1 as in
    // the test above. Index, pointer and role would all qualify; the missing user id alone keeps
    // the flag at 0.
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, CPlayerServices::kNoUser);
    ASSERT_NE(first, nullptr);
    CEventDataGuitarPlayerVantaPower e;
    e.m_iPlayerIndex = 0;
    e.m_pPlayer = first;
    Post(RemoteTranslatorEvents::kVantaActivated, &e);
    EXPECT_EQ(Record(0).m_uFlag1, 0u);
}

namespace {
// One frame's judgement records of a guitarist over a real chord-state table.
struct SFrameHit {
    i32 chord;
    u32 newHit;
    u32 sustainMode;
};
struct SFrameMiss {
    i32 chord;
    u8 countsAsMiss;
};
// Taking the arrays by reference gives the loops their real sizes as a bound. The separate counts
// are needed because unused elements are zeroed and would otherwise read as records for chord 0. H
// and M must not exceed the lists in CGuitaristData, which is not checked.
template <size_t H, size_t M>
void Judge(CGuitaristData& g, const SFrameHit (&hits)[H], u32 nHits, const SFrameMiss (&misses)[M], u32 nMisses) {
    g.FrameClear();  // as the guitar gameponent does before judging
    for (u32 i = 0; i < nHits && i < H; ++i) {
        g.hits[i].m_iChordIndex = hits[i].chord;
        g.hits[i].m_uNewHit = hits[i].newHit;
        g.hits[i].m_uSustainMode = hits[i].sustainMode;
        g.hits[i].m_uValid = 1;
    }
    for (u32 i = 0; i < nMisses && i < M; ++i) {
        g.misses[i].m_iChordIndex = misses[i].chord;
        g.misses[i].m_uCountsAsMiss = misses[i].countsAsMiss;
        g.misses[i].m_uValid = 1;
    }
}
}  // namespace

TEST_F(RemoteListenerTest, EachFrameReportsTheLastNewHitElseTheLastCountedMiss) {
    players->AddPlayer(2, 1u << kRoleGuitar, 3);  // guitar index 0; index 1 is nobody
    // The table supplies the state reported with a chord: chords 7 and 9 give 5, chord 12 gives 1
    // and chord 14 gives 3. The differing values show which chord the state was looked up for.
    CChordStateTable states;
    states.SetState(7, 5);
    states.SetState(9, 5);
    states.SetState(12, 1);
    states.SetState(14, 3);
    constexpr u32 kEarly = CGuitarHitData::kSustainReleasedEarly;
    struct {
        const char* what;
        SFrameHit hits[2];
        u32 nHits;
        SFrameMiss misses[2];
        u32 nMisses;
        // Expected m_iA, m_uB and m_iC: 1 for a hit or 2 for a miss, then the chord index, then
        // that chord's state. New hits on 7 and 9 give 1, 9, 5; an early release of 9 with counted
        // misses on 12 and 14 gives 2, 14, 3. A frame with neither keeps the planted 4, 40, 6.
        i32 a;
        u32 b;
        i32 c;
    } cases[] = {
        {"the later of two new hits", {{7, 1, 0}, {9, 1, 0}}, 2, {}, 0, 1, 9, 5},
        {"a hit wins over a miss", {{7, 1, 0}}, 1, {{12, 1}}, 1, 1, 7, 5},
        {"an early release is no new hit", {{9, 0, kEarly}}, 1, {{12, 1}, {14, 1}}, 2, 2, 14, 3},
        {"a miss that does not count", {}, 0, {{12, 0}}, 1, 4, 40, 6},
        {"nothing judged", {}, 0, {}, 0, 4, 40, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (SRemotePlayerUpdate* r : {&Record(0), &Record(1)}) {
            r->m_iA = 4;
            r->m_uB = 40;
            r->m_iC = 6;
        }
        CGuitarGameponentData data;
        data.guitarists[0].m_pChordStates = &states;
        data.guitarists[1].m_pChordStates = &states;
        Judge(data.guitarists[0], c.hits, c.nHits, c.misses, c.nMisses);
        // The second block gets the same judgements although nobody holds guitar index 1. Record 1
        // keeping 4 and 40 therefore shows that the player lookup, not a lack of data, holds the
        // update back.
        Judge(data.guitarists[1], c.hits, c.nHits, c.misses, c.nMisses);
        PublishAndUpdate(data);
        EXPECT_EQ(Record(0).m_iA, c.a);
        EXPECT_EQ(Record(0).m_uB, c.b);
        EXPECT_EQ(Record(0).m_iC, c.c);
        EXPECT_EQ(Record(1).m_iA, 4) << "no guitar player holds index 1";
        EXPECT_EQ(Record(1).m_uB, 40u);
    }
}

TEST_F(RemoteListenerTest, EarlyReleasedChordsGoRoundTheRingOnceTheSongHasBegun) {
    players->AddPlayer(0, 1u << kRoleGuitar, 1);
    CChordStateTable states;
    constexpr u32 kEarly = CGuitarHitData::kSustainReleasedEarly;
    // Builds, publishes and processes one frame. The number of hits is not checked against
    // kListSize, so a call must not pass more than that. The one-element miss array is a
    // placeholder, as C++ has no zero-length arrays; its count is passed as 0.
    auto frame = [&](std::initializer_list<SFrameHit> hits) {
        CGuitarGameponentData data;
        data.guitarists[0].m_pChordStates = &states;
        SFrameHit list[CGuitaristData::kListSize] = {};
        u32 n = 0;
        for (const SFrameHit& h : hits) list[n++] = h;
        const SFrameMiss none[1] = {};
        Judge(data.guitarists[0], list, n, none, 0);
        PublishAndUpdate(data);
    };
    // Before the song's start the ring is empty and the list left alone.
    frame({{3, 0, kEarly}});
    // The ring has no slots until the song starts, so an early release before then is dropped and
    // the record's list count stays 0.
    EXPECT_EQ(GuitarListener().GetRingCount(), 0u);
    EXPECT_EQ(Record(0).m_uListedCount, 0u);

    Post(RemoteTranslatorEvents::kSongBegin);
    // Held notes completed or still held, and a record without a chord, stay out.
    frame({{4, 1, kEarly}, {5, 1, CGuitarHitData::kSustainCompleted}, {-1, 0, kEarly}, {6, 0, kEarly},
           {8, 1, CGuitarHitData::kSustainHolding}});
    // Of the five hits only 4 and 6 enter. Chord 4 is also a new hit, which does not keep it out;
    // -1 is no chord, and 5 and 8 have other sustain modes. They take slots 0 and 1, leaving the
    // cursor at 2.
    const u32 afterOne[6] = {4, 6, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ASSERT_EQ(Record(0).m_uListedCount, 6u);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(Record(0).m_auListed[i], afterOne[i]) << i;
    EXPECT_EQ(GuitarListener().GetRingCursor(), 2u);
    // A second update before the next publish reads that frame no more.
    translator.Update(0.016f);
    EXPECT_EQ(GuitarListener().GetRingCursor(), 2u);

    // Five more wrap round: the oldest is written over.
    frame({{10, 0, kEarly}, {11, 0, kEarly}, {12, 0, kEarly}});
    frame({{13, 0, kEarly}, {14, 0, kEarly}});
    // From cursor 2, chords 10, 11 and 12 fill slots 2 to 4, 13 takes slot 5, and 14 wraps to slot
    // 0 over chord 4. The next write goes to slot 1. The list is copied in slot order, so its
    // first entry is not the oldest.
    const u32 wrapped[6] = {14, 6, 10, 11, 12, 13};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(Record(0).m_auListed[i], wrapped[i]) << i;
    EXPECT_EQ(GuitarListener().GetRingCursor(), 1u);

    // A frame with none still copies the ring.
    Record(0).m_uListedCount = 0;
    frame({});
    EXPECT_EQ(Record(0).m_uListedCount, 6u);
    EXPECT_EQ(Record(0).m_auListed[0], 14u);
}

TEST_F(RemoteListenerTest, PublishedVantaPowerDataGivesEachGuitarRecordItsRolesStackedUses) {
    struct {
        const char* what;
        u32 guitarists;
        u32 blocks;
        // Expected stacked uses in records 0 and 1, with 77 meaning untouched. A record is written
        // only if its index is below both the published count and the number of guitar players;
        // either limit alone keeps record 1 at 77.
        u32 j0, j1;
    } cases[] = {
        {"two guitarists, two blocks", 2, 2, 3, 1},
        {"one block published", 2, 1, 3, 77},
        {"one guitarist", 1, 2, 3, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGamePlayers::Destroy();
        players = CGamePlayers::Create();
        players->AddPlayer(2, 1u << kRoleGuitar, 3);
        players->AddPlayer(1, 1u << kRoleVocals, 7);
        if (c.guitarists == 2) players->AddPlayer(0, 1u << kRoleGuitar, 1);
        Record(0).m_uJ = Record(1).m_uJ = 77;
        CGameponentVantaPowerData data;
        data.SetPublishName(RemoteTranslatorEvents::kVantaPower);
        data.count = c.blocks;
        // Both blocks are filled whatever the count says, so a listener that ignored the count
        // would write 1 into record 1. The active state on the second block has no bearing on the
        // copied number.
        data.records[0].slot.m_uStackedUses = 3;
        data.records[1].slot.m_uStackedUses = 1;
        data.records[1].slot.m_iState = CVantaPowerSlotInfo::STATE_ACTIVE;
        data.PostPublished(EventManager::Instance());
        // Read without an Update in between: this listener writes the records while the event is
        // being posted.
        EXPECT_EQ(Record(0).m_uJ, c.j0);
        EXPECT_EQ(Record(1).m_uJ, c.j1);
    }
    // A payload of another class is ignored.
    Record(0).m_uJ = 77;
    CGuitarGameponentData other;
    Post(RemoteTranslatorEvents::kVantaPower, &other);
    EXPECT_EQ(Record(0).m_uJ, 77u);
}

TEST_F(RemoteListenerTest, AFailedVantaSectionMarksItsGuitarPlayersRecord) {
    CPlayer* other = players->AddPlayer(2, 1u << kRoleGuitar, 3);  // guitar index 0
    players->AddPlayer(0, 1u << kRoleGuitar, 1);                    // guitar index 1
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 7);
    CPlayer* nobody = players->AddPlayer(3, 1u << kRoleGuitar, CPlayerServices::kNoUser);  // guitar index 2
    struct {
        const char* what;
        i32 index;
        CPlayer* player;
        // Expected section in records 0 and 1. Unlike the activation event, a null player pointer
        // is accepted here: the player is then found by index, so index 0 leads to slot 0, guitar
        // index 1, and record 1 receives section 9.
        u32 g0, g1;
    } cases[] = {
        {"the first guitarist, by pointer", 2, other, 9, 77},
        {"the second guitarist, by index alone", 0, nullptr, 77, 9},
        {"a singer", 1, singer, 77, 77},
        {"a guitarist without a user id", 3, nobody, 77, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Record(0).m_uG = Record(1).m_uG = 77;
        CEventDataVantaPowerSectionData e;
        e.m_iPlayerIndex = c.index;
        e.m_pPlayer = c.player;
        e.m_uSection = 9;
        Post(RemoteTranslatorEvents::kSectionFailed, &e);
        EXPECT_EQ(Record(0).m_uG, c.g0);
        EXPECT_EQ(Record(1).m_uG, c.g1);
    }
    // Another payload class is ignored; the song's start clears.
    CEventDataPlayer plain(2, other);
    Post(RemoteTranslatorEvents::kSectionFailed, &plain);
    EXPECT_EQ(Record(0).m_uG, 77u);
    Post(RemoteTranslatorEvents::kSongBegin);
    EXPECT_EQ(Record(0).m_uG, 0xFFFFFFFFu);
    EXPECT_EQ(Record(1).m_uG, 0xFFFFFFFFu);
}

TEST_F(RemoteListenerTest, EachFrameCopiesDifficultyActivityAndTheStatisticsOfPlayingGuitarists) {
    // Slot 1 is guitar index 0, slot 0 guitar index 1; records for the
    // score follow the slots, the others the guitar indices.
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 3);
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    first->SetMenuDifficulty(2);
    first->SetDifficulty(3, true);
    second->SetMenuDifficulty(0);
    second->SetDifficulty(1, true);
    // Declared after the players are added and destroyed at the end of the test body, before
    // TearDown destroys the container, so the statistics never outlive the players they were built
    // on.
    CPlayerStatistics firstStats(first), secondStats(second);
    // Attached before the score is set, because attaching resets the record. It happens once,
    // outside the loop, so 1500 and 7 last through all the cases.
    firstStats.GetGuitarStatistics()->Attach("guitar");
    firstStats.GetGuitarStatistics()->Record().SetScore(1500);
    firstStats.GetGuitarStatistics()->Record().SetStreak(7);
    struct {
        const char* what;
        bool firstActive, firstAsleep, secondAttached;
        // Score and streak go by slot but the flags by guitar index, so player 0 shows up as h0
        // and i0 yet as flag1. When player 0 is asleep, record 0 keeps its planted 55s while
        // record 1's flag drops to 0.
        u32 h0, i0, h1, i1;   // by slot
        u8 flag0, flag1;      // by guitar index
    } cases[] = {
        {"both playing", true, false, true, 1500, 7, 300, 2, 1, 1},
        {"player 0 not activated", false, false, true, 55, 55, 300, 2, 1, 0},
        {"player 0 asleep", true, true, true, 55, 55, 300, 2, 1, 0},
        {"player 1's statistics detached", true, false, false, 1500, 7, 55, 55, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The players carry over from case to case, so both states are set outright each time
        // instead of relying on what the last case left.
        if (c.firstActive) first->Activate(); else first->Deactivate();
        if (c.firstAsleep) first->SendToSleep(); else first->WakeUp();
        second->Activate();
        CGuitarTrackScoreState* s2 = secondStats.GetGuitarStatistics();
        if (c.secondAttached) s2->Attach("guitar"); else s2->Detach();
        // Written even when detached, so the 55s expected in that case show that detached
        // statistics are skipped, not that there was no score to copy. The activity flag stays 1,
        // since it does not depend on the statistics.
        s2->Record().SetScore(300);  // attaching starts the record afresh
        s2->Record().SetStreak(2);
        for (u32 k = 0; k < 2; ++k) Record(k).m_uH = Record(k).m_uI = 55;
        translator.Update(0.016f);
        EXPECT_EQ(Record(0).m_uH, c.h0);
        EXPECT_EQ(Record(0).m_uI, c.i0);
        EXPECT_EQ(Record(1).m_uH, c.h1);
        EXPECT_EQ(Record(1).m_uI, c.i1);
        EXPECT_EQ(Record(0).m_uFlag2, c.flag0);
        EXPECT_EQ(Record(1).m_uFlag2, c.flag1);
        // Difficulties whatever the player's state.
        EXPECT_EQ(Record(0).m_iD, 0);
        EXPECT_EQ(Record(0).m_iE, 1);
        EXPECT_EQ(Record(1).m_iD, 2);
        EXPECT_EQ(Record(1).m_iE, 3);
    }
}

TEST_F(RemoteListenerTest, TheRivalsFlagRunsFromStartToStop) {
    EXPECT_FALSE(translator.IsRivalsRunning());
    Post(RemoteTranslatorEvents::kRivalsStart);
    EXPECT_TRUE(translator.IsRivalsRunning());
    Post(RemoteTranslatorEvents::kRivalsStop);
    EXPECT_FALSE(translator.IsRivalsRunning());
    // After the shutdown the events no longer reach it.
    translator.Shutdown();
    // The translator still exists but no longer listens. TearDown calls Shutdown once more after
    // this, so a second call has to be harmless.
    Post(RemoteTranslatorEvents::kRivalsStart);
    EXPECT_FALSE(translator.IsRivalsRunning());
    EXPECT_EQ(translator.GetQueue(), nullptr);
}

namespace {
class COnlineUsers final : public CPlayerServices {
public:
    // Only user 3 has an online id; 0 stands for none. The id needs more than 32 bits, and its low
    // half equals the user number, so a truncated id would arrive as 3 and fail the comparison.
    u64 GetOnlineUserId(u32 user) override { return user == 3 ? 0xAB00000003ull : 0; }
};

struct SOutgoing {
    std::vector<std::pair<u64, SRemotePlayerUpdate>> seen;
    // Stores copies of the id and the update, so what was seen stays fixed when the records change
    // later. Payloads of another class give a null pointer and are skipped.
    void On(u32, u32 kind, u32, uptr value) {
        if (const auto* e = PayloadAs<CEventDataRemotePlayerUpdateData>(kind, value))
            seen.emplace_back(e->m_tUserID.Get(), e->m_tUpdate);
    }
};
}  // namespace

// While a round runs, every frame queues the first guitar player's record
// for the rivals channel; the deferral queue posts it, as it was when it
// was queued, at the translator's next update.
TEST_F(RemoteListenerTest, WhileARoundRunsTheFirstGuitarPlayersRecordGoesToTheRivalsAFrameLater) {
    COnlineUsers users;
    // Installed by address, so it must be replaced before this local is destroyed, as the last
    // line of the test does.
    CPlayerServices::Install(&users);
    SOutgoing out;
    const EventDelegate listener(&out, &SOutgoing::On);
    EventManager::Instance().Subscribe(RemoteTranslatorEvents::kOutgoingUpdate, listener);
    players->AddPlayer(2, 1u << kRoleGuitar, 3);  // guitar index 0, record 0
    players->AddPlayer(0, 1u << kRoleGuitar, 1);  // the rival's place
    // Different scores tell whose record was sent. No statistics are attached to these players, so
    // the frame updates leave the planted values alone.
    Record(0).m_uH = 900;
    Record(1).m_uH = 5;
    translator.Update(0.016f);
    EXPECT_TRUE(out.seen.empty()) << "no round";
    EXPECT_EQ(translator.GetQueue()->GetCount(), 0u);

    Post(RemoteTranslatorEvents::kRivalsStart);
    translator.Update(0.016f);
    EXPECT_TRUE(out.seen.empty()) << "queued, not posted";
    // An update posts what was already queued before it queues the new record. One entry thus
    // remains after each update while the round runs, and the first frame sends nothing.
    ASSERT_EQ(translator.GetQueue()->GetCount(), 1u);
    EXPECT_STREQ(translator.GetQueue()->GetEntry(0).m_szEventName.c_str(), RemoteTranslatorEvents::kOutgoingUpdate);
    Record(0).m_uH = 950;  // after the record was queued
    translator.Update(0.016f);
    // Traced by frame: the first queues 900, the second posts 900 and queues 950, the third posts
    // 950 and queues it again. That last entry is the third delivery, made after the stop.
    ASSERT_EQ(out.seen.size(), 1u);
    EXPECT_EQ(out.seen[0].first, 0xAB00000003ull);
    EXPECT_EQ(out.seen[0].second.m_uH, 900u) << "the queue posts its own copy";
    EXPECT_EQ(translator.GetQueue()->GetCount(), 1u) << "this frame's record waits";
    translator.Update(0.016f);
    ASSERT_EQ(out.seen.size(), 2u) << "every frame: the channel drops what did not change";
    EXPECT_EQ(out.seen[1].second.m_uH, 950u);

    // The last record queued in the round still goes out; nothing after.
    Post(RemoteTranslatorEvents::kRivalsStop);
    translator.Update(0.016f);
    EXPECT_EQ(out.seen.size(), 3u);
    translator.Update(0.016f);
    EXPECT_EQ(out.seen.size(), 3u);
    EXPECT_EQ(translator.GetQueue()->GetCount(), 0u);

    // A first guitar player without an online id sends nothing.
    players->RemovePlayer(2);
    Post(RemoteTranslatorEvents::kRivalsStart);
    // Two updates are needed: because of the one-frame delay, a record queued by the first would
    // only be seen at the second.
    translator.Update(0.016f);
    translator.Update(0.016f);
    EXPECT_EQ(out.seen.size(), 3u);
    EventManager::Instance().Unsubscribe(RemoteTranslatorEvents::kOutgoingUpdate, listener);
    CPlayerServices::Install(nullptr);
}
