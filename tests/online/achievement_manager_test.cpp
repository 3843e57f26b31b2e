// The achievement manager over the online platform's test back end, which
// answers its loads and reports at once or, while held, when the test
// says so: the signed-in users of the real profile registry (or of a
// registry of several users), the lists as they load entry by entry on the
// worker thread and are taken over frame by frame, unlocks and their
// reports, sign-outs, the platform's online state, the command pool, the
// completion award, and the Linux back end; and the game's hooks that
// start it and hand the awards its view.
#include "app/game_session_hooks.h"
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/game_host.h"
#include "online/achievements/achievement_definitions.h"
#include "online/achievements/achievement_manager.h"
#include "online/users/user_profile_registry.h"
#include "platform/online/linux_online_platform.h"
#include "platform/online/sim_online_platform.h"
#include "platform/settings.h"
#include "progression/awards/platform_achievements.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Put in front of a short name to build the full identifier the platform uses; the table's
// identifiers are checked against prefix plus name.
const char kPrefix[] = "COM.MORVANE.EACHIEVEMENTID_";
// These are the rows whose available flag is 0. Six of fifty rows leaves the 44 that the tests
// count again and again; row 0, the completion award, is one of them.
constexpr u32 kUnavailableRows[] = {0, 6, 21, 29, 30, 48};

bool IsUnavailableRow(u32 row) {
    for (u32 r : kUnavailableRows)
        if (r == row) return true;
    return false;
}

std::string Identifier(const char* name) { return std::string(kPrefix) + name; }

// The platform's player as the profile registry reads it.
bool PlayerId(CString& out) {
    // With no player signed in on the platform this returns false and leaves out untouched. The
    // registry still signs a profile in, so a test can have a user handle without a platform
    // player.
    std::string id;
    if (!OnlinePlatform::Get().GetLocalPlayerId(id)) return false;
    out.Assign(id.c_str());
    return true;
}
bool PlayerAlias(CString& out) { return out.Assign("Player One"); }
bool DeviceName(CString& out) { return out.Assign("studio-pc"); }

SLocalIdentityQueries Queries() {
    SLocalIdentityQueries q;
    q.playerId = &PlayerId;
    q.playerAlias = &PlayerAlias;
    q.deviceName = &DeviceName;
    return q;
}

// Users a test needs more of than the device signs in: each one the
// platform's player.
class CUserList final : public IUserProfileRegistry {
public:
    // The list is fixed at construction and posts no sign-in or sign-out events, so a manager
    // learns of these users only by reading the registry in its Initialise.
    explicit CUserList(std::vector<u32> users) : m_users(std::move(users)) {}
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Each listed handle gets the same shared entry; the pointer is good only while this object
    // lives.
    const SUserProfileEntry* FindById(u32 id) const override { return IsValidHandle(id) ? &m_entry : nullptr; }
    void GetActiveUsers(PodArray<u32>& handles) const override {
        for (u32 u : m_users) handles.PushBack(u);
    }
    bool IsValidHandle(u32 handle) const override {
        for (u32 u : m_users)
            if (u == handle) return true;
        return false;
    }

private:
    std::vector<u32> m_users;
    SUserProfileEntry m_entry{nullptr, true};
};

// The engine's log lines, from whichever thread prints them.
class CLogLines {
public:
    // The sink holds a pointer to this object, so the destructor has to clear it before the
    // members go.
    CLogLines() { Log::SetChannelSink(1, LogSink(this, &CLogLines::On)); }
    ~CLogLines() { Log::ClearChannelSink(1); }
    // Looks for a whole line, not a part of one. The lock is needed because the worker thread may
    // be adding a line while the test thread searches.
    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const std::string& l : m_lines)
            if (l == text) return true;
        return false;
    }

private:
    void On(const char*, const char* text) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back(text);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

