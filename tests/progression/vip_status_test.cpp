// The VIP status over the real components: its parameters from a definitions
// database on disk, the player's own row through a real adapter over the
// leaderboard service online against the tests' lobby server, its values in the telemetry directory
// through the score telemetry bridge, the rewards notifications through
// the event manager, and the feature found in the service registry by the
// gameponent the type registry makes.
#include "game/rules/vip_status.h"

#include "channel/channel_features.h"
#include "core/type/type_info.h"
#include "game/payload/payload_cast.h"
#include "game/rules/goals/qbtv_data_types.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/types/gameplay_registration.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "storage/sql/database.h"
#include "tests/scoringlink/score_session_fixture.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/wall_wait.h"

#include <sqlite3.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using lbtest::CLeaderboardLobby;
constexpr u32 kUser = 1;  // the fixture's known user
// Written into the definitions as text and expected back in the lobby request, which ties the read
// of the row to the loaded parameter.
constexpr i32 kBoard = 77;
constexpr u32 kMax = 40;

// What the VIP events carried.
struct SVipPost {
    // A payload of another kind leaves these fields at their defaults, so a zero here can also
    // mean that the event carried no status.
    std::string name;
    std::string action;
    u32 granted = 0;
    u32 total = 0;
    bool hasPackId = false;
    u32 packId = 0;
    // An online-error dialog's kind, word and texts.
    i32 dialogKind = 0;
    i32 dialogWord = 0;
    std::string message;
    std::string option;
};

// One handler serves the three events. The index of the name in kNames is given as the
// subscription's context and comes back in On, which turns it into the name again.
class CVipRecorder {
public:
    static constexpr const char* kNames[] = {VIPStatus::kStatusUpdated, VIPStatus::kOpenPackRequested, "ERROR_ONLINE"};
    CVipRecorder() {
        // The bound has to equal the length of kNames: a smaller one leaves a name unheard, a
        // larger one reads past the array.
        for (u32 i = 0; i < 3; ++i) EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CVipRecorder::On), i);
    }
    ~CVipRecorder() {
        // The delegate is built anew from the same object and method. The subscriptions have to go
        // here because they point at this object.
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CVipRecorder::On));
    }
    // Returns copies, so a result stays usable after the test clears posts for its next step.
    std::vector<SVipPost> Named(const char* name) const {
        std::vector<SVipPost> out;
        for (const SVipPost& p : posts)
            if (p.name == name) out.push_back(p);
        return out;
    }
    std::vector<SVipPost> posts;

private:
    // Runs while the event is delivered. It copies the texts into strings of its own, so a record
    // does not depend on the payload once the handler returns.
    void On(u32 context, u32 kind, u32, uptr value) {
        SVipPost p;
        p.name = kNames[context];
        // The casts give null for a payload of another kind. At most the matching block fills its
        // fields, and an event with no known payload is still recorded by name.
        if (const auto* s = PayloadAs<CRewardsProcessEventData_VIPStatus>(kind, value)) {
            p.action = s->Action.c_str();
            p.granted = s->GrantedStatus;
            p.total = s->TotalStatus;
        }
        if (const auto* r = PayloadAs<CVIPRequestVipPackEventData>(kind, value)) {
            p.hasPackId = r->m_bHasPackId;
            p.packId = r->m_uPackId;
        }
        if (const auto* e = PayloadAs<CEventDataOnlineError>(kind, value)) {
            // The dialog's message is taken from m_szOptionKey and its option from
            // m_szDescriptionKey; the case of the failed read compares both texts.
            p.dialogKind = e->m_iSource;
            p.dialogWord = e->m_iValueD;
            p.message = e->m_szOptionKey.c_str();
            p.option = e->m_szDescriptionKey.c_str();
        }
        posts.push_back(p);
    }
};

// Writes the GameParameter table from rows, a list of SQL tuples such as ('Other',1,'5'). An empty
// string gives a table with no rows.
void MakeDefinitions(const std::string& path, const std::string& rows) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Dropping the table first lets a later case write its own rows into the same file, which
    // stays on disk between runs.
    const std::string sql = "DROP TABLE IF EXISTS GameParameter;"
                            "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);" +
                            (rows.empty() ? std::string() : "INSERT INTO GameParameter VALUES" + rows + ";");
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
}

// The caller of an open-pack request: every call of its callback.
struct SCaller {
    // Keeps each error in order, so a test sees how often the callback ran as well as what it was
    // given.
    std::vector<u32> errors;
    void On(u32 error) { errors.push_back(error); }
    IVIPStatus::Callback Delegate() { return IVIPStatus::Callback(this, &SCaller::On); }
};

