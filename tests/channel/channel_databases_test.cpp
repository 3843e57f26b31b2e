// The channel databases: the revision check, the nine downloads from a real
// nginx through the real filtered download queue, the files written under a
// "/sql" cache device, the query repository loading first on its own
// connection, the main database opened with five attached, the error
// dialogs and the retries.
#include "channel/data/channel_databases.h"
#include "tests/support/channel_databases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The date source is a plain function, so the time it returns has to live outside the fixture.
// SetUp puts it back to the first day, because a test that moved it would otherwise leave the next
// one on the wrong date.
i64 s_nowMs = 0;
i64 TestNow() { return s_nowMs; }
// Goes through the local date, not UTC, to get the year, month and day that pick the schedule's
// file name on the server, such as 20270103 for the first day.
SDateTime DateOf(i64 ms) {
    SDateTime d;
    CTimeValue::FromMs(ms).ToLocalDateTime(d);
    return d;
}
// Noon, so that the local date is the same in any time zone's reading.
constexpr i64 kDayMs = 86400000;
constexpr i64 kFirstDay = 1798977600000;  // 2027-01-03 12:00 UTC

// Handed in by tests that play the server's answers by hand. Its bytes differ from a zeroed array,
// which lets the stress test tell a kept validator from an empty one with a plain memcmp.
constexpr u8 kValidator[kDownloadValidatorSize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 1};

