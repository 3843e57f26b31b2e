// The awards manager over award files written here and read through the
// game's manifest step, the property serialiser, the event manager, the
// telemetry directory and save storage: loading, the slots' progress and
// completion, the unlocks, the recent queue and the progress text.
#include "tests/progression/festival_fixture.h"

#include "core/hash/hash_name.h"
#include "game/payload/content_data.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_services.h"
#include "game/session/game_types.h"
#include "game/session/song_state_machine.h"
#include "progression/awards/awards_manager.h"
#include "progression/awards/platform_achievements.h"
#include "progression/progression_features.h"
#include "storage/localisation.h"
#include "telemetry/sessions/award_telemetry_bridge.h"

#include <atomic>
#include <set>
#include <thread>
#include <utility>

namespace {

using Props = std::vector<std::pair<std::string, std::string>>;

// Hashes a group name the way a record's RewardContextString is hashed, so the result can be
// compared with m_uRewardContextCRC and passed to EvaluateAwards.
u32 Group(const char* name) { return HashDetail::Crc32Text(name); }

// Platform achievement ids, by their place in the list.
constexpr u32 kPosi = 2, kEncore = 3, kFiver = 13, kShiny = 37, kDay = 46;

// What the manager posted, as a listener of the game loop gets it.
struct SPosted {
    // The comparison operator lets a test compare a whole vector of these with EXPECT_EQ, order
    // included.
    struct SProgress {
        u32 achievement;
        u32 progress;
        bool complete;
        bool operator==(const SProgress& o) const {
            return achievement == o.achievement && progress == o.progress && complete == o.complete;
        }
    };
    // Plain values copied out inside the callback, so the checks made after the dispatch do not
    // lean on the payload or on the evaluator it points to.
    struct SCompleted {
        i32 player;
        bool playerPointerNull;
        i32 position;
        u32 award;
        u32 kind;
    };
    std::vector<SProgress> progress;
    std::vector<SCompleted> completed;
    std::vector<std::string> acts;
    std::vector<std::pair<i32, u32>> songs;

    // Keeps the order in which the completions arrived; several tests check that order and not
    // just the set of ids.
    std::vector<u32> CompletedIds() const {
        std::vector<u32> ids;
        for (const SCompleted& c : completed) ids.push_back(c.award);
        return ids;
    }
    void Clear() {
        progress.clear();
        completed.clear();
        acts.clear();
        songs.clear();
    }
    // An event whose payload is not of the expected type casts to null and leaves no entry, so a
    // wrong payload shows up as a missing one.
    void OnProgress(u32, u32 kind, u32, uptr value) {
        if (const auto* p = PayloadAs<CEventAchievementProgressUpdated>(kind, value))
            progress.push_back({p->m_uAchievement, p->m_uProgress, p->m_bComplete});
    }
    // A completion without an evaluator or award is still recorded, with id 0, so it cannot pass
    // unnoticed. The payload kind is kept because one test checks it.
    void OnCompleted(u32, u32 kind, u32, uptr value) {
        const auto* p = PayloadAs<CEventDataAwardCompleted>(kind, value);
        const CAwardData* award = p && p->m_pEvaluator ? p->m_pEvaluator->GetAward() : nullptr;
        if (p) completed.push_back({p->m_iPlayerIndex, p->m_pPlayer == nullptr, p->m_iGuitarIndex,
                                    award ? award->m_uId : 0u, kind});
    }
    void OnAct(u32, u32 kind, u32, uptr value) {
        if (const auto* act = PayloadAs<CAct>(kind, value)) acts.emplace_back(act->m_szSetlist.c_str());
    }
    void OnSong(u32, u32 kind, u32, uptr value) {
        if (const auto* song = PayloadAs<CEventDataSongUnlocked>(kind, value)) songs.emplace_back(song->m_iSongID, kind);
    }
    // One table serves both directions, so what is unsubscribed is exactly what was subscribed.
    // The delegates hold `this`, so the object has to stay in place until Subscribe(false) has
    // run.
    void Subscribe(bool on) {
        const std::pair<const char*, EventDelegate> all[] = {
            {"EVENT_ACHIEVEMENT_PROGRESS_UPDATED", EventDelegate(this, &SPosted::OnProgress)},
            {"EVENT_AWARD_COMPLETED", EventDelegate(this, &SPosted::OnCompleted)},
            {"EVENT_FESTIVAL_ACT_UNLOCKED", EventDelegate(this, &SPosted::OnAct)},
            {"EVENT_TELEMETRY_SONG_PURCHASED", EventDelegate(this, &SPosted::OnSong)}};
        EventManager& events = EventManager::Instance();
        for (const auto& [name, d] : all) {
            if (on)
                events.Subscribe(name, d);
            else
                events.Unsubscribe(name, d);
        }
    }
};

// The platform achievement service as a recorder: the calls it gets and
// the answers the test gives it.
class CPlatform final : public IPlatformAchievements {
public:
    // The answer to GetStatus. With 0 the manager goes on to look at the achievement; the test
    // that sets 1 expects no report.
    i32 status = 0;
    std::set<u32> shownComplete;
    std::vector<std::pair<u32, u32>> reports;  // achievement, user
    u32 released = 0;

    i32 GetStatus(u32) override { return status; }
    // The lookup itself always succeeds; what varies is bCompleted, which a test steers through
    // shownComplete.
    i32 Lookup(u32, u32 achievement, SPlatformAchievement& out) override {
        out.bCompleted = shownComplete.count(achievement) != 0;
        return 0;
    }
    // Hands out the same member task for each report, so the recorder keeps ownership and the
    // caller must release the task but never delete it.
    IPlatformAchievementTask* Report(u32 achievement, u32 user) override {
        reports.emplace_back(achievement, user);
        return &m_task;
    }

private:
    class CTask final : public IPlatformAchievementTask {
    public:
        explicit CTask(CPlatform& owner) : m_owner(owner) {}
        // Counts and frees nothing, as the task is a member of its owner. A test compares the
        // count with the number of reports to see that no task is left unreleased.
        void Release() override { ++m_owner.released; }

