// Content handles and the shared reference table that keeps each streamed
// item's key registered while it is referenced; the records that embed them.
#include "game/payload/content_handle.h"
#include "core/hash/hash_name.h"
#include "game/payload/payload_records.h"
#include "game/payload/track_payloads.h"
#include "storage/crypt/key_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Checks that streamed items, identified by a kind and an index, are reference counted in a table
// that registers their decryption keys under short text names. The tests reach a key store through
// g_pStore: the table calls TestStore whenever it needs a store, so repointing g_pStore switches
// stores without touching the table. Handles count in the process-wide table, whose entries
// outlive a test at count 0, so those tests use item numbers of their own. Tests that fill a table
// or pin a count build a local one. The later tests follow the same counts through records that
// embed a handle.
EncryptionKeyStore* g_pStore = nullptr;
EncryptionKeyStore* TestStore() { return g_pStore; }

// The counter is the key reversed, so the two differ and a swap of them on the way into the store
// would fail the memcmp checks.
const u8 kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const u8 kCounter[16] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

// Tests presence alone; the bytes copied out are dropped. It dereferences g_pStore, so it may be
// called only between SetUp and TearDown.
bool HasKey(const char* name) {
    u8 k[16], c[16];
    return g_pStore->Find(name, k, c);
}

class ContentHandleTest : public ::testing::Test {
protected:
    // Each test starts with an empty store, but the table still holds entries left by earlier
    // tests. g_pStore is set before the lookup is installed, so the table cannot be handed a null
    // store in between.
    void SetUp() override {
        m_store.SetHeap(nullptr);
        g_pStore = &m_store;
        ContentReferenceTable::Instance().SetKeyStoreLookup(&TestStore);
    }
    // The table outlives m_store, which is destroyed with the fixture after this returns. Clearing
    // the lookup first means the table can no longer ask for a store by the time the pointer goes
    // null.
    void TearDown() override {
        ContentReferenceTable::Instance().SetKeyStoreLookup(nullptr);
        g_pStore = nullptr;
    }
    // Gives -1 when the table has no entry for the item and 0 when an entry exists but nothing
    // references it; the eviction test relies on the difference.
    static i32 Count(u32 kind, i32 index) { return ContentReferenceTable::Instance().GetCount(kind, index); }
    EncryptionKeyStore m_store;
};

// A name is the kind's prefix followed by the index in decimal, so kind 14 with index 5 gives
// "QBL5". A negative index is formatted like any other: kind 5 with -1 gives "f-1".
TEST(ContentKeyNameTest, PrefixesFollowTheKindTable) {
    struct SCase {
        u32 kind;
        i32 index;
        const char* name;
    };
    const SCase cases[] = {{3, 1234, "d1234"}, {0, 9, "a9"},     {10, 1, "p1"},      {11, 2, "r2"},
                           {12, 3, "m3"},      {13, 4, "q4"},    {14, 5, "QBL5"},    {16, 0, "t0"},
                           {17, 0, "qbtf0"},   {18, 6, "qblo6"}, {20, 7, "kq7"},     {5, -1, "f-1"}};
    for (const SCase& c : cases) {
        CFixedString<32> out;
        EXPECT_TRUE(ContentKeyName::Make(out, c.kind, c.index)) << c.name;
        EXPECT_STREQ(out.c_str(), c.name);
    }
    // Filled beforehand to show that a refused kind also empties the output, so a caller that
    // ignores the result does not go on with an old name. Kind 21 is the one a default handle
    // carries.
    CFixedString<32> none("stale");
    EXPECT_FALSE(ContentKeyName::Make(none, 21, 3));
    EXPECT_STREQ(none.c_str(), "");
}