class ChannelDatabasesTest : public ::testing::Test {
protected:
    // One row goes into each of six databases. The ids 7, 11, 3, 5, 1 and 2 are all different, so
    // a query that reaches the wrong attached database returns a value the test doesn't expect.
    // This runs before a test body serves, copies or opens the files, so the rows are already in
    // whatever the manager sees.
    void SetUp() override {
        s_nowMs = kFirstDay;
        files.AddStatement("GetChannels", "SELECT Id, Title FROM Channel ORDER BY SortIndex;");
        files.Sql(CChannelDatabases::SLOT_DAY_SCHEDULE, "INSERT INTO Channel(Id, Title, SortIndex) VALUES(7, 'Rock', 1);");
        files.Sql(CChannelDatabases::SLOT_DEFINITIONS, "INSERT INTO Track(Id, Title) VALUES(11, 'Song');");
        files.Sql(CChannelDatabases::SLOT_EPG, "INSERT INTO ScheduledProgramme(ChannelId, ProgrammeId) VALUES(7, 3);");
        files.Sql(CChannelDatabases::SLOT_PREMIUM, "INSERT INTO PremiumShow(Id, Name) VALUES(5, 'Show');");
        files.Sql(CChannelDatabases::SLOT_ONBOARDING, "INSERT INTO OnboardingChannel(Id, Title) VALUES(1, 'First');");
        files.Sql(CChannelDatabases::SLOT_RIVAL_SEASONS, "INSERT INTO RivalSeason(Id, Name) VALUES(2, 'Spring');");
    }
    // The schedule's server name carries the date, so a test that crosses midnight has to call
    // this once per day it will ask for.
    void Serve(i64 ms) {
        const SDateTime d = DateOf(ms);
        files.Serve(server, d.year, d.month, d.day);
    }
    // The default capacity is 64 MiB, far more than these small files need; the write failure test
    // passes 2000 bytes instead. The date source is set right after the start and before a
    // revision is requested or a list built, since the schedule's name is made from it.
    void Start(u64 capacity = 64ull << 20) {
        rig.Start(sql.Path().string(), &server, capacity);
        rig.databases->SetDateSource(&TestNow);
    }
    // Counts announcements since the test began, so a second cycle is awaited with 2. The
    // comparison is "at least"; tests that care about a repeated announcement run more frames and
    // compare the exact count.
    bool Ready(size_t times) {
        return rig.RunUntil([&] { return rig.listeners.aReady.size() >= times; });
    }
    // One value the main connection reads through the attached databases.
    i64 Count(const char* sql) {
        // Returns the first column of the last row, not a number of rows: "SELECT Id FROM
        // Channel;" gives 7 because the one channel has that id. With no row at all the result
        // stays at -1.
        CDatabase& main = rig.databases->GetMainConnection();
        // Filled on the connection's worker.
        struct SOut {
            std::atomic<i64> value{-1};
            std::atomic<bool> done{false};
            bool Row(SqlStatement* s) {
                value = s->GetInt64(0);
                return true;
            }
            // Set after the rows have been stored, so once the waiting thread sees it the value is
            // complete. The wait also keeps the local object alive while the connection's worker
            // still holds pointers to it.
            void Done(int) { done = true; }
        } out;
        EXPECT_TRUE(main.QueueQuery(sql, SqlCallback(), SqlRowCallback(&out, &SOut::Row), SqlDoneCallback(&out, &SOut::Done)));
        EXPECT_TRUE(WaitWallTime([&] { return out.done.load(); }));
        return out.value.load();
    }
    // Opened in binary mode so that the bytes compare exactly with the source database, zero bytes
    // included. A file that doesn't exist reads as an empty string and fails the comparison
    // instead of stopping the test.
    std::string Written(const char* name) {
        std::ifstream in(sql.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The order of these members matters. The server is built from the folder above it, and
    // destruction runs from the bottom up: the rig goes first, while the cache folder, the files
    // and the server it works with still exist.
    TempDir web;
    NginxServer server{web.Path()};
    CChannelDatabaseFiles files;
    TempDir sql;
    CChannelDatabasesRig rig;
};

// One whole cycle from the revision request to the attached databases. The wait ends at the first
// ready announcement, so all that follows looks at a finished cycle.
TEST_F(ChannelDatabasesTest, ACycleDownloadsWritesLoadsTheStatementsThenOpensAndAttachesOnce) {
    ASSERT_TRUE(server.Running());
    Serve(kFirstDay);
    Start();
    rig.session.RequestRevisionDownload();
    ASSERT_TRUE(Ready(1));
    EXPECT_EQ(rig.listeners.aReady[0], &rig.databases->GetMainConnection());
    EXPECT_TRUE(rig.listeners.bLoadedAtReady) << "the statements are loaded before the main database opens";
    EXPECT_EQ(rig.session.uRefreshes, 1u);
    EXPECT_EQ(rig.session.aRevisionResults.front(), u32(DOWNLOAD_NEW_DATA));

    // Every file came under its numbered name and lies under "/sql".
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i) {
        // The state shows that the opened cycle has taken the entry over, and the byte comparison
        // shows that the path from nginx through the queue to the cache device changed nothing.
        SCOPED_TRACE(i);
        EXPECT_EQ(rig.databases->GetEntry(i).m_eState, u32(CChannelDatabases::STATE_IN_USE));
        EXPECT_EQ(Written(CChannelDatabaseFiles::LocalName(i)), files.Bytes(i));
    }
    EXPECT_STREQ(rig.databases->GetEntry(CChannelDatabases::SLOT_DAY_SCHEDULE).m_szServerName.c_str(),
                 "005_dayschedule_20270103.db");
    // The schedule day is the day of the month of the schedule that was built: 3 for 20270103. It
    // is what a later revision answer is held against when the date has moved on.
    EXPECT_EQ(rig.databases->GetScheduleDay(), 3u);

    // The text given to AddStatement in SetUp comes back by name, so the repository read its rows
    // from the downloaded file and not from something compiled in.
    SqlRequest request;
    EXPECT_TRUE(request.SetNamedQuery("GetChannels"));
    EXPECT_STREQ(request.GetText(), "SELECT Id, Title FROM Channel ORDER BY SortIndex;");

    // Channel has no prefix because the day schedule is itself the main database; the other five
    // tables are reached through the names their files were attached under.
    EXPECT_EQ(Count("SELECT Id FROM Channel;"), 7);
    EXPECT_EQ(Count("SELECT Id FROM Definitions.Track;"), 11);
    EXPECT_EQ(Count("SELECT ProgrammeId FROM EpgSchedule.ScheduledProgramme;"), 3);
    EXPECT_EQ(Count("SELECT Id FROM Premium.PremiumShow;"), 5);
    EXPECT_EQ(Count("SELECT Id FROM Onboarding.OnboardingChannel;"), 1);
    EXPECT_EQ(Count("SELECT Id FROM RivalSeasons.RivalSeason;"), 2);
    // Indexes 0 and 4 are the first and last of the five attach statements. They name the real
    // folder and not the "/sql" device, because SQLite opens the path itself.
    EXPECT_EQ(std::string(rig.databases->GetAttachStatement(0).c_str()), "ATTACH '" + sql.File("definitions.db") + "' AS Definitions");
    EXPECT_EQ(std::string(rig.databases->GetAttachStatement(4).c_str()), "ATTACH '" + sql.File("rivalseasons.db") + "' AS RivalSeasons");

    EXPECT_FALSE(rig.databases->GetQueriesConnection().IsOpen()) << "open only while the statements load";
    // Thirty more frames with the databases in use: a manager that announced on state alone would
    // add to aReady on each of them.
    rig.Frames(30);
    EXPECT_EQ(rig.listeners.aReady.size(), 1u);
    EXPECT_TRUE(rig.errors.empty());

    // The shop's databases are the entries' files.
    EXPECT_EQ(rig.databases->GetDownloadedPath(IChannelDatabaseFeature::SHOP), sql.File("shop.db"));
    EXPECT_EQ(rig.databases->GetDownloadedPath(IChannelDatabaseFeature::RIVAL_SEASONS), sql.File("rivalseasons.db"));
}

// The clear of the download list after a cycle: every entry gives back the
// file it wrote (once) and is empty; the list then holds none.
TEST_F(ChannelDatabasesTest, ClearingTheDownloadListGivesBackEveryWrittenFile) {
    ASSERT_TRUE(server.Running());
    Serve(kFirstDay);
    Start();
    rig.session.RequestRevisionDownload();
    ASSERT_TRUE(Ready(1));
    // These pointers keep the handles alive after the list has let go of them; without them there
    // would be no count left to read. The name hides the fixture's member inside this test.
    std::vector<Pointer<IFileHandle>> files;
    std::vector<i32> counts;
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i) {
        files.push_back(rig.databases->GetEntry(i).m_tFile);
        ASSERT_TRUE(files.back()) << i;
        // Read after the push, so the count already includes the test's own reference. If it is n
        // here, n - 1 is right after the clear; n would mean a leak and n - 2 a double release.
        counts.push_back(files.back()->GetRefCount());
    }
    DatabaseDownloadList::Clear(*rig.databases);
    // The clear sets the entry count to 0, but the entries stay in their array, so the loop below
    // can still look at them by index up to kEntryCount.
    EXPECT_EQ(rig.databases->GetEntryCount(), 0u);
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i) {
        SCOPED_TRACE(i);
        const CChannelDatabases::SDownloadEntry& e = rig.databases->GetEntry(i);
        EXPECT_FALSE(e.m_tFile);
        EXPECT_EQ(files[i]->GetRefCount(), counts[i] - 1) << "the entry's own reference, given back once";
        EXPECT_EQ(e.m_bUsed, 0);
        EXPECT_EQ(e.m_szLocalPath.Length(), 0u);
        EXPECT_EQ(e.m_szServerName.Length(), 0u);
        EXPECT_EQ(e.m_eState, u32(CChannelDatabases::STATE_IDLE));
    }
    EXPECT_STREQ(rig.databases->GetDownloadedPath(IChannelDatabaseFeature::SHOP), "") << "no entry names the file now";
}

