// The zeruzevura chooser: its refresh triggers as tables over the real
// event manager; the chooser gameponent with its state machine and the
// multiplayer source over the real multiplayer zeruzevuras feature and
// selector; the premium-show source reading a real SQLite database through
// an inventory that runs its requests on a real database worker.
#include "game/payload/track_payloads.h"
#include "multiplayer/zeruzevuras/zeruzevura_chooser.h"
#include "online/clients/service_kill_switch.h"
#include "storage/sql/database.h"
#include "storage/sql/sql_statement.h"
#include "tests/shop/inventory_stand_in.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/run_sql.h"
#include "tests/support/wall_wait.h"
#include "tests/zeruzevura/chooser_fixture.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace choosertest;

namespace {

constexpr const char* kConnected = "EVENT_MULTIPLAYER_SESSION_CONNECTED";
constexpr const char* kDisconnected = "EVENT_MULTIPLAYER_SESSION_DISCONNECTED";
constexpr const char* kPermission = "EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK";
constexpr const char* kChannelChange = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kLevelUp = "EVENT_PLAYER_SUPERSTAR_LEVEL_UP";

// Post queues the event and Dispatch delivers it before this returns, so a payload may live on the
// caller's stack, as the song-begin data in Walk does.
void PostNow(const char* name, IObject* payload = nullptr) {
    EventManager::Instance().Post(CEventName(name),
                                  payload ? SEventArg::Payload(payload, kEventArgPayload) : SEventArg{});
    EventManager::Instance().Dispatch();
}

// One step of a trigger's life: an event to post (with the song-begin flag
// when it is a song begin), or a question and its expected answer.
struct SStep {
    // Null for a question; otherwise the step posts this event and the fields for the question are
    // not looked at.
    const char* event;
    // Below zero, the event goes out without a payload; 0 or 1 becomes the stage-song flag of a
    // song-begin payload.
    int songFlag;
    char ask;  // 'S' start wanted, 'R' refresh wanted, 0 none
    bool answer;
};
SStep Event(const char* name, int flag = -1) { return {name, flag, 0, false}; }
SStep Start(bool answer) { return {nullptr, -1, 'S', answer}; }
SStep Refresh(bool answer) { return {nullptr, -1, 'R', answer}; }

// Runs the steps in order against one trigger. Asking is part of the test: an answer of true uses
// up the request, so asking the same question twice in a row checks that it is given once. The
// index in a failure counts events as well as questions, from 0.
void Walk(IZeruzevuraRefreshTrigger& trigger, const std::vector<SStep>& steps, const char* name) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const SStep& s = steps[i];
        if (s.event) {
            if (s.songFlag >= 0) {
                CEventDataSongBegin begin;
                begin.m_bStageSong = s.songFlag != 0;
                PostNow(s.event, &begin);
            } else {
                PostNow(s.event);
            }
            continue;
        }
        // Each question is asked exactly once per step, since a second call could get a different
        // answer.
        const bool got = s.ask == 'S' ? trigger.StartWanted() : trigger.RefreshWanted();
        EXPECT_EQ(got, s.answer) << name << " step " << i;
    }
}

class ZeruzevuraTriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Triggers hear their events through the shared event manager, which has to be running
        // before one is built.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
};

TEST_F(ZeruzevuraTriggerTest, TheSessionTriggerStartsAfterSessionEventsOrAChannelChangeWhileNoSongPlays) {
    CZeruzevuraSessionTrigger trigger;
    // Requests do not add up: in the last group a connect and a disconnect arrive together, the
    // next question gets true and the one after it false.
    Walk(trigger,
        {Start(false), Event(kConnected), Start(false), Refresh(false),  // not allowed before a channel change
         Event(kChannelChange), Start(true), Start(false),              // once per change
         Event(kSongBegin, 1), Event(kDisconnected), Start(false),      // a song plays
         Event(kSongBegin, 0), Start(true), Start(false),               // a begin that is none allows again
         Event(kPermission), Start(true), Event(kConnected), Event(kDisconnected), Start(true), Start(false),
         Refresh(false)},
        "session");
}