// Holds the parts around one feature: the lobby that answers its reads, the database its
// parameters come from, the game data that stores them and a recorder of what it posts. The
// session's registry, services, tracker, bridge and directory come from the base fixture.
class VIPStatusTest : public ScoreSessionTest {
protected:
    void SetUp() override {
        ScoreSessionTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be asked for here before anything is built on it.
        if (HasFatalFailure()) return;
        services.SetPrimaryUser(kUser);
        ASSERT_NO_FATAL_FAILURE(lobby.Start(&registry, kUser));
        recorder.emplace();
        manager = new CDatabaseDownloadManager();
        // RegisterFeature takes the address of an IRegistered pointer, so the derived pointer is
        // converted into a local of that type first.
        IRegistered* r = manager;
        ASSERT_EQ(registry.RegisterFeature(CDatabaseDownloadManager::kKey, &r), 1u);
        game = std::make_unique<CGameData>();
        // A new CGameData needs its source before the parameters are updated; NewRun repeats this
        // for the one it makes.
        game->GetParameters().SetSource(&source);
    }
    void TearDown() override {
        // The feature goes while the services it used still stand; one in
        // the registry is torn down first, as the game does.
        owned.reset();
        if (VIPStatus* registered = VIPStatus::Find()) registered->Teardown();
        lobby.Stop();
        registry.Shutdown();
        game.reset();
        ScoreSessionTest::TearDown();
    }