// The revision file stays the same throughout. What separates the two halves is only the local
// date, which by itself must be enough to start a new cycle.
TEST_F(ChannelDatabasesTest, NotModifiedOnTheSameDayKeepsTheDatabasesAndTheNextDayDownloadsItsSchedule) {
    Serve(kFirstDay);
    Serve(kFirstDay + kDayMs);
    Start();
    rig.session.RequestRevisionDownload();
    ASSERT_TRUE(Ready(1));
    const u32 changedBefore = rig.listeners.uChanged;

    rig.session.RequestRevisionDownload();
    // The wait counts the results since the start of the test, those of the first cycle included,
    // so back() is the answer to the request just made.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.session.aRevisionResults.size() == 3; }));
    EXPECT_EQ(rig.session.aRevisionResults.back(), u32(DOWNLOAD_NOT_MODIFIED));
    EXPECT_TRUE(rig.databases->AreDatabasesCurrent());
    // A refresh would show up in a later frame and not at once, so a few frames pass before the
    // counters are compared with what they were.
    rig.Frames(10);
    EXPECT_EQ(rig.session.uRefreshes, 1u) << "nothing to download";
    EXPECT_EQ(rig.listeners.uChanged, changedBefore);
    EXPECT_TRUE(rig.databases->GetMainConnection().IsOpen());

    // Only the clock moves. The server still answers "not modified", but the schedule in use is
    // for day 3 and the date is now day 4, so the databases no longer count as current.
    s_nowMs = kFirstDay + kDayMs;
    rig.session.RequestRevisionDownload();
    ASSERT_TRUE(Ready(2));
    EXPECT_EQ(rig.session.uRefreshes, 2u);
    EXPECT_GT(rig.listeners.uChanged, changedBefore) << "the users let go of the old databases";
    EXPECT_STREQ(rig.databases->GetEntry(CChannelDatabases::SLOT_DAY_SCHEDULE).m_szServerName.c_str(),
                 "005_dayschedule_20270104.db");
    EXPECT_EQ(rig.databases->GetScheduleDay(), 4u);
    // The definitions have no date in their name and did not change, yet they must be readable
    // again through the newly opened main connection.
    EXPECT_EQ(Count("SELECT Id FROM Definitions.Track;"), 11);
}