    private:
        CPlatform& m_owner;
    };
    CTask m_task{*this};
};

// Drives a manager without a booted game: Load() writes files and reads them in, Start() stands
// for the save game's load, Evaluate() runs one group, and `posted` and `platform` record what
// came out. The order matters, since a manager that was not started evaluates nothing.
class AwardsTest : public FestivalTest {
protected:
    void SetUp() override {
        FestivalTest::SetUp();
        IAwardTelemetry::Install(&m_awardBridge);
        IPlatformAchievements::Install(&platform);
        data = std::make_unique<CGameData>();
        // The user whose sessions the manager opens and to whom platform reports are made. It has
        // to be set before Start().
        data->SetPrimaryUser(42);
        posted.Subscribe(true);
    }
    // The manager goes first and Pump() delivers what is still queued while `posted` is
    // subscribed. Only then are the listener, the game data and the installed services taken away.
    void TearDown() override {
        awards.reset();
        Pump();
        posted.Subscribe(false);
        data.reset();
        IPlatformAchievements::Install(nullptr);
        IAwardTelemetry::Install(nullptr);
        FestivalTest::TearDown();
    }

    // The body of a list property: "5" and "9" become <Value>5</Value><Value>9</Value>.
    static std::string Values(const std::vector<std::string>& values) {
        std::string out;
        for (const std::string& v : values) out += "<Value>" + v + "</Value>";
        return out;
    }
    static std::string Award(const Props& props) {
        std::string out = "<Class Type=\"CAwardData\">";
        for (const auto& [name, value] : props) out += Property(name, value);
        return out + "</Class>";
    }
    // An award whose rule gives 1 at once (its act list is empty).
    static std::string Instant(u32 id, const char* group = "achievements", Props more = {}) {
        // OneShot and CompletionTarget are left at their defaults, true and 1, so the rule's 1
        // meets the target at the first evaluation and the award completes once. A test that needs
        // it to complete again passes OneShot false in `more`.
        Props props = {{"Id", std::to_string(id)}, {"AwardType", "EAWARD_COMPLETE_THESE_ACTS"},
                       {"RewardContextString", group}};
        props.insert(props.end(), more.begin(), more.end());
        return Award(props);
    }
    // An award whose progress is the value of "TELEMETRY_TEST_VALUE" of the
    // user's session "SESSION_TEST".
    static std::string Reading(u32 id, Props more = {}) {
        // The session is named here without a user: TestValue() registers the value under the name
        // with the user's id added. Without a CompletionTarget in `more` the target is 1.
        Props props = {{"Id", std::to_string(id)},
                       {"AwardType", "EAWARD_READ_TELEMETRY"},
                       {"RewardContextString", "achievements"},
                       {"TelemetrySession", "SESSION_TEST"},
                       {"TelemetryToRead", "TELEMETRY_TEST_VALUE"}};
        props.insert(props.end(), more.begin(), more.end());
        return Award(props);
    }

    // The definition files and the manifest that lists them (and the extra
    // names, which have no file), read the way the game's boot reads them.
    CAwardsManager& Load(const std::vector<std::pair<std::string, std::string>>& files,
                         const std::vector<std::string>& missing = {}) {
        std::string manifest = "<Awards>";
        for (const auto& [name, body] : files) {
            // The files lie in AwardDefinitions, while the manifest lists their bare names.
            Write("AwardDefinitions/" + name, "<Awards>" + body + "</Awards>");
            manifest += "<File>" + name + "</File>";
        }
        for (const std::string& name : missing) manifest += "<File>" + name + "</File>";
        Write("AwardDefinitions/awardsmanifest_offline.xml", manifest + "</Awards>");
        // The new manager is built before the assignment deletes the old one, so both exist for a
        // moment. A test that loads repeatedly resets `awards` first to avoid that.
        awards = std::make_unique<CAwardsManager>();
        // LoadAwardsManifest() takes no manager as an argument, so the manager has to be in the
        // game data block before the call.
        data->GetGameDataBlock()->SetAwardsManager(awards.get());
        CGameServices services;
        // True is expected even when listed files are missing; a file that cannot be read costs
        // its own records and not the load.
        EXPECT_TRUE(services.LoadAwardsManifest());
        return *awards;
    }
    CAwardsManager& LoadOne(const std::string& body) { return Load({{"awards.xml", body}}); }
    // Initialise() reads the primary user's stored values, so the user, and any test value an
    // award reads, are put in place before this. Pump() then delivers what the start has queued.
    void Start() {
        awards->Initialise();
        Pump();
    }
    // EvaluateAwards() posts its results as events, and `posted` sees them only after the Pump().
    void Evaluate(const char* group) {
        awards->EvaluateAwards(Group(group));
        Pump();
    }
    // Gives -1 for an award without a slot. Callers cast the result to u32, which turns -1 into
    // 4294967295, so the cast belongs only where the award is known to have a slot.
    i32 Slot(u32 id) const {
        for (u32 s = 0; s < CAwardsManager::kMaxSlots; ++s)
            if (const CAwardData* a = awards->GetAward(s); a && a->m_uId == id) return i32(s);
        return -1;
    }
    // The session's base name and the user are passed apart here; for user 42 the session is
    // SESSION_AWARDS42.
    static TelemetryProvider* AwardsItem(const char* name, u32 user) {
        return Provider(name, "SESSION_AWARDS", "", user);
    }
    // The value kind-18 awards read, registered in the user's session.
    std::unique_ptr<TelemetryValue<u32>> TestValue(u32 value, u32 user = 42) {
        auto v = std::make_unique<TelemetryValue<u32>>();
        // User 42 publishes into SESSION_TEST42 and user 7 into SESSION_TEST7, which keeps their
        // values apart. The caller owns the value and must drop it before the engine it is
        // registered in is reset.
        v->Publish("TELEMETRY_TEST_VALUE", ("SESSION_TEST" + std::to_string(user)).c_str(), value);
        return v;
    }