    // A new run of the game: a new registry's features, game data and
    // inventory database.
    void NewRun() {
        // The feature goes before the game data because its destructor removes its listener from
        // the parameter store. The pump comes before the clearing, so posts delivered while the
        // old run ends do not count in the next one.
        owned.reset();
        game.reset();
        db.Close();
        Drain();
        Pump();
        recorder->posts.clear();
        game = std::make_unique<CGameData>();
        game->GetParameters().SetSource(&source);
    }
    // The definitions' parameters arrive in the game parameter store.
    void LoadParameters(const std::string& rows) {
        // The order matters: the inventory database has to be open before the definitions can be
        // attached to it, and the attach has to finish before the database is published to the
        // parameter store's side.
        MakeDefinitions(dir.File("defs.db"), rows);
        db.Open(dir.File("inventory.db").c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        Drain();
        ASSERT_TRUE(db.IsOpen());
        db.Execute(("ATTACH '" + dir.File("defs.db") + "' AS Definitions;").c_str());
        Drain();
        manager->AnnounceInitialised();
        Post("EVENT_QBTV_INVENTORY_UPDATED");
        Pump();
        manager->Publish(&db);
        // Update and Drain alternate, so a database request made in one round is finished before
        // the next. Four rounds have to be enough for the store to report its parameters.
        for (int i = 0; i < 4; ++i) {
            game->GetParameters().Update();
            Drain();
        }
        ASSERT_TRUE(game->GetParameters().HasParameters());
    }
    void LoadDefaultParameters() {
        // Gives the board as '77' and the maximum as '40', each with the type code it is read as.
        // With another type's code the feature falls back to its default, as the parameters test
        // shows.
        LoadParameters("('VIP.LeaderboardId'," + std::to_string(CDefaultQBTVDataTypeInt::kTypeCode) + ",'" +
                       std::to_string(kBoard) + "'),('VIP.MaxStatus'," +
                       std::to_string(CDefaultQBTVDataTypeUInt::kTypeCode) + ",'" +
                       std::to_string(kMax) + "')");
    }
    void Drain() {
        // Requests finish on a worker, so this thread keeps calling db.Update() until none is
        // pending or the wait gives up.
        EXPECT_TRUE(WaitWallTime([this] { return !db.HasPendingRequests(); }, [this] { db.Update(); }))
            << "the database worker did not finish";
    }

    // The feature as the game makes it at boot; the test keeps it.
    VIPStatus& Feature() {
        // Made at the first call and the same object afterwards, so a test can call Start on it
        // repeatedly. Resetting owned ends it, and the next call makes a new one.
        if (!owned) owned = std::make_unique<VIPStatus>();
        return *owned;
    }
    // The feature in the registry, where the gameponent looks for it.
    VIPStatus& RegisteredFeature() {
        // Not kept in owned: TearDown reaches this one through VIPStatus::Find() and tears it down
        // there. Holding it in both places would give it two owners.
        auto* f = new VIPStatus();
        IRegistered* r = f;
        EXPECT_EQ(registry.RegisterFeature(VIPStatus::kKey, &r), 1u);
        return *f;
    }
    // The lobby goes first, so what its answer makes the feature post is delivered by the pump of
    // the same frame.
    void Frame() {
        lobby.Frame();
        Pump();
    }
    // The start's read of the player's own row, answered with this status,
    // with no row (-1) or failed on every attempt (-2).
    void AnswerOwnRow(i64 status) {
        // A frame has to pass before the read started by Start is looked for in the lobby.
        Frame();
        ASSERT_TRUE(lobby.HasPending());
        EXPECT_EQ(lobby.Pending().bytes, lbtest::Request(3, lbtest::Wire().u32(kBoard).u64(CLeaderboardLobby::kAccount)))
            << "the local user's own row";
        if (status == -2) {
            // The bound is inclusive: the first attempt and then kRetryLimit retries, so a limit
            // of n takes n + 1 failed answers.
            for (u32 attempt = 0; attempt <= VIPStatus::kRetryLimit; ++attempt) {
                ASSERT_TRUE(lobby.HasPending()) << attempt;
                lobby.Complete(false, LK_NO_STATS_FOR_USER);
                // Two frames after each failure leave room for the feature to see it and for the
                // next attempt to reach the lobby.
                Frame();
                Frame();
            }
            EXPECT_FALSE(lobby.HasPending()) << "no attempt past the retry limit";
            return;
        }
        lobby.SetAnswerRows(status == -1 ? 0 : 1, 1);
        // For -1 the column becomes 4294967295, but the answer has 0 rows. A feature that read the
        // column anyway would not end at the expected status 0.
        lobby.SetAnswerColumns(lbtest::Wire().u32(u32(status)));
        lobby.Complete(true);
        Frame();
    }
    // A started feature whose own row held this status.
    VIPStatus& Started(u32 status) {
        // Brings the feature to the state after boot. Clearing the posts drops the announcement of
        // the first status, so tests count from zero. The status widens to i64 without a sign, so
        // no u32 is taken for the -1 or -2 answers.
        LoadDefaultParameters();
        VIPStatus& f = Feature();
        f.Start();
        AnswerOwnRow(status);
        recorder->posts.clear();
        return f;
    }
    // The same group name identifies the session in the tracker and the values in the telemetry
    // directory.
    CFixedString<85> Group() const { return CScoreTelemetryBridge::GroupOf(kUser, VIPStatus::kSession); }
    // The flag found tells a value that is missing from one that is registered and 0.
    u32 Telemetry(const char* name, bool& found) { return directory->GetValueUInt32(name, Group().c_str(), found); }

    // Numbers the items from 100: {2, 3} gives the pairs (100, 2) and (101, 3) and a count of 2.
    // An empty list opens a pack that burned nothing, which completes a request without adding to
    // the status.
    void PackOpened(bool withStatus, std::initializer_list<u32> burned) {
        CRewardsProcessEventData_VIPPackOpened pack;
        pack.OpenedWithStatus = withStatus ? 1 : 0;
        u32 item = 100;
        for (u32 b : burned) pack.ValuesA[pack.ValueCountA++] = CRewardsProcessEventData_VIPPackOpened::PackPair(item++, b);
        Post(VIPStatus::kPackNotification, &pack);
        // Pumped while the payload still stands on the stack, so its delivery falls within its
        // lifetime.
        Pump();
    }
    void StatusNotification(u32 granted, u32 total) {
        CRewardsProcessEventData_VIPStatus s;
        s.Action.Assign("VIPStatusGranted");
        s.GrantedStatus = granted;
        s.TotalStatus = total;
        Post(VIPStatus::kStatusNotification, &s);
        Pump();
    }

    CLeaderboardLobby lobby;
    CDatabaseDownloadManager* manager = nullptr;
    CDatabase db;
    // Keeps the address of db, so db is declared before it and is destroyed after it.
    CDatabaseParameterSource source{&db};
    std::unique_ptr<CGameData> game;
    std::unique_ptr<VIPStatus> owned;
    // Made once the event manager runs.
    std::optional<CVipRecorder> recorder;
};

TEST_F(VIPStatusTest, TheOwnRowSetsTheCurrentStatusAndAnnouncesIt) {
    const struct {
        const char* what;
        i64 answer;
        u32 status;
    } cases[] = {{"a row with status 7", 7, 7}, {"no row", -1, 0}, {"a read that fails", -2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadDefaultParameters();
        VIPStatus& f = Feature();
        f.Start();
        EXPECT_TRUE(f.IsStarted());
        ASSERT_NE(f.GetAdapter(), nullptr);
        EXPECT_EQ(f.GetAdapter()->GetMaxRetries(), VIPStatus::kRetryLimit);
        // The session and both values are looked at before the row is answered: the current status
        // is registered as 0 and the maximum already holds 40 from the parameters.
        Pump();
        EXPECT_TRUE(tracker.IsOpen(Group().c_str())) << "the session is announced";
        bool found = false;
        EXPECT_EQ(Telemetry(VIPStatus::kCurrentName, found), 0u);
        EXPECT_TRUE(found);
        EXPECT_EQ(Telemetry(VIPStatus::kMaxName, found), kMax);
        EXPECT_TRUE(found);

        AnswerOwnRow(c.answer);
        EXPECT_EQ(f.GetStatusValue().Get(), c.status);
        EXPECT_EQ(Telemetry(VIPStatus::kCurrentName, found), c.status);
        const auto posted = recorder->Named(VIPStatus::kStatusUpdated);
        // A missing row and a failed read are announced too, as a status of 0, so a listener hears
        // about the status in each of the three cases.
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].action, "VIPStatusGranted");
        EXPECT_EQ(posted[0].granted, c.status);
        EXPECT_EQ(posted[0].total, c.status);
        // The read's id is given up after a failure as well as after an answer.
        EXPECT_EQ(f.GetPendingRead(), CVIPLeaderboardAdapter::kInvalidId);
        // A read that failed for good asks the player to check the
        // connection, with the feature's word and option.
        const auto dialogs = recorder->Named("ERROR_ONLINE");
        if (c.answer == -2) {
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].dialogKind, 6);
            EXPECT_EQ(dialogs[0].dialogWord, 2);
            EXPECT_EQ(dialogs[0].message, "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR");
            EXPECT_EQ(dialogs[0].option, VIPStatus::kRetryOption);
        } else {
            EXPECT_TRUE(dialogs.empty());
        }

        // Ends this case's feature, so that the next case starts with a new one and reads the row
        // again through the same lobby.
        NewRun();
        EXPECT_FALSE(tracker.IsOpen(Group().c_str())) << "the session closes when the feature goes";
    }
}