// The count adds up as one first cycle plus three automatic repeats, each ending in its own
// dialog: four errors and four refreshes. The thirty frames after that show that no fifth follows
// while the pause of 10 seconds runs.
TEST_F(ChannelDatabasesTest, FailedDownloadsRaiseTheDialogAndAreRequestedAgainThreeTimes) {
    server.Put("001_revision.dat", "1");  // no database files: every download is not found
    Start();
    rig.session.RequestRevisionDownload();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.errors.size() == 4; }));
    rig.Frames(30);
    EXPECT_EQ(rig.errors.size(), 4u);
    EXPECT_EQ(rig.session.uRefreshes, 4u) << "the first request and three automatic ones";
    EXPECT_EQ(rig.databases->GetRetryCount(), 4u);
    EXPECT_EQ(rig.databases->GetRefreshSeconds(), 10u);
    for (const auto& e : rig.errors) {
        EXPECT_EQ(e.title, "STR_DIALOGOPTION_CONNECTION_ERROR");
        EXPECT_EQ(e.message, "STR_CONNECTIONERROR_DB_FAILED_TO_DOWNLOAD");
        EXPECT_EQ(e.aiWords[0], 1);
        EXPECT_EQ(e.aiWords[1], 0);
        EXPECT_EQ(e.aiWords[2], 3);
        EXPECT_EQ(e.aiWords[3], 2);
    }
    // With no complete set of files nothing may be opened, and a failed download must not be
    // recorded as a failed write, which would end the checks.
    EXPECT_TRUE(rig.listeners.aReady.empty());
    EXPECT_FALSE(rig.databases->IsWriteFailed());
}

// The downloads work here and only the cache device refuses the data. Asking the server again
// would not help, which is why the refresh count stays at 1, unlike after a failed download.
TEST_F(ChannelDatabasesTest, AFailedWriteRaisesItsDialogOnceAndStopsTheChecks) {
    Serve(kFirstDay);
    Start(2000);  // "/sql" holds less than one database
    rig.session.RequestRevisionDownload();
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.errors.empty(); }));
    rig.Frames(30);
    ASSERT_EQ(rig.errors.size(), 1u) << "one dialog, not one per frame";
    EXPECT_EQ(rig.errors[0].message, "STR_CONNECTIONERROR_SCHEDULE_WRITE_TO_DISK_MESSAGE");
    EXPECT_TRUE(rig.databases->IsWriteFailed());
    EXPECT_EQ(rig.session.uRefreshes, 1u);
    EXPECT_TRUE(rig.listeners.aReady.empty());
    // No entry stays in the failed state once the dialog is up. The failure itself remains on
    // record in IsWriteFailed.
    for (u32 i = 0; i < rig.databases->GetEntryCount(); ++i)
        EXPECT_NE(rig.databases->GetEntry(i).m_eState, u32(CChannelDatabases::STATE_WRITE_FAILED));
}

// Both failures are placed before the single frame, so one evaluation sees them together. The
// download failure gives the dialog and counts as a retry; the write failure is not recorded, so
// the next cycle can still run.
TEST_F(ChannelDatabasesTest, ADownloadFailureWinsOverAWriteFailure) {
    Start();
    rig.databases->RebuildDownloadList();
    SDownloadData none;
    // "Not modified" makes an entry ready without any data, which gives a full set of finished
    // entries without a server. Entries 2 and 5 are then overwritten with their failures.
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i)
        rig.databases->OnEntryDownloaded(rig.databases->GetEntry(i), DOWNLOAD_NOT_MODIFIED, none, kValidator);
    rig.databases->OnEntryDownloaded(rig.databases->GetEntry(2), DOWNLOAD_SERVER_ERROR, none, kValidator);
    // The second argument reports that the write failed, so there is no file to hand over.
    rig.databases->OnEntryWritten(rig.databases->GetEntry(5), true, Pointer<IFileHandle>());
    rig.Frame();
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].message, "STR_CONNECTIONERROR_DB_FAILED_TO_DOWNLOAD");
    EXPECT_FALSE(rig.databases->IsWriteFailed());
    EXPECT_EQ(rig.databases->GetRetryCount(), 1u);
}

