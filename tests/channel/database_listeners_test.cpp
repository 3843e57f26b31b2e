// The channel databases' listener lists, the completions that take an entry
// from downloaded to written, and the rebuilt download list.
#include "channel/data/channel_databases.h"
#include "tests/support/channel_databases.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

i64 s_nowMs = 1798977600000;  // 2027-01-03 12:00 UTC
i64 TestNow() { return s_nowMs; }

constexpr u8 kValidator[kDownloadValidatorSize] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 1};

struct SCounter {
    u32 ready = 0;
    u32 changed = 0;
    CDatabase* last = nullptr;
    void OnReady(CDatabase* db) {
        ++ready;
        last = db;
    }
    void OnChanged() { ++changed; }
    void OnOtherReady(CDatabase*) {}
    CChannelDatabases::ReadyListener Ready() { return {this, &SCounter::OnReady}; }
    CChannelDatabases::ChangedListener Changed() { return {this, &SCounter::OnChanged}; }
};

class DatabaseListenersTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.Start(sql.Path().string(), nullptr);
        rig.databases->SetDateSource(&TestNow);
    }
    CChannelDatabases& Db() { return *rig.databases; }
    void AllTo(u32 result) {
        for (u32 i = 0; i < Db().GetEntryCount(); ++i) Db().OnEntryDownloaded(Db().GetEntry(i), result, {}, kValidator);
    }
    TempDir sql;
    CChannelDatabasesRig rig;
};

TEST_F(DatabaseListenersTest, AListenerIsKeptOnceAndRemovingAnAbsentOneChangesNothing) {
    SCounter a, b, c;
    const u32 base = Db().GetOpenedListenerCount();  // the rig's own
    Db().AddDatabasesReadyListener(a.Ready());
    Db().AddDatabasesReadyListener(a.Ready());
    Db().AddDatabasesReadyListener(b.Ready());
    Db().AddDatabasesReadyListener(c.Ready());
    EXPECT_EQ(Db().GetOpenedListenerCount(), base + 3);
    Db().AddDatabasesChangedListener(a.Changed());
    Db().AddDatabasesChangedListener(a.Changed());
    const u32 changedBase = Db().GetClosedListenerCount();

    Db().RemoveDatabasesReadyListener(CChannelDatabases::ReadyListener(&a, &SCounter::OnOtherReady));
    Db().RemoveDatabasesChangedListener(b.Changed());
    EXPECT_EQ(Db().GetOpenedListenerCount(), base + 3);
    EXPECT_EQ(Db().GetClosedListenerCount(), changedBase);

    // The later ones move up, in their order.
    Db().RemoveDatabasesReadyListener(b.Ready());
    EXPECT_EQ(Db().GetOpenedListenerCount(), base + 2);
    Db().Publish(&Db().GetMainConnection());
    EXPECT_EQ(a.ready, 1u);
    EXPECT_EQ(b.ready, 0u);
    EXPECT_EQ(c.ready, 1u);
    Db().Withdraw();
    EXPECT_EQ(a.changed, 1u) << "once, though added twice";
}

TEST_F(DatabaseListenersTest, TheListsGrowToSixteenSlotsThenByHalfAtLeastSixteen) {
    CDelegateList<CChannelDatabases::ChangedListener> list;
    std::vector<SCounter> counters(60);
    struct SStep {
        u32 count, capacity;
    };
    const SStep steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {49, 72}};
    u32 added = 0;
    for (const SStep& s : steps) {
        for (; added < s.count; ++added) ASSERT_TRUE(list.Add(counters[added].Changed()));
        EXPECT_EQ(list.GetCount(), s.count);
        EXPECT_EQ(list.GetCapacity(), s.capacity) << s.count;
    }
    EXPECT_FALSE(list.Add(CChannelDatabases::ChangedListener())) << "an unbound delegate is not listed";
}

struct SReadyCase {
    const char* label;
    bool current;
    u32 state;       // of every entry
    i32 odd;         // one entry in another state, or -1
    u32 oddState;
    bool calledAtOnce;
};