TEST_F(ZeruzevuraTriggerTest, TheOnceTriggerStartsOnceWhateverHappens) {
    CZeruzevuraOnceTrigger trigger;
    // The first start needs no event. After it, neither a channel change nor a level-up brings
    // another one.
    Walk(trigger, {Start(true), Start(false), Refresh(false), Event(kChannelChange), Event(kLevelUp), Start(false)},
        "once");
}

TEST_F(ZeruzevuraTriggerTest, TheChannelTriggerRestartsAfterAChannelChangeOrALevelUp) {
    CZeruzevuraChannelTrigger trigger;
    // A level-up asks for both a refresh and a start, a channel change for a start only. In the
    // last group the channel change that follows the level-up does not take the waiting refresh
    // away.
    Walk(trigger,
        {Start(true), Start(false), Refresh(false),
         Event(kLevelUp), Refresh(true), Refresh(false), Start(true), Start(false),
         Event(kChannelChange), Start(true), Refresh(false),  // a start clears the refresh
         Event(kLevelUp), Event(kChannelChange), Refresh(true), Start(true), Start(false)},
        "channel");
    // Gone, it hears nothing more.
    auto later = std::make_unique<CZeruzevuraChannelTrigger>();
    // The question shows that the trigger works before it is destroyed. The post below would then
    // call into freed memory if the trigger had left a subscription behind, so getting past it is
    // the check.
    ASSERT_TRUE(later->StartWanted());
    later.reset();
    PostNow(kLevelUp);
}

// --- The chooser ------------------------------------------------------------

class ZeruzevuraChooserTest : public ChooserWorld {
protected:
    void SetUp() override {
        ChooserWorld::SetUp();
        // Installed after the base has built the services, and removed in TearDown before the base
        // takes them down.
        CZeruzevuraChooser::Install(true);
    }
    void TearDown() override {
        // The chooser goes first because it works with the feature and the selector, which the
        // base shuts down. It may be null, when a derived fixture has dropped it already, or shut
        // down by the test itself, so Shutdown can run a second time here.
        if (chooser) chooser->Shutdown();
        chooser.reset();
        CZeruzevuraChooser::Install(false);
        ChooserWorld::TearDown();
    }
    // Builds and initialises the chooser in one mode. The cast gives the tests the state machine
    // inside; the pointer belongs to the chooser and is good until its Shutdown.
    void Make(u32 mode, bool matchmaking = false) {
        CGameponentZeruzevuraChooser::SSettings s;
        s.m_uMode = mode;
        s.m_bMatchmaking = matchmaking;
        chooser = std::make_unique<CGameponentZeruzevuraChooser>(s);
        ASSERT_EQ(chooser->Initialise(nullptr), 0u);
        logic = dynamic_cast<CZeruzevuraChooser*>(chooser->GetLogic());
        ASSERT_NE(logic, nullptr);
    }
    // Moves only the chooser. The selector, the rating and the lobby stand still until a test
    // steps them, which lets it stop between any two phases of a selection.
    void Frame() { chooser->Update(1.0f / 30.0f); }
    // Frames until the source's request reached the selector.
    void UntilLookUp() {
        // Five frames at most, so a chooser that never asks fails at the assertion instead of
        // looping for ever. The selector then needs an update of its own to pass the request on.
        for (int i = 0; i < 5 && selector->GetState() == ZeruzevuraSelector::kIdle; ++i) Frame();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kWaitingToSend);
        selector->Update();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kInFlight);
    }
    // The answer travels in this order: the server replies, the selector picks it up in its
    // update, and the chooser sees the result in its frame. After that the updated flag can be
    // read, before the next frame clears it.
    void AnswerAndFrame(bool success = true) {
        ASSERT_NO_FATAL_FAILURE(ServeLookUp(success));
        selector->Update();
        Frame();
    }
    // A view of the chooser's own output, so a reference taken from it shows later changes too.
    const ZeruzevuraChooserList& List() const { return chooser->m_output.m_list; }

    std::unique_ptr<CGameponentZeruzevuraChooser> chooser;
    CZeruzevuraChooser* logic = nullptr;
};

