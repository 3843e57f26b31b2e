/*
 * Checks song access lookup, the channel session record, its schedule step and the database
 * listener rounds, mostly through return values and counts. The access tests load database files
 * from disk, while the others work in memory. Two session tests go through shared state, the event
 * manager and the session singleton, so they initialise, reset or unsubscribe around their checks.
 * The listener test writes each call into a string and compares the whole string, so order matters
 * as much as content.
 */
#include "app/channel_mode_host.h"
#include "channel/channel_features.h"
#include "channel/channel_session.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/stage/qbtv_game_mode.h"
#include "shop/play_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace {
// The path lies under ENGINE_BINARY_DIR, so the bundle must be in place there when the tests run.
const std::string kShippedTable = std::string(ENGINE_BINARY_DIR) + "/bundle/definitions/playaccess.db";

// Counts deliveries and ignores the four event arguments, so a test can only tell how many events
// arrived.
struct SHeard {
    void On(u32, u32, u32, uptr) { ++count; }
    u32 count = 0;
};
}  // namespace

TEST(PlayAccess, TheShippedTableAnswersEachSongAndUnlistedSongsMustBePaidFor) {
    CPlayAccessTable table;
    std::string error;
    ASSERT_TRUE(table.Load(kShippedTable.c_str(), &error)) << error;
    EXPECT_EQ(table.GetSongCount(), 6u);
    // Eight ids are asked against a table of six songs, so at least two are not listed. A listed
    // song with no access and an unlisted song both give 0, which means Query alone cannot tell
    // them apart.
    const struct {
        u32 track;
        i32 access;
    } cases[] = {{1, 1}, {2, 1}, {3, 0}, {4, 0}, {101, 1}, {102, 0}, {999, 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(table.Query(c.track), c.access) << c.track;
}

TEST(PlayAccess, AMissingOrForeignFileIsRefusedAndKeepsNothing) {
    CPlayAccessTable table;
    std::string error;
    const std::string missing = std::string(ENGINE_BINARY_DIR) + "/no_such_playaccess.db";
    EXPECT_FALSE(table.Load(missing.c_str(), &error));
    EXPECT_FALSE(error.empty());
    // Opening an SQLite file with default flags creates it when it is absent, so the loader has to
    // open without creating.
    std::ifstream probe(missing);
    EXPECT_FALSE(probe.good()) << "a failed load creates no file";
    // The definitions database is SQLite but has no play-access table.
    const std::string other = std::string(ENGINE_BINARY_DIR) + "/bundle/definitions/definitions.db";
    EXPECT_FALSE(table.Load(other.c_str(), &error));
    EXPECT_FALSE(table.IsLoaded());
    // With nothing loaded, Query still answers 0, the same as for a song that must be paid for.
    EXPECT_EQ(table.Query(1), 0);
    // A good table after a refused one.
    EXPECT_TRUE(table.Load(kShippedTable.c_str()));
    EXPECT_EQ(table.Query(1), 1);
}

TEST(ChannelSession, KindsKeepTheirPreviousAndTheGuideKeepsItsPath) {
    CQBTVSessionState record;
    record.SetChannelModeKind(3);
    // Without this rule the second call would copy 3 into the previous kind, and the check for 0
    // below would fail.
    record.SetChannelModeKind(3);  // the same kind keeps the previous one
    EXPECT_EQ(record.GetChannelModeKind(), 3);
    EXPECT_EQ(record.GetPreviousChannelModeKind(), 0);
    record.SetChannelModeKind(1);
    EXPECT_EQ(record.GetPreviousChannelModeKind(), 3);
    record.SetCurrentChannel(4);
    // The reset goes through the same shift of kinds: current 1 becomes previous and current
    // becomes 0. The channel set just before, 4, is kept as the last change channel.
    record.ResetSchedule();
    EXPECT_EQ(record.GetChannelModeKind(), 0);
    EXPECT_EQ(record.GetPreviousChannelModeKind(), 1);
    EXPECT_EQ(record.GetLastChangeChannel(), 4);
    EXPECT_EQ(record.GetLastChangeReason(), 5);
    EXPECT_FALSE(record.IsGuideShowing());
    record.OpenGuide(9, CGameModeQBTV::ReturnMenuPath(CGameModeQBTV::kReturnPremiumMenu, false));
    EXPECT_TRUE(record.IsGuideShowing());
    ASSERT_EQ(record.GetGuide().GetPathLength(), 2u);
    EXPECT_STREQ(record.GetGuide().GetPath(0), "PremiumShowsOverview");
    EXPECT_STREQ(record.GetGuide().GetPath(1), "PremiumShowsMenu");
    EXPECT_EQ(record.GetGuide().GetUser(), 9);
    record.LeaveGuide();
    EXPECT_FALSE(record.IsGuideShowing());
}

TEST(ChannelSession, EachOnDemandProgrammePostsTheLastTrackEvent) {
    // The event manager is a singleton, so another test in the same process may have initialised
    // it already.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    SHeard heard;
    EventManager::Instance().Subscribe(CQBTVSessionState::kLastTrackSet, EventDelegate(&heard, &SHeard::On));
    CQBTVSessionState record;
    // 25 ids are offered, and the stored count must stop at kMaxProgrammeTracks.
    u32 ids[25];
    for (u32 i = 0; i < 25; ++i) ids[i] = i + 1;
    record.QueueCustomProgramme(ids, 25, 500);
    EXPECT_EQ(record.GetProgramme().m_uTracks, CQBTVSessionState::kMaxProgrammeTracks);
    // This replaces the custom programme, so its track count must fall back to 0.
    record.QueueEntryRequirements(3, 4, 0);
    EXPECT_EQ(record.GetProgramme().m_iKind, CQBTVSessionState::SProgramme::kEntryRequirements);
    EXPECT_EQ(record.GetProgramme().m_uTracks, 0u);
    record.QueuePremiumShow(1, 2, 3, 4, 0);
    // The three Queue calls each post one event, including the one that has no tracks, and the
    // count is read after this dispatch.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(heard.count, 3u);
    // The delegate points at the local heard, so it must be removed before the test returns. A
    // newly built delegate with the same object and method identifies the subscription.
    EventManager::Instance().Unsubscribe(CQBTVSessionState::kLastTrackSet, EventDelegate(&heard, &SHeard::On));
}

#include "channel/channel_features.h"
#include "core/service/service_registry.h"
#include "game/rules/hud_access.h"

TEST(ChannelSession, TheScheduleStepRunsTheSchedulesUpdateOnlyWhileItsDataIsReady) {
    ChannelFeatures::Install();
    CQBTVSessionState& record = CQBTVSessionState::Get();
    // The record is shared by the process, so its step count has to be cleared before exact values
    // are compared.
    record.Reset();
    {
        ServiceRegistry registry;
        SessionAccess::UpdateSchedule();  // no schedule: the record still steps
        EXPECT_EQ(record.GetScheduleSteps(), 1u);

        auto* schedule = new CSchedule();
        // RegisterFeature takes the address of an IRegistered pointer, and a CSchedule** does not
        // convert to IRegistered**, hence this extra variable.
        IRegistered* r = schedule;
        ASSERT_EQ(registry.RegisterFeature(CSchedule::kKey, &r), 1u);
        struct SCase {
            i32 state;
            u32 updates;
        };
        // The update numbers are running totals: only the two ready rows add one, giving 0, 0, 1,
        // 1, 2. The record steps on all five rows.
        const SCase cases[] = {{0, 0}, {1, 0}, {CSchedule::kDataReady, 1}, {3, 1}, {CSchedule::kDataReady, 2}};
        u32 steps = record.GetScheduleSteps();
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.state);
            schedule->SetDataState(c.state);
            SessionAccess::UpdateSchedule();
            EXPECT_EQ(schedule->GetUpdateCount(), c.updates);
            EXPECT_EQ(record.GetScheduleSteps(), ++steps);
        }
        registry.Shutdown();  // frees the schedule
    }
    SessionAccess::SetScheduleStep(nullptr);
    SessionAccess::UpdateSchedule();
    // One step without a schedule plus five from the cases makes 6, and the call after the step
    // was set to null adds none. The step stays null after this test, so later users must set it
    // again.
    EXPECT_EQ(record.GetScheduleSteps(), 6u);
    record.Reset();
}