TEST_F(ChannelDatabasesTest, AWriteFailureBesideReadyFilesIsShownOnce) {
    Start();
    rig.databases->RebuildDownloadList();
    SDownloadData none;
    // Starts at 1, leaving entry 0 for the failed write: eight entries are ready and one has
    // failed. The ready ones must neither hide the failure nor be opened without it.
    for (u32 i = 1; i < CChannelDatabases::kEntryCount; ++i)
        rig.databases->OnEntryDownloaded(rig.databases->GetEntry(i), DOWNLOAD_NOT_MODIFIED, none, kValidator);
    rig.databases->OnEntryWritten(rig.databases->GetEntry(0), true, Pointer<IFileHandle>());
    rig.Frames(20);
    ASSERT_EQ(rig.errors.size(), 1u);
    EXPECT_EQ(rig.errors[0].message, "STR_CONNECTIONERROR_SCHEDULE_WRITE_TO_DISK_MESSAGE");
    EXPECT_TRUE(rig.databases->IsWriteFailed());
    EXPECT_TRUE(rig.databases->AllEntriesIn(CChannelDatabases::STATE_IDLE)) << "the failed cycle is given up";
    EXPECT_EQ(rig.session.uRefreshes, 0u);
}

TEST_F(ChannelDatabasesTest, AMainConnectionStillInUseOpensNothingAndTellsNoOne) {
    // There is no server here, and the cache device is mapped straight onto the folder of prepared
    // files, so the databases are on disk before the first frame.
    rig.Start(files.Folder(), nullptr);
    rig.databases->SetDateSource(&TestNow);
    rig.databases->RebuildDownloadList();
    SDownloadData none;
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i)
        rig.databases->OnEntryDownloaded(rig.databases->GetEntry(i), DOWNLOAD_NOT_MODIFIED, none, kValidator);
    rig.databases->OnRevisionDownloaded(DOWNLOAD_NOT_MODIFIED, none, kValidator);
    // The last cycle's connection has not been closed yet.
    rig.databases->GetMainConnection().SetReady(true);
    // This is the moment at which the main database would be opened: the statements are in and no
    // load is pending. Waiting for it makes the frames that follow a fair test of the refusal.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.repository->IsLoaded() && rig.databases->GetPendingLoads() == 0; }));
    rig.Frames(20);
    EXPECT_TRUE(rig.listeners.aReady.empty());
    EXPECT_FALSE(rig.databases->GetMainConnection().IsOpen());
    // The entries stay ready and are not marked as in use, so the finished downloads are not lost
    // by the refusal.
    EXPECT_TRUE(rig.databases->AllEntriesIn(CChannelDatabases::STATE_READY));
}