TEST_F(ZeruzevuraChooserTest, ChoosingOnceWaitsForTheServiceThenPublishesTheRecordsForOneFrame) {
    // One real player and nine spare names: the list of nine below is Ann plus eight made-up
    // entries.
    Configure(kWindows + FakeNames(9));
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    Rows({RatingRow(11, "Ann", 0.5f)});
    Make(CGameponentZeruzevuraChooser::kChooseOnce);
    // The output points at its own list from the start, before anything has been chosen.
    EXPECT_EQ(chooser->m_output.m_pList, &chooser->m_output.m_list);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(logic->GetState(), CZeruzevuraChooser::kWaitOnline);
    // The service gets a step so that a look-up sent too early would show up as a call.
    lobby.ServiceStep();
    EXPECT_EQ(lobby.CallCount(), 0u);
    ASSERT_NO_FATAL_FAILURE(Online());
    // Taken before and after the selection, the two stamps bracket the one the list must carry.
    const u32 before = NowStamp();
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    EXPECT_EQ(logic->GetState(), CZeruzevuraChooser::kSelecting);
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame());
    const u32 after = NowStamp();
    EXPECT_TRUE(chooser->m_output.m_bUpdated);
    EXPECT_EQ(logic->GetState(), CZeruzevuraChooser::kWaitStart);
    ASSERT_EQ(List().Count(), 9u);
    const CZeruzevuraChooserRecord& ann = List()[0];
    EXPECT_EQ(ann.m_userId.m_uId, 11u);
    EXPECT_STREQ(ann.m_szName.c_str(), "Ann");
    EXPECT_FLOAT_EQ(ann.m_fSkill, 0.5f);
    // A rating row says nothing about looks, modifiers or level, so a real player gets the
    // defaults for them.
    EXPECT_EQ(ann.m_iPlayerCardId, i32(CustomisationDefaults::kPlayerCard));
    EXPECT_EQ(ann.m_iHighwayId, i32(CustomisationDefaults::kHighway));
    EXPECT_EQ(ann.m_uLevel, 0u);
    for (i32 m : ann.m_aiModifiers) EXPECT_EQ(m, 1);
    EXPECT_EQ(ann.m_iVantaPowerId, -1);
    EXPECT_EQ(ann.m_uBuiltIn, 0u);
    // Unsigned subtraction makes this one range check that also holds when the 32-bit millisecond
    // stamp wraps. From 4294967290 to 5 the span is 11, and a stamp of 2 lies 8 into it.
    EXPECT_LE(u32(ann.m_iSlotValue) - before, after - before) << "the selection's time stamp";
    for (u32 i = 1; i < 9; ++i) {
        EXPECT_EQ(List()[i].m_uBuiltIn, 1u) << i;
        // Adding the position keeps the slot values of one selection apart.
        EXPECT_EQ(List()[i].m_iSlotValue, ann.m_iSlotValue + i32(i)) << "stamp plus position " << i;
    }
    // The flag lasts one frame, and choosing once means once.
    Frame();
    EXPECT_FALSE(chooser->m_output.m_bUpdated);
    // A few more frames online show that no second selection starts in this mode.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    EXPECT_EQ(List().Count(), 9u);
    chooser->Shutdown();
    EXPECT_EQ(List().Count(), 0u) << "shut down, the list is emptied";
    EXPECT_EQ(chooser->GetLogic(), nullptr);
}

TEST_F(ZeruzevuraChooserTest, WithZeruzevurasKilledNoSelectionStarts) {
    CloudConfig kill{"KillSwitches"};
    auto* killSwitch = new CServiceKillSwitch();
    IRegistered* r = killSwitch;
    // The registry has the kill switch until the base tear-down, so it outlives the configuration
    // declared above.
    ASSERT_EQ(registry->RegisterService(CServiceKillSwitch::kKey, &r), 1u);
    ASSERT_TRUE(kill.AddListener(killSwitch, "ServiceAvailability"));
    const std::string doc = "<Killswitches><ServiceAvailability><Zeruzevuras Kill=\"true\" "
                            "AvailabilityWhenKilled=\"0\"/></ServiceAvailability></Killswitches>";
    ASSERT_TRUE(kill.LoadText(doc.c_str(), doc.size(), "kill"));
    // Checked first, so that the idle chooser below is known to have a reason.
    ASSERT_FALSE(killSwitch->IsServiceAvailable(CZeruzevuraChooser::kZeruzevurasService));
    Configure(kWindows + FakeNames(9));
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    Make(CGameponentZeruzevuraChooser::kChooseOnce);
    ASSERT_NO_FATAL_FAILURE(Online());
    // Online, with statistics and names set, this is the set-up in which the other tests do
    // select. The kill switch is the difference, and the chooser does not even get as far as
    // waiting for the service.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(logic->GetState(), CZeruzevuraChooser::kWaitStart);
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    // The configuration is local to this test, so the listener is taken off while both still
    // exist.
    kill.RemoveListener(killSwitch, "ServiceAvailability");
}