TEST_F(VIPStatusTest, AnOpenedPackResetsTheStatusWhenItSaysSoAndAddsWhatWasBurned) {
    VIPStatus& f = Started(7);
    // The reset comes first and the burned values are added to it: 7 goes to 0, which is
    // announced, and then 0 + 2 + 3 gives 5. Adding before the reset would lose the 5.
    PackOpened(true, {2, 3});
    auto posted = recorder->Named(VIPStatus::kStatusUpdated);
    ASSERT_EQ(posted.size(), 1u) << "only the reset is announced";
    EXPECT_EQ(posted[0].granted, 0u);
    EXPECT_EQ(posted[0].total, 0u);
    EXPECT_EQ(f.GetStatusValue().Get(), 5u);
    bool found = false;
    EXPECT_EQ(Telemetry(VIPStatus::kCurrentName, found), 5u);

    recorder->posts.clear();
    PackOpened(false, {2, 3});
    // Without the reset the values go on top of what was there: 5 + 2 + 3.
    EXPECT_EQ(f.GetStatusValue().Get(), 10u);
    EXPECT_TRUE(recorder->Named(VIPStatus::kStatusUpdated).empty()) << "the addition is not announced";

    // The sum wraps around at 32 bits.
    PackOpened(false, {0xFFFFFFFFu, 1});
    // 10 + 0xFFFFFFFF wraps to 9, and 9 + 1 gives 10 again. A sum held at the largest value would
    // not come back to 10.
    EXPECT_EQ(f.GetStatusValue().Get(), 10u);
}

