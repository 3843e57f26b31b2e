// The telemetry items of the score statistics as the telemetry directory
// reads them: reader ids with their flags, the directory's read, raw
// stores, and registration against the directory's own routes.
#include "game/rules/score/stats_records.h"
#include "tests/telemetry/score_bridge_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

using Readers = std::vector<std::pair<u32, u8>>;

// The result keeps index order, so a comparison against an expected list checks the order of the
// readers and shows a repeated id as two entries.
template <class T>
Readers ReadersOf(const TScoreTelemetryItem<T>& item) {
    Readers out;
    for (u32 i = 0; i < item.GetReaderCount(); ++i) out.emplace_back(item.GetReader(i).id, item.GetReader(i).flag);
    return out;
}

// Gives the item readers with the given flags (a write marks them all,
// each read of a reader clears its own).
template <class T>
void Follow(TScoreTelemetryItem<T>& item, const Readers& readers) {
    // The steps depend on their order. The ids go in first, then the item's own value is written
    // back to raise the flags without changing it, and only then are the flags of the readers
    // given as 0 taken down again. Taking changes before the write would leave those flags up.
    std::vector<u32> ids;
    for (const auto& r : readers) ids.push_back(r.first);
    item.TakeIds(ids.data(), u32(ids.size()));
    item.Set(item.Get());
    for (const auto& r : readers)
        if (!r.second) item.TakeChanged(r.first);
}

// An id that was already listed brings its flag along to its new place, an id new to the item
// starts at 0, and ids past the eighth are cut off.
TEST(TelemetryHolders, TakingIdsKeepsKnownFlagsInTheNewOrderAndAtMostEight) {
    struct SCase {
        const char* label;
        Readers before;
        std::vector<u32> ids;
        Readers after;
    };
    const u32 A = 11, B = 22, C = 33;
    // In the first row A is flagged and B is not. Taking B, C, A gives B its old 0, C a fresh 0
    // and A its old 1. In the ten-id row 5 keeps its flag in fifth place, while 9 and 10 are lost.
    const SCase cases[] = {
        {"reordered and grown", {{A, 1}, {B, 0}}, {B, C, A}, {{B, 0}, {C, 0}, {A, 1}}},
        {"dropped", {{A, 1}, {B, 1}}, {B}, {{B, 1}}},
        {"emptied", {{A, 1}}, {}, {}},
        {"ten ids",
         {{5, 1}},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 0}, {7, 0}, {8, 0}}},
        {"a repeated id", {{A, 1}}, {A, A}, {{A, 1}, {A, 1}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        TScoreTelemetryItem<u32> item("TELEMETRY_TEST");
        Follow(item, c.before);
        // The starting state is asserted first, so a fault in the setup stops the test instead of
        // looking like a fault in the second TakeIds.
        ASSERT_EQ(ReadersOf(item), c.before);
        item.TakeIds(c.ids.data(), u32(c.ids.size()));
        EXPECT_EQ(ReadersOf(item), c.after);
    }
}

// A ReadFlag here is paired with a ClearFlag for the same id before the next read, including the
// read of an unlisted id. The type code comes back twice, as the result and through status.
TEST(TelemetryHolders, TheDirectorysReadGivesTheTypeCodeAndTheReadersFlag) {
    TScoreTelemetryItem<f32> percentage("TELEMETRY_POSITIVE");
    Follow(percentage, {{4, 0}, {6, 0}});
    percentage.Set(0.5f);
    u32 status = 0;
    // 9 is a value no flag takes, so a later 0 or 1 proves that the read wrote it, and a remaining
    // 9 proves that it did not.
    u8 flag = 9;
    EXPECT_EQ(percentage.ReadFlag(status, 4, flag), 6u);
    EXPECT_EQ(status, 6u);
    EXPECT_EQ(flag, 1);
    percentage.ClearFlag(4);
    flag = 9;
    EXPECT_EQ(percentage.ReadFlag(status, 4, flag), 6u);
    EXPECT_EQ(flag, 0) << "the paired clear took it";
    percentage.ClearFlag(4);
    // An id the item does not list leaves the caller's flag alone.
    flag = 9;
    status = 0;
    EXPECT_EQ(percentage.ReadFlag(status, 5, flag), 6u);
    EXPECT_EQ(flag, 9);
    EXPECT_EQ(status, 6u);
    percentage.ClearFlag(5);
    EXPECT_TRUE(percentage.TakeChanged(6)) << "another reader keeps its own flag";

    // Each value kind answers its own code.
    TScoreTelemetryItem<i32> score("S");
    TScoreTelemetryItem<u32> hits("H");
    TScoreTelemetryItem<u64> stamp("T");
    // Braced initialisers run from left to right, and the comma operator clears the previous
    // item's flag before the next item is read. That keeps the read and clear pairs in order
    // inside one table; the last clear follows below it.
    const std::pair<u32, u32> codes[] = {{score.ReadFlag(status, 1, flag), 2u},
                                         {(score.ClearFlag(1), hits.ReadFlag(status, 1, flag)), 3u},
                                         {(hits.ClearFlag(1), stamp.ReadFlag(status, 1, flag)), 5u}};
    stamp.ClearFlag(1);
    for (const auto& c : codes) EXPECT_EQ(c.first, c.second);
}