    CAwardTelemetryBridge m_awardBridge;
    CPlatform platform;
    SPosted posted;
    std::unique_ptr<CGameData> data;
    // Declared after `data`, and reset before it in TearDown(), because the manager works for the
    // user that the game data names.
    std::unique_ptr<CAwardsManager> awards;
};

using AwardFiles = AwardsTest;
using AwardSlots = AwardsTest;
using AwardCompletion = AwardsTest;
using AwardProgressText = AwardsTest;

// ---- loading

TEST_F(AwardFiles, RecordsAreTakenInOrderWithTheirDerivedValuesAndTheFaultyOnesLeftOut) {
    // The lists are longer than the last index checked below: 16 acts against index 13, 5 unlocks
    // against 3, 11 content names against 9 and 7 notes against 5. So the counts show where the
    // record's limits cut them.
    std::vector<std::string> acts, unlocks, content, notes;
    for (u32 i = 0; i < 16; ++i) acts.push_back("Act" + std::to_string(i));
    for (u32 i = 0; i < 5; ++i) unlocks.push_back("Unlock" + std::to_string(i));
    for (u32 i = 0; i < 11; ++i) content.push_back("Content" + std::to_string(i));
    // The first note has 40 characters, of which 31 are expected to stay; the others are short
    // enough to be kept whole.
    for (u32 i = 0; i < 7; ++i) notes.push_back(i == 0 ? std::string(40, 'n') : "STR_NOTE" + std::to_string(i));
    const std::string first =
        Award({{"Id", "1"}, {"RewardContextString", "achievements"}, {"RewardContextCRC", "12345"}}) +
        Award({{"Id", "1"}, {"RewardContextString", "qbtv_loaded"}}) +  // a duplicate
        Award({{"RewardContextString", "achievements"}}) +               // no id
        Award({{"Id", "2"}, {"GameType", Values({"EGAMETYPEID_QBTV"})}}) +
        "<Class Type=\"CFestivalStage\"><Property Name=\"Name\">Main</Property></Class>" +
        Award({{"Id", "3"}, {"GameType", Values({"EGAMETYPEID_VIREDAROZAZ", "EGAMETYPEID_DIVUDEROVOZ"})}}) +
        Award({{"Id", "4"},
               {"ActsToComplete", Values(acts)},
               {"ActsToUnlock", Values(unlocks)},
               {"FestivalContentToUnlock", Values(content)},
               {"Notification", Values(notes)}});
    // The unknown kind ends the file: the record before it stays, it and the
    // rest go.
    const std::string second = Award({{"Id", "10"}}) + Award({{"Id", "11"}, {"AwardType", "EAWARD_NO_SUCH_KIND"}}) +
                               Award({{"Id", "12"}});
    // The missing file is listed last and must not disturb the records already read from the other
    // two.
    CAwardsManager& m = Load({{"first.xml", first}, {"second.xml", second}}, {"missing.xml"});

    struct SCase {
        u32 id;
        u32 mask;
        u32 context;
    };
    // The mask has one bit for each game type listed: EGAMETYPEID_QBTV alone gives 1 << 1, which
    // is 2, and the other two give 1 + 4 = 5. A record that lists no game type has all bits set
    // and so fits any.
    const SCase cases[] = {
        {1, 0xFFFFFFFFu, Group("achievements")},  // the file's hash is replaced
        {2, 1u << 1, 0},                          // an empty context hashes to 0
        {3, (1u << 0) | (1u << 2), 0},
        {4, 0xFFFFFFFFu, 0},
        {10, 0xFFFFFFFFu, 0},
    };
    // Nine award records are written and five stay: the duplicate, the one without an id, and 11
    // and 12 of the second file fall out. The festival stage is no award and is passed over
    // without ending its file.
    ASSERT_EQ(m.GetAwardCount(), std::size(cases));
    EXPECT_EQ(m.GetAwardIdCount(), std::size(cases)) << "neither the second record of id 1 nor the unread 11";
    for (u32 i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].id);
        const CAwardData* a = m.GetAwardRecord(i);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_uId, cases[i].id);
        EXPECT_EQ(a->m_uGameTypeMask, cases[i].mask);
        EXPECT_EQ(a->m_uRewardContextCRC, cases[i].context);
    }

    // Records are indexed by their place among those kept, not by id: index 3 is id 4 and index 4
    // is id 10.
    const CAwardData& full = *m.GetAwardRecord(3);
    ASSERT_EQ(full.m_aActsToCompleteHashes.Count(), CAwardData::kMaxActsToComplete);
    // The hash is taken from the name exactly as written, so the case of the letters counts.
    EXPECT_EQ(full.m_aActsToCompleteHashes[13], HashDetail::Crc32Text("Act13"));
    ASSERT_EQ(full.m_aActsToUnlockHashes.Count(), CAwardData::kMaxActsToUnlock);
    EXPECT_EQ(full.m_aActsToUnlockHashes[3], HashDetail::Crc32Text("Unlock3"));
    ASSERT_EQ(full.m_aFestivalContentList.Count(), CAwardData::kMaxFestivalContent);
    EXPECT_STREQ(full.m_aFestivalContentList[9].c_str(), "Content9");
    ASSERT_EQ(full.m_aNotificationList.Count(), CAwardData::kMaxNotifications);
    // The cut drops the end of the text, not the whole entry: 31 of the 40 letters remain.
    EXPECT_EQ(full.m_aNotificationList[0].c_str(), std::string(31, 'n'));
    EXPECT_STREQ(full.m_aNotificationList[5].c_str(), "STR_NOTE5");
    // The read-time text lists are gone once the lists are built.
    EXPECT_EQ(full.m_aActsToComplete.Count() + full.m_aActsToUnlock.Count() + full.m_aNotification.Count() +
                  full.m_aFestivalContentToUnlock.Count(),
              0u);
    // Defaults of a record the file says little about.
    const CAwardData& plain = *m.GetAwardRecord(4);
    EXPECT_TRUE(plain.m_bOneShot);
    EXPECT_TRUE(plain.m_bAwardProgressEnabled);
    EXPECT_EQ(plain.m_uCompletionTarget, 1u);
    // This is one above the smallest i32, so the two default bounds lie evenly about zero.
    EXPECT_EQ(plain.m_iLowerBoundTest, -2147483647);
    EXPECT_EQ(plain.m_iUpperBoundTest, 2147483647);
    EXPECT_EQ(plain.m_eAchievementId, EACHIEVEMENTID_INVALID);
}