TEST_F(ContentHandleTest, ADefaultHandleTouchesNoEntry) {
    // Compared with a count taken here, not with 0, because earlier tests may have left entries in
    // the shared table.
    const u32 used = ContentReferenceTable::Instance().GetUsedCount();
    ContentHandle h;
    EXPECT_EQ(h.m_bValid, 0);
    EXPECT_EQ(h.m_eKind, 21u);
    EXPECT_EQ(h.m_iIndex, -1);
    EXPECT_FALSE(h.IsLive());
    ContentHandle copy(h);
    ContentHandle assigned;
    assigned = h;
    h.Release();
    EXPECT_EQ(ContentReferenceTable::Instance().GetUsedCount(), used);
}

// The table lasts the process while the key store is made again by each
// start-up: an item left unreferenced by the last one takes its key to the
// store of the next, when referenced again with it.
TEST_F(ContentHandleTest, AnUnreferencedItemReferencedAgainRegistersItsKeyInTheStoreInUse) {
    {
        // The scope ends the only reference, leaving the entry at count 0 while its key sits in
        // m_store.
        ContentHandle first;
        first.Set(3, 7101, kKey, kCounter);
        ASSERT_TRUE(HasKey("d7101"));
    }
    ASSERT_EQ(Count(3, 7101), 0);
    // Declared ahead of the handles below, so it is destroyed after them.
    EncryptionKeyStore next;
    next.SetHeap(nullptr);
    g_pStore = &next;
    ContentHandle again;
    // The count goes from 0 to 1 on an entry that already exists, and this step has to register
    // the key again: an entry being known says nothing about which store holds its key.
    again.Set(3, 7101, kKey, kCounter);
    EXPECT_EQ(Count(3, 7101), 1);
    u8 k[16], c[16];
    ASSERT_TRUE(next.Find("d7101", k, c)) << "the new store has the key";
    EXPECT_EQ(std::memcmp(k, kKey, 16), 0);
    EXPECT_EQ(std::memcmp(c, kCounter, 16), 0);
    again.Release();
    ContentHandle plain;
    plain.Set(3, 7101);
    EXPECT_EQ(Count(3, 7101), 1) << "without key material it is only counted";
    plain.Release();
    // `next` dies at the end of this test, so the pointer goes back to the fixture's store before
    // that.
    g_pStore = &m_store;
}

// Follows one item through two handles: the first reference registers the key, the second one just
// counts, and the releases remove neither entry nor key.
TEST_F(ContentHandleTest, KeyRegisteredOnceAndKeptAfterTheLastRelease) {
    ContentHandle a, b;
    a.Set(3, 7001, kKey, kCounter);
    EXPECT_TRUE(a.IsLive());
    EXPECT_EQ(Count(3, 7001), 1);
    ASSERT_TRUE(HasKey("d7001"));
    u8 k[16], c[16];
    ASSERT_TRUE(m_store.Find("d7001", k, c));
    EXPECT_EQ(std::memcmp(k, kKey, 16), 0);
    EXPECT_EQ(std::memcmp(c, kCounter, 16), 0);

    // A second handle of the same item counts without registering again.
    ASSERT_TRUE(m_store.RemoveKey("d7001"));
    b.Set(3, 7001, kKey, kCounter);
    EXPECT_EQ(Count(3, 7001), 2);
    EXPECT_FALSE(HasKey("d7001")) << "a known item registers nothing";
    // Put back by hand, since the check after the releases is about the key being kept and would
    // otherwise find none.
    ASSERT_TRUE(m_store.AddKey("d7001", kKey, kCounter));

    a.Release();
    b.Release();
    EXPECT_EQ(Count(3, 7001), 0) << "the entry stays, at count 0";
    EXPECT_TRUE(HasKey("d7001")) << "the key stays until the slot is needed";
    EXPECT_EQ(a.GetIndex(), 7001) << "fields stay readable";
    // A released handle is no longer live, so releasing it again must not take the count below 0
    // or use up another holder's reference.
    a.Release();
    EXPECT_EQ(Count(3, 7001), 0);
}

