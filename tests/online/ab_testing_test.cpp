// A/B testing and the user-group service it runs its tasks on: the group
// file read from the download's bytes (and once fetched for real from a local
// server through the filtered download queue), the player's online id from
// the real online user service, and the user-group service's tasks answered
// by a small SDK client of the test's own when the test says so.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"
#include "online/clients/ab_testing.h"
#include "online/clients/user_groups.h"
#include "online/features/online_features.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"
#include "storage/download/download_queue.h"
#include "tests/storage2/nginx_server.h"
#include "tests/storage2/temp_dir.h"
#include "tests/support/online_users.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Wider than 32 bits, so an id cut to a u32 on its way to the SDK would show in the recorded
// calls.
constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;

// One SDK task: pending until the client answers it.
class CTestTask final : public IUserGroupsRemoteTask {
public:
    u32 GetStatus() override { return status; }
    u32 GetErrorCode() override { return error; }
    u32 GetResultCount() override { return u32(results.size()); }
    // An index past the end gives 0 instead of reading outside the vector.
    u64 GetResult(u32 i) override { return i < results.size() ? results[i] : 0; }
    // Cancelling moves the task out of the pending status, so a later Answer passes over it and
    // its results stay empty.
    void Cancel() override {
        cancelled = true;
        status = LK_FAILED_TO_START;
    }
    std::string call;
    u64 group = 0, user = 0;
    u32 status = LK_PENDING, error = 0;
    bool cancelled = false;
    std::vector<u64> results;
};

// The SDK's user-groups client as the service uses it. Answers come from its
// tables, for every pending task at once, when the test calls Answer.
class CTestUserGroups final : public IUserGroupsClient {
public:
    Pointer<IUserGroupsRemoteTask> GetGroupsForUser(u64 user) override { return Make("groups", 0, user); }
    Pointer<IUserGroupsRemoteTask> GetNumMembers(u64 group) override { return Make("count", group, 0); }
    Pointer<IUserGroupsRemoteTask> AddUserToGroup(u64 group, u64 user) override { return Make("join", group, user); }
    // Answers the tasks pending at this moment; one made later waits for the next call. A user or
    // group without an entry gets the map's default, no memberships or a count of 0, so a test
    // fills in just what differs. A join ends as done without a result.
    void Answer() {
        for (Pointer<CTestTask>& t : tasks) {
            if (t->status != LK_PENDING) continue;
            if (t->call == "groups") t->results = memberships[t->user];
            if (t->call == "count") t->results = {counts[t->group]};
            t->status = LK_DONE;
        }
    }
    // Writes one line per task in the order they were asked for, leaving out the id a call does
    // not use: "groups user 7", "count 11", "join 11 user 7".
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        for (const Pointer<CTestTask>& t : tasks) {
            std::string c = t->call;
            if (t->call != "groups") c += " " + std::to_string(t->group);
            if (t->call != "count") c += " user " + std::to_string(t->user);
            out.push_back(c);
        }
        return out;
    }
    std::map<u64, std::vector<u64>> memberships;
    std::map<u64, u64> counts;
    // Keeps a reference to every task made, so a test can still look at one after the service has
    // let go of it.
    std::vector<Pointer<CTestTask>> tasks;

private:
    // The list and the caller share one task object: the second pointer is made from the same raw
    // pointer, which works because the reference count is kept in the object.
    Pointer<IUserGroupsRemoteTask> Make(const char* call, u64 group, u64 user) {
        Pointer<CTestTask> t(new CTestTask());
        t->call = call;
        t->group = group;
        t->user = user;
        tasks.push_back(t);
        return Pointer<IUserGroupsRemoteTask>(t.Get());
    }
};

// An empty ratio or name leaves its attribute out. The id works differently: an empty one is
// written as an empty attribute, and a dash leaves it out.
struct SGroup {
    std::string id;  // "-" for no attribute
    std::string ratio = "";
    std::string name = "";
    std::string children = "";
};

// The texts go in without escaping, which lets children carry whole elements. Ids, ratios and
// names therefore have to be valid inside a quoted XML attribute.
std::string GroupFile(const std::vector<SGroup>& groups, const char* root = "ABTests") {
    std::string out = std::string("<?xml version=\"1.0\"?><") + root + ">";
    for (const SGroup& g : groups) {
        out += "<Group";
        if (g.id != "-") out += " Id=\"" + g.id + "\"";
        if (!g.ratio.empty()) out += " Ratio=\"" + g.ratio + "\"";
        if (!g.name.empty()) out += " Name=\"" + g.name + "\"";
        out += ">" + g.children + "</Group>";
    }
    return out + "</" + root + ">";
}

