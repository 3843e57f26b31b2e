/*
 * Checks configuration helpers that share no state with one another: a list parser, a file batch,
 * two telemetry lists, id and SQL constants, a registry that delays publication, and a record that
 * is copied. The parser, id and list cases compare plain results with tables or constants. The
 * registry case depends on call order: write the back buffer, mark it with a tag, flush, then read
 * the front. The SQL case runs against a real SQLite database in a temporary folder.
 */
#include "core/commit/context_table.h"
#include "game/config/config_constants.h"
#include "game/config/config_lists.h"
#include "game/config/double_buffer_registry.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Commas, spaces and tabs separate items, and a run of them counts as one separator. A separator
// at the very start still yields a leading 0, so ",,,9" gives 0 and 9, while one at the end adds
// nothing. Text that is no number reads as 0, numbers outside the i32 range stop at its limits,
// and a fifth item is dropped.
TEST(ParseIntList, ItemsAndSeparators) {
    struct {
        const char* text;
        std::vector<i32> values;
    } cases[] = {
        {"1,2,3,4,5", {1, 2, 3, 4}},
        {"1,,2", {1, 2}},
        {"", {0}},
        {" 5", {0, 5}},
        {"7", {7}},
        {"1, 2, 3", {1, 2, 3}},
        {"10 20\t,30", {10, 20, 30}},
        {"-4,abc,+6", {-4, 0, 6}},
        {"1,", {1}},
        {",,,9", {0, 9}},
        {"99999999999999,-99999999999999", {2147483647, -2147483647 - 1}},
    };
    for (const auto& c : cases) {
        // The -1 marks slots the parser has not written. The four initialisers match kMaxInts;
        // further slots would start at 0 and fail the untouched check.
        i32 out[ConfigLists::kMaxInts] = {-1, -1, -1, -1};
        const u32 n = ConfigLists::ParseIntList(c.text, out);
        ASSERT_EQ(n, c.values.size()) << '"' << c.text << '"';
        for (u32 i = 0; i < n; ++i) EXPECT_EQ(out[i], c.values[i]) << '"' << c.text << "\" item " << i;
        for (u32 i = n; i < ConfigLists::kMaxInts; ++i) EXPECT_EQ(out[i], -1) << "slot " << i << " untouched";
    }
    i32 out[ConfigLists::kMaxInts];
    // A null text reads like an empty one: a single item of value 0.
    EXPECT_EQ(ConfigLists::ParseIntList(nullptr, out), 1u);
    EXPECT_EQ(out[0], 0);
}

TEST(QueueFileRequest, ABatchTakesThirtyFiles) {
    Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CAssetBatch::Create();
    ASSERT_TRUE(batch);
    for (int i = 0; i < 30; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "Configs\\HUD\\File%02d.xml", i);
        EXPECT_TRUE(ConfigLists::QueueFileRequest(*batch, path)) << i;
    }
    EXPECT_EQ(batch->GetItemCount(), 30u);
    EXPECT_FALSE(ConfigLists::QueueFileRequest(*batch, "Configs/One/Too/Many.xml"));
    EXPECT_EQ(batch->GetItemCount(), 30u);
}