// "QBL43" and "QBL665300" have the same CRC-32: two items whose key names
// hash alike are still two entries, each with its own key and count. A table
// of its own: the process-wide one keeps both entries, at count 0, for the
// next run of this test.
TEST_F(ContentHandleTest, ItemsWhoseKeyNamesHashAlikeKeepTheirOwnEntriesAndKeys) {
    // The premise of the test: if these hashes differed, the rest would pass without exercising a
    // collision.
    ASSERT_EQ(HashName("QBL43").Value(), HashName("QBL665300").Value());
    u8 other[16];
    std::memcpy(other, kKey, 16);
    // Changes the first byte from 1 to 0xFE, so a lookup that returned the wrong item's key would
    // be noticed.
    other[0] ^= 0xFF;
    ContentReferenceTable table;
    table.SetKeyStoreLookup(&TestStore);
    // AddRef is called without a handle here, so nothing gives these references back
    // automatically; each is paired with an explicit Release below.
    table.AddRef(14, 43, kKey, kCounter, nullptr);
    table.AddRef(14, 665300, other, kCounter, nullptr);
    EXPECT_EQ(table.GetUsedCount(), 2u);
    EXPECT_EQ(table.GetCount(14, 43), 1);
    EXPECT_EQ(table.GetCount(14, 665300), 1);
    u8 k[16], c[16];
    ASSERT_TRUE(m_store.Find("QBL665300", k, c)) << "the second item's key was never registered";
    EXPECT_EQ(std::memcmp(k, other, 16), 0);
    table.Release(14, 665300);
    EXPECT_EQ(table.GetCount(14, 43), 1) << "a release of the one took the other's reference";
    ASSERT_TRUE(m_store.Find("QBL43", k, c));
    EXPECT_EQ(std::memcmp(k, kKey, 16), 0);
    table.Release(14, 43);
    EXPECT_EQ(table.GetCount(14, 43), 0);
    EXPECT_EQ(table.GetCount(14, 665300), 0);
}

// Counts for channel 7101 run 1 (a), 2 (copy), 3 (other = a), then 2 once a moves on. Programme
// 7102 runs 1, stays 1 through the self-assignment, drops to 0, then returns to 1 through a.
TEST_F(ContentHandleTest, CopiesAndAssignmentsHoldTheirOwnReferences) {
    {
        ContentHandle a;
        a.Set(5, 7101);
        EXPECT_FALSE(HasKey("f7101")) << "no key material, no key";
        ContentHandle copy(a);
        EXPECT_EQ(Count(5, 7101), 2);
        ContentHandle other;
        other.Set(6, 7102);
        other = other;  // itself: nothing changes
        EXPECT_EQ(Count(6, 7102), 1);
        other = a;  // drops programme 7102, references channel 7101
        EXPECT_EQ(Count(6, 7102), 0);
        EXPECT_EQ(Count(5, 7101), 3);
        a.Set(6, 7102);  // Set drops the old reference first
        EXPECT_EQ(Count(5, 7101), 2);
        EXPECT_EQ(Count(6, 7102), 1);
    }
    EXPECT_EQ(Count(5, 7101), 0) << "destruction releases";
    EXPECT_EQ(Count(6, 7102), 0);
}

// Handle a keeps one real entry in the table, so a release that matched on the index alone would
// show: the first call uses the same 7201 with kind 21.
TEST_F(ContentHandleTest, ReleaseOfNoKindOrNoIndexChangesNothing) {
    ContentHandle a;
    a.Set(4, 7201);
    ContentReferenceTable::Instance().Release(21, 7201);
    ContentReferenceTable::Instance().Release(4, -1);
    ContentReferenceTable::Instance().Release(4, 987654);  // no entry: harmless
    EXPECT_EQ(Count(4, 7201), 1);
}