TEST_F(ChannelDatabasesTest, TheStatementsLoadFirstAndTheMainDatabaseOpensOnlyAfterTheLoad) {
    // Last cycle's files are on disk and the server says nothing changed.
    rig.Start(files.Folder(), nullptr);
    rig.databases->SetDateSource(&TestNow);
    rig.databases->RebuildDownloadList();
    SDownloadData none;
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i)
        EXPECT_EQ(rig.databases->OnEntryDownloaded(rig.databases->GetEntry(i), DOWNLOAD_NOT_MODIFIED, none, kValidator),
                  u32(CChannelDatabases::STATE_READY));
    rig.databases->OnRevisionDownloaded(DOWNLOAD_NOT_MODIFIED, none, kValidator);
    ASSERT_TRUE(rig.databases->AreDatabasesCurrent());

    // A loader of the test's own that holds its load until it lets go.
    struct SHeldLoad {
        // Stands in for the query repository. It raises the pending count like a real load and
        // doesn't lower it, so the manager sees a load that is still running for as long as the
        // test wants.
        CDatabase* connection = nullptr;
        std::atomic<u32>* pending = nullptr;
        void Load(CDatabase* c, std::atomic<u32>* p) {
            connection = c;
            pending = p;
            p->fetch_add(1);
        }
    } held;
    rig.databases->SetQueriesListener(CChannelDatabases::QueriesListener(&held, &SHeldLoad::Load));
    // One frame is enough to open the statements' connection and hand it to the listener. From
    // here the pending count is 1 and the main database has to wait.
    rig.Frame();
    ASSERT_EQ(held.connection, &rig.databases->GetQueriesConnection());
    EXPECT_TRUE(held.connection->IsOpen());
    EXPECT_TRUE(held.connection->IsReady());
    EXPECT_STREQ(held.connection->GetPath().c_str(), "/sql/sqlqueries.db");
    rig.Frames(20);
    EXPECT_FALSE(rig.databases->GetMainConnection().IsOpen());
    EXPECT_TRUE(rig.listeners.aReady.empty());
    // The attach statements are made when the main database is opened, so an empty one shows that
    // this step has not even begun.
    EXPECT_TRUE(rig.databases->GetAttachStatement(0).IsEmpty());

    // The count drops from 1 to 0, the only signal the manager gets that the load is over. It then
    // closes the statements' connection and goes on to the main one.
    held.pending->fetch_sub(1);
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.listeners.aReady.empty(); }));
    EXPECT_FALSE(rig.databases->GetQueriesConnection().IsOpen());
    EXPECT_TRUE(rig.databases->GetMainConnection().IsOpen());
    EXPECT_TRUE(rig.databases->AllEntriesIn(CChannelDatabases::STATE_IN_USE));
    rig.Frames(20);
    EXPECT_EQ(rig.listeners.aReady.size(), 1u) << "once, however long the ready state lasts";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Premium.PremiumShow;"), 1);
}

TEST_F(ChannelDatabasesTest, AFolderWithAQuoteInItsNameStillAttaches) {
    // In SQL a single quote ends a string literal unless it is doubled. A path put unchanged
    // between the quotes of ATTACH would be cut off after "it" and the statement would fail.
    const std::filesystem::path folder = sql.Path() / "it's here";
    std::filesystem::create_directories(folder);
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i)
        std::filesystem::copy_file(files.Path(i), folder / CChannelDatabaseFiles::LocalName(i));
    rig.Start(folder.string(), nullptr);
    rig.databases->SetDateSource(&TestNow);
    rig.databases->RebuildDownloadList();
    SDownloadData none;
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i)
        rig.databases->OnEntryDownloaded(rig.databases->GetEntry(i), DOWNLOAD_NOT_MODIFIED, none, kValidator);
    rig.databases->OnRevisionDownloaded(DOWNLOAD_NOT_MODIFIED, none, kValidator);
    ASSERT_TRUE(Ready(1));
    // Reads from the first and the last attached database, so a failure part of the way through
    // the list would show as well.
    EXPECT_EQ(Count("SELECT Id FROM Definitions.Track;"), 11);
    EXPECT_EQ(Count("SELECT Id FROM RivalSeasons.RivalSeason;"), 2);
}

// One answer to the revision check and what must follow from it. The day offset is in milliseconds
// and is added to the clock after the list was built; the last three fields are counts expected
// after that single answer.
struct SRevisionCase {
    const char* label;
    u32 result;
    i64 dayOffset;
    bool current;
    u32 refreshes;
    u32 retries;
    u32 timers;
};

TEST_F(ChannelDatabasesTest, TheRevisionAnswerDecidesBetweenCurrentARefreshAndARetry) {
    const SRevisionCase cases[] = {
        {"new revision", DOWNLOAD_NEW_DATA, 0, false, 1, 0, 0},
        {"not modified, same day", DOWNLOAD_NOT_MODIFIED, 0, true, 0, 0, 0},
        {"not modified, next day", DOWNLOAD_NOT_MODIFIED, kDayMs, false, 1, 0, 0},
        {"server error", DOWNLOAD_SERVER_ERROR, 0, false, 0, 1, 1},
        {"timed out", DOWNLOAD_TIMED_OUT, 0, false, 0, 1, 1},
        {"not found", DOWNLOAD_NOT_FOUND, 0, false, 0, 1, 1},
    };
    for (const SRevisionCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A rig for each case, so that retries, refreshes and timers start from zero and no case
        // inherits the count of the one before.
        CChannelDatabasesRig local;
        TempDir folder;
        local.Start(folder.Path().string(), nullptr);
        s_nowMs = kFirstDay;
        local.databases->SetDateSource(&TestNow);
        local.databases->RebuildDownloadList();  // today's schedule
        // Cleared after the list is built, so that only a refresh caused by the answer is counted.
        local.session.uRefreshes = 0;
        // The clock moves between building the list and the answer. With an offset of one day the
        // schedule is for day 3 and the answer comes on day 4, so "not modified" still leads to a
        // refresh.
        s_nowMs = kFirstDay + c.dayOffset;
        local.databases->OnRevisionDownloaded(c.result, SDownloadData(), kValidator);
        EXPECT_EQ(local.databases->AreDatabasesCurrent(), c.current);
        EXPECT_EQ(local.session.uRefreshes, c.refreshes);
        EXPECT_EQ(local.databases->GetRetryCount(), c.retries);
        EXPECT_EQ(local.session.aTimers.size(), c.timers);
        EXPECT_EQ(std::memcmp(local.databases->GetRevisionValidator().aBytes, kValidator, sizeof kValidator), 0)
            << "the validator is kept whatever the answer";
    }
}