namespace {
// A database listener that journals what it hears ("A+1": A heard database
// 1 opened, "A-": A heard the close) and runs a hook after.
struct SDatabaseListener {
    char who;
    std::string* log;
    CDatabase* const* databases;
    // Runs after the log entry is written, so calls nested inside the hook appear after the entry
    // that caused them.
    std::function<void()> then;
    void Opened(CDatabase* d) {
        *log += who;
        *log += d == databases[0] ? "+1 " : d == databases[1] ? "+2 " : "+? ";
        if (then) then();
    }
    void Closed() {
        *log += who;
        *log += "- ";
        if (then) then();
    }
    // The listener holds this object's address, so the object must stay in place while registered.
    // Building it again gives an equal listener, which is how the test removes one.
    IChannelDatabaseFeature::OpenedListener OnOpen() { return {this, &SDatabaseListener::Opened}; }
    IChannelDatabaseFeature::ClosedListener OnClose() { return {this, &SDatabaseListener::Closed}; }
};
}  // namespace

// A listener that removes another, or publishes or withdraws from its own
// handler: nobody hears of a database after it was withdrawn, and a
// listener removed during the round is not called by it.
TEST(ChannelDatabaseListeners, ChangesMadeByAListenerDuringARound) {
    // Only compared, never used.
    int one = 0, two = 0;
    CDatabase* const databases[2] = {reinterpret_cast<CDatabase*>(&one), reinterpret_cast<CDatabase*>(&two)};
    struct SCase {
        const char* what;
        int change;  // 0 A removes B, 1 A publishes database 2, 2 A withdraws, 3 A removes B's close
        bool closeFirst;  // publish 1, then withdraw it, with the change made on the close
        const char* heard;
    } cases[] = {
        {"A removes B", 0, false, "A+1 C+1 "},
        {"A publishes 2", 1, false, "A+1 A- B- C- A+2 B+2 C+2 "},
        {"A withdraws", 2, false, "A+1 A- B- C- "},
        {"A removes B's close", 3, true, "A+1 B+1 C+1 A- C- "},
    };
    for (const SCase& c : cases) {
        CDatabaseDownloadManager manager;
        std::string log;
        SDatabaseListener a{'A', &log, databases, {}}, b{'B', &log, databases, {}}, cl{'C', &log, databases, {}};
        for (SDatabaseListener* l : {&a, &b, &cl}) {
            manager.AddOpenedListener(l->OnOpen());
            manager.AddClosedListener(l->OnClose());
        }
        bool done = false;
        a.then = [&] {
            // The hook acts once, otherwise A's own close or second open would trigger the change
            // again. With closeFirst it also waits while a database is present, so it skips the
            // open and acts on the close. That relies on Withdraw clearing the database before it
            // calls the closed listeners.
            if (done || (c.closeFirst && manager.GetDatabase())) return;
            done = true;
            switch (c.change) {
                case 0: manager.RemoveOpenedListener(b.OnOpen()); break;
                case 1: manager.Publish(databases[1]); break;
                case 2: manager.Withdraw(); break;
                default: manager.RemoveClosedListener(b.OnClose()); break;
            }
        };
        manager.Publish(databases[0]);
        if (c.closeFirst) manager.Withdraw();
        EXPECT_EQ(log, c.heard) << c.what;
        // Removing a listener leaves database 1 in place, publishing leaves database 2, and
        // withdrawing leaves none. A closeFirst case ends with none whatever the change was.
        const CDatabase* left = c.change == 1 ? databases[1] : c.change == 2 ? nullptr : databases[0];
        EXPECT_EQ(manager.GetDatabase(), c.closeFirst ? nullptr : left) << c.what;
    }
}