class Achievements : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, yet gtest still runs TearDown. That is why TearDown
        // checks profiles before it uses it.
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        platform.SetLocalPlayer("G:1001");
        profiles = std::make_unique<CUserProfileRegistry>(Queries(), &EventManager::Instance());
        UserProfileRegistry::Set(profiles.get());
        manager = std::make_unique<AchievementManager>();
    }
    void TearDown() override {
        // A worker waiting for the platform gets its answer first.
        platform.HoldAchievementRequests(false);
        // The hold comes off before the waiting requests are finished; the other way round, a
        // request made in between would wait again with nobody left to answer it.
        while (platform.FinishAchievementRequest()) {
        }
        // The manager goes before the profiles, so whatever their shutdown posts is dispatched
        // with no manager there to act on it. The registry pointer is cleared only after that
        // dispatch, and the event manager stops last.
        manager.reset();
        if (profiles) profiles->Shutdown();
        EventManager::Instance().Dispatch();
        UserProfileRegistry::Set(nullptr);
        profiles.reset();
        EventManager::Instance().Shutdown();
    }

    // The manager over the game's table, then the device's profile signed
    // in: its handle.
    void Start(const AchievementDefinitionTable& table = AchievementDefinitions::Get()) {
        // The manager starts while nobody is signed in and hears of the profile through the
        // Dispatch below. The tests with CUserList take the other way in: there the users are
        // active before Initialise runs.
        manager->Initialise(nullptr, table);
        profiles->Initialise(nullptr);
        EventManager::Instance().Dispatch();
        PodArray<u32> handles;
        profiles->GetActiveUsers(handles);
        // A fatal failure in a helper only returns from the helper. Callers therefore wrap Start
        // in ASSERT_NO_FATAL_FAILURE, or they would go on with user still 0.
        ASSERT_EQ(handles.Count(), 1u);
        user = handles[0];
    }
    // Events go first, so that one posted before the frame has been handled by the time Update
    // takes over what the worker finished.
    void Frame() {
        EventManager::Instance().Dispatch();
        manager->Update();
    }
    // Frames until done holds.
    template <class Done>
    bool Settle(Done done) {
        // Steps a frame between checks, unlike the one-argument waits below, which only let time
        // pass. Use this when done depends on results that a frame has to take over.
        return WaitWallTime(done, [this] { Frame(); });
    }
    // True as soon as the state is anything but kLoading, which includes errors and kNoUser. A
    // test that needs a good list must check for kOk itself.
    bool Loaded(u32 who) {
        return Settle([&] { return manager->GetUserState(who) != IAchievementService::kLoading; });
    }
    // Runs no frames, so work the worker has finished stays unseen by the queries until the test
    // calls Frame. Several tests rely on that gap.
    bool WorkerIdle() {
        return WaitWallTime([&] { return !manager->IsWorkerBusy(); });
    }
    // Waits until exactly n requests are held at the platform. With n of 1 it proves that the
    // worker has taken its command out of the queue and is stuck inside it, which makes the queue
    // counts that follow exact.
    bool PlatformWaits(u32 n) {
        return WaitWallTime([&] { return platform.GetWaitingAchievementRequests() == n; });
    }
    // The returned info means something only when the expected code is 0; callers that pass
    // another code are there for the check alone and drop the result.
    AchievementInfo Info(u32 who, u32 index, i32 expectCode = 0) {
        AchievementInfo info;
        EXPECT_EQ(manager->GetAchievement(who, index, info), expectCode) << index;
        return info;
    }
    // Frames until the future has ended; its value.
    i32 Outcome(AchievementFuture& f) {
        EXPECT_TRUE(Settle([&] {
            // The future is refreshed before each look at its status, and the value is read only
            // after it has ended.
            f.Refresh();
            return !f.IsPending();
        }));
        return f.GetValue();
    }

    // Members are destroyed in reverse order, so the platform and the log outlive the profiles and
    // the manager, whose worker may still use both.
    CSimOnlinePlatform platform;
    CLogLines log;
    std::unique_ptr<CUserProfileRegistry> profiles;
    std::unique_ptr<AchievementManager> manager;
    u32 user = 0;
};

}  // namespace

TEST(AchievementDefinitions, FiftyRowsOfWhichFortyFourAreOnThisPlatformAndOneIsHidden) {
    const AchievementDefinitionTable& t = AchievementDefinitions::Get();
    ASSERT_EQ(t.rowCount, 50u);
    struct SRow {
        u32 row;
        const char* name;
    };
    const SRow rows[] = {{0, "PLATNIUM"}, {2, "POSI"}, {15, "DOITYOUWONTDOIT"}, {36, "3RDPLACEAINTBAD"},
                         {42, "DEZUDEDOVUZU"}, {48, "STRUMILLIONAIRE"}, {49, "1000NOTESTREAK"}};
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.name);
        // One side is a std::string, so the comparison is of the text and not of the pointers.
        EXPECT_EQ(t.identifiers[r.row], Identifier(r.name));
        EXPECT_EQ(t.titleKeys[r.row], std::string("ACHIEVE_TITLE_") + r.name);
        EXPECT_EQ(t.descriptionKeys[r.row], std::string("ACHIEVE_DESC_") + r.name);
    }
    u32 available = 0, hidden = 0;
    for (u32 i = 0; i < t.rowCount; ++i) {
        // Checks the flag in both directions: a row is off exactly when it is in kUnavailableRows.
        // The sums below also need each set flag to be 1, since a 2 would pass here but break the
        // total of 44.
        EXPECT_EQ(t.available[i] == 0, IsUnavailableRow(i)) << i;
        available += t.available[i];
        hidden += t.hidden[i];
    }
    EXPECT_EQ(available, 44u);
    EXPECT_EQ(hidden, 1u);
    EXPECT_EQ(t.hidden[15], 1);
    EXPECT_EQ(CPlatformAchievementBackEnd(t).GetAvailableCount(), 44u);
}