// A table of its own, so that filling all 2048 entries leaves the
// process-wide one alone.
TEST_F(ContentHandleTest, AFullTableEvictsTheFirstUnreferencedEntry) {
    ContentReferenceTable table;
    table.SetKeyStoreLookup(&TestStore);
    // Entry i gets index 100000 + i, which the slot checks below depend on. No key material is
    // passed, so filling the table adds nothing to the store.
    for (i32 i = 0; i < 2048; ++i) table.AddRef(3, 100000 + i, nullptr, nullptr, nullptr);
    ASSERT_EQ(table.GetUsedCount(), 2048u);
    table.Release(3, 100010);
    table.Release(3, 100020);
    // The fill registered no keys, so the entry about to be evicted is given one by hand;
    // otherwise its absence afterwards would prove nothing.
    ASSERT_TRUE(m_store.AddKey("d100010", kKey, kCounter));

    // Slots 10 and 20 are both at count 0 and the lower one is taken. The last entry, 102047,
    // moves from slot 2047 to slot 10, and the new item goes into the freed slot 2047, so the used
    // count stays 2048. Entries therefore change slot, and a slot number must not be kept across
    // an AddRef.
    table.AddRef(2, 55, kKey, kCounter, nullptr);
    EXPECT_EQ(table.GetUsedCount(), 2048u);
    EXPECT_EQ(table.GetCount(3, 100010), -1) << "evicted";
    EXPECT_FALSE(HasKey("d100010")) << "its key went with it";
    EXPECT_EQ(table.GetCount(3, 100020), 0) << "only the first one goes";
    EXPECT_EQ(table.GetEntry(10).m_iIndex, 100000 + 2047) << "the last entry moved into the slot";
    EXPECT_EQ(table.GetEntry(2047).m_eKind, 2u);
    EXPECT_EQ(table.GetCount(2, 55), 1);
    EXPECT_TRUE(HasKey("c55"));
}

// With every entry at count 1 there is nothing to evict. The item gets its key but no entry, so
// its reference is not counted.
TEST_F(ContentHandleTest, AFullTableOfReferencedItemsStillRegistersTheKey) {
    ContentReferenceTable table;
    table.SetKeyStoreLookup(&TestStore);
    for (i32 i = 0; i < 2048; ++i) table.AddRef(3, 200000 + i, nullptr, nullptr, nullptr);
    table.AddRef(2, 66, kKey, kCounter, nullptr);
    EXPECT_EQ(table.GetCount(2, 66), -1) << "no entry";
    EXPECT_TRUE(HasKey("c66"));
    // Matches the uncounted AddRef. It finds no entry, and the loop below confirms that it took no
    // reference from the other items.
    table.Release(2, 66);
    for (i32 i = 0; i < 2048; ++i) ASSERT_EQ(table.GetCount(3, 200000 + i), 1);
}