// A null manifest is an error, while a manifest whose files are all missing is a valid, empty
// load. The manager must then start and evaluate with no records and no slots.
TEST_F(AwardFiles, ANullManifestIsRefusedAndAManifestOfNoReadableFileLoadsNothing) {
    CAwardsManager m;
    EXPECT_FALSE(m.LoadManifest(nullptr));
    Load({}, {"gone.xml", "also_gone.xml"});
    EXPECT_EQ(awards->GetAwardCount(), 0u);
    Start();
    EXPECT_TRUE(awards->IsEnabled());
    Evaluate("achievements");
    EXPECT_TRUE(posted.completed.empty());
}

TEST_F(AwardFiles, ThePastTheTwoHundredAndFiftySixthRecordIsKeptWithoutIdOrSlot) {
    std::string body;
    // 257 ids are one more than the 256 slots. The last record is still listed, so the record
    // count and the id count differ by one from here on.
    for (u32 id = 1; id <= 257; ++id) body += Instant(id);
    Load({{"many.xml", body}});
    EXPECT_EQ(awards->GetAwardCount(), 257u);
    EXPECT_EQ(awards->GetAwardIdCount(), 256u);
    Start();
    EXPECT_EQ(awards->GetEvaluatorCount(), 256u);
    Evaluate("achievements");
    // Each award with a slot completes once, in file order, so the last id announced is 256. The
    // ASSERT guards the back() that follows.
    ASSERT_EQ(posted.completed.size(), 256u);
    EXPECT_EQ(posted.completed.back().award, 256u);
    EXPECT_EQ(Slot(257), -1);
}

// ---- the session's arrays

TEST_F(AwardSlots, TheArraysAreOpenInTheUsersSessionAndTheirValuesComeBackAtTheNextLoad) {
    // With a value of 4 against a target of 10 award 2 stores progress without completing, while
    // award 1 completes. Each of the two arrays thus gets something that can be checked after the
    // restart.
    LoadOne(Instant(1) + Reading(2, {{"CompletionTarget", "10"}}));
    auto value = TestValue(4);
    Start();
    for (const char* name : {CAwardsManager::kProgressItem, CAwardsManager::kCompletedItem}) {
        SCOPED_TRACE(name);
        TelemetryProvider* p = AwardsItem(name, 42);
        ASSERT_NE(p, nullptr);
        u32 type = 0;
        void* as = nullptr;
        // IsA() hands the interface's own pointer back through `as`; that pointer is cast to the
        // array type, not the provider pointer.
        ASSERT_TRUE(p->IsA(&ITelemetryArray_Id, as));
        // The arrays have an element for each of the 256 slots, however few awards are loaded, and
        // GetCount() also gives the element type through `type`.
        EXPECT_EQ(static_cast<ITelemetryArray*>(as)->GetCount(type), 256u);
        EXPECT_EQ(type, u32(kFieldUInt32));
    }
    Evaluate("achievements");
    EXPECT_EQ(posted.CompletedIds(), std::vector<u32>{1});
    EXPECT_TRUE(awards->IsSlotCompleted(u32(Slot(1))));
    EXPECT_EQ(awards->GetStoredProgress(u32(Slot(2))), 4u);

    // The save goes: nothing is evaluated and the items leave the directory.
    awards->Shutdown();
    Pump();
    EXPECT_FALSE(awards->IsEnabled());
    EXPECT_EQ(awards->GetEvaluatorCount(), 0u);
    EXPECT_EQ(AwardsItem(CAwardsManager::kProgressItem, 42), nullptr);
    EXPECT_EQ(AwardsItem(CAwardsManager::kCompletedItem, 42), nullptr);
    posted.Clear();
    // Called directly on a stopped manager: it must do nothing, although award 1 belongs to this
    // group.
    awards->EvaluateAwards(Group("achievements"));
    Pump();
    EXPECT_TRUE(posted.completed.empty());

    // A new run of the engine, as after a restart: the same user's values
    // are back, so the one-shot award stays done.
    value.reset();
    // The value is registered in the engine's directory, so it was dropped first. It is then
    // published again into the new engine before the manager starts.
    engine.reset();
    engine = std::make_unique<SFestivalEngine>();
    value = TestValue(4);
    Start();
    // Checked before any evaluation, so what is seen here can come only from the stored values.
    EXPECT_TRUE(awards->IsSlotCompleted(u32(Slot(1))));
    EXPECT_EQ(awards->GetStoredProgress(u32(Slot(2))), 4u);
    Evaluate("achievements");
    EXPECT_TRUE(posted.completed.empty());
    // Award 1 is already complete and award 2 has no achievement id, so neither posts progress.
    EXPECT_TRUE(posted.progress.empty());
    awards->Shutdown();
    Pump();

    // Another user's awards are their own.
    posted.Clear();
    value.reset();
    // The user changes while the manager is stopped; the next Start() then opens the arrays of
    // user 7.
    data->SetPrimaryUser(7);
    value = TestValue(4, 7);
    Start();
    // User 42's completion and progress of 4 must not show through: user 7 begins at zero, and the
    // award can then complete for this user too.
    EXPECT_FALSE(awards->IsSlotCompleted(u32(Slot(1))));
    EXPECT_EQ(awards->GetStoredProgress(u32(Slot(2))), 0u);
    Evaluate("achievements");
    EXPECT_EQ(posted.CompletedIds(), std::vector<u32>{1});
    value.reset();
}