// The destination starts as all ones in the integer cases, so bytes the store does not reach stay
// visible as FF.
TEST(TelemetryHolders, ARawStoreCopiesAtMostFourBytes) {
    const u8 bytes[8] = {0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD};
    TScoreTelemetryItem<u32> counter("C", 0xFFFFFFFFu);
    Follow(counter, {{3, 0}});
    counter.SetRaw(bytes, 8);
    // The first byte lands lowest: 01 02 03 04 reads as 0x04030201. The four bytes from AA on are
    // ignored although the length says 8.
    EXPECT_EQ(counter.Get(), 0x04030201u);
    EXPECT_TRUE(counter.TakeChanged(3));
    // A shorter store replaces only the low bytes. AA BB becomes the low half 0xBBAA, and the
    // upper half 0x0403 remains from the store before.
    counter.SetRaw(bytes + 4, 2);
    EXPECT_EQ(counter.Get(), 0x0403BBAAu);

    TScoreTelemetryItem<u64> stamp("T", ~0ull);
    // Even an eight-byte value takes only four bytes here, so its upper half keeps the ones it was
    // built with.
    stamp.SetRaw(bytes, 8);
    EXPECT_EQ(stamp.Get(), 0xFFFFFFFF04030201ull);

    TScoreTelemetryItem<f32> value("F");
    const f32 half = 0.5f;
    u8 wide[8] = {};
    std::memcpy(wide, &half, 4);
    // A nonzero byte right behind the float would show up if the store read past the fourth byte.
    wide[4] = 0x7F;
    value.SetRaw(wide, 8);
    EXPECT_EQ(value.Get(), 0.5f);
}

TEST(TelemetryHolders, AStoreWithItsContextHandsTheTwoWordsToTheUpdate) {
    // The item pointer lets the callback read the value while the store is still running, which
    // shows whether the value or the call comes first.
    struct SSeen {
        std::vector<std::pair<u32, u32>> calls;
        TScoreTelemetryItem<i32>* item = nullptr;
        std::vector<i32> values;
    } seen;
    TScoreTelemetryItem<i32> score("TELEMETRY_SCORE");
    seen.item = &score;
    score.StoreWithContext(5, 1, 2);  // no update installed: only the value
    EXPECT_EQ(score.Get(), 5);
    // The lambda captures nothing and reaches its state through the context pointer, so the object
    // behind that pointer has to live as long as stores can call it.
    score.SetUpdate(
        [](void* context, u32 a, u32 b) {
            auto* s = static_cast<SSeen*>(context);
            s->calls.emplace_back(a, b);
            s->values.push_back(s->item->Get());  // the value is in place first
        },
        &seen);
    score.StoreWithContext(-40, 7, 8);
    EXPECT_EQ(score.Get(), -40);
    // One call, not two: the store made before the update was installed is not delivered later.
    ASSERT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(seen.calls[0], std::make_pair(7u, 8u));
    EXPECT_EQ(seen.values, std::vector<i32>{-40});
}