// The count stops at 255, so 300 AddRefs lose track of 45 references. From then on releases leave
// it alone: counting down from 255 would reach 0 after 255 releases with 45 holders still to come.
TEST_F(ContentHandleTest, ACountAtItsLimitStaysPinned) {
    ContentReferenceTable table;
    table.SetKeyStoreLookup(&TestStore);
    for (u32 i = 0; i < 300; ++i) table.AddRef(9, 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(table.GetCount(9, 1), 255);
    for (u32 i = 0; i < 300; ++i) table.Release(9, 1);
    EXPECT_EQ(table.GetCount(9, 1), 255) << "never back to 0 while references may remain";
}

TEST_F(ContentHandleTest, AScheduledTrackDerivesItsEndTextAndHandle) {
    SScheduledTrack fresh;
    EXPECT_EQ(fresh.m_bHasAudio, 1);
    EXPECT_EQ(fresh.m_bHasMarkup, 1);
    EXPECT_EQ(fresh.m_bHasVideo, 1);
    EXPECT_EQ(fresh.m_iIntensity, -1);
    EXPECT_EQ(fresh.m_iAuxValue, -1);
    EXPECT_EQ(fresh.m_iLeaderboardId, -1);
    EXPECT_TRUE(fresh.m_Content.IsEmpty());

    // Lives outside the inner scope so that it outlasts t and shows whether its reference is
    // independent.
    auto copy = std::make_unique<SScheduledTrack>();
    {
        SScheduledTrack t;
        t.m_uTrackId = 7301;
        t.m_tStart = CTimeValue::FromMs(1000000);
        t.m_tPlayLength = CTimeValue::FromMs(180000);
        t.m_tPlayOffset = CTimeValue::FromMs(2500);
        // Derives the remaining fields from those set above. The end is the last millisecond
        // inside the track: 1000000 + 180000 - 1 = 1179999. The handle becomes kind 3 with the
        // track id as index, hence the key name "d7301".
        t.Complete(kKey, kCounter);
        EXPECT_EQ(t.m_tEnd.GetMs(), 1179999);
        EXPECT_STREQ(t.m_szTrackId.c_str(), "7301");
        EXPECT_FLOAT_EQ(t.GetPlayOffsetSeconds(), 2.5f);
        EXPECT_TRUE(HasKey("d7301"));
        *copy = t;
        EXPECT_EQ(Count(3, 7301), 2);
    }
    EXPECT_EQ(Count(3, 7301), 1) << "the copy keeps its own reference";
    EXPECT_TRUE(copy->m_Content.IsLive());
    EXPECT_TRUE(HasKey("d7301"));

    // The track id is left at its default, 0, which Complete treats as no content: it sets the
    // flag and leaves the handle empty even though a key is passed.
    SScheduledTrack gap;
    gap.Complete(kKey, kCounter);
    EXPECT_EQ(gap.m_bNoContent, 1);
    EXPECT_TRUE(gap.m_Content.IsEmpty());
    EXPECT_STREQ(gap.m_szTrackId.c_str(), "0");
}

TEST_F(ContentHandleTest, ScheduledContentRecordsClearAndCopyForEvents) {
    CScheduledContentRecord r;
    EXPECT_EQ(r.m_uKind, 1u);
    EXPECT_EQ(r.m_uItemId, 0u);
    EXPECT_EQ(r.m_bLocalFallbackAllowed, 1);
    EXPECT_FALSE(r.IsLive());
    r.m_szAssetPath = "streamed://item/42.far";
    r.m_szTitle = "Promo";
    r.m_uItemId = 42;
    // This, the cleared fallback flag and the load job are given values unlike the defaults, so
    // the checks can tell a reset field from one that was never changed.
    r.m_eTimelineState = 5;
    r.m_bLocalFallbackAllowed = 0;
    r.m_uChecksumLow = 9;
    r.m_hContent.Set(0, 7401);
    r.m_Load.m_pLoadJob = CAssetManager::CAssetBatch::Create();

    CEventScheduledAssetStart event;
    // Copies the description and takes a reference of its own, but resets playback state: the
    // timeline state 5 becomes 0, the fallback flag returns to 1 and the load job is not carried
    // over.
    event.m_tRecord.CopyForEvent(r);
    EXPECT_STREQ(event.m_tRecord.m_szAssetPath.c_str(), "streamed://item/42.far");
    EXPECT_EQ(event.m_tRecord.m_eTimelineState, 0);
    EXPECT_EQ(event.m_tRecord.m_bLocalFallbackAllowed, 1);
    EXPECT_TRUE(event.m_tRecord.m_Load.IsEmpty());
    EXPECT_EQ(Count(0, 7401), 2);

    r.Clear();
    // A cleared record differs from a fresh one here: Clear sets the id to all ones, while
    // construction leaves 0.
    EXPECT_EQ(r.m_uItemId, ~u32(0));
    EXPECT_FALSE(r.IsLive());
    EXPECT_STREQ(r.m_szTitle.c_str(), "");
    EXPECT_EQ(r.m_uChecksumLow, 0u);
    EXPECT_TRUE(r.m_Load.IsEmpty());
    EXPECT_EQ(r.m_eTimelineState, 0);
    EXPECT_EQ(r.m_bLocalFallbackAllowed, 1);
}

// Add receives references into the list's own storage. When the list has to grow, that storage is
// replaced, so the path and handle must be copied before the old entries go.
TEST_F(ContentHandleTest, APathListEntryAddedToItsOwnListIsCopiedWithItsOwnReference) {
    // The list grows at 16 and 32 entries; at 5 it has room.
    const struct {
        u32 held;
        u32 copied;
    } cases[] = {{16, 0}, {32, 31}, {5, 2}};
    constexpr u32 kKind = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        // Spreads the cases over separate index ranges, 9000, 10600 and 7900 upwards, so that
        // counts from one do not reach another.
        const i32 base = i32(7400 + 100 * c.held);
        {
            CEventDataPreCacheTrackFilePaths paths;
            ContentHandle h;
            for (u32 i = 0; i < c.held; ++i) {
                // Each Set drops the previous item, leaving the list as its sole holder.
                h.Set(kKind, base + i32(i));
                ASSERT_TRUE(paths.Add(("Audio/part" + std::to_string(i) + ".wem").c_str(), h));
            }
            // h still references the last item added. In the 32-entry case that is also the one
            // copied, entry 31, and its count would be 3 instead of 2.
            h.Release();
            const SFilePathEntry& source = paths.Entry(c.copied);
            ASSERT_TRUE(paths.Add(source.m_szPath.c_str(), source.m_tContent));
            ASSERT_EQ(paths.Count(), c.held + 1);
            // Fetched after the Add, and `source` is not used again, because growth can leave
            // earlier references dangling.
            const SFilePathEntry& copy = paths.Entry(c.held);
            EXPECT_STREQ(copy.m_szPath.c_str(), ("Audio/part" + std::to_string(c.copied) + ".wem").c_str());
            EXPECT_TRUE(copy.m_tContent.IsLive());
            EXPECT_EQ(copy.m_tContent.GetIndex(), base + i32(c.copied));
            EXPECT_EQ(Count(kKind, base + i32(c.copied)), 2) << "the copy holds a reference of its own";
            EXPECT_TRUE(paths.Entry(c.copied).m_tContent.IsLive());
        }
        EXPECT_EQ(Count(kKind, base + i32(c.copied)), 0) << "both references given back";
    }
}