TEST(TelemetryEntries, ReplacingIdsKeepsTheFlagsOfThoseThatStay) {
    CTelemetryIdList list;
    const u32 first[] = {10, 20, 30};
    list.SetIds(first, 3);
    EXPECT_TRUE(list.SetFlag(20, 1));
    EXPECT_TRUE(list.SetFlag(30, 1));
    EXPECT_FALSE(list.SetFlag(99, 1));
    const u32 second[] = {30, 40, 20, 1, 2, 3, 4, 5, 6, 7};
    // Flags follow the id, not the slot: 30 moves from slot 2 to slot 0 and keeps its 1, while the
    // new id 40 starts at 0. Ten ids are offered and the first eight kept, so 6 and 7 are dropped.
    list.SetIds(second, 10);
    ASSERT_EQ(list.Count(), CTelemetryIdList::kMaxIds);
    const struct {
        u32 id;
        u8 flag;
    } expected[] = {{30, 1}, {40, 0}, {20, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    for (u32 i = 0; i < CTelemetryIdList::kMaxIds; ++i) {
        EXPECT_EQ(list.Get(i).id, expected[i].id) << i;
        EXPECT_EQ(list.Get(i).flag, expected[i].flag) << i;
    }
}

TEST(TelemetryEntries, TheArrayTakesWholeValuesFromABlock) {
    CTelemetryIdListArray entry;
    const u32 values[] = {7, 8, 9};
    entry.SetArray(values, sizeof values + 2);  // a partial value is not taken
    ASSERT_EQ(entry.ValueCount(), 3u);
    EXPECT_EQ(entry.GetValue(2), 9u);
    EXPECT_TRUE(entry.SetValue(1, 80));
    EXPECT_FALSE(entry.SetValue(3, 1));
    EXPECT_EQ(entry.GetValue(1), 80u);
    // The size is in bytes, so 4 takes one value. The 80 stored at index 1 is then out of reach,
    // and GetValue gives 0 past the count.
    entry.SetArray(values, 4);
    EXPECT_EQ(entry.ValueCount(), 1u);
    EXPECT_EQ(entry.GetValue(1), 0u);
}

TEST(ConfigConstants, ControllerIdsCarryTheirKindInTheHighHalf) {
    using namespace ConfigConstants;
    const u32 guitar = ControllerId("Guitar", kControllerTemplate);
    const u32 asMap = ControllerId("Guitar", kControlMap);
    // The low half depends on the name alone; the kind is put above it, so kind 1 and 0x29B1 make
    // 0x129B1.
    EXPECT_EQ(guitar & 0xFFFFu, asMap & 0xFFFFu);
    EXPECT_EQ(guitar >> 16, 1u);
    EXPECT_EQ(asMap >> 16, 2u);
    EXPECT_EQ(ControllerId("ControlMasherAddOn", kControllerAddOn) >> 16, 3u);
    EXPECT_EQ(guitar, kGuitarTemplate);
    // CRC-16 (0x1021, start 0xFFFF) of "123456789" is 0x29B1.
    EXPECT_EQ(ControllerId("123456789", kControllerTemplate), 0x129B1u);
    std::set<u32> ids;
    // Sixteen bits of CRC can collide; a set as large as the name table shows that these names do
    // not.
    for (const char* n : kControllerTemplates) ids.insert(ControllerId(n, kControllerTemplate));
    EXPECT_EQ(ids.size(), std::size(kControllerTemplates));
    EXPECT_EQ(StoredEnum(5, 0), 5u);
    // The second argument is the fallback: 5 is accepted as it stands, 6 is not and gives 2.
    EXPECT_EQ(StoredEnum(6, 2), 2u);
    EXPECT_EQ(std::size(kGameParameterKeys), 28u);
    EXPECT_EQ(std::size(kCloudGameplayKeys), 21u);
}

// The ATTACH statements take the file as a bound parameter: a file name
// holding a quote attaches that very file and runs nothing else.
TEST(ConfigConstants, AttachStatementsBindTheFileName) {
    // One folder per process: another run of the suite may be attaching at once.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("session_attach_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string tricky = (dir / "it's' AS x; DROP TABLE t; --.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "main.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(v); INSERT INTO t VALUES(1);", nullptr, nullptr, nullptr), SQLITE_OK);
    const char* names[] = {"Definitions", "EpgSchedule", "Shop", "Premium", "Onboarding", "RivalSeasons", "Assets"};
    // The names array runs parallel to kAttachStatements, so a statement added or moved there
    // needs the same change here.
    for (u32 i = 0; i < std::size(ConfigConstants::kAttachStatements); ++i) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ConfigConstants::kAttachStatements[i], -1, &s, nullptr), SQLITE_OK);
        const std::string file = tricky + std::to_string(i);
        sqlite3_bind_text(s, 1, file.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << names[i];
        sqlite3_finalize(s);
        const std::string create = std::string("CREATE TABLE ") + names[i] + ".k(v)";
        EXPECT_EQ(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << names[i];
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    sqlite3_stmt* s = nullptr;
    // Had the text in the file name run as SQL, t would be gone and this statement would fail to
    // prepare.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM main.t", -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
}

struct SValue {
    u32 words[18] = {};
};

// Tag 1 publishes at the next flush, tag 0 stays pending through all three flushes, and a context
// id holds the value back until that context is released.
TEST(DoubleBufferRegistry, TagsDecideWhenAValueIsPublished) {
    ContextTable table;
    CDoubleBufferRegistry registry;
    CDoubleBuffered<SValue> now, never, later;
    now.Back().words[0] = 1;
    never.Back().words[0] = 2;
    later.Back().words[0] = 3;
    const u32 context = table.Acquire();
    // 0 and 1 have meanings of their own as tags, so a context id must start at 2 to be told
    // apart.
    ASSERT_GE(context, 2u);
    registry.MarkWritten(now, 1);
    registry.MarkWritten(never, 0);
    registry.MarkWritten(later, context);
    EXPECT_EQ(registry.PendingCount(), 3u);

    registry.Flush(&table);
    EXPECT_EQ(now.Front().words[0], 1u);
    EXPECT_EQ(now.Back().words[0], 1u);  // the writer continues from the published value
    EXPECT_FALSE(now.IsPending());
    EXPECT_EQ(now.GetTag(), 0u);
    EXPECT_EQ(never.Front().words[0], 0u);
    EXPECT_EQ(later.Front().words[0], 0u);
    EXPECT_EQ(registry.PendingCount(), 2u);

    registry.Flush(&table);  // the context has not ended: still pending
    EXPECT_EQ(later.Front().words[0], 0u);
    ASSERT_TRUE(table.Release(context));
    registry.Flush(&table);
    EXPECT_EQ(later.Front().words[0], 3u);
    EXPECT_EQ(registry.PendingCount(), 1u);
    EXPECT_TRUE(never.IsPending());
}

}  // namespace

#include "game/config/vanta_power_hud_config.h"

namespace {

TEST(ConfigRecords, AVantaPowerRecordCopiesEveryValueIntoStorageOfItsOwn) {
    auto source = std::make_unique<SVantaPowerHUD>();
    source->loaded = 1;
    source->kind = 4;
    source->id.Assign("Overdrive");
    source->description.Assign(std::string(255, 'd').c_str());
    source->particleName[0].Assign("Sparks");
    source->particleOffset[1][0].v[2] = 3.5f;
    source->screenParticleOffset[0][1][0].v[3] = -2.0f;
    auto copy = std::make_unique<SVantaPowerHUD>(*source);
    // The source changes and goes; the copy keeps what it was given.
    source->id.Assign("Other");
    source->particleName[0].Append("!");
    // The copy was made while the source lived, so equal addresses would mean that its text still
    // lies in the source.
    const char* sourceText = source->description.c_str();
    source.reset();
    EXPECT_EQ(copy->loaded, 1u);
    EXPECT_EQ(copy->kind, 4u);
    EXPECT_STREQ(copy->id.c_str(), "Overdrive");
    EXPECT_EQ(copy->id.Length(), 9u);
    EXPECT_EQ(copy->description.Length(), 255u);
    EXPECT_NE(copy->description.c_str(), sourceText);
    EXPECT_STREQ(copy->particleName[0].c_str(), "Sparks");
    EXPECT_EQ(copy->particleOffset[1][0].v[2], 3.5f);
    EXPECT_EQ(copy->screenParticleOffset[0][1][0].v[3], -2.0f);
    // Assignment over a record that held other values.
    SVantaPowerHUD target;
    target.id.Assign("Before");
    target = *copy;
    EXPECT_STREQ(target.id.c_str(), "Overdrive");
    EXPECT_EQ(target.description.Length(), 255u);
}

}  // namespace