TEST_F(ZeruzevuraChooserTest, ALevelUpDuringASelectionCancelsItAndOnlyTheNewOnesOwnResultIsPublished) {
    Configure(kWindows + FakeNames(9));
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    ASSERT_NO_FATAL_FAILURE(Online());
    // Each selection has a player id of its own, 11, 12 and 13, so the list shows which answer it
    // came from.
    Rows({RatingRow(11, "Ann", 0.5f)});
    Make(CGameponentZeruzevuraChooser::kChannelChange);
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame());
    ASSERT_TRUE(chooser->m_output.m_bUpdated);
    ASSERT_EQ(List()[0].m_userId.m_uId, 11u);
    // A second selection: a level-up while it is in flight cancels it.
    Post(kLevelUp);
    Rows({RatingRow(12, "Bob", 0.5f)});
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    // Sent but not answered: the level-up has to find the look-up already waiting at the server.
    ASSERT_NO_FATAL_FAILURE(SendLookUp());
    ASSERT_FALSE(leaderboard->IsIdle());
    Post(kLevelUp);
    // One frame is enough for the chooser to drop the selection in the feature and return to its
    // waiting state.
    Frame();
    EXPECT_FALSE(feature->IsPending());
    EXPECT_EQ(logic->GetState(), CZeruzevuraChooser::kWaitStart);
    // The running look-up is cancelled: the service lets it go on its next
    // update, and the server's late answer reaches nobody.
    lobby.ServiceStep();
    EXPECT_TRUE(leaderboard->IsIdle()) << "the running look-up is cancelled";
    // The cancelled look-up is answered after all, with id 13, which must not appear in the list.
    ASSERT_NO_FATAL_FAILURE(lobby.Send(lbtest::RowsReply(1, 1000, RatingRow(13, "Late", 0.5f))));
    lobby.ServiceStep();
    selector->Update();
    // The selector has to be idle here, as UntilLookUp only runs frames for a new request while it
    // is.
    ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    // The third starts at once and is published with its own result only.
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    // The new look-up is in flight during these frames, and the old list has to stay without being
    // flagged as new.
    for (int i = 0; i < 3; ++i) {
        Frame();
        EXPECT_FALSE(chooser->m_output.m_bUpdated) << "the first list is not published again";
    }
    EXPECT_EQ(List()[0].m_userId.m_uId, 11u) << "kept until a new one arrives";
    // Answers with Bob, the rows set before the cancelled selection.
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame());
    EXPECT_TRUE(chooser->m_output.m_bUpdated);
    EXPECT_EQ(List()[0].m_userId.m_uId, 12u);
}

TEST_F(ZeruzevuraChooserTest, AnEmptyResultStartsAgainOrRepublishesTheListItKept) {
    Configure(kWindows + FakeNames(9));
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    ASSERT_NO_FATAL_FAILURE(Online());
    Rows({RatingRow(11, "Ann", 0.5f)});
    Make(CGameponentZeruzevuraChooser::kChannelChange);
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    // A failed look-up is an empty list: nothing held, so the source starts
    // again at once.
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame(false));
    EXPECT_FALSE(chooser->m_output.m_bUpdated);
    EXPECT_EQ(List().Count(), 0u);
    // The frame that took the empty result has already begun the next selection, without a new
    // event.
    EXPECT_EQ(logic->GetState(), CZeruzevuraChooser::kSelecting);
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame());
    ASSERT_TRUE(chooser->m_output.m_bUpdated);
    ASSERT_EQ(List().Count(), 9u);
    // After a channel change an empty result keeps the list, published again.
    Post(kChannelChange);
    Frame();
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame(false));
    // With a list held, the flag is raised although the entries are the old ones, so a reader of
    // the output still learns that the selection has ended.
    EXPECT_TRUE(chooser->m_output.m_bUpdated);
    EXPECT_EQ(List().Count(), 9u);
    EXPECT_EQ(List()[0].m_userId.m_uId, 11u);
}