// Start() is deliberately not called, so the manager must react to the two events by itself. The
// item in the directory shows that the session was really opened and closed, not just that the
// flag changed.
TEST_F(AwardSlots, TheSaveGameEventsStartAndStopTheManager) {
    LoadOne(Instant(1));
    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_LOADED"), EventArgNone);
    Pump();
    EXPECT_TRUE(awards->IsEnabled());
    EXPECT_NE(AwardsItem(CAwardsManager::kCompletedItem, 42), nullptr);
    EventManager::Instance().Post(CEventName("EVENT_SAVEGAME_UNLOADED"), EventArgNone);
    Pump();
    EXPECT_FALSE(awards->IsEnabled());
    EXPECT_EQ(AwardsItem(CAwardsManager::kCompletedItem, 42), nullptr);
}

TEST_F(AwardSlots, TheGameDataBlockMakesTheManagerOnceTheMakerIsInstalled) {
    ProgressionFeatures::Install();
    auto made = std::make_unique<CGameData>();
    // The maker is needed only while the game data is built, so it can go before the manager is
    // looked at.
    ProgressionFeatures::Uninstall();
    ASSERT_NE(made->GetGameDataBlock(), nullptr);
    auto* manager = dynamic_cast<CAwardsManager*>(made->GetGameDataBlock()->GetAwardsManager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetAwardCount(), 0u);
    EXPECT_FALSE(manager->IsEnabled());
    // `manager` points into what this deletes and must not be used after it.
    made.reset();  // the block takes it with it
    EXPECT_EQ(std::make_unique<CGameData>()->GetAwardsManager(), nullptr) << "no maker, no manager";
}

// One thread reads slot 0 without pause while the game loop stores 1 to 3000 there. As the stored
// values only rise, a reader that ever sees a smaller value than before has met a torn or late
// store.
TEST_F(AwardSlots, ADispatcherThreadReadsWholeArraysWhileTheGameLoopStoresProgress) {
    // The target of 100000 is far above the 3000 written, so the award stays open and each
    // evaluation stores a new value.
    LoadOne(Reading(1, {{"OneShot", "false"}, {"CompletionTarget", "100000"}}));
    auto value = TestValue(0);
    Start();
    TelemetryProvider* p = AwardsItem(CAwardsManager::kProgressItem, 42);
    ASSERT_NE(p, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<u32> reads{0};
    // Plain bools are enough: while the thread runs only it touches them, and join() makes its
    // writes visible before the checks.
    bool whole = true, ordered = true;
    std::thread dispatcher([&] {
        u32 last = 0;
        while (!stop.load()) {
            u32 type = 0;
            bool changed = false;
            // The read stays open until EndRead() with the same number. The count and the element
            // are taken in between, and the value is copied out before the read ends.
            p->BeginRead(type, 1, changed);
            void* as = nullptr;
            if (p->IsA(&ITelemetryArray_Id, as)) {
                auto* array = static_cast<ITelemetryArray*>(as);
                u32 element = 0;
                whole = whole && array->GetCount(element) == 256;
                // The only award loaded sits in slot 0, so element 0 is the one being written.
                const u32 v = *static_cast<const u32*>(array->GetAt(0));
                ordered = ordered && v >= last;
                last = v;
            }
            p->EndRead(1);
            reads.fetch_add(1);
        }
    });
    for (u32 i = 1; i <= 3000; ++i) {
        value->SetValue(i);
        // Calls the manager directly instead of through Evaluate(), so no event dispatch slows the
        // stores down and they follow each other closely.
        awards->EvaluateAwards(Group("achievements"));
        // At least one read between the first and the last write.
        if (i == 1500)
            while (reads.load() == 0) std::this_thread::yield();
    }
    stop.store(true);
    // Must come before `whole`, `ordered` and the value are touched again; the thread uses these
    // locals by reference.
    dispatcher.join();
    Pump();
    EXPECT_TRUE(whole) << "the count is 256 for every read";
    EXPECT_TRUE(ordered) << "a read sees each store whole, in order";
    // 3000 is the last value written, so no store was lost; it is also below the target, which
    // shows that progress is kept as read.
    EXPECT_EQ(awards->GetStoredProgress(0), 3000u);
    value.reset();
}

// ---- evaluation

TEST_F(AwardCompletion, AGroupLooksOnlyAtItsAwardsOfTheCurrentGameType) {
    // OneShot is false throughout, as a one-shot award would complete in the first row and be
    // missing from the later ones. Award 4 has an empty context, which no group below matches.
    LoadOne(Instant(1, "in_song_achievement", {{"OneShot", "false"}}) +
            Instant(2, "achievements", {{"OneShot", "false"}, {"GameType", Values({"EGAMETYPEID_QBTV"})}}) +
            Instant(3, "achievements", {{"OneShot", "false"}}) + Instant(4, "", {{"OneShot", "false"}}));
    Start();
    CGameType_Base type;
    CSongStateMachine* machine = CSongStateMachine::Create();
    struct SCase {
        const char* group;
        i32 gameType;  // -1: none current
        std::vector<u32> completed;
    };
    // Award 2 carries only the bit of EGAMETYPEID_QBTV, so it drops out in the second row. Without
    // a current game type the mask is not applied, which is why the first row still has it.
    const SCase cases[] = {
        {"achievements", -1, {2, 3}},
        {"achievements", EGAMETYPEID_VIREDAROZAZ, {3}},
        {"achievements", EGAMETYPEID_QBTV, {2, 3}},
        {"in_song_achievement", -1, {1}},
        {"immediate_achievement", -1, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.gameType));
        type.SetTypeIndex(c.gameType);
        CurrentGameType = c.gameType < 0 ? nullptr : &type;
        posted.Clear();
        Evaluate(c.group);
        EXPECT_EQ(posted.CompletedIds(), c.completed);
    }
    // `type` is a local, so the global pointer to it is cleared before the function ends. The
    // state machine was made with Create() and is given back by hand.
    CurrentGameType = nullptr;
    machine->Destroy();
}