TEST(PayloadRecordDefaults, OwnedRecordsStartAsTheirOwnersSay) {
    CVantaPowerSlotInfo slot;
    EXPECT_STREQ(slot.m_szName.c_str(), "Not initialised");
    EXPECT_EQ(slot.m_iPowerID, -1);
    EXPECT_EQ(slot.m_iPlayerIndex, -1);
    EXPECT_EQ(slot.m_iGuitarRoleIndex, -1);
    EXPECT_EQ(slot.m_bLimitedUses, 1);
    EXPECT_EQ(slot.m_iUsesLeft, -1);
    EXPECT_EQ(slot.m_bNotesActive, 1);
    EXPECT_EQ(slot.m_bBlockedByDifficulty, 0);

    SCrmData crm;
    EXPECT_EQ(crm.m_uEntryCount, 3u);
    EXPECT_EQ(crm.m_uTextCount, 4u);
    for (const SCrmContentEntry& e : crm.m_aEntries) {
        EXPECT_EQ(e.m_iTargetID, -1);
        EXPECT_EQ(e.m_iTargetType, -1);
        EXPECT_EQ(e.m_bAvailable, 0);
    }
    EXPECT_TRUE(crm.m_tContent.IsEmpty());

    UserID id;
    EXPECT_FALSE(id.IsValid());

    SRewardPackItem item;
    EXPECT_EQ(item.m_iItemType, -2);
    const i64 row[6] = {11, 22, 33, 3, 44, 5};
    // The row is refused before anything is written, as the id still at -1 shows; a half-filled
    // item cannot result.
    EXPECT_FALSE(item.FromColumns(row, 5)) << "a short row";
    EXPECT_EQ(item.m_iID, -1);
    ASSERT_TRUE(item.FromColumns(row, 6));
    EXPECT_EQ(item.m_iID, 11);
    EXPECT_EQ(item.m_iRewardPackID, 22);
    EXPECT_EQ(item.m_iProductID, 33);
    EXPECT_EQ(item.m_iItemType, 3);
    EXPECT_EQ(item.m_iItemID, 44);
    EXPECT_EQ(item.m_iItemCount, 5);
    EXPECT_EQ(item.m_tPack.m_iPackID, -1) << "the item columns alone leave the pack unset";
}

}  // namespace