TEST_F(DatabaseListenersTest, AReadyListenerIsCalledAtOnceOnlyWhenTheDatabasesAreCurrentAndAllReadyOrAllInUse) {
    const SReadyCase cases[] = {
        {"current, all ready on disk", true, CChannelDatabases::STATE_READY, -1, 0, true},
        {"current, all in use", true, CChannelDatabases::STATE_IN_USE, -1, 0, true},
        {"current, one still idle", true, CChannelDatabases::STATE_READY, 4, CChannelDatabases::STATE_IDLE, false},
        {"current, ready and in use mixed", true, CChannelDatabases::STATE_IN_USE, 0, CChannelDatabases::STATE_READY,
         false},
        {"not current, all ready", false, CChannelDatabases::STATE_READY, -1, 0, false},
    };
    for (const SReadyCase& c : cases) {
        SCOPED_TRACE(c.label);
        CChannelDatabasesRig local;
        TempDir folder;
        local.config->OfflineMode = c.current ? 0 : 2;  // 0: the files on disk count as current
        local.Start(folder.Path().string(), nullptr);
        CChannelDatabases& db = *local.databases;
        db.RebuildDownloadList();
        for (u32 i = 0; i < db.GetEntryCount(); ++i) db.GetEntry(i).m_eState = c.state;
        if (c.odd >= 0) db.GetEntry(u32(c.odd)).m_eState = c.oddState;
        SCounter counter;
        db.AddDatabasesReadyListener(counter.Ready());
        EXPECT_EQ(counter.ready, c.calledAtOnce ? 1u : 0u);
        if (c.calledAtOnce) {
            EXPECT_EQ(counter.last, &db.GetMainConnection());
        }
        db.AddDatabasesReadyListener(counter.Ready());
        EXPECT_EQ(counter.ready, c.calledAtOnce ? 2u : 0u) << "called again when already there";
    }
    // With no entries at all nothing is ready.
    CChannelDatabasesRig local;
    TempDir folder;
    local.config->OfflineMode = 0;
    local.Start(folder.Path().string(), nullptr);
    SCounter counter;
    local.databases->AddDatabasesReadyListener(counter.Ready());
    EXPECT_EQ(counter.ready, 0u);
}

TEST_F(DatabaseListenersTest, TheRebuiltListHoldsTheNineDatabasesInOrder) {
    Db().RebuildDownloadList();
    ASSERT_EQ(Db().GetEntryCount(), 9u);
    const char* const expected[9][2] = {
        {"/sql/sqlqueries.db", "005_sqlqueries.db"},
        {"/sql/Definitions.db", "005_definitions.db"},
        {"/sql/EpgSchedule.db", "005_epg.db"},
        {"/sql/TrackSchedule.db", "005_dayschedule_20270103.db"},
        {"/sql/shop.db", "005_shop.db"},
        {"/sql/Premium.db", "005_premium.db"},
        {"/sql/assets.db", "005_assets.db"},
        {"/sql/onboarding.db", "005_onboarding.db"},
        {"/sql/rivalseasons.db", "005_rivalseasons.db"},
    };
    for (u32 i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const auto& e = Db().GetEntry(i);
        EXPECT_EQ(e.m_bUsed, 1u);
        EXPECT_STREQ(e.m_szLocalPath.c_str(), expected[i][0]);
        EXPECT_STREQ(e.m_szServerName.c_str(), expected[i][1]);
        EXPECT_EQ(e.m_uNumber, 5u);
        EXPECT_TRUE(e.m_Validator.IsEmpty());
        EXPECT_EQ(e.m_eState, u32(CChannelDatabases::STATE_IDLE));
    }
    EXPECT_EQ(Db().GetScheduleDay(), 3u);

    // A full list takes no more; a rebuild starts from nine free slots.
    Db().AddShopDatabaseDownload();
    EXPECT_EQ(Db().GetEntryCount(), 9u);
    AllTo(DOWNLOAD_NOT_MODIFIED);
    ASSERT_TRUE(Db().AllEntriesIn(CChannelDatabases::STATE_READY));
    Db().RebuildDownloadList();
    EXPECT_TRUE(Db().AllEntriesIn(CChannelDatabases::STATE_IDLE));
    EXPECT_TRUE(Db().GetEntry(0).m_Validator.IsEmpty());
}

TEST_F(DatabaseListenersTest, ARebuildTakesBackTheDownloadsStillOnTheirWay) {
    TempDir web;
    NginxServer server(web.Path());
    CChannelDatabaseFiles files;
    files.Serve(server, 2027, 1, 3);
    CChannelDatabasesRig local;
    TempDir folder;
    local.Start(folder.Path().string(), &server);
    local.databases->SetDateSource(&TestNow);
    local.databases->RebuildDownloadList();
    local.databases->StartDownloads();
    local.databases->RebuildDownloadList();
    // Had they not been taken back, they would answer into the new entries.
    EXPECT_TRUE(WaitWallTime([&] { return local.Queue().GetLiveCount() == 0; }, [&] { local.Frame(); }));
    local.Frames(10);
    EXPECT_TRUE(local.databases->AllEntriesIn(CChannelDatabases::STATE_IDLE));
    EXPECT_FALSE(std::filesystem::exists(folder.File("definitions.db")));
}

struct SDownloadCase {
    const char* label;
    u32 result;
    u32 state;
};