TEST_F(VIPStatusTest, AStatusNotificationSetsTheTotalAndIsForwardedUnchanged) {
    VIPStatus& f = Started(3);
    CRewardsProcessEventData_VIPStatus s;
    s.Action.Assign("Custom");
    s.GrantedStatus = 4;
    // The total differs from the old status plus the grant, 3 + 4 = 7, so a status of 12 shows
    // that the total is taken as given.
    s.TotalStatus = 12;
    Post(VIPStatus::kStatusNotification, &s);
    Pump();
    EXPECT_EQ(f.GetStatusValue().Get(), 12u);
    bool found = false;
    EXPECT_EQ(Telemetry(VIPStatus::kCurrentName, found), 12u);
    const auto posted = recorder->Named(VIPStatus::kStatusUpdated);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].action, "Custom");
    EXPECT_EQ(posted[0].granted, 4u);
    EXPECT_EQ(posted[0].total, 12u);

    // Any other payload is not taken.
    CRewardsProcessEventData_VIPPackOpened other;
    Post(VIPStatus::kStatusNotification, &other);
    Pump();
    EXPECT_EQ(f.GetStatusValue().Get(), 12u);
    // The count still includes the first notification alone: the wrong payload is neither stored
    // nor forwarded.
    EXPECT_EQ(recorder->Named(VIPStatus::kStatusUpdated).size(), 1u);
}

TEST_F(VIPStatusTest, ARequestIsSentOnceAndItsCallbackRunsEveryFrameUntilCleared) {
    VIPStatus& f = Started(0);
    SCaller caller;
    EXPECT_EQ(f.RequestOpenVipPack(caller.Delegate(), 31), IVIPStatus::kRequestSent);
    EXPECT_EQ(f.GetOpenVipPackState(), SVIPPackRequest::kPending);
    Pump();
    auto asked = recorder->Named(VIPStatus::kOpenPackRequested);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].hasPackId);
    EXPECT_EQ(asked[0].packId, 31u);

    SCaller second;
    // Refused as busy, yet its callback takes the place of the first caller's. That is why the
    // results further down reach second and not caller.
    EXPECT_EQ(f.RequestOpenVipPack(second.Delegate()), IVIPStatus::kRequestBusy);
    Pump();
    EXPECT_EQ(recorder->Named(VIPStatus::kOpenPackRequested).size(), 1u) << "the second posts nothing";

    f.Poll();
    EXPECT_TRUE(caller.errors.empty()) << "nothing while pending";
    // Any pack record completes the pending request; this one carries no burned values, so the
    // status stays as it was.
    PackOpened(false, {});
    EXPECT_EQ(f.GetOpenVipPackState(), SVIPPackRequest::kSucceeded);
    EXPECT_EQ(f.GetOpenVipPackError(), 0u);
    // Poll does not consume the result: three polls give three calls with error 0, until the
    // request is cleared.
    for (int frame = 0; frame < 3; ++frame) f.Poll();
    // The last callback given is the one called.
    EXPECT_TRUE(caller.errors.empty());
    EXPECT_EQ(second.errors, (std::vector<u32>{0, 0, 0}));
    EXPECT_EQ(f.RequestOpenVipPack(caller.Delegate()), IVIPStatus::kRequestBusy) << "not cleared yet";

    f.ClearOpenVipPackRequest();
    EXPECT_EQ(f.GetOpenVipPackState(), SVIPPackRequest::kNone);
    f.Poll();
    EXPECT_EQ(second.errors.size(), 3u) << "no call once cleared";

    recorder->posts.clear();
    EXPECT_EQ(f.RequestOpenVipPack(caller.Delegate()), IVIPStatus::kRequestSent);
    Pump();
    asked = recorder->Named(VIPStatus::kOpenPackRequested);
    ASSERT_EQ(asked.size(), 1u);
    // Without an id the payload says so in its flag, and its id holds the value for no pack.
    EXPECT_FALSE(asked[0].hasPackId);
    EXPECT_EQ(asked[0].packId, CVIPRequestVipPackEventData::kNoPackId);
}

TEST_F(VIPStatusTest, AnInvalidRequestIsRefusedAndAPendingOneWinsOverTheRefusal) {
    VIPStatus& f = Started(0);
    SCaller caller;
    const struct {
        const char* what;
        bool callback;
        bool withId;
        // The id 0xFFFFFFFF is refused even with a callback; a request payload made with defaults
        // holds this same value while its flag says that there is no pack.
        u32 packId;
    } invalid[] = {{"no callback", false, false, 0}, {"no callback with a pack", false, true, 3},
                   {"pack id 0xFFFFFFFF", true, true, 0xFFFFFFFFu}};
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.what);
        const IVIPStatus::Callback cb = c.callback ? caller.Delegate() : IVIPStatus::Callback();
        const u32 r = c.withId ? f.RequestOpenVipPack(cb, c.packId) : f.RequestOpenVipPack(cb);
        EXPECT_EQ(r, IVIPStatus::kRequestRefused);
        // A refusal leaves no request behind, so the next case and the good request after the loop
        // find the feature free.
        EXPECT_EQ(f.GetOpenVipPackState(), SVIPPackRequest::kNone);
    }
    Pump();
    EXPECT_TRUE(recorder->Named(VIPStatus::kOpenPackRequested).empty());

    ASSERT_EQ(f.RequestOpenVipPack(caller.Delegate()), IVIPStatus::kRequestSent);
    // The pending request is looked at before the callback: with none pending the same call is
    // refused.
    EXPECT_EQ(f.RequestOpenVipPack(IVIPStatus::Callback()), IVIPStatus::kRequestBusy);
    // The empty callback kept the caller's.
    PackOpened(false, {});
    f.Poll();
    EXPECT_EQ(caller.errors, (std::vector<u32>{0}));
}