TEST_F(ZeruzevuraChooserTest, FollowingSessionsItChoosesAfterAChannelChangeAndNotDuringASong) {
    Configure(kWindows + FakeNames(9));
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    ASSERT_NO_FATAL_FAILURE(Online());
    // An answer without rows is still a success, unlike a server error, so the selection below
    // ends with a published list.
    Rows({});
    Make(CGameponentZeruzevuraChooser::kFollowSessions);
    // In this mode the chooser does not start by itself, even with everything online.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(logic->GetState(), CZeruzevuraChooser::kWaitStart);
    Post(kChannelChange);
    ASSERT_NO_FATAL_FAILURE(UntilLookUp());
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame());
    ASSERT_TRUE(chooser->m_output.m_bUpdated);
    CEventDataSongBegin begin;
    begin.m_bStageSong = true;
    Post(kSongBegin, &begin);
    // After a channel change a session event would normally start a selection; here the song holds
    // it back.
    Post(kConnected);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle) << "no selection while the song plays";
}

// --- The premium-show source -------------------------------------------------

// The inventory's side the source needs: each request runs on a real
// database's worker; its completion on the game thread at the next frame.
class CSqliteInventory final : public CInventoryStandIn {
public:
    // Carries one request through the database: Bind fills in its parameters, Row takes each
    // result row and Done stores the result code. The callbacks keep this object's address, so it
    // lives on the heap and stays put when the list of runs grows.
    struct SRun {
        Pointer<SqlRequest> request;
        // Atomic because the worker may set it while the game thread reads it in Update.
        std::atomic<bool> done{false};
        bool completed = false;
        int Bind(SqlStatement* s) { return request->CallBind(s); }
        bool Row(SqlStatement* s) { return request->CallRow(s); }
        void Done(int code) {
            // The result is stored before the flag is raised, so whoever sees the flag finds the
            // result in place.
            request->SetResult(code);
            done = true;
        }
    };
    explicit CSqliteInventory(const std::string& path, const std::string& definitions) {
        // Opened without permission to create, so the files must exist by now; SetUp writes them.
        db.Open(path.c_str(), SQLITE_OPEN_READWRITE, nullptr);
        // Attaching the second file under this name lets one query join the show's mapping with
        // the definitions.
        const std::string attach = "ATTACH DATABASE '" + definitions + "' AS Definitions";
        db.Execute(attach.c_str());
    }
    bool IsReady() const override { return true; }
    void SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& request) override {
        auto run = std::make_unique<SRun>();
        run->request = request;
        // Marked as running before it is queued, since the worker may pick it up at once.
        request->SetState(SqlRequest::kStateRunning);
        if (!db.QueueQuery(request->GetText(), SqlCallback(run.get(), &SRun::Bind), SqlRowCallback(run.get(), &SRun::Row),
                           SqlDoneCallback(run.get(), &SRun::Done))) {
            // When the database does not take the query, the caller gets an empty pointer and the
            // run is dropped uncounted.
            out = Pointer<SqlRequest>();
            return;
        }
        ++submitted;
        out = request;
        // Moving the pointer into the list leaves the run at the same address, so the callbacks
        // handed out above stay valid.
        runs.push_back(std::move(run));
    }
    void CancelRequest(const Pointer<SqlRequest>& request) override {
        if (request) request->Reset();
    }
    // Completes finished runs on the calling thread, each once: the mark is set before Complete is
    // called.
    void Update() {
        db.Update();
        for (auto& r : runs)
            if (r->done && !r->completed) {
                r->completed = true;
                r->request->SetState(SqlRequest::kStateFinished);
                r->request->Complete();
            }
    }
    // Also true when nothing has been submitted yet, which is why UntilQueried looks at the
    // submitted count as well.
    bool Idle() const {
        for (const auto& r : runs)
            if (!r->completed) return false;
        return !db.HasPendingRequests();
    }
    CDatabase db;
    std::vector<std::unique_ptr<SRun>> runs;
    u32 submitted = 0;
};