// Plays the part of the download queue by calling the completion directly. The bytes are only lent
// for the call: callers pass temporary strings that are gone once the statement ends.
void Give(ABTesting& ab, const std::string& text, u32 error = 0) {
    SDownloadData data;
    data.pData = reinterpret_cast<const u8*>(text.data());
    data.uSize = text.size();
    ab.OnDownloadComplete(error, data, nullptr);
}

// Runs the feature against the real user-group service, with the SDK client replaced by the test's
// tables. Tests step time themselves through Frame, so the order in which feature, service and SDK
// act is fixed.
class ABTestingRun : public ::testing::Test, protected SOnlineUsers {
protected:
    void SetUp() override {
        registry = std::make_unique<ServiceRegistry>();
        // An ASSERT inside a helper returns from the helper alone. This wrapper makes such a
        // failure stop SetUp as well.
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(*registry));
        IRegistered* r = groups = new UserGroup();
        ASSERT_EQ(registry->RegisterService(UserGroup::kKey, &r), 1u);
        groups->Initialise(nullptr);
        groups->SetClient(&sdk);
        r = downloads = new CFilteredFileDownloadQueueFeature();
        ASSERT_EQ(registry->RegisterFeature(CFilteredFileDownloadQueueFeature::kKey, &r), 1u);
        // Nothing answers on this port: the queue's own fetches fail quietly.
        SDownloadSettings s;
        s.baseUrl = "http://127.0.0.1:9/";
        s.connectTimeoutMs = 200;
        downloads->Queue().Configure(s);
        ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, profile));
        ab = Make();
    }
    void TearDown() override {
        // The feature is shut down while the services it uses still exist. The pointer is tested
        // because SetUp can stop before it is made.
        if (ab) ab->Shutdown();
        ab.reset();
        users->Shutdown();
        registry->Shutdown();
        registry.reset();
        StopOnlineUsers();
    }
    // The profile source is set before Initialise and bound to this fixture, so the handle is read
    // when the feature asks for it. A feature made by a test itself has to be shut down there, as
    // TearDown handles just the fixture's own.
    std::unique_ptr<ABTesting> Make() {
        auto a = std::make_unique<ABTesting>();
        a->SetProfileHandleSource(Delegate<u32()>(this, &ABTestingRun::Profile));
        a->Initialise(nullptr);
        return a;
    }
    u32 Profile() const { return profile; }
    // The event is handled within the post: a run is already in its start state when this returns,
    // before any update.
    static void Ready() { EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone); }
    // One frame: the feature, then the registry's update of the service, then
    // the SDK's answers.
    void Frame(ABTesting& a) {
        // The order sets the pace of a task. The feature makes it, the service starts it and the
        // SDK answers in one frame; the service collects the answer in the next, so the feature
        // sees the result in the frame after that.
        a.Update(0.016f);
        groups->Update(0.016f);
        sdk.Answer();
    }
    // A whole run on the given file: true when it ended (status 2, idle).
    bool Run(ABTesting& a, const std::string& file, u32 error = 0) {
        Ready();
        Frame(a);
        // The file may be given once the feature waits for it, one frame after the event. Frame
        // does not update the download queue, so the real fetch cannot deliver its own completion
        // and Give is the one that counts.
        if (a.GetState() != ABTesting::kWaitingForFile) return false;
        Give(a, file, error);
        // The limit stops a stuck run from looping for ever. The longest run here makes 34 tasks,
        // which fits well within 200 frames.
        for (int i = 0; i < 200 && a.GetState() != ABTesting::kIdle; ++i) Frame(a);
        // Idle alone is not enough, since a feature that never ran is idle too; the status tells
        // the two apart.
        return a.GetState() == ABTesting::kIdle && a.GetStatus() == ABTesting::kDone;
    }
    std::string Property(ABTesting& a, const char* name, u32* status = nullptr) {
        ABTesting::CValue value;
        // A value outside the known statuses, so a call that failed to write the status would be
        // noticed. The text returned for a missing property differs from the empty string, which
        // is a valid value.
        u32 s = 99;
        const bool found = a.GetProperty(name, s, value);
        if (status) *status = s;
        return found ? value.c_str() : "<none>";
    }
    std::string User() const { return "user " + std::to_string(kAccount); }

    std::unique_ptr<ServiceRegistry> registry;
    UserGroup* groups = nullptr;
    CFilteredFileDownloadQueueFeature* downloads = nullptr;
    CTestUserGroups sdk;
    u32 profile = 0;
    std::unique_ptr<ABTesting> ab;
};

}  // namespace