TEST_F(Achievements, ASignedInUsersListLoadsEntryByEntryWithThePlatformsCompletion) {
    // Four entries, of which one may show up as completed: ENCORE is not completed, PLATNIUM
    // belongs to row 0, which is unavailable here, and the last identifier is in no row. That
    // leaves POSI, row 2.
    platform.SetAchievements({{Identifier("POSI"), true},
                              {Identifier("ENCORE"), false},
                              {Identifier("PLATNIUM"), true},
                              {"COM.ELSEWHERE.OTHER", true}});
    platform.HoldAchievementRequests(true);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(PlatformWaits(1)) << "the load asks the platform";
    Frame();
    // A marker value: a query that fails must leave count alone, so it still has to be 99 after
    // the kLoading answer.
    u32 count = 99;
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kLoading);
    EXPECT_EQ(manager->GetAchievementCount(user, count), IAchievementService::kLoading);
    EXPECT_EQ(count, 99u);
    Info(user, 2, IAchievementService::kLoading);

    platform.HoldAchievementRequests(false);
    ASSERT_TRUE(platform.FinishAchievementRequest());
    ASSERT_TRUE(Loaded(user));
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kOk);
    EXPECT_EQ(platform.GetAchievementLoads(), 1u);
    ASSERT_EQ(manager->GetAchievementCount(user, count), IAchievementService::kOk);
    // The count covers available rows only, 50 less 6, while indexes still run over the whole
    // table. Index 49 is therefore valid although the count is 44.
    EXPECT_EQ(count, 44u);

    // Every row was fetched, the unavailable ones too, and nothing beyond.
    const AchievementDefinitionTable& t = AchievementDefinitions::Get();
    for (u32 i = 0; i < t.rowCount; ++i) {
        SCOPED_TRACE(i);
        if (IsUnavailableRow(i)) {
            Info(user, i, IAchievementService::kUnavailable);
            continue;
        }
        const AchievementInfo info = Info(user, i);
        EXPECT_STREQ(info.titleKey.c_str(), t.titleKeys[i]);
        EXPECT_STREQ(info.descriptionKey.c_str(), t.descriptionKeys[i]);
        EXPECT_EQ(info.progress, 0u);
        EXPECT_EQ(info.hidden, i == 15 ? 1 : 0);
        EXPECT_EQ(info.completed, i == 2 ? 1 : 0) << "only the platform's completed row of this platform";
    }
    // The table ends at index 49, so 50 is the first index past it. The answer there is kNoEntry,
    // which differs from the kUnavailable of a row that exists but is not on this platform.
    for (u32 i : {50u, 98u}) Info(user, i, IAchievementService::kNoEntry);
    Info(user, 99, IAchievementService::kNoEntry);
    EXPECT_EQ(manager->GetQueuedCommands(), 0u);
}

TEST_F(Achievements, AUserWithoutAPlatformSignInLoadsWithThreeAndEveryQueryAnswersThree) {
    // Must come before Start, because the sign-in there is what sets off the load. The three in
    // the test's name is kNoUser.
    platform.SetLocalPlayer(nullptr);
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    u32 count = 7;
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kNoUser);
    EXPECT_EQ(manager->GetAchievementCount(user, count), IAchievementService::kNoUser);
    EXPECT_EQ(count, 7u);
    Info(user, 2, IAchievementService::kNoUser);
    AchievementFuture f = manager->UnlockAchievement(user, 2);
    // The unlock still hands back a future that ends with a code, so a caller need not treat this
    // user in a special way.
    EXPECT_EQ(Outcome(f), IAchievementService::kNoUser);
    EXPECT_TRUE(platform.GetAchievementReports().empty());
    EXPECT_EQ(platform.GetAchievementLoads(), 0u) << "the platform is never asked";
}

TEST_F(Achievements, APlatformErrorEndsTheLoadWithTwoAndIsLogged) {
    platform.SetAchievementLoadError("the service is down");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    u32 count = 0;
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kLoadError);
    EXPECT_EQ(manager->GetAchievementCount(user, count), IAchievementService::kLoadError);
    Info(user, 2, IAchievementService::kLoadError);
    EXPECT_TRUE(log.Has("Error in loading achievements: the service is down"));
}