// Names and elements are pasted in without escaping, so they must already be valid XML text.
std::string Session(const char* name, const std::string& elements) {
    return std::string("<Session Name=\"") + name + "\">" + elements + "</Session>";
}
std::string Element(const char* name, std::initializer_list<const char*> sinks) {
    std::string s = std::string("<Element Name=\"") + name + "\">";
    for (const char* d : sinks) s += std::string("<Destination DispatcherName=\"") + d + "\"/>";
    return s + "</Element>";
}

using HolderDirectoryTest = ScoreBridgeTest;

// The session in the XML ends in the 7 that Register gets as a separate number, and that is how
// the two meet. The readers then follow the order of the destinations in the XML, whatever ids the
// item had before.
TEST_F(HolderDirectoryTest, RegistrationFollowsTheReadersTheDirectoryListsForTheNames) {
    Apply("<Telemetry>" +
          Session("SESSION_TRACK_STATS7", Element("TELEMETRY_NOTES_HIT", {"EventLog", "Rewards", "Analytics"})) +
          "</Telemetry>");
    TScoreTelemetryItem<u32> hits("TELEMETRY_NOTES_HIT");
    Follow(hits, {{2, 0}, {6, 0}});
    hits.Register(7, "SESSION_TRACK_STATS", 12);
    const Readers after = ReadersOf(hits);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].first, u32(Telemetry::kSinkEventLog));
    EXPECT_EQ(after[1].first, u32(Telemetry::kSinkRewards));
    EXPECT_EQ(after[2].first, u32(Telemetry::kSinkAnalytics));
    EXPECT_TRUE(hits.TakeChanged(Telemetry::kSinkEventLog)) << "the registration's value is news to every reader";
    EXPECT_FALSE(hits.TakeChanged(2)) << "a reader the directory does not list is dropped";
    // The directory's own value carries the same readers.
    bool found = false;
    EXPECT_EQ(directory->GetValueUInt32("TELEMETRY_NOTES_HIT", CScoreTelemetryBridge::GroupOf(7, "SESSION_TRACK_STATS").c_str(),
                                        found),
              12u);
    EXPECT_TRUE(found);

    // Names without an entry keep the readers the item had.
    TScoreTelemetryItem<u32> misses("TELEMETRY_NOTES_MISSED");
    Follow(misses, {{4, 0}});
    misses.Register(7, "SESSION_TRACK_STATS", 1);
    // The flag goes from 0 to 1 because registering writes the value, even though the reader list
    // itself stays as it was.
    EXPECT_EQ(ReadersOf(misses), (Readers{{4, 1}}));
    hits.Unregister(7, "SESSION_TRACK_STATS");
    misses.Unregister(7, "SESSION_TRACK_STATS");
}

TEST_F(HolderDirectoryTest, RecordsWhoseItemsWereNeverRegisteredLeaveTheDirectoryAlone) {
    // The count is compared inside the block and after it, so neither building nor destroying the
    // records may touch the directory.
    const u32 groups = directory->GetGroupCount();
    {
        CGuitarStatsTelemetryRecord guitar;
        CNoteTypeStatsTelemetryRecord notes;
        CGuitarStatsRecord plain;
        EXPECT_EQ(directory->GetGroupCount(), groups);
    }
    EXPECT_EQ(directory->GetGroupCount(), groups);
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);

    // A registered item leaves the directory with the item.
    {
        // The inner scope destroys the item without an Unregister call, so its destructor has to
        // remove the entry.
        TScoreTelemetryItem<f32> average("TELEMETRY_AVERAGE_STREAK");
        average.Register(3, "SESSION_TRACK_STATS", 2.5f);
        EXPECT_EQ(bridge.GetMirrorCount(), 1u);
        bool found = false;
        directory->GetValueFloat("TELEMETRY_AVERAGE_STREAK",
                                 CScoreTelemetryBridge::GroupOf(3, "SESSION_TRACK_STATS").c_str(), found);
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);
    // It starts as true, so only a lookup that writes false can pass.
    bool found = true;
    directory->GetValueFloat("TELEMETRY_AVERAGE_STREAK", CScoreTelemetryBridge::GroupOf(3, "SESSION_TRACK_STATS").c_str(),
                             found);
    EXPECT_FALSE(found);
}

}  // namespace