TEST_F(VIPStatusTest, APackNotificationWithoutAPackRecordFailsTheRequestWithError2) {
    VIPStatus& f = Started(6);
    SCaller caller;
    ASSERT_EQ(f.RequestOpenVipPack(caller.Delegate()), IVIPStatus::kRequestSent);
    // The pack notification arrives with a status payload. The request must not stay pending after
    // it, or its caller would wait on an answer that had already come.
    CRewardsProcessEventData_VIPStatus wrong;
    Post(VIPStatus::kPackNotification, &wrong);
    Pump();
    EXPECT_EQ(f.GetOpenVipPackState(), SVIPPackRequest::kFailed);
    EXPECT_EQ(f.GetOpenVipPackError(), VIPStatus::kBadPackError);
    f.Poll();
    f.Poll();
    // A failure is repeated on each poll just as a success is, here twice for two polls.
    EXPECT_EQ(caller.errors, (std::vector<u32>{2, 2}));
    EXPECT_EQ(f.GetStatusValue().Get(), 6u) << "the status is left alone";
    f.ClearOpenVipPackRequest();
    EXPECT_EQ(f.GetOpenVipPackError(), 0u);
}

TEST_F(VIPStatusTest, TheFeatureGoingWithARequestPendingLeavesNoSharedResult) {
    // Taken as a baseline, so results that are alive for other reasons do not disturb the count.
    const i32 before = CRequestResultState::LiveCount();
    VIPStatus& f = Started(0);
    SCaller caller;
    ASSERT_EQ(f.RequestOpenVipPack(caller.Delegate()), IVIPStatus::kRequestSent);
    EXPECT_EQ(CRequestResultState::LiveCount(), before + 1);
    // Destroys the feature, after which f must not be used. The pending request's state goes with
    // it and the caller hears nothing.
    owned.reset();
    EXPECT_EQ(CRequestResultState::LiveCount(), before);
    EXPECT_TRUE(caller.errors.empty());
}

TEST_F(VIPStatusTest, ASecondStartAfterAStartedOneChangesNothing) {
    VIPStatus& f = Started(4);
    // Counted after the first read is answered, so a further call would have to come from the
    // second Start.
    const u32 calls = lobby.CallCount();
    f.Start();
    Frame();
    EXPECT_EQ(lobby.CallCount(), calls) << "no second read";
    EXPECT_FALSE(lobby.HasPending());
    EXPECT_EQ(f.GetStatusValue().Get(), 4u);
    StatusNotification(1, 9);
    // With two subscriptions this one notification would have been forwarded twice.
    EXPECT_EQ(recorder->Named(VIPStatus::kStatusUpdated).size(), 1u) << "subscribed once";
}

TEST_F(VIPStatusTest, AStartWithoutAUserOrParametersWaitsForTheNextStart) {
    VIPStatus& f = Feature();
    f.Start();  // the parameters are not loaded: leaderboard -1
    EXPECT_FALSE(f.IsStarted());
    // No adapter is made while the board is unknown, so no read can reach the lobby.
    EXPECT_EQ(f.GetAdapter(), nullptr);
    Frame();
    EXPECT_FALSE(lobby.HasPending());

    LoadDefaultParameters();
    // The parameters are there now, which leaves the missing user as the reason for not starting.
    services.SetPrimaryUser(CPlayerServices::kNoUser);
    f.Start();
    EXPECT_FALSE(f.IsStarted()) << "no active user";
    Frame();
    EXPECT_FALSE(lobby.HasPending());

    services.SetPrimaryUser(kUser);
    f.Start();
    EXPECT_TRUE(f.IsStarted());
    Pump();
    EXPECT_TRUE(tracker.IsOpen(Group().c_str()));
    // The two mirrors are the current status and the maximum. Three calls to Start could have
    // registered them repeatedly, but the count stays at 2.
    EXPECT_EQ(bridge.GetMirrorCount(), 2u) << "each value held once";
    AnswerOwnRow(8);
    EXPECT_EQ(f.GetStatusValue().Get(), 8u);
    recorder->posts.clear();
    StatusNotification(1, 9);
    EXPECT_EQ(recorder->Named(VIPStatus::kStatusUpdated).size(), 1u) << "the earlier starts left one subscription";
    bool found = false;
    EXPECT_EQ(Telemetry(VIPStatus::kCurrentName, found), 9u);
}