TEST_F(Achievements, AnOnlineStateChangeReloadsOnlyAListThatIsNotLoaded) {
    platform.SetAchievementLoadError("offline");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    ASSERT_EQ(manager->GetUserState(user), IAchievementService::kLoadError);
    platform.SetAchievementLoadError(nullptr);
    // The error is lifted and a completed row supplied before any event is posted. A reload at any
    // later point would thus succeed and show, and the still failed list after state 0 proves that
    // none ran.
    platform.SetAchievements({{Identifier("ENCORE"), true}});

    EventManager& events = EventManager::Instance();
    // The last argument is the new online state: 0 here, and 1 in the posts that follow.
    events.PostKind1(CEventName("EVENT_PLATFORM_ONLINE_STATE_CHANGED"), 0, 0);
    Frame();
    ASSERT_TRUE(WorkerIdle());
    EXPECT_EQ(platform.GetAchievementLoads(), 1u) << "state 0 reloads nothing";
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kLoadError);

    events.PostKind1(CEventName("EVENT_PLATFORM_ONLINE_STATE_CHANGED"), 0, 1);
    Frame();
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kLoading);
    ASSERT_TRUE(Loaded(user));
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kOk);
    EXPECT_EQ(platform.GetAchievementLoads(), 2u);
    // Row 3 is ENCORE, which was put on the platform only after the first load had failed, so this
    // value can come only from the reload.
    EXPECT_EQ(Info(user, 3).completed, 1);

    events.PostKind1(CEventName("EVENT_PLATFORM_ONLINE_STATE_CHANGED"), 0, 1);
    Frame();
    ASSERT_TRUE(WorkerIdle());
    // If a reload had been started by mistake, this frame would take it over and its effect would
    // show in the checks below.
    Frame();
    EXPECT_EQ(platform.GetAchievementLoads(), 2u) << "a loaded list stays";
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kOk);
}

TEST_F(Achievements, AnUnlockIsCompletedOnlyOnceTheReportAndTheFollowingFetchAreTakenOver) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    platform.HoldAchievementRequests(true);
    // An unlock becomes two commands: the report to the platform, then a fetch that reads the row
    // again. The row is not marked completed by the call itself.
    AchievementFuture f = manager->UnlockAchievement(user, 2);
    EXPECT_TRUE(f.IsPending());
    ASSERT_TRUE(PlatformWaits(1));
    Frame();
    EXPECT_EQ(Info(user, 2).completed, 0) << "the report has no answer yet";
    ASSERT_TRUE(platform.FinishAchievementRequest());
    // One answer is enough to idle the worker even though the hold is still on: the fetch after
    // the report makes no request that waits. Its result now lies ready, and only the next Frame
    // makes it visible.
    ASSERT_TRUE(WorkerIdle());
    EXPECT_EQ(Info(user, 2).completed, 0) << "not until a frame takes it over";
    Frame();
    EXPECT_EQ(Info(user, 2).completed, 1);
    EXPECT_EQ(Outcome(f), IAchievementService::kOk);

    const std::vector<CSimOnlinePlatform::SReport> reports = platform.GetAchievementReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].identifier, Identifier("POSI"));
    EXPECT_EQ(reports[0].percentComplete, 100.0);
    EXPECT_TRUE(reports[0].showsCompletionBanner);
    // The platform's list was empty before, so this one entry was made by the report.
    ASSERT_EQ(platform.GetAchievements().size(), 1u);
    EXPECT_TRUE(platform.GetAchievements()[0].completed) << "the platform keeps it";
}

TEST_F(Achievements, UnlocksThatCannotBeReportedEndWithTheirCode) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    // A user of 0 stands for the signed-in user, whose handle is known only at run time. The
    // reported field tells whether the platform is to see the attempt at all, and a refused report
    // counts as seen.
    struct SCase {
        const char* what;
        u32 user;
        u32 index;
        const char* platformError;
        i32 code;
        bool reported;
    };
    const SCase cases[] = {
        {"the platform refuses", 0, 3, "denied", IAchievementService::kReportError, true},
        {"a row not on this platform", 0, 6, nullptr, IAchievementService::kUnavailable, false},
        {"the completion award of this platform", 0, 0, nullptr, IAchievementService::kUnavailable, false},
        {"an index past the list", 0, 120, nullptr, IAchievementService::kNoEntry, false},
        {"a user without a slot", 12345, 2, nullptr, IAchievementService::kNoUser, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, so the refusal of the first does not carry over into those that
        // pass nullptr.
        platform.SetAchievementReportError(c.platformError);
        const size_t before = platform.GetAchievementReports().size();
        AchievementFuture f = manager->UnlockAchievement(c.user ? c.user : user, c.index);
        EXPECT_EQ(Outcome(f), c.code);
        // The future can end before the fetch behind the report has run. Idling the worker and
        // stepping a frame keeps one case's leftovers out of the next.
        ASSERT_TRUE(WorkerIdle());
        Frame();
        EXPECT_EQ(platform.GetAchievementReports().size(), before + (c.reported ? 1 : 0));
        // Only the refused row can be looked up with code 0. The other cases name a row or a user
        // for which GetAchievement would answer with an error code, and Info would fail on it.
        if (c.index < AchievementDefinitions::kRows && c.code == IAchievementService::kReportError) {
            EXPECT_EQ(Info(user, c.index).completed, 0);
        }
    }
    EXPECT_TRUE(log.Has("Error in reporting achievements: denied"));
    AchievementFuture none = manager->UnlockAchievement(12345, 2);
    // Read without a Refresh or a frame: with no slot for the user there is nothing to queue, so
    // the future comes back already ended.
    EXPECT_EQ(none.GetStatus(), u32(AchievementResultRecord::kDone)) << "done at once";
}