// The manager has its records but no evaluators, because Start() was not called; the rules are
// made at the start and not at the load.
TEST_F(AwardCompletion, NothingIsEvaluatedBeforeTheSaveHasLoaded) {
    LoadOne(Instant(1));
    Evaluate("achievements");
    EXPECT_TRUE(posted.completed.empty());
    EXPECT_EQ(awards->GetEvaluatorCount(), 0u);
}

TEST_F(AwardCompletion, ProgressIsPostedWhenItChangesAndTheAwardCompletesAtOrPastItsTarget) {
    // The two awards read the same value with the same target. Award 1 alone has an achievement
    // id, and so it alone posts progress, while both complete.
    LoadOne(Reading(1, {{"AchievementId", "EACHIEVEMENTID_POSI"}, {"CompletionTarget", "5"}}) +
            Reading(2, {{"CompletionTarget", "5"}}));
    auto value = TestValue(0);
    Start();
    struct SStep {
        u32 value;
        std::vector<SPosted::SProgress> progress;
        std::vector<u32> completed;
    };
    const u32 posi = kPosi;
    // An award completes when its value is at least its target: 2 is below 5, and 5 meets it.
    // Stored progress is compared with the new value, so the repeated 2 posts nothing.
    const SStep steps[] = {
        {2, {{posi, 2, false}}, {}},
        {2, {}, {}},                     // unchanged: nothing posted
        {5, {{posi, 5, true}}, {1, 2}},  // at the target
    };
    for (const SStep& s : steps) {
        SCOPED_TRACE(s.value);
        posted.Clear();
        value->SetValue(s.value);
        Evaluate("achievements");
        EXPECT_EQ(posted.progress, s.progress);
        EXPECT_EQ(posted.CompletedIds(), s.completed);
    }
    EXPECT_EQ(awards->GetStoredProgress(u32(Slot(1))), 5u);
    // The platform award is reported (its id's low byte, the local user) and
    // not queued; the in-game one is queued.
    EXPECT_EQ(platform.reports, (std::vector<std::pair<u32, u32>>{{posi, 42}}));
    // One report was made, so one task must have been released; a count of 0 would mean that the
    // manager kept it.
    EXPECT_EQ(platform.released, 1u);
    RecentAwardQueue* queue = awards->GetRecentAwards(0);
    RecentAwardQueue::SEntry entry;
    // Take() removes the entry it returns. Award 2 comes out first and the queue is then empty,
    // which shows that award 1 never went in.
    ASSERT_TRUE(queue->Take(entry));
    EXPECT_EQ(entry.evaluator->GetAward()->m_uId, 2u);
    EXPECT_FALSE(queue->Take(entry));
    value.reset();
}

// The value jumps from nothing to 9 over a target of 5. The award completes because 9 is at least
// 5, but the event's flag is set only when progress equals the target. Listeners should take
// completion from EVENT_AWARD_COMPLETED and not from this flag.
TEST_F(AwardCompletion, ProgressPastTheTargetCompletesWithTheCompleteFlagClear) {
    LoadOne(Reading(1, {{"AchievementId", "EACHIEVEMENTID_POSI"}, {"CompletionTarget", "5"}}));
    auto value = TestValue(9);
    Start();
    Evaluate("achievements");
    EXPECT_EQ(posted.progress, (std::vector<SPosted::SProgress>{{kPosi, 9, false}}));
    EXPECT_EQ(posted.CompletedIds(), std::vector<u32>{1});
    value.reset();
}

TEST_F(AwardCompletion, AOneShotAwardCompletesOnceAndAnotherEveryTimeItQualifies) {
    LoadOne(Instant(1) + Instant(2, "achievements", {{"OneShot", "false"}}));
    Start();
    for (u32 round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        posted.Clear();
        Evaluate("achievements");
        // Round 0 gives 1 and 2 in slot order; after that award 1 is held back by its completion
        // flag.
        const std::vector<u32> expected = round == 0 ? std::vector<u32>{1, 2} : std::vector<u32>{2};
        EXPECT_EQ(posted.CompletedIds(), expected);
    }
    // Only the one-shot award keeps a completion flag.
    EXPECT_TRUE(awards->IsSlotCompleted(u32(Slot(1))));
    EXPECT_FALSE(awards->IsSlotCompleted(u32(Slot(2))));
    // `posted` was cleared at the start of each round, so entry 0 is award 2 of the last round.
    ASSERT_FALSE(posted.completed.empty());
    const SPosted::SCompleted& c = posted.completed[0];
    EXPECT_EQ(c.player, 0);
    EXPECT_TRUE(c.playerPointerNull);
    EXPECT_EQ(c.position, -1) << "no active players";
    EXPECT_EQ(c.kind, u32(kEventArgPayload2));
}

TEST_F(AwardCompletion, TheRecentQueueKeepsTheSixteenNewestAndTheUnloadEmptiesIt) {
    std::string body;
    // 17 completions go into 16 places, so one must be lost, and it is the oldest: id 1 goes and
    // id 2 becomes the first to be taken.
    for (u32 id = 1; id <= 17; ++id) body += Instant(id);
    LoadOne(body);
    Start();
    Evaluate("achievements");
    RecentAwardQueue* queue = awards->GetRecentAwards(0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(awards->GetRecentAwards(1), nullptr) << "only player 0's are kept";
    EXPECT_EQ(queue->count.load(), 16);
    RecentAwardQueue::SEntry entry;
    ASSERT_TRUE(queue->Take(entry));
    EXPECT_EQ(entry.evaluator->GetAward()->m_uId, 2u) << "the first completion was dropped";
    ASSERT_TRUE(queue->Take(entry));
    EXPECT_EQ(entry.evaluator->GetAward()->m_uId, 3u);
    awards->Shutdown();
    // 14 entries were still waiting after the two taken. They point at evaluators, which the
    // shutdown removes, so none may stay behind. The queue itself belongs to the manager and can
    // still be read.
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->readIndex.load(), queue->writeIndex.load());
}