TEST_F(VIPStatusTest, AFeatureThatNeverStartedLeavesItsSessionAndNotificationsWhenItGoes) {
    VIPStatus& f = Feature();
    f.Start();  // no parameters yet: not started, but announced and listening
    ASSERT_FALSE(f.IsStarted());
    Pump();
    EXPECT_TRUE(tracker.IsOpen(Group().c_str()));
    EXPECT_EQ(bridge.GetMirrorCount(), 2u);
    f.Stop();  // a feature not started is left as it is
    Pump();
    EXPECT_TRUE(tracker.IsOpen(Group().c_str()));
    // Destruction undoes what the unfinished Start had set up, although Stop did not: the session
    // closes and both mirrors go.
    owned.reset();
    Pump();
    EXPECT_FALSE(tracker.IsOpen(Group().c_str()));
    EXPECT_EQ(bridge.GetMirrorCount(), 0u);
    StatusNotification(1, 3);
    EXPECT_TRUE(recorder->Named(VIPStatus::kStatusUpdated).empty()) << "nobody forwards it";
}

TEST_F(VIPStatusTest, TheParametersGiveTheLeaderboardAndTheMaximumOrTheirDefaults) {
    // In these rows code 4 is read for the leaderboard and code 1 for the maximum. Any other code
    // counts as a missing parameter, even when its text would parse as a number.
    const struct {
        const char* what;
        std::string rows;
        i32 board;
        u32 max;
    } cases[] = {
        {"both", "('VIP.LeaderboardId',4,'12'),('VIP.MaxStatus',1,'30')", 12, 30},
        {"neither", "('Other',1,'5')", VIPStatus::kDefaultLeaderboardId, VIPStatus::kDefaultMaxStatus},
        {"each as the other's type", "('VIP.LeaderboardId',1,'12'),('VIP.MaxStatus',4,'30')",
         VIPStatus::kDefaultLeaderboardId, VIPStatus::kDefaultMaxStatus},
        {"text and float", "('VIP.LeaderboardId',0,'12'),('VIP.MaxStatus',2,'3.5')", VIPStatus::kDefaultLeaderboardId,
         VIPStatus::kDefaultMaxStatus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Made before the parameters arrive: the store calls it when they do.
        auto early = std::make_unique<VIPStatus>();
        // Until the store has parameters the feature holds -1 and 0, which differ from having read
        // a table that lacks the rows.
        EXPECT_EQ(early->GetLeaderboardId(), -1);
        EXPECT_EQ(early->GetMaxStatus(), 0u);
        LoadParameters(c.rows);
        EXPECT_EQ(early->GetLeaderboardId(), c.board);
        EXPECT_EQ(early->GetMaxStatus(), c.max);
        // Made after: called at once.
        auto late = std::make_unique<VIPStatus>();
        EXPECT_EQ(late->GetLeaderboardId(), c.board);
        EXPECT_EQ(late->GetMaxStatus(), c.max);
        // Compared as a difference, because listeners other than these two may be registered.
        const u32 listeners = game->GetParameters().GetListenerCount();
        early.reset();
        late.reset();
        EXPECT_EQ(game->GetParameters().GetListenerCount(), listeners - 2) << "each removes its listener";
        NewRun();
    }
}

TEST_F(VIPStatusTest, StopLeavesTheSessionAndTheNotificationsAndForgetsTheCallback) {
    VIPStatus& f = Started(5);
    SCaller caller;
    ASSERT_EQ(f.RequestOpenVipPack(caller.Delegate()), IVIPStatus::kRequestSent);
    f.Stop();
    EXPECT_FALSE(f.IsStarted());
    Pump();
    EXPECT_FALSE(tracker.IsOpen(Group().c_str()));
    // Starts as true, so the false checked below has to come from the lookup itself.
    bool found = true;
    Telemetry(VIPStatus::kCurrentName, found);
    EXPECT_FALSE(found) << "unregistered from the directory";
    EXPECT_FALSE(f.GetStatusValue().IsRegistered());

    StatusNotification(1, 20);
    // Stop keeps the last value, so 5 remains here and the notification's 20 is not taken.
    EXPECT_EQ(f.GetStatusValue().Get(), 5u) << "no longer followed";
    EXPECT_TRUE(recorder->Named(VIPStatus::kStatusUpdated).empty());
    f.Poll();
    EXPECT_TRUE(caller.errors.empty());
}

TEST_F(VIPStatusTest, TheGameponentMadeByNameStartsAndPollsTheFeatureAndLeavesItRunning) {
    // The types have to be registered before the registry can make one by name.
    GameplayRegistration::EnsureRegistered();
    IObject* made = TypeRegistry::Create("CGameponentVIP");
    auto* component = dynamic_cast<CGameponentVIP*>(made);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->GetTypeInfo()->IsKindOf(CGameModeGameponentBase::s_TypeInfo.NameHash()));
    EXPECT_EQ(component->m_uWord, 0u);

    // Without the feature it does nothing.
    component->Initialise(nullptr);
    component->Update(0.016f);
    component->Shutdown();

    LoadDefaultParameters();
    // Registered after the component was made: the component finds the feature when it is
    // initialised, not when it is constructed.
    VIPStatus& f = RegisteredFeature();
    EXPECT_EQ(VIPStatus::Find(), &f);
    component->Initialise(nullptr);
    EXPECT_TRUE(f.IsStarted());
    AnswerOwnRow(2);
    SCaller caller;
    ASSERT_EQ(f.RequestOpenVipPack(caller.Delegate()), IVIPStatus::kRequestSent);
    PackOpened(false, {});
    // Each Update polls the feature once, so two updates run the callback twice.
    component->Update(0.016f);
    component->Update(0.016f);
    EXPECT_EQ(caller.errors, (std::vector<u32>{0, 0}));
    component->Shutdown();
    EXPECT_TRUE(f.IsStarted()) << "the feature outlives the mode";
    // The test owns what the type registry made for it and deletes it, while the feature stays in
    // the service registry until TearDown.
    delete component;

    auto* payload = dynamic_cast<CVIPRequestVipPackEventData*>(TypeRegistry::Create("CVIPRequestVipPackEventData"));
    ASSERT_NE(payload, nullptr);
    EXPECT_FALSE(payload->m_bHasPackId);
    EXPECT_EQ(payload->m_uPackId, 0xFFFFFFFFu);
    delete payload;
}