class PremiumShowSourceTest : public ZeruzevuraChooserTest {
protected:
    void SetUp() override {
        ZeruzevuraChooserTest::SetUp();
        premium = dir.File("premium.db");
        definitions = dir.File("definitions.db");
        RunSql(definitions, "CREATE TABLE Zeruzevura(Id INTEGER, Name TEXT, PlayerCardId INTEGER, HighwayId INTEGER);");
        RunSql(premium, "CREATE TABLE PremiumShowZeruzevuraMapping(Id INTEGER, PremiumShowId INTEGER, Tier INTEGER, "
                        "ZeruzevuraId INTEGER, SkillModifierPercentage REAL);");
    }
    void TearDown() override {
        // The chooser goes first because its source uses the inventory. The cache then forgets the
        // inventory before it is destroyed, so no pointer to it is left there, and the base
        // tear-down finds no chooser to shut down.
        if (chooser) chooser->Shutdown();
        chooser.reset();
        InventoryCache::SetInventory(nullptr);
        inventory.reset();
        ZeruzevuraChooserTest::TearDown();
    }
    // Show 5 tier 2 maps zeruzevura i (1 to n) at the percentage given.
    void Mapping(const std::vector<f32>& percentages) {
        // Row i, counted from 0, gets zeruzevura id i + 1, mapping id 50 + i, card 100 + i and
        // highway 200 + i, so i = 8 has card 108. Row 0 has negative looks and row 2 a null name,
        // which are the edge cases the tests check.
        std::string defs, map;
        for (size_t i = 0; i < percentages.size(); ++i) {
            const std::string id = std::to_string(i + 1);
            const std::string card = i == 0 ? "-5" : std::to_string(100 + i);
            const std::string highway = i == 0 ? "-1" : std::to_string(200 + i);
            const std::string name = i == 2 ? "NULL" : "'Show" + id + "'";
            defs += "INSERT INTO Zeruzevura VALUES(" + id + ", " + name + ", " + card + ", " + highway + ");";
            map += "INSERT INTO PremiumShowZeruzevuraMapping VALUES(" + std::to_string(50 + i) + ", 5, 2, " + id +
                   ", " + std::to_string(percentages[i]) + ");";
        }
        // Other shows and tiers are not this one's.
        map += "INSERT INTO PremiumShowZeruzevuraMapping VALUES(90, 6, 2, 1, 1.0);";
        map += "INSERT INTO PremiumShowZeruzevuraMapping VALUES(91, 5, 3, 1, 1.0);";
        RunSql(definitions, defs);
        RunSql(premium, map);
    }
    void MakeShow() {
        inventory = std::make_unique<CSqliteInventory>(premium, definitions);
        // The source looks for its inventory in the cache, so it is put there before the chooser
        // is initialised.
        InventoryCache::SetInventory(inventory.get());
        CGameponentZeruzevuraChooser::SSettings s;
        s.m_uMode = CGameponentZeruzevuraChooser::kChooseOnce;
        s.m_bShow = true;
        // Show 5 and tier 2 are the pair that Mapping writes its rows for.
        s.m_aiShow[0] = 5;
        s.m_aiShow[1] = 2;
        chooser = std::make_unique<CGameponentZeruzevuraChooser>(s);
        ASSERT_EQ(chooser->Initialise(nullptr), 0u);
        logic = dynamic_cast<CZeruzevuraChooser*>(chooser->GetLogic());
        ASSERT_NE(logic, nullptr);
        source = dynamic_cast<CZeruzevuraPremiumShowSource*>(logic->GetSource());
        ASSERT_NE(source, nullptr);
    }
    // Frames until the query has run and been completed.
    void UntilQueried() {
        // The query runs on a real thread, so this waits in real time. Each round updates the
        // inventory before the frame, so that a completed query is there when the source looks.
        ASSERT_TRUE(WaitWallTime([&] { return inventory->submitted > 0 && inventory->Idle() && source->IsQueryDone() == (source->GetState() == 1); },
                                 [&] {
                                     inventory->Update();
                                     Frame();
                                 }));
        inventory->Update();
    }

    TempDir dir;
    std::string premium, definitions;
    std::unique_ptr<CSqliteInventory> inventory;
    // Belongs to the chooser's logic and goes with it.
    CZeruzevuraPremiumShowSource* source = nullptr;
};