// The slot is completed once in the normal way and then CompleteAward() is called on it directly,
// which is the path that may repeat a platform report.
TEST_F(AwardCompletion, ACompletedOneShotIsReportedAgainOnlyWhileThePlatformShowsItOpen) {
    LoadOne(Instant(1, "achievements", {{"AchievementId", "EACHIEVEMENTID_FIVER"}}));
    Start();
    Evaluate("achievements");
    ASSERT_EQ(platform.reports.size(), 1u);
    const u32 slot = u32(Slot(1));
    struct SCase {
        i32 status;
        bool shownComplete;
        bool reported;
    };
    // A second report needs status 0 and an achievement the platform does not show as complete.
    // The third row shows that a status of 1 stops it even though the achievement is open.
    const SCase cases[] = {{0, false, true}, {0, true, false}, {1, false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + (c.shownComplete ? " complete" : " open"));
        platform.reports.clear();
        platform.status = c.status;
        platform.shownComplete.clear();
        if (c.shownComplete) platform.shownComplete.insert(kFiver);
        posted.Clear();
        awards->CompleteAward(slot, 0);
        Pump();
        EXPECT_EQ(platform.reports.size(), c.reported ? 1u : 0u);
        // A repeated report goes to the platform alone: the game's listeners and their unlocks
        // must not run twice.
        EXPECT_TRUE(posted.completed.empty()) << "nothing is announced again";
    }
    // Without a song score the group does not look at it again.
    platform.reports.clear();
    platform.status = 0;
    platform.shownComplete.clear();
    // Status and lookup are as in the row that did report, so the silence comes from the group
    // passing over a completed slot.
    Evaluate("achievements");
    EXPECT_TRUE(platform.reports.empty());
}

TEST_F(AwardCompletion, TheManagersEventsEvaluateTheirGroupsInOrder) {
    // The file order is 1, 2, 3, but the first event is expected to give 2 before 1: it evaluates
    // immediate_achievement and then achievements, whatever the order of the records.
    LoadOne(Instant(1, "achievements", {{"OneShot", "false"}}) +
            Instant(2, "immediate_achievement", {{"OneShot", "false"}}) +
            Instant(3, "qbtv_loaded", {{"OneShot", "false"}}));
    Start();
    EventManager& events = EventManager::Instance();
    events.Post(CEventName("EVENT_PLAYER_SUPERSTAR_LEVEL_UP"), EventArgNone);
    Pump();
    EXPECT_EQ(posted.CompletedIds(), (std::vector<u32>{2, 1}));
    posted.Clear();
    events.Post(CEventName("EVENT_QBTV_LOADED"), EventArgNone);
    Pump();
    EXPECT_EQ(posted.CompletedIds(), std::vector<u32>{3});
}

// ---- unlocks

TEST_F(AwardCompletion, CompletionUnlocksItsActsFestivalContentAndTracks) {
    // Three acts with indexes 0 to 2: SetA, SetB, which has the band content G0 and G1, and SetC.
    // O0 and O1 are overview items and B0 and B1 behind-the-scenes items.
    CFestival* f = Add("UI/Fest/Summer.xml", Festival("Summer", {"O0", "O1"}, {"B0", "B1"}) + Act("SetA") +
                                                 Act("SetB", 0, {"G0", "G1"}) + Act("SetC"));
    ASSERT_NE(f, nullptr);
    // The festival's progress must be open for the user before anything is set or unlocked in it;
    // the next step writes straight into it.
    CFestivalManager::Instance().OpenProgress(42);
    Pump();
    // SetC is unlocked beforehand, so that award 1 meets an act with nothing left to change.
    f->m_aActs[2]->m_apProgress[CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER]->Set(1);
    // Each list mixes names that match with names that do not, so an unknown name must be skipped
    // without stopping the names after it.
    LoadOne(Instant(1, "achievements",
                    {{"ActsToUnlock", Values({"seta", "SetA", "Nowhere", "SetC"})},
                     {"FestivalContentToUnlock", Values({"o1", "B0", "G1", "Unknown"})},
                     {"TracksToUnlock", Values({"5", "9"})}}) +
            Instant(2, "immediate_achievement",
                    {{"ActsToUnlock", Values({"Nowhere"})}, {"FestivalContentToUnlock", Values({"Unknown"})}}));
    Start();

    // Award 2 has only unknown names. It still completes, and this runs first so that the flags
    // can be seen untouched before award 1 changes them.
    Evaluate("immediate_achievement");
    EXPECT_EQ(posted.CompletedIds(), std::vector<u32>{2});
    EXPECT_TRUE(posted.acts.empty()) << "a name of no act changes nothing";
    EXPECT_EQ(f->m_aActs[0]->GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER), 0);
    EXPECT_EQ(f->m_pOverviewUnlocked->Count(), 7u);
    for (u32 i = 0; i < 7; ++i) EXPECT_FALSE(f->m_pOverviewUnlocked->Get(i));

    posted.Clear();
    Evaluate("achievements");
    // Names are hashed as written ("seta" is not "SetA"); an act already
    // unlocked is not announced again.
    EXPECT_EQ(posted.acts, std::vector<std::string>{"SetA"});
    EXPECT_EQ(f->m_aActs[0]->GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER), 1);
    // SetB stays locked although its content G1 is unlocked below: unlocking content does not
    // unlock the act it belongs to.
    EXPECT_EQ(f->m_aActs[1]->GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER), 0);
    // Content names are matched whatever their case, first list first.
    EXPECT_TRUE(f->m_pOverviewUnlocked->Get(1));
    EXPECT_FALSE(f->m_pOverviewUnlocked->Get(0));
    EXPECT_TRUE(f->m_pBehindTheScenesUnlocked->Get(0));
    // Band content flags lie in one row, kFlagsPerAct for each act, so G1 of SetB (act 1, item 1)
    // is at 1 * kFlagsPerAct + 1. The next check sees that its neighbour G0 was left alone.
    EXPECT_TRUE(f->m_pBandContentUnlocked->Get(1 * CFestival::kFlagsPerAct + 1));
    EXPECT_FALSE(f->m_pBandContentUnlocked->Get(1 * CFestival::kFlagsPerAct));
    // One event for each track, in the order of the list, with the number from the file as the
    // song id.
    EXPECT_EQ(posted.songs, (std::vector<std::pair<i32, u32>>{{5, kEventArgPayload2}, {9, kEventArgPayload2}}));
    CFestivalManager::Instance().CloseProgress();
    Pump();
}