TEST_F(DatabaseListenersTest, ADownloadAnswerMovesTheEntryOn) {
    const SDownloadCase cases[] = {
        {"not modified", DOWNLOAD_NOT_MODIFIED, CChannelDatabases::STATE_READY},
        {"new data", DOWNLOAD_NEW_DATA, CChannelDatabases::STATE_WRITING},
        {"not found", DOWNLOAD_NOT_FOUND, CChannelDatabases::STATE_DOWNLOAD_FAILED},
        {"server error", DOWNLOAD_SERVER_ERROR, CChannelDatabases::STATE_DOWNLOAD_FAILED},
        {"timed out", DOWNLOAD_TIMED_OUT, CChannelDatabases::STATE_DOWNLOAD_FAILED},
        {"incomplete", DOWNLOAD_INCOMPLETE, CChannelDatabases::STATE_DOWNLOAD_FAILED},
        {"network error", DOWNLOAD_NETWORK_ERROR, CChannelDatabases::STATE_DOWNLOAD_FAILED},
    };
    const std::string bytes = "the definitions file";
    for (const SDownloadCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(sql.File("definitions.db"));
        Db().RebuildDownloadList();
        auto& entry = Db().GetEntry(CChannelDatabases::SLOT_DEFINITIONS);
        SDownloadData data;
        data.pData = reinterpret_cast<const u8*>(bytes.data());
        data.uSize = bytes.size();
        EXPECT_EQ(Db().OnEntryDownloaded(entry, c.result, data, kValidator), c.state);
        EXPECT_EQ(entry.m_eState, c.state);
        EXPECT_EQ(std::memcmp(entry.m_Validator.aBytes, kValidator, sizeof kValidator), 0);
        if (c.result != DOWNLOAD_NEW_DATA) {
            rig.Frames(5);
            EXPECT_FALSE(std::filesystem::exists(sql.File("definitions.db"))) << "nothing written";
            continue;
        }
        ASSERT_TRUE(rig.RunUntil([&] { return entry.m_eState != CChannelDatabases::STATE_WRITING; }));
        EXPECT_EQ(entry.m_eState, u32(CChannelDatabases::STATE_READY));
        EXPECT_TRUE(entry.m_tFile);
        std::ifstream in(sql.File("definitions.db"), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
    }
}

TEST_F(DatabaseListenersTest, AFailedWriteEmptiesTheValidatorSoTheNextRequestFetchesTheWholeFile) {
    Db().RebuildDownloadList();
    auto& entry = Db().GetEntry(CChannelDatabases::SLOT_SHOP);
    Db().OnEntryDownloaded(entry, DOWNLOAD_NOT_MODIFIED, {}, kValidator);
    Db().OnEntryWritten(entry, true, Pointer<IFileHandle>());
    EXPECT_EQ(entry.m_eState, u32(CChannelDatabases::STATE_WRITE_FAILED));
    EXPECT_TRUE(entry.m_Validator.IsEmpty());
    EXPECT_FALSE(entry.m_tFile);
}

TEST(DatabaseListenersNoFiles, AWriteWithNoFileSystemFailsAtOnceInsteadOfWaitingForEver) {
    CChannelDatabases databases;
    databases.RebuildDownloadList();
    const char bytes[] = "data";
    SDownloadData data;
    data.pData = reinterpret_cast<const u8*>(bytes);
    data.uSize = sizeof bytes;
    EXPECT_EQ(databases.OnEntryDownloaded(databases.GetEntry(0), DOWNLOAD_NEW_DATA, data, kValidator),
              u32(CChannelDatabases::STATE_WRITE_FAILED));
}

TEST(DatabaseListenersNoFiles, TheShopsPathsAreTheEntriesFilesOrTheOnesGiven) {
    CChannelDatabases databases;
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::SHOP), "") << "no list yet";
    databases.RebuildDownloadList();
    // No "/sql" mount: the entries' own paths.
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::DEFINITIONS), "/sql/Definitions.db");
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::SHOP), "/sql/shop.db");
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::PREMIUM), "/sql/Premium.db");
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::ASSETS), "/sql/assets.db");
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::RIVAL_SEASONS), "/sql/rivalseasons.db");
    EXPECT_TRUE(databases.SetDownloadedPath(IChannelDatabaseFeature::SHOP, "/tmp/elsewhere/shop.db"));
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::SHOP), "/tmp/elsewhere/shop.db");
    EXPECT_FALSE(databases.SetDownloadedPath(IChannelDatabaseFeature::DOWNLOADED_COUNT, "/x.db"));
    EXPECT_STREQ(databases.GetDownloadedPath(IChannelDatabaseFeature::DOWNLOADED_COUNT), "");
}

}  // namespace