TEST_F(Achievements, SigningOutCancelsTheUsersQueuedCommandsAndFreesTheSlot) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    platform.HoldAchievementRequests(true);
    AchievementFuture running = manager->UnlockAchievement(user, 2);
    ASSERT_TRUE(PlatformWaits(1));
    AchievementFuture queued = manager->UnlockAchievement(user, 3);
    // The running report has left the queue, so its fetch remains; the second unlock adds a report
    // and a fetch, 1 + 2 = 3.
    EXPECT_EQ(manager->GetQueuedCommands(), 3u) << "a fetch, a report and its fetch wait";

    profiles->SignOutUser(user);
    // Dispatch alone, not Frame: the cancelling happens in the sign-out event itself and needs no
    // Update.
    EventManager::Instance().Dispatch();
    queued.Refresh();
    EXPECT_EQ(queued.GetStatus(), u32(AchievementResultRecord::kDone));
    EXPECT_EQ(queued.GetValue(), IAchievementService::kNoUser) << "cancelled with 3";
    // The three waiting commands are gone, the running unlock's fetch among them, and one release
    // has been added. It frees the slot once the worker gets to it.
    EXPECT_EQ(manager->GetQueuedCommands(), 1u) << "the release";
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kNoUser) << "departing";
    // While the user is departing the two queries differ: the state already says kNoUser, but an
    // entry still answers kLoading. Both settle on kNoUser only when the release has run and a
    // frame has taken it over.
    Info(user, 2, IAchievementService::kLoading);

    platform.HoldAchievementRequests(false);
    ASSERT_TRUE(platform.FinishAchievementRequest());
    EXPECT_EQ(Outcome(running), IAchievementService::kOk) << "the report under way ends";
    ASSERT_TRUE(WorkerIdle());
    Frame();
    u32 count = 0;
    EXPECT_EQ(manager->GetAchievementCount(user, count), IAchievementService::kNoUser) << "the slot is free";
    AchievementFuture after = manager->UnlockAchievement(user, 2);
    EXPECT_EQ(after.GetStatus(), u32(AchievementResultRecord::kDone));
    EXPECT_EQ(after.GetValue(), IAchievementService::kNoUser);
}

// The release of one user, queued while the other's fetch waits, runs
// before it.
TEST_F(Achievements, AReleaseQueuedWhileFetchesWaitRunsFirst) {
    CUserList users({0x101, 0x202});
    // Set before Initialise, which reads the active users from the registry and queues a load for
    // each.
    UserProfileRegistry::Set(&users);
    platform.HoldAchievementRequests(true);
    manager->Initialise(nullptr, AchievementDefinitions::Get());
    ASSERT_TRUE(PlatformWaits(1)) << "the first user's load asks the platform";
    // The second user's own load has not started yet, but the unlock is accepted and waits behind
    // it.
    AchievementFuture report = manager->UnlockAchievement(0x202, 2);
    EXPECT_EQ(manager->GetQueuedCommands(), 3u) << "the second load, a report and a fetch";
    manager->RemoveUser(0x101);
    EXPECT_EQ(manager->GetQueuedCommands(), 4u);
    ASSERT_TRUE(platform.FinishAchievementRequest());
    ASSERT_TRUE(PlatformWaits(1)) << "the second load";
    // The release ran; the report and the fetch after it still wait.
    EXPECT_EQ(manager->GetQueuedCommands(), 2u);
    Frame();
    // The departed user's slot is given up although the other user's work is still going on.
    EXPECT_EQ(manager->GetUserState(0x101), IAchievementService::kNoUser);
    report.Refresh();
    EXPECT_TRUE(report.IsPending());
    platform.HoldAchievementRequests(false);
    while (platform.FinishAchievementRequest()) {
    }
    EXPECT_EQ(Outcome(report), IAchievementService::kOk);
    // The user list is a local of this test, so the manager has to stop before it goes. The
    // fixture's registry is then put back for TearDown.
    manager->Shutdown();
    UserProfileRegistry::Set(profiles.get());
}