TEST_F(ChannelDatabasesTest, FailedChecksRetryAtOnceThreeTimesThenThePausesGrow) {
    Start();
    struct SPause {
        u32 failures;
        u32 seconds;
    };
    // Total failures so far and the pause they lead to: 300 seconds up to the third, 10 at the
    // fourth and fifth, 60 from the sixth to the tenth, 120 from the eleventh. The pairs sit on
    // both sides of each step.
    const SPause pauses[] = {{0, 300}, {3, 300}, {4, 10}, {5, 10}, {6, 60}, {10, 60}, {11, 120}, {20, 120}};
    u32 failed = 0;
    for (const SPause& p : pauses) {
        SCOPED_TRACE(p.failures);
        // The counter carries over from row to row, so only the difference is added: the row for 4
        // makes one more call after the three of the row before, and the row for 20 makes nine.
        for (; failed < p.failures; ++failed)
            rig.databases->OnRevisionDownloaded(DOWNLOAD_NETWORK_ERROR, SDownloadData(), nullptr);
        rig.Frame();
        EXPECT_EQ(rig.databases->GetRetryCount(), p.failures);
        EXPECT_EQ(rig.databases->GetRefreshSeconds(), p.seconds);
    }
    // Only the first three failures asked for an immediate check.
    ASSERT_EQ(rig.session.aTimers.size(), 3u);
    // The value passed on is the full pause of 300 seconds, the same one that resuming the game
    // passes on.
    for (f32 t : rig.session.aTimers) EXPECT_EQ(t, 300.0f);

    // A new revision starts the count again (its refresh, which would
    // fetch again, is not wanted here).
    rig.databases->SetRefreshHandler(CChannelDatabases::RefreshDelegate());
    rig.databases->OnRevisionDownloaded(DOWNLOAD_NEW_DATA, SDownloadData(), kValidator);
    rig.Frame();
    EXPECT_EQ(rig.databases->GetRetryCount(), 0u);
    EXPECT_EQ(rig.databases->GetRefreshSeconds(), 300u);
}

TEST_F(ChannelDatabasesTest, TheStressSettingSendsEmptyValidatorsAndUsesItsOwnPause) {
    for (const bool stress : {false, true}) {
        SCOPED_TRACE(stress);
        CChannelDatabasesRig local;
        // Both settings are written before the start, because the pause is checked straight after
        // it, before a frame has run.
        local.config->DatabaseStress = stress ? 1 : 0;
        local.config->DatabaseDownloadRate = 42;
        TempDir folder;
        local.Start(folder.Path().string(), nullptr);
        local.databases->SetDateSource(&TestNow);
        EXPECT_EQ(local.databases->GetRefreshSeconds(), stress ? 42u : 300u);
        // Six failures give 60 seconds by the normal rule. Under stress the configured 42 must
        // hold whatever the count is.
        for (u32 i = 0; i < 6; ++i)
            local.databases->OnRevisionDownloaded(DOWNLOAD_SERVER_ERROR, SDownloadData(), nullptr);
        local.Frame();
        EXPECT_EQ(local.databases->GetRefreshSeconds(), stress ? 42u : 60u);

        local.databases->RebuildDownloadList();
        // Gives entry 0 a validator to remember. StartDownloads then copies either that one or an
        // empty one into the request, depending on the setting, and the comparison below reads
        // what was put there.
        local.databases->OnEntryDownloaded(local.databases->GetEntry(0), DOWNLOAD_NOT_MODIFIED, SDownloadData(), kValidator);
        local.databases->StartDownloads();
        const u8* sent = local.databases->GetEntry(0).m_tRequest.aValidator;
        const u8 empty[kDownloadValidatorSize] = {};
        EXPECT_EQ(std::memcmp(sent, stress ? empty : kValidator, kDownloadValidatorSize), 0);
        EXPECT_STREQ(local.databases->GetEntry(0).m_tRequest.tPath.c_str(), "005_sqlqueries.db");

        // Under stress the same day's "not modified" downloads again.
        local.session.uRefreshes = 0;
        local.databases->OnRevisionDownloaded(DOWNLOAD_NOT_MODIFIED, SDownloadData(), kValidator);
        EXPECT_EQ(local.databases->AreDatabasesCurrent(), !stress);
    }
}