// The status column in the online service's byte form, read back whole;
// a cut column reads nothing.
TEST(VIPLeaderboardRow, ReadsItsOneColumnAndFailsWithoutIt) {
    CVIPLeaderboardRow written;
    // Counts the value's 4 bytes; the serialized form below has 5, since the tag comes in front.
    EXPECT_EQ(written.GetCustomDataSize(), 4u);
    written.m_uVIPStatus = 0x01020304u;
    u8 storage[16];
    CLeaderboardFixedBuffer out(storage, sizeof storage);
    CLeaderboardBufferVisitor writer(out, false);
    ASSERT_TRUE(written.Serialize(writer));
    const std::vector<u8> bytes(storage, storage + out.getDataSize());
    // The tag 8 comes first, then the value with its lowest byte in front: 0x01020304 becomes 04
    // 03 02 01.
    EXPECT_EQ(bytes, (std::vector<u8>{8, 0x04, 0x03, 0x02, 0x01})) << "a UInt32 with its tag";
    // The cuts are 5 bytes, the whole column, and 4, the tag with three of the value's four bytes.
    for (const size_t cut : {bytes.size(), bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        u8 copy[16];
        std::memcpy(copy, bytes.data(), cut);
        CLeaderboardFixedBuffer in(copy, u32(cut));
        // Moves the end of the written data to the cut, so that the reader finds that many bytes
        // in the buffer.
        in.setWritePosition(copy + cut);
        CLeaderboardBufferVisitor reader(in, true);
        CVIPLeaderboardRow row;
        EXPECT_EQ(row.Serialize(reader), cut == bytes.size());
        // A cut value leaves the field at 0 and does not fill it with the three bytes that were
        // there.
        EXPECT_EQ(row.m_uVIPStatus, cut == bytes.size() ? 0x01020304u : 0u);
    }
}

}  // namespace