TEST_F(Achievements, ASeventhUserGetsNoSlotAndEveryQueryForItAnswersThree) {
    CUserList users({1, 2, 3, 4, 5, 6, 7});
    UserProfileRegistry::Set(&users);
    manager->Initialise(nullptr, AchievementDefinitions::Get());
    // Waiting for one user steps frames for all of them, so the later waits may find their list
    // loaded already.
    for (u32 u = 1; u <= 6; ++u) ASSERT_TRUE(Loaded(u)) << u;
    for (u32 u = 1; u <= 6; ++u) EXPECT_EQ(manager->GetUserState(u), IAchievementService::kOk) << u;
    u32 count = 0;
    EXPECT_EQ(manager->GetUserState(7), IAchievementService::kNoUser);
    EXPECT_EQ(manager->GetAchievementCount(7, count), IAchievementService::kNoUser);
    Info(7, 2, IAchievementService::kNoUser);
    // Six loads for seven users: the one without a slot costs the platform no request.
    EXPECT_EQ(platform.GetAchievementLoads(), 6u);
    manager->Shutdown();
    UserProfileRegistry::Set(profiles.get());
}

TEST_F(Achievements, ThePoolHoldsThreeHundredAndNineCommandsAndTheRestAreAbandoned) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    platform.HoldAchievementRequests(true);
    std::vector<AchievementFuture> futures;
    futures.push_back(manager->UnlockAchievement(user, 1));
    ASSERT_TRUE(PlatformWaits(1));
    // These 200 would need 400 cells, but the first unlock holds two of the 309, which leaves 307.
    // Repeating the same row is fine here, as each unlock takes its own cells even if the row is
    // already queued.
    for (u32 i = 0; i < 200; ++i) futures.push_back(manager->UnlockAchievement(user, 1));
    EXPECT_EQ(manager->GetQueuedCommands(), AchievementManager::kCommands - 1) << "one cell runs";
    u32 abandoned = 0;
    for (AchievementFuture& f : futures) {
        f.Refresh();
        if (f.GetStatus() == u32(AchievementResultRecord::kAbandoned)) {
            ++abandoned;
            // An abandoned future reports -1 as its error; it never reached the platform, unlike
            // one that ended with a code such as kReportError.
            EXPECT_EQ(f.GetError(), -1);
        } else {
            // With the platform held nothing can finish, so the other 201 - 46 = 155 futures are
            // still open, including the one that got a cell for its report but none for its fetch.
            EXPECT_TRUE(f.IsPending());
        }
    }
    // 1 running, 308 queued: the first fetch, then 153 whole unlocks and
    // one report whose fetch found no cell; the other 46 reports had none.
    EXPECT_EQ(abandoned, 46u);
}

TEST_F(Achievements, UnlocksBeyondThePendingListAreStillReported) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    for (u32 batch = 0; batch < 32; ++batch) {
        // Ten unlocks take at most 20 cells, and the wait below empties the queue before the next
        // batch, so the command pool never runs short. No frame runs in between, so ended unlocks
        // pile up in the pending list until it is full. The futures are dropped at once, which
        // does not cancel the reports.
        for (u32 i = 0; i < 10; ++i) manager->UnlockAchievement(user, 1);
        ASSERT_TRUE(WorkerIdle());
    }
    EXPECT_EQ(manager->GetPendingUnlockCount(), AchievementManager::kPendingUnlocks);
    EXPECT_EQ(platform.GetAchievementReports().size(), 320u);
    Frame();
    EXPECT_EQ(manager->GetPendingUnlockCount(), 0u) << "ended unlocks leave the list";
}