TEST_F(ChannelDatabasesTest, OfflineModeZeroCountsTheFilesOnDiskAsCurrent) {
    for (const u32 mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        CChannelDatabasesRig local;
        local.config->OfflineMode = mode;
        TempDir folder;
        local.Start(folder.Path().string(), nullptr);
        // Asked directly after the start, with no revision answer yet, so the result comes from
        // the mode alone.
        EXPECT_EQ(local.databases->AreDatabasesCurrent(), mode == 0);
    }
}

TEST_F(ChannelDatabasesTest, ResumingTellsTheUsersForgetsTheRevisionAndChecksAtOnce) {
    Start();
    // Puts a validator in place first; without it the later check for an empty one would pass even
    // if resuming forgot nothing.
    rig.databases->OnRevisionDownloaded(DOWNLOAD_NOT_MODIFIED, SDownloadData(), kValidator);
    ASSERT_FALSE(rig.databases->GetRevisionValidator().IsEmpty());
    const u32 changed = rig.listeners.uChanged;
    EventManager::Instance().Post(CEventName("EVENT_GAME_RESUMED"), EventArgNone);
    // Post only queues the event; the manager hears of it in Dispatch.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(rig.listeners.uChanged, changed + 1);
    EXPECT_TRUE(rig.databases->GetRevisionValidator().IsEmpty());
    ASSERT_EQ(rig.session.aTimers.size(), 1u);
    EXPECT_EQ(rig.session.aTimers[0], 300.0f);
}

TEST_F(ChannelDatabasesTest, PostInitialisedAnnouncesTheManager) {
    Start();
    struct SHeard {
        u32 count = 0;
        void On(u32, u32, u32, uptr) { ++count; }
    } heard;
    EventManager::Instance().Subscribe("EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED", EventDelegate(&heard, &SHeard::On));
    rig.databases->PostInitialised();
    EventManager::Instance().Dispatch();
    // The delegate holds the address of a local object, so it has to be removed before the test
    // returns, with the same object and method it was subscribed with.
    EventManager::Instance().Unsubscribe("EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED", EventDelegate(&heard, &SHeard::On));
    EXPECT_EQ(heard.count, 1u);
}

TEST_F(ChannelDatabasesTest, AResetKeepsReadyFilesUnlessSomethingFailed) {
    Start();
    rig.databases->RebuildDownloadList();
    for (u32 i = 0; i < CChannelDatabases::kEntryCount; ++i)
        rig.databases->OnEntryDownloaded(rig.databases->GetEntry(i), DOWNLOAD_NOT_MODIFIED, SDownloadData(), kValidator);
    const u32 changed = rig.listeners.uChanged;
    // All nine entries are ready, so the reset has nothing to undo: the users are not told, no
    // close is requested and the files can still be opened.
    rig.databases->ResetDownloads();
    EXPECT_EQ(rig.listeners.uChanged, changed);
    EXPECT_TRUE(rig.databases->AllEntriesIn(CChannelDatabases::STATE_READY));
    EXPECT_FALSE(rig.databases->IsCloseRequested());

    // One failure, on the last entry, is enough to turn the next reset into a full one. All
    // entries go back to idle, the eight good ones included, and the users are told to let go.
    rig.databases->OnEntryDownloaded(rig.databases->GetEntry(8), DOWNLOAD_NOT_FOUND, SDownloadData(), nullptr);
    rig.databases->ResetDownloads();
    EXPECT_EQ(rig.listeners.uChanged, changed + 1);
    EXPECT_TRUE(rig.databases->AllEntriesIn(CChannelDatabases::STATE_IDLE));
    EXPECT_TRUE(rig.databases->IsCloseRequested());
}

}  // namespace