// The hash starts at 5381 and goes to hash times 33 plus the character. For "a" that is 177573 +
// 97 = 177670, and for "ab" 177670 times 33 + 98 = 5863208. Whether plain char is signed depends
// on the platform, so the byte 255 has to count as -1 for keys to agree everywhere.
TEST(ABTestingNames, PropertyKeysAreDjb2OverSignedCharactersAndTheFileHasItsNumber) {
    EXPECT_EQ(ABTesting::HashPropertyName(""), 5381u);
    EXPECT_EQ(ABTesting::HashPropertyName("a"), 5381u * 33u + 97u);
    EXPECT_EQ(ABTesting::HashPropertyName("\xff"), 5381u * 33u - 1u) << "a byte above 127 counts as negative";
    EXPECT_EQ(ABTesting::HashPropertyName("ab"), (5381u * 33u + 97u) * 33u + 98u);
    EXPECT_STREQ(ABTesting::GroupFileName().c_str(), "001_a_b_testing.xml");
}

// A group's score is its share times all members, minus the members it has. With ratios 1 and 3
// and 10 members each, that is 0.25 * 20 - 10 = -5 and 0.75 * 20 - 10 = 5, so the second wins. A
// group has to score above -1 and above the best so far, so ties keep the earlier one and scores
// of -1 and -3 choose none.
TEST_F(ABTestingRun, ANewPlayerJoinsTheGroupFurthestBelowItsShare) {
    const struct {
        const char* what;
        std::vector<std::string> ratios;
        std::vector<u64> counts;
        i32 chosen;  // index, -1 none
    } cases[] = {
        {"shares 0.25 and 0.75 of 20 members: scores -5 and 5", {"1", "3"}, {10, 10}, 1},
        {"equal scores keep the first", {"1", "1"}, {4, 4}, 0},
        {"no shares: every score is at most -1", {"0", "0"}, {1, 3}, -1},
        {"ratios read as numbers with a decimal point", {"0.5", "1.5"}, {30, 10}, 1},
        {"no members at all: the first scores 0", {"1", "1"}, {0, 0}, 0},
        {"a ratio that is no number reads as 0", {"abc", "1"}, {1, 1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sdk.tasks.clear();
        sdk.counts.clear();
        std::vector<SGroup> file;
        for (size_t i = 0; i < c.ratios.size(); ++i) {
            // Ids start at 1 while the table's index starts at 0: chosen index 1 means id 2, name
            // "G2" and booster 101.
            file.push_back({std::to_string(i + 1), c.ratios[i], "G" + std::to_string(i + 1),
                            "<ABTestBooster>" + std::to_string(100 + i) + "</ABTestBooster>"});
            sdk.counts[i + 1] = c.counts[i];
        }
        // The fixture's own feature hears the same ready event, but Frame updates the one passed
        // to it, so the recorded calls come from this one alone.
        auto a = Make();
        ASSERT_TRUE(Run(*a, GroupFile(file)));
        // The memberships are asked for first, then a count per listed group, and a join follows
        // only when a group was chosen.
        std::vector<std::string> calls = {"groups " + User(), "count 1", "count 2"};
        if (c.chosen >= 0) calls.push_back("join " + std::to_string(c.chosen + 1) + " " + User());
        EXPECT_EQ(sdk.Calls(), calls);
        EXPECT_EQ(a->HasChosenGroup(), c.chosen >= 0);
        if (c.chosen >= 0) {
            EXPECT_EQ(Property(*a, "Name"), "G" + std::to_string(c.chosen + 1));
            EXPECT_EQ(Property(*a, "ABTestBooster"), std::to_string(100 + c.chosen));
        } else {
            EXPECT_EQ(a->GetPropertyCount(), 0u);
        }
        a->Shutdown();
    }
}

// The ratios 1, 3 and a missing one add up to 4, giving 0.25, 0.75 and 0. The shares are ready in
// the frame that reads the file, before any member count is known.
TEST_F(ABTestingRun, SharesAreTheRatiosOverTheirSum) {
    Ready();
    Frame(*ab);
    Give(*ab, GroupFile({{"5", "1"}, {"6", "3"}, {"7"}}));
    Frame(*ab);
    ASSERT_EQ(ab->GetListedCount(), 3u);
    EXPECT_FLOAT_EQ(ab->GetShare(0), 0.25f);
    EXPECT_FLOAT_EQ(ab->GetShare(1), 0.75f);
    EXPECT_FLOAT_EQ(ab->GetShare(2), 0.0f) << "a missing ratio is 0";
}

TEST_F(ABTestingRun, APlayerAlreadyInAListedGroupKeepsItWithoutCountsOrAJoin) {
    // Group 99 is not in the file, so it is passed over. The player's own order decides after
    // that: 2 comes before 1 here, although the file lists 1 first.
    sdk.memberships[kAccount] = {99, 2, 1};
    ASSERT_TRUE(Run(*ab, GroupFile({{"1", "1", "One"}, {"2", "1", "Two"}})));
    EXPECT_EQ(sdk.Calls(), std::vector<std::string>{"groups " + User()});
    EXPECT_EQ(ab->GetChosenGroup(), 2u) << "the first membership that is listed";
    EXPECT_EQ(Property(*ab, "Name"), "Two");
}

TEST_F(ABTestingRun, AGroupWithoutAnIdIsSkippedAndItsRatioNotCounted) {
    // Were the 100 counted, both scores would be below -1 and none chosen.
    sdk.counts = {{1, 10}, {2, 10}};
    // With the two usable groups alone, the shares are 0.25 and 0.75 of 20 members and B wins with
    // 5. A single extra ratio of 100 would cut them to 1/104 and 3/104, for scores near -9.8 and
    // -9.4. An absent id, an empty one and one that is not a number are all skipped.
    ASSERT_TRUE(Run(*ab, GroupFile({{"-", "100", "Ghost"}, {"", "100", "Empty"}, {"1", "1", "A"}, {"2", "3", "B"},
                                    {"x7", "100", "NotANumber"}})));
    EXPECT_EQ(ab->GetListedCount(), 2u);
    EXPECT_EQ(Property(*ab, "Name"), "B");
}

// Matching ignores case for the Group element and its attributes, and the root may have any name.
// Property keys are hashed from the child's name as it stands, so a lookup has to use the same
// case.
TEST_F(ABTestingRun, NamesInAnyLetterCaseAreReadAndChildrenAreKeyedAsWritten) {
    sdk.memberships[kAccount] = {4};
    const std::string file =
        "<tests><GROUP ID=\"4\" RATIO=\"1\" NAME=\"Upper\"><ABTestBooster>9</ABTestBooster><colour/></GROUP>"
        "<group id=\"5\" ratio=\"2\" name=\"Lower\"/></tests>";
    ASSERT_TRUE(Run(*ab, file));
    EXPECT_EQ(ab->GetListedCount(), 2u);
    EXPECT_FLOAT_EQ(ab->GetShare(1), 2.0f / 3.0f);
    EXPECT_EQ(Property(*ab, "Name"), "Upper");
    EXPECT_EQ(Property(*ab, "ABTestBooster"), "9");
    EXPECT_EQ(Property(*ab, "colour"), "") << "a child without text has the empty value";
    EXPECT_EQ(Property(*ab, "abtestbooster"), "<none>");
}

TEST_F(ABTestingRun, ValuesAreCutAtOneHundredTwentySevenAndTheTableHoldsSixteen) {
    sdk.memberships[kAccount] = {1};
    // The long value, the repeated key and twenty more children try the limits together. Name,
    // Long and Dup take three places and P0 to P12 the other thirteen; the refused second Dup
    // takes none.
    std::string children = "<Long>" + std::string(200, 'v') + "</Long><Dup>first</Dup><Dup>second</Dup>";
    for (int i = 0; i < 20; ++i) children += "<P" + std::to_string(i) + ">" + std::to_string(i) + "</P" + std::to_string(i) + ">";
    ASSERT_TRUE(Run(*ab, GroupFile({{"1", "1", "N", children}})));
    EXPECT_EQ(Property(*ab, "Long"), std::string(127, 'v'));
    EXPECT_EQ(Property(*ab, "Dup"), "first") << "a key already present refuses the later value";
    EXPECT_EQ(ab->GetPropertyCount(), 16u);
    EXPECT_EQ(Property(*ab, "P12"), "12") << "Name, Long, Dup and thirteen more";
    EXPECT_EQ(Property(*ab, "P13"), "<none>");
}

// A new run builds its result aside and replaces the table at the end. Until then readers get the
// earlier value, and the status is their one sign that a newer run is under way.
TEST_F(ABTestingRun, WhileARunIsUnderWayThePreviousRunsValuesStayReadableWithStatusOne) {
    u32 status = 99;
    EXPECT_EQ(Property(*ab, "Name", &status), "<none>");
    EXPECT_EQ(status, u32(ABTesting::kNeverStarted));
    sdk.memberships[kAccount] = {1};
    ASSERT_TRUE(Run(*ab, GroupFile({{"1", "1", "Alpha"}})));
    EXPECT_EQ(Property(*ab, "Name", &status), "Alpha");
    EXPECT_EQ(status, u32(ABTesting::kDone));

    Ready();
    EXPECT_EQ(Property(*ab, "Name", &status), "Alpha");
    EXPECT_EQ(status, u32(ABTesting::kRunning));
    Frame(*ab);
    Give(*ab, GroupFile({{"1", "1", "Beta"}}));
    // The new file has been read by now, and still "Alpha" is what readers get: reading the file
    // does not publish its values.
    Frame(*ab);
    EXPECT_EQ(Property(*ab, "Name", &status), "Alpha");
    EXPECT_EQ(status, u32(ABTesting::kRunning));
    for (int i = 0; i < 10; ++i) Frame(*ab);
    EXPECT_EQ(Property(*ab, "Name", &status), "Beta");
    EXPECT_EQ(status, u32(ABTesting::kDone));
}

// A run that gets no usable file still ends as done, with an empty table. The first case hands
// over a valid file together with an error code, so the error has to be looked at before the
// bytes.
TEST_F(ABTestingRun, AFailedDownloadOrAFileWithoutARootEndsTheRunEmpty) {
    const struct {
        const char* what;
        std::string file;
        u32 error;
    } cases[] = {
        {"download error", GroupFile({{"1", "1", "X"}}), DOWNLOAD_NOT_FOUND},
        {"no element", "   ", 0},
        {"not XML", "<<<", 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sdk.memberships[kAccount] = {1};
        // A good run comes first to fill the table, so finding it empty later shows that the
        // failed run cleared it.
        ASSERT_TRUE(Run(*ab, GroupFile({{"1", "1", "Before"}})));
        ASSERT_EQ(Property(*ab, "Name"), "Before");
        sdk.tasks.clear();
        ASSERT_TRUE(Run(*ab, c.file, c.error));
        EXPECT_EQ(ab->GetPropertyCount(), 0u);
        EXPECT_EQ(Property(*ab, "Name"), "<none>");
    }
}

TEST_F(ABTestingRun, ARunWithoutAChoiceJoinsNothingAndLeavesTheTableEmpty) {
    sdk.memberships[kAccount] = {1};
    ASSERT_TRUE(Run(*ab, GroupFile({{"1", "1", "Chosen"}})));
    ASSERT_EQ(Property(*ab, "Name"), "Chosen");
    sdk.memberships.clear();
    sdk.counts = {{1, 5}};
    sdk.tasks.clear();
    // The ratio is 0 and the group has 5 members, so its score is 0 - 5 = -5 and nothing is
    // chosen. The group id left from the first run must not be taken for this run's choice.
    ASSERT_TRUE(Run(*ab, GroupFile({{"1", "0", "Chosen"}})));
    EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{"groups " + User(), "count 1"}))
        << "the earlier run's group is not joined again";
    EXPECT_FALSE(ab->HasChosenGroup());
    EXPECT_EQ(ab->GetPropertyCount(), 0u);
}

// The list holds 32 groups, but the divisor is the sum over all 40, so a listed share is 1/40.
// With no members anywhere all scores are 0 and the first is joined: one membership call, 32
// counts and one join.
TEST_F(ABTestingRun, MoreThanThirtyTwoGroupsListThirtyTwoButAllCountTowardsTheSum) {
    std::vector<SGroup> file;
    for (int i = 1; i <= 40; ++i) file.push_back({std::to_string(i), "1"});
    ASSERT_TRUE(Run(*ab, GroupFile(file)));
    EXPECT_EQ(ab->GetListedCount(), 32u);
    EXPECT_FLOAT_EQ(ab->GetShare(0), 1.0f / 40.0f);
    EXPECT_EQ(ab->GetMemberCountCount(), 32u);
    EXPECT_EQ(sdk.Calls().size(), 1u + 32u + 1u);
}

// Starts a second run while the first still has a count pending. Equal counts would have led the
// old run to A, the first of a tie, so ending on B shows that the result comes from the new run's
// memberships.
TEST_F(ABTestingRun, AReadyEventRestartsTheRunAndTheOldTaskWritesNothing) {
    sdk.counts = {{1, 3}, {2, 3}};
    Ready();
    Frame(*ab);
    Give(*ab, GroupFile({{"1", "1", "A"}, {"2", "1", "B"}}));
    // Stop answering: the first count stays pending.
    ab->Update(0.016f);  // read the file
    groups->Update(0.016f);
    sdk.Answer();        // the memberships
    ab->Update(0.016f);  // none listed: counting
    ab->Update(0.016f);  // the first count task
    groups->Update(0.016f);
    ASSERT_EQ(ab->GetState(), u32(ABTesting::kCountingMembers));
    // The raw pointer stays valid because the SDK's list keeps a reference to the task, even as
    // the list grows.
    CTestTask* pending = sdk.tasks.back().Get();
    ASSERT_EQ(pending->call, "count");

    Ready();
    EXPECT_EQ(ab->GetState(), u32(ABTesting::kStart));
    EXPECT_EQ(ab->GetStatus(), u32(ABTesting::kRunning));
    sdk.memberships[kAccount] = {2};
    // The event only resets the state; the old task is cancelled by the update that follows it.
    Frame(*ab);
    EXPECT_TRUE(pending->cancelled) << "the old run's task is called off";
    Give(*ab, GroupFile({{"1", "1", "A"}, {"2", "1", "B"}}));
    for (int i = 0; i < 20 && ab->GetState() != ABTesting::kIdle; ++i) Frame(*ab);
    EXPECT_EQ(Property(*ab, "Name"), "B");
    EXPECT_EQ(ab->GetChosenGroup(), 2u);
}

// Without a client each task ends as not started and its count is taken as 0. With no members in
// total, shares no longer matter: A wins as the first to score 0, although its ratio is 0.
TEST_F(ABTestingRun, OfflineTasksEndNotStartedAndCountNobody) {
    groups->SetClient(nullptr);
    ASSERT_TRUE(Run(*ab, GroupFile({{"1", "0", "A"}, {"2", "1", "B"}})));
    EXPECT_TRUE(sdk.tasks.empty());
    EXPECT_EQ(ab->GetMemberCountCount(), 2u);
    EXPECT_EQ(Property(*ab, "Name"), "A") << "no members anywhere: both score 0 and the first is kept";
}

// Uses no fixture, so the event manager is started and shut down here. The inner scope makes sure
// the feature and the registry are gone before that shutdown.
TEST(ABTestingAlone, WithoutTheUserGroupServiceOrTheDownloadQueueTheRunEndsUnchosen) {
    ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    {
        ServiceRegistry registry;
        ABTesting ab;
        ab.Initialise(nullptr);
        EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
        ab.Update(0.016f);
        EXPECT_EQ(ab.GetState(), u32(ABTesting::kApply)) << "no queue: as a failed download";
        ab.Update(0.016f);
        EXPECT_EQ(ab.GetStatus(), u32(ABTesting::kDone));

        // The file given all the same: no service to ask, nothing chosen.
        EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
        ab.Update(0.016f);
        Give(ab, GroupFile({{"1", "1", "A"}}));
        for (int i = 0; i < 10 && ab.GetState() != ABTesting::kIdle; ++i) ab.Update(0.016f);
        EXPECT_EQ(ab.GetState(), u32(ABTesting::kIdle));
        EXPECT_EQ(ab.GetStatus(), u32(ABTesting::kDone));
        EXPECT_FALSE(ab.HasChosenGroup());
        EXPECT_EQ(ab.GetPropertyCount(), 0u);
        ab.Shutdown();
    }
    EventManager::Instance().Shutdown();
}

// The writer alternates between two names while another thread reads without pause. A value put
// together from two runs would match neither name. Finding no property at all is allowed, as it
// happens before the first run ends.
TEST_F(ABTestingRun, ReadersOnOtherThreadsSeeWholeValues) {
    sdk.memberships[kAccount] = {1};
    std::atomic<bool> stop{false};
    std::atomic<u32> bad{0}, reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            ABTesting::CValue value;
            u32 status = 0;
            if (ab->GetProperty("Name", status, value)) {
                const std::string v = value.c_str();
                if (v != "Alpha" && v != "Bravo") bad.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    for (int run = 0; run < 20; ++run) ASSERT_TRUE(Run(*ab, GroupFile({{"1", "1", run % 2 ? "Bravo" : "Alpha"}})));
    while (reads.load() < 100) std::this_thread::yield();
    stop = true;
    // The reader uses the feature and these local counters by reference, so it is joined before
    // either can go away.
    reader.join();
    EXPECT_EQ(bad.load(), 0u);
}

// Covers the path that Give bypasses in the other tests: the queue is pointed at a real local
// server and its completion reaches the feature through the queue's own update.
TEST_F(ABTestingRun, TheGroupFileIsFetchedThroughTheFilteredDownloadQueue) {
    TempDir dir;
    NginxServer server{dir.Path() / "nginx"};
    ASSERT_TRUE(server.Running());
    server.Put("001_a_b_testing.xml", GroupFile({{"3", "1", "Served", "<ABTestBooster>555</ABTestBooster>"}}));
    SDownloadSettings s;
    s.baseUrl = server.Base();
    s.timeoutMs = 1500;
    downloads->Queue().Configure(s);
    sdk.memberships[kAccount] = {3};
    Ready();
    // Ready has already moved the state off idle, so the loop runs. It gives up after 1000 rounds
    // of 5 ms, about five seconds.
    for (int i = 0; i < 1000 && ab->GetState() != ABTesting::kIdle; ++i) {
        Frame(*ab);
        downloads->Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(ab->GetStatus(), u32(ABTesting::kDone));
    EXPECT_EQ(Property(*ab, "ABTestBooster"), "555");
}

TEST_F(ABTestingRun, ShutdownStopsListeningToTheReadyEvent) {
    // TearDown shuts the same feature down again, so a second Shutdown has to be harmless.
    ab->Shutdown();
    Ready();
    EXPECT_EQ(ab->GetState(), u32(ABTesting::kIdle));
    EXPECT_EQ(ab->GetStatus(), u32(ABTesting::kNeverStarted));
}

// The user-group service on its own.
class UserGroupService : public ::testing::Test {
protected:
    // The service is used without a registry, so nothing updates it but the tests, and a task
    // moves on exactly when a test calls Update.
    void SetUp() override {
        service.Initialise(nullptr);
        service.SetClient(&sdk);
    }
    void TearDown() override { service.Shutdown(); }
    UserGroup service;
    CTestUserGroups sdk;
};

// Follows three tasks through their life: new when created, running after one update, succeeded in
// the update after the SDK has answered. The results go into the caller's variables, which
// therefore have to outlive the tasks.
TEST_F(UserGroupService, TasksStartOnTheNextUpdateAndEndWithTheirResults) {
    SUserGroupList list;
    u64 count = 0;
    Pointer<WaitableOnlineTask> a = service.CreateGetGroupsTask(CCorventUserID{7}, &list);
    Pointer<WaitableOnlineTask> b = service.CreateCountMembersTask(11, &count);
    Pointer<WaitableOnlineTask> c = service.CreateJoinTask(11, CCorventUserID{7});
    EXPECT_EQ(a->GetState(), u32(WaitableOnlineTask::kNew));
    EXPECT_TRUE(sdk.tasks.empty()) << "nothing starts before the update";
    EXPECT_EQ(service.GetTaskCount(), 3u);
    service.Update(0.016f);
    EXPECT_EQ(sdk.Calls(), (std::vector<std::string>{"groups user 7", "count 11", "join 11 user 7"}));
    EXPECT_EQ(a->GetState(), u32(WaitableOnlineTask::kRunning));
    EXPECT_FALSE(a->IsDone());
    sdk.memberships[7] = {5, 6};
    // Larger than 32 bits, so a count narrowed on the way would not match below.
    sdk.counts[11] = 1234567890123ull;
    sdk.Answer();
    service.Update(0.016f);
    for (const Pointer<WaitableOnlineTask>& t : {a, b, c}) {
        EXPECT_TRUE(t->IsDone());
        EXPECT_EQ(t->GetState(), u32(WaitableOnlineTask::kSucceeded));
        t->Wait();
    }
    EXPECT_EQ(service.GetTaskCount(), 0u);
    ASSERT_EQ(list.m_uCount, 2u);
    EXPECT_EQ(list.m_auIds[1], 6u);
    EXPECT_EQ(count, 1234567890123ull);
    // The service dropped its reference when the task ended, and the copies made for the loop
    // above are gone, so one is left.
    EXPECT_EQ(a->GetRefCount(), 1) << "the caller's reference keeps the task";
}

// The id array ends at index 31. Of 40 memberships the first 32 are kept, and the rest must not be
// written past the end or counted.
TEST_F(UserGroupService, AUserInMoreThanThirtyTwoGroupsYieldsExactlyThirtyTwo) {
    for (u64 g = 1; g <= 40; ++g) sdk.memberships[7].push_back(g);
    SUserGroupList list;
    Pointer<WaitableOnlineTask> t = service.CreateGetGroupsTask(CCorventUserID{7}, &list);
    service.Update(0.016f);
    sdk.Answer();
    service.Update(0.016f);
    EXPECT_EQ(list.m_uCount, 32u);
    EXPECT_EQ(list.m_auIds[31], 32u);
}

TEST_F(UserGroupService, AFailedTaskKeepsItsErrorAndWritesNoResult) {
    // A starting value of 77 shows whether the variable was touched. The failed task even carries
    // a result of 5, which has to be ignored because of its status.
    u64 count = 77;
    Pointer<WaitableOnlineTask> t = service.CreateCountMembersTask(3, &count);
    service.Update(0.016f);
    sdk.tasks[0]->status = LK_FAILED;
    sdk.tasks[0]->error = LK_INVALID_USERGROUP_ID;
    sdk.tasks[0]->results = {5};
    service.Update(0.016f);
    EXPECT_TRUE(t->IsDone());
    EXPECT_EQ(t->GetState(), u32(WaitableOnlineTask::kFailed));
    EXPECT_EQ(t->GetError(), u32(LK_INVALID_USERGROUP_ID));
    EXPECT_EQ(count, 77u);
}

TEST_F(UserGroupService, WithoutTheSdkClientATaskIsDoneNotStartedAfterOneUpdate) {
    service.SetClient(nullptr);
    SUserGroupList list;
    Pointer<WaitableOnlineTask> t = service.CreateGetGroupsTask(CCorventUserID{7}, &list);
    service.Update(0.016f);
    EXPECT_TRUE(t->IsDone());
    EXPECT_EQ(t->GetState(), u32(WaitableOnlineTask::kNotStarted));
    EXPECT_EQ(service.GetTaskCount(), 0u);
    EXPECT_TRUE(sdk.tasks.empty());
}

// The thread may reach Wait before or after the task ends, and has to return either way. The three
// further waits show that a waiter does not use up the signal.
TEST_F(UserGroupService, WaitingOnASignalledTaskReturnsAtOnceForEveryWaiter) {
    u64 count = 0;
    Pointer<WaitableOnlineTask> t = service.CreateCountMembersTask(3, &count);
    service.Update(0.016f);
    std::thread waiter([&] { t->Wait(); });
    sdk.counts[3] = 9;
    sdk.Answer();
    service.Update(0.016f);
    waiter.join();
    for (int i = 0; i < 3; ++i) t->Wait();
    EXPECT_EQ(count, 9u);
}

// Shutdown has to signal the tasks as well as cancel them, or a thread in Wait would never wake.
// The callers' references keep both tasks readable afterwards.
TEST_F(UserGroupService, ShutdownCancelsAndSignalsTheRunningTasks) {
    SUserGroupList list;
    u64 count = 0;
    Pointer<WaitableOnlineTask> a = service.CreateGetGroupsTask(CCorventUserID{7}, &list);
    Pointer<WaitableOnlineTask> b = service.CreateCountMembersTask(3, &count);
    service.Update(0.016f);
    service.Shutdown();
    for (const Pointer<WaitableOnlineTask>& t : {a, b}) {
        EXPECT_TRUE(t->IsDone());
        EXPECT_EQ(t->GetState(), u32(WaitableOnlineTask::kCancelled));
    }
    EXPECT_TRUE(sdk.tasks[0]->cancelled);
    EXPECT_EQ(service.GetTaskCount(), 0u);
    // A late answer skips the cancelled tasks, and the service no longer holds any, so the
    // caller's list stays empty.
    sdk.Answer();
    EXPECT_EQ(list.m_uCount, 0u);
}