TEST_F(PremiumShowSourceTest, TheShowsFirstNineRowsAreMatchedBySkillAndGiveTheirNamesAndLooks) {
    Configure(kWindows + FakeNames(12));
    // Goes online by itself and leaves the player with a rating of 0.8, the base of the skills
    // below.
    ASSERT_NO_FATAL_FAILURE(RatingLoaded(0.8f));
    // Twelve rows, more than are kept. The first goes over 1 once multiplied, the second is
    // negative and the ninth is a quarter.
    Mapping({1.5f, -0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.25f, 1.0f, 1.0f, 1.0f});
    // No real player matches, so the entries published below keep the names and looks of the show.
    Rows({});
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    ASSERT_NO_FATAL_FAILURE(UntilQueried());
    ASSERT_EQ(source->GetRowCount(), 9u) << "12 rows: the first nine are kept";
    EXPECT_EQ(source->GetRow(0).m_iId, 50);
    EXPECT_EQ(source->GetRow(0).m_iPlayerCardId, -1) << "-5 becomes -1";
    EXPECT_EQ(source->GetRow(0).m_iHighwayId, -1) << "-1 stays";
    EXPECT_STREQ(source->GetRow(2).m_szName.c_str(), "NotSet") << "a null name";
    EXPECT_STREQ(source->GetRow(1).m_szName.c_str(), "Show2");
    EXPECT_EQ(source->GetRow(8).m_iPlayerCardId, 108);
    // The skills: the rating times each row's percentage, held to [0, 1].
    Frame();
    ASSERT_EQ(source->GetState(), CZeruzevuraPremiumShowSource::kMatching);
    ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kWaitingToSend);
    selector->Update();
    ASSERT_NO_FATAL_FAILURE(SendLookUp());
    EXPECT_EQ(lobby.LastCall().bytes,
              ScoresRead({40000, 30000, 34000, 38000, 38000, 38000, 38000, 38000, 32000}));
    // The look-up is already at the server, so the sending step inside finds it waiting and goes
    // straight to the answer.
    ASSERT_NO_FATAL_FAILURE(AnswerAndFrame());
    ASSERT_TRUE(chooser->m_output.m_bUpdated);
    ASSERT_EQ(List().Count(), 9u);
    EXPECT_FLOAT_EQ(List()[0].m_fSkill, 1.0f) << "0.8 x 1.5 held to 1";
    EXPECT_FLOAT_EQ(List()[1].m_fSkill, 0.0f) << "a negative percentage";
    EXPECT_FLOAT_EQ(List()[2].m_fSkill, 0.4f);
    EXPECT_STREQ(List()[0].m_szName.c_str(), "Show1");
    EXPECT_STREQ(List()[2].m_szName.c_str(), "NotSet");
    EXPECT_EQ(List()[0].m_iPlayerCardId, -1);
    EXPECT_EQ(List()[0].m_iHighwayId, -1);
    EXPECT_EQ(List()[5].m_iPlayerCardId, 105);
    EXPECT_EQ(List()[5].m_iHighwayId, 205);
    // Once the list is published the source is back at rest and holds on to nothing from the
    // database.
    EXPECT_EQ(source->GetState(), CZeruzevuraPremiumShowSource::kIdle);
    EXPECT_FALSE(source->GetQuery()) << "the query is released";
}

TEST_F(PremiumShowSourceTest, TheMatchingWaitsForThePlayersRating) {
    Configure(kWindows + FakeNames(12));
    // Online, but the stored rating is never read, so the source has the rows and no skill to
    // multiply.
    ASSERT_NO_FATAL_FAILURE(Online());
    Mapping({1.0f, 1.0f});
    ASSERT_NO_FATAL_FAILURE(MakeShow());
    ASSERT_NO_FATAL_FAILURE(UntilQueried());
    for (int i = 0; i < 3; ++i) Frame();
    // The source stays in its querying state although the query has finished, and the selector is
    // not asked for anything.
    EXPECT_EQ(source->GetState(), CZeruzevuraPremiumShowSource::kQuerying);
    EXPECT_TRUE(source->IsQueryDone());
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
}

}  // namespace