// ---- the progress text

TEST(AwardTime, HoursAndMinutesAreWholeMinutes) {
    // Seconds are cut off and never rounded up: 3599 is 59 minutes and 59 seconds and gives 0:59.
    // Minutes have two digits, and hours run on past a day: 90061 is 25 hours, 1 minute and 1
    // second, so 25:01.
    const std::pair<u32, const char*> cases[] = {{0, "0:00"},    {59, "0:00"},    {60, "0:01"},  {3599, "0:59"},
                                                  {3600, "1:00"}, {5400, "1:30"}, {36000, "10:00"}, {36059, "10:00"},
                                                  {90061, "25:01"}};
    for (const auto& [seconds, text] : cases) EXPECT_STREQ(CAwardsManager::FormatHoursMinutes(seconds).c_str(), text) << seconds;
}

TEST_F(AwardProgressText, TheLineShowsProgressAndTargetByTheAwardsKindOfNumber) {
    CLocalisation::Get().SetText("STR_AWARD_TEST_PROGRESS", "{VALUE} of {TARGET}");
    struct SCase {
        u32 id;
        u32 value;
        u32 target;
        const char* key;
        const char* text;
    };
    // The award's id chooses the form. 20000033 and 20000035 show hours and minutes, so 5400 is
    // 1:30, and 20000034 shows 150 as 2. Other ids show the plain number, unsigned, as 3000000000
    // would not fit an i32. A key without a text is itself used as the text, with its placeholders
    // filled.
    const SCase cases[] = {
        {20000033, 5400, 36000, "STR_AWARD_TEST_PROGRESS", "1:30 of 10:00"},
        {20000035, 59, 3600, "STR_AWARD_TEST_PROGRESS", "0:00 of 1:00"},
        {20000034, 150, 0, "STR_AWARD_TEST_PROGRESS", "2 of 0"},
        {7, 3, 10, "STR_AWARD_TEST_PROGRESS", "3 of 10"},
        {8, 3000000000u, 4000000000u, "STR_AWARD_TEST_PROGRESS", "3000000000 of 4000000000"},
        {9, 2, 4, "STR_NO_SUCH_KEY {VALUE}/{TARGET}", "STR_NO_SUCH_KEY 2/4"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        // Deletes the old manager before Load() builds the next, so that two never exist at once.
        awards.reset();
        // Not one-shot: the row before left its slot complete in the
        // session's stored values, and a completed slot is not evaluated.
        LoadOne(Reading(c.id, {{"CompletionTarget", std::to_string(c.target)},
                               {"AwardProgress", c.key},
                               {"OneShot", "false"}}));
        // Published before Start(), and held until the manager has been shut down at the end of
        // the row.
        auto value = TestValue(c.value);
        Start();
        Evaluate("achievements");
        CFixedString<64> text;
        ASSERT_TRUE(awards->FormatAwardProgress(u32(Slot(c.id)), text));
        // The line was built from the progress stored by the evaluation above; without that call
        // the row's value would not have reached the slot.
        EXPECT_STREQ(text.c_str(), c.text);
        awards->Shutdown();
        value.reset();
    }
}

TEST_F(AwardProgressText, NoLineForAHiddenOrEmptySlotAndNoSlotForAnAchievementNoAwardCarries) {
    // Three awards, each with its own achievement: one that hides its progress, one of a kind
    // without a rule, and one that can be shown.
    LoadOne(Instant(1, "achievements", {{"AchievementId", "EACHIEVEMENTID_POSI"}, {"AwardProgressEnabled", "false"}}) +
            Award({{"Id", "2"}, {"AwardType", "EAWARD_ACHIEVEMENT_COMPLETE_X_QUICKPLAY_SONGS"},
                   {"AchievementId", "EACHIEVEMENTID_SHINY"}}) +
            Instant(3, "achievements", {{"AchievementId", "EACHIEVEMENTID_ENCORE"}}));
    Start();
    EXPECT_EQ(awards->FindAwardForAchievement(kPosi), 0);
    // Slots follow the record's place: award 2 leaves slot 1 empty and award 3 stays in slot 2
    // instead of moving up.
    EXPECT_EQ(awards->FindAwardForAchievement(kEncore), 2);
    EXPECT_EQ(awards->FindAwardForAchievement(kShiny), -1) << "its kind has no rule, so no slot";
    EXPECT_EQ(awards->FindAwardForAchievement(kDay), -1);
    // A marker text: a refused call must return false and leave the caller's text as it was.
    CFixedString<64> text("untouched");
    // Slot 0 is hidden by its award, slot 1 is empty, 256 is the first index past the table, and
    // 1000 lies well beyond it.
    for (u32 slot : {0u, 1u, 256u, 1000u}) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(awards->FormatAwardProgress(slot, text));
        EXPECT_STREQ(text.c_str(), "untouched");
    }
    // Slot 2 gives a line although its award names no progress text and was never evaluated.
    EXPECT_TRUE(awards->FormatAwardProgress(2, text));
}

}  // namespace