// Row 0 is the completion award: it follows once every other row is
// completed, when the platform has it.
TEST_F(Achievements, TheCompletionAwardFollowsTheLastOtherAchievement) {
    const char* const ids[] = {"ID.AWARD", "ID.ONE", "ID.TWO"};
    const char* const titles[] = {"T0", "T1", "T2"};
    const char* const descriptions[] = {"D0", "D1", "D2"};
    const u8 hidden[] = {0, 0, 0};
    // Unlike the game's table, row 0 is available here; otherwise the award could not be given and
    // the test could not see it.
    const u8 available[] = {1, 1, 1};
    const AchievementDefinitionTable table{3, ids, titles, descriptions, hidden, available};
    ASSERT_NO_FATAL_FAILURE(Start(table));
    ASSERT_TRUE(Loaded(user));
    u32 count = 0;
    ASSERT_EQ(manager->GetAchievementCount(user, count), 0);
    EXPECT_EQ(count, 3u);

    AchievementFuture one = manager->UnlockAchievement(user, 1);
    EXPECT_EQ(Outcome(one), 0);
    // The pending list has to empty first, since that takes frames in which the manager could
    // queue an award. Only then does an idle worker show that no award report was sent.
    ASSERT_TRUE(Settle([&] { return manager->GetPendingUnlockCount() == 0; }));
    ASSERT_TRUE(WorkerIdle());
    EXPECT_EQ(platform.GetAchievementReports().size(), 1u) << "row 2 is not completed yet";

    AchievementFuture two = manager->UnlockAchievement(user, 2);
    EXPECT_EQ(Outcome(two), 0);
    // Waits for the award's own report and fetch as well; row 0 shows as completed only after both
    // have been taken over.
    ASSERT_TRUE(Settle([&] { return Info(user, 0).completed == 1; }));
    const std::vector<CSimOnlinePlatform::SReport> reports = platform.GetAchievementReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].identifier, "ID.ONE");
    EXPECT_EQ(reports[1].identifier, "ID.TWO");
    EXPECT_EQ(reports[2].identifier, "ID.AWARD");
    ASSERT_TRUE(Settle([&] { return manager->GetPendingUnlockCount() == 0; }));
    ASSERT_TRUE(WorkerIdle());
    Frame();
    EXPECT_EQ(platform.GetAchievementReports().size(), 3u) << "awarded once";
    manager->Shutdown();  // before the table goes
}

TEST_F(Achievements, OnThisPlatformTheCompletionAwardIsNeverReported) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    for (u32 i = 1; i < AchievementDefinitions::kRows; ++i)
        if (!IsUnavailableRow(i)) manager->UnlockAchievement(user, i);
    ASSERT_TRUE(Settle([&] { return manager->GetPendingUnlockCount() == 0; }));
    ASSERT_TRUE(WorkerIdle());
    Frame();
    const std::vector<CSimOnlinePlatform::SReport> reports = platform.GetAchievementReports();
    // Rows 1 to 49 are 49, less the five unavailable ones among them (6, 21, 29, 30 and 48), makes
    // 44. Their 88 commands fit in the pool, so none is dropped, and a 45th report could only be
    // the award.
    EXPECT_EQ(reports.size(), 44u);
    for (const CSimOnlinePlatform::SReport& r : reports) EXPECT_NE(r.identifier, Identifier("PLATNIUM"));
}

TEST_F(Achievements, ShutdownLetsTheUsersAndTheirCommandsGo) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Loaded(user));
    platform.HoldAchievementRequests(true);
    AchievementFuture running = manager->UnlockAchievement(user, 2);
    ASSERT_TRUE(PlatformWaits(1));
    AchievementFuture waiting = manager->UnlockAchievement(user, 3);
    // Shutdown blocks this thread while the worker is stuck in its held report, so the answer has
    // to come from another one. Three commands are queued before Shutdown; seeing none means that
    // it has dropped them. Answering sooner would let the worker go on to report the waiting
    // unlock.
    std::thread answer([&] {
        // The worker's report gets its answer while the manager stops.
        WaitWallTime([&] { return manager->GetQueuedCommands() == 0; });
        platform.HoldAchievementRequests(false);
        platform.FinishAchievementRequest();
    });
    manager->Shutdown();
    answer.join();
    waiting.Refresh();
    // Stopping the manager abandons queued unlocks, with -1 as the error. A sign-out instead ends
    // them as done, with kNoUser as the value.
    EXPECT_EQ(waiting.GetStatus(), u32(AchievementResultRecord::kAbandoned));
    EXPECT_EQ(waiting.GetError(), -1);
    EXPECT_FALSE(manager->IsInitialised());
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kNoUser);
    // A sign-out reaches no manager.
    profiles->SignOutUser(user);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(manager->GetQueuedCommands(), 0u);
}

// The Linux back end: the player the setting names loads a list with
// nothing completed, and a report is refused.
TEST(LinuxAchievements, TheListLoadsEmptyAndAReportIsRefused) {
    // No fixture here, because it would bring in the simulated platform. The test builds and takes
    // down the same parts itself, in the fixture's order.
    ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    ASSERT_NE(dynamic_cast<CLinuxOnlinePlatform*>(&OnlinePlatform::Get()), nullptr);
    Platform::SetSetting(CLinuxOnlinePlatform::kLocalPlayerSetting, "G:7");
    CLogLines log;
    CUserProfileRegistry profiles(Queries(), &EventManager::Instance());
    UserProfileRegistry::Set(&profiles);
    auto manager = std::make_unique<AchievementManager>();
    manager->Initialise(nullptr, AchievementDefinitions::Get());
    profiles.Initialise(nullptr);
    PodArray<u32> handles;
    profiles.GetActiveUsers(handles);
    ASSERT_EQ(handles.Count(), 1u);
    const u32 user = handles[0];
    auto frame = [&] {
        EventManager::Instance().Dispatch();
        manager->Update();
    };
    ASSERT_TRUE(WaitWallTime([&] { return manager->GetUserState(user) != IAchievementService::kLoading; }, frame));
    EXPECT_EQ(manager->GetUserState(user), IAchievementService::kOk);
    for (u32 i = 1; i < 50; ++i) {
        AchievementInfo info;
        // The unavailable rows answer with a code other than 0 and are passed over.
        if (manager->GetAchievement(user, i, info) == 0) {
            EXPECT_EQ(info.completed, 0) << i;
        }
    }
    AchievementFuture f = manager->UnlockAchievement(user, 2);
    ASSERT_TRUE(WaitWallTime(
        [&] {
            f.Refresh();
            return !f.IsPending();
        },
        frame));
    // The list loads with kOk and the refusal comes only with the report, so a good state does not
    // promise that unlocks will succeed.
    EXPECT_EQ(f.GetValue(), IAchievementService::kReportError);
    EXPECT_TRUE(log.Has(std::string("Error in reporting achievements: ") + CLinuxOnlinePlatform::kNoAchievementsService));
    manager.reset();
    profiles.Shutdown();
    EventManager::Instance().Dispatch();
    UserProfileRegistry::Set(nullptr);
    Platform::SetSetting(CLinuxOnlinePlatform::kLocalPlayerSetting, nullptr);
    EventManager::Instance().Shutdown();
}

// The game's hooks start the game's manager at the boot, step it and stop
// it, and give the awards its view while it runs.
TEST_F(Achievements, TheGamesHooksStartTheManagerAndGiveTheAwardsItsView) {
    platform.SetAchievements({{Identifier("POSI"), true}});
    AppGameSessionHooks::Install();
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    ASSERT_NE(hooks, nullptr);
    ASSERT_EQ(IPlatformAchievements::Get(), nullptr);
    hooks->StartAchievements();
    // This is the game's own manager, not the fixture's, which is created but never initialised in
    // this test.
    AchievementManager& game = AchievementManager::Get();
    EXPECT_TRUE(game.IsInitialised());
    ASSERT_NE(IPlatformAchievements::Get(), nullptr);
    // The profile signs in after the manager has started, as in Start, so the sign-in event finds
    // it listening.
    profiles->Initialise(nullptr);
    PodArray<u32> handles;
    profiles->GetActiveUsers(handles);
    ASSERT_EQ(handles.Count(), 1u);
    const u32 player = handles[0];
    // Readiness is polled through the hooks alone. Each step dispatches events and then updates,
    // the same order as Frame, since nothing else steps this manager.
    ASSERT_TRUE(WaitWallTime([&] { return hooks->AreAchievementsReady(player); },
                             [&] {
                                 EventManager::Instance().Dispatch();
                                 hooks->UpdateAchievements();
                             }));
    IPlatformAchievements& awards = *IPlatformAchievements::Get();
    EXPECT_EQ(awards.GetStatus(player), 0);
    SPlatformAchievement record;
    ASSERT_EQ(awards.Lookup(player, 2, record), 0);
    EXPECT_TRUE(record.bCompleted);
    ASSERT_EQ(awards.Lookup(player, 3, record), 0);
    EXPECT_FALSE(record.bCompleted);
    EXPECT_EQ(awards.Lookup(player, 6, record), IAchievementService::kUnavailable);
    // Report takes the row first and the user second, the reverse of Lookup; both are plain
    // numbers, so swapping them would still compile.
    IPlatformAchievementTask* task = awards.Report(3, player);
    ASSERT_NE(task, nullptr);
    // The task is let go before the report has been made; the report goes out all the same.
    task->Release();
    // No frames are stepped here: the worker makes the report by itself, and frames are needed
    // only to take its result over.
    ASSERT_TRUE(WaitWallTime([&] { return platform.GetAchievementReports().size() == 1; }));
    EXPECT_EQ(platform.GetAchievementReports()[0].identifier, Identifier("ENCORE"));

    hooks->StopAchievements();
    // The view is withdrawn when the manager stops, so the awards reference taken above must not
    // be used from here on. The hooks themselves can still be asked and answer that nothing is
    // ready.
    EXPECT_EQ(IPlatformAchievements::Get(), nullptr);
    EXPECT_FALSE(game.IsInitialised());
    EXPECT_FALSE(hooks->AreAchievementsReady(player));
    AppGameSessionHooks::Uninstall();
}
