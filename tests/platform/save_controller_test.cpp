#include "core/event/event_manager.h"
#include "core/time/time_value.h"
#include "core/user/user_profile_registry.h"
#include "shell/data_tables.h"
#include "shell/save_controller.h"
#include "storage/save/save_manager.h"
#include "storage/save_storage.h"
#include "tests/storage2/storage_fixture.h"
#include "tests/support/dialog_testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

namespace {
class CProfiles final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const SUserProfileEntry* FindById(u32 user) const override { return (user == 7 || user == 8) ? &entry : nullptr; }
    u32 GetSaveChoice(u32) const override { return choice; }
    void SetSaveChoice(u32 user, u32 c) override {
        if (FindById(user)) choice = c;
    }
    u32 choice = 0;
    SUserProfileEntry entry;
};

// A save data manager that answers each request with the results a test
// queued, posted through the event manager like the real one.
class CScriptedSaves final : public CSaveDataManager {
public:
    u32 InitialiseUser(u32) override {
        ++initialisations;
        for (const auto& [name, result] : initResults) {
            CSaveInitialisedEventData d;
            d.saveName = name.c_str();
            d.result = result;
            queuedInit.push_back(d);
        }
        return u32(initResults.size());
    }
    void DeleteSave(u32, const CFixedString<32>& name) override { deleted.emplace_back(name.c_str()); }
    void LoadSection(u32, const CFixedString<32>& section) override {
        open.emplace_back(section.c_str());
        CSaveFinishedEventData d;
        d.saveName = section.c_str();
        d.result = loadResult;
        queuedLoad.push_back(d);
    }
    void CloseSection(u32, const CFixedString<32>& section) override { closed.emplace_back(section.c_str()); }
    u32 IsSectionOpen(u32, const CFixedString<32>& section) override {
        for (const std::string& s : open)
            if (s == section.c_str()) return 1;
        return 0;
    }
    void SetStorageValue(u32 value) override { storage = value; }

    // Delivers what the requests produced.
    void Deliver() {
        for (CSaveInitialisedEventData& d : queuedInit)
            EventManager::Instance().PostKind4(CEventName("EVENT_SAVE_DATA_INITIALISED"), 0, reinterpret_cast<uptr>(&d));
        for (CSaveFinishedEventData& d : queuedLoad)
            EventManager::Instance().PostKind4(CEventName("EVENT_SAVE_DATA_LOADED"), 0, reinterpret_cast<uptr>(&d));
        queuedInit.clear();
        queuedLoad.clear();
    }

    std::vector<std::pair<std::string, i32>> initResults;
    i32 loadResult = 0;
    std::vector<CSaveInitialisedEventData> queuedInit;
    std::vector<CSaveFinishedEventData> queuedLoad;
    std::vector<std::string> deleted, open, closed;
    u32 initialisations = 0;
    u32 storage = 99;
};

class SaveController : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        UserProfileRegistry::Set(&m_profiles);
        DialogTesting::Reset();
        m_controller.Init(&m_saves);
    }
    void TearDown() override {
        m_controller.Shutdown();
        UserProfileRegistry::Set(nullptr);
        DialogTesting::Reset();
    }
    // The queued messages in order; the dialogs are taken back unanswered.
    std::vector<std::string> DialogMessages() {
        std::vector<std::string> out;
        while (CDialogRequest* r = DialogTesting::Head()) {
            out.emplace_back(r->message.c_str());
            r->resultCallback.Reset();
            CDialogManager::Get().CloseDialog(r);
        }
        return out;
    }
    // User 7 initialises cleanly; every section then loads with the result.
    void InitialiseAndLoad(i32 loadResult) {
        m_saves.initResults = {{"slot", 0}};
        m_saves.loadResult = loadResult;
        m_controller.Start(7);
        m_saves.Deliver();
        m_controller.Update();
        m_saves.Deliver();
        m_controller.Update();
    }
    void Answer(u32 option) { ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), option)); }
    // The option of that id, or on a notice without one its only choice.
    static void AnswerHead(u32 option) {
        const CDialogRequest* r = DialogTesting::Head();
        if (!r) return;
        if (!r->FindOptionById(option) && r->optionCount) option = r->options[0]->id;
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), option));
    }

    CProfiles m_profiles;
    CScriptedSaves m_saves;
    CSaveController m_controller;
};
}  // namespace

TEST_F(SaveController, NoSpaceThenCorruptEndsInStateZero) {
    m_saves.initResults = {{"slot", 3}, {"slot", 5}};
    m_controller.SetStorageValue(4);
    m_controller.Start(7);
    EXPECT_EQ(m_controller.GetState(), 1u);
    EXPECT_EQ(m_saves.storage, 4u);
    EXPECT_EQ(m_controller.GetPending(), 2u);
    m_controller.Update();  // still waiting
    EXPECT_EQ(m_controller.GetState(), 1u);
    m_saves.Deliver();
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 0u);
    EXPECT_EQ(m_controller.GetStatus(), 2u);
    EXPECT_EQ(DialogMessages(), (std::vector<std::string>{"STR_SAVE_NO_SPACE_MESSAGE", "STR_SAVE_CORRUPT_DELETE_MESSAGE"}));
}

TEST_F(SaveController, CorruptSaveListedOnceDeletedOnYesThenInitialisedAgain) {
    m_saves.initResults = {{"slot", 5}, {"slot", 6}};
    m_controller.Start(7);
    m_saves.Deliver();
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 2u);
    EXPECT_EQ(m_controller.GetDeleteCount(), 1u);
    Answer(CSaveController::kOptionYes);
    EXPECT_EQ(m_controller.GetState(), 4u);
    EXPECT_EQ(m_saves.deleted, (std::vector<std::string>{"slot"}));
    m_controller.Update();  // the name is still listed
    EXPECT_EQ(m_controller.GetState(), 4u);
    CSaveDeletedEventData gone;
    gone.saveName = "slot";
    m_saves.initResults = {{"slot", 0}};
    EventManager::Instance().PostKind4(CEventName("EVENT_SAVE_DATA_DELETED"), 0, reinterpret_cast<uptr>(&gone));
    EXPECT_EQ(m_controller.GetDeleteCount(), 0u);
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 1u);
    EXPECT_EQ(m_saves.initialisations, 2u);
}

TEST_F(SaveController, LoadingThreeGoodSectionsIsReady) {
    m_saves.initResults = {{"slot", 0}};
    m_controller.Start(7);
    m_saves.Deliver();
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 7u);
    EXPECT_EQ(m_saves.open, (std::vector<std::string>{"Settings", "QBTV", "QBLive"}));
    m_controller.SetHold(true);
    m_saves.Deliver();
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 7u);  // held
    m_controller.SetHold(false);
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 9u);
    EXPECT_EQ(m_controller.GetStatus(), 0u);
    EXPECT_TRUE(DialogMessages().empty());
}

TEST_F(SaveController, UnknownUserIsReadyAtOnceAndSignOutOfAnotherChangesNothing) {
    m_controller.Start(3);
    EXPECT_EQ(m_controller.GetState(), 9u);
    m_saves.initResults = {{"slot", 0}};
    m_controller.Start(7);
    EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_OUT"), SEventArg{1, 0, 8});
    EXPECT_EQ(m_controller.GetState(), 1u);
    EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_OUT"), SEventArg{1, 0, 7});
    EXPECT_EQ(m_controller.GetState(), 0u);
}

TEST_F(SaveController, SaveResultsPickTheGenericDialog) {
    CSaveFinishedEventData saved;
    for (i32 quiet : {0, 3, 8, 15}) {
        saved.result = quiet;
        EventManager::Instance().PostKind4(CEventName("EVENT_SAVE_DATA_SAVED"), 0, reinterpret_cast<uptr>(&saved));
    }
    EXPECT_EQ(DialogTesting::Count(), 0u);
    saved.result = 4;
    EventManager::Instance().PostKind4(CEventName("EVENT_SAVE_DATA_SAVED"), 0, reinterpret_cast<uptr>(&saved));
    EXPECT_EQ(DialogMessages(), (std::vector<std::string>{"STR_SAVE_GENERIC_SAVE_ERROR_MESSAGE"}));
}

TEST_F(SaveController, AbortSendsEveryChangeToStateZero) {
    InitialiseAndLoad(16);  // asks to go round again through state 6
    ASSERT_EQ(m_controller.GetState(), 6u);
    m_controller.SetAbort(true);
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 0u);
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 0u);
}

namespace {
const char* s_format = "";
const char* Translate(const char* key) {
    const std::string k = key;
    if (k == "STR_REMOTESAVE_SELECTSAVE") return s_format;
    if (k == "STR_REMOTESAVE_SAVE1_THISDEVICE") return "Here";
    if (k == "STR_REMOTESAVE_SAVE2_ONLINE") return "Online %n%n";  // texts are data too
    return nullptr;
}
struct STranslator {
    const char* Call(const char* key) { return Translate(key); }
};
}  // namespace

TEST_F(SaveController, ConflictMessageTreatsTranslationsAsData) {
    SSaveHeader device{12, 0}, online{34, 0};
    CFixedString<768> out;
    device.time = 1700000000000ull;
    SDateTime t{};
    CTimeValue::FromMs(i64(device.time)).ToLocalDateTime(t);
    EXPECT_TRUE(CSaveController::FormatConflictMessage("%s #%d %02d:%02d:%02d %d/%d/%d | %s #%u", "Here", device,
                                                       "Online", online, out));
    char expected[128];
    std::snprintf(expected, sizeof(expected), "Here #12 %02d:%02d:%02d %d/%d/%d | Online #34", t.hour, t.minute,
                  t.second, t.day, t.month, t.year);
    EXPECT_STREQ(out.c_str(), expected);
    EXPECT_EQ(t.year, 2023);
    // Fewer conversions than arguments is fine; a hour where a text belongs is not.
    EXPECT_FALSE(CSaveController::FormatConflictMessage("%s #%d %02d:%02d %s", "Here", device, "Online", online, out));
    // Conversions that do not fit the arguments make the text unusable.
    for (const char* bad : {"%s %s", "%d", "%s %n", "%s %p", "%s %*d", "%s %ld", "%s %1$d", "%s %99999d"})
        EXPECT_FALSE(CSaveController::FormatConflictMessage(bad, "Here", device, "Online", online, out)) << bad;
    EXPECT_TRUE(CSaveController::FormatConflictMessage("100%% sure", "a", device, "b", online, out));
    EXPECT_STREQ(out.c_str(), "100% sure");
}

// The longest conversion a translation may hold: five flags, a three-digit
// width and precision, read as a 64-bit number. Its text is snprintf's.
TEST_F(SaveController, ConflictMessageTakesTheLongestConversionTheRulesAllow) {
    SSaveHeader device{12, 0}, online{34, 0};
    const struct {
        const char* format;
        const char* number;  // the same conversion, for snprintf
    } cases[] = {
        {"%s [%-+ 0-100.100d]", "[%-+ 0-100.100lld]"},
        {"%s [%00000999.999x]", "[%00000999.999llx]"},
        {"%s [%     123.456i]", "[%     123.456lli]"},
    };
    for (const auto& c : cases) {
        CFixedString<768> out;
        ASSERT_TRUE(CSaveController::FormatConflictMessage(c.format, "Here", device, "Online", online, out))
            << c.format;
        char number[768];
        std::snprintf(number, sizeof number, c.number, 12LL);
        EXPECT_EQ(std::string(out.c_str()), (std::string("Here ") + number).substr(0, 767)) << c.format;
    }
}

TEST_F(SaveController, ConflictDialogFallsBackToTheKeyAndStoresTheChoice) {
    STranslator translator;
    s_format = "%s %d %n";  // would write through an argument
    m_controller.SetTranslator(CSaveController::Translator(&translator, &STranslator::Call));
    InitialiseAndLoad(17);
    EXPECT_EQ(m_controller.GetState(), 5u);
    const CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "SaveConflictDialog");
    EXPECT_STREQ(r->message.c_str(), "STR_REMOTESAVE_SELECTSAVE");
    EXPECT_EQ(r->defaultOption, CSaveController::kOptionThisDevice);
    EXPECT_EQ(r->backAllowed, 0u);
    EXPECT_EQ(DialogTesting::Count(), 1u);  // one dialog for three conflicting sections
    EXPECT_FALSE(DialogTesting::Answer(DialogTesting::HeadTicket(), 256)) << "back does not dismiss it";
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), CSaveController::kOptionOnline));
    EXPECT_EQ(m_profiles.choice, 2u);
    EXPECT_EQ(m_controller.GetState(), 6u);
}

TEST_F(SaveController, ConflictForAUserWhoHasChosenEndsTheFlowInsteadOfWaiting) {
    m_profiles.choice = 1;
    InitialiseAndLoad(17);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(m_controller.GetState(), 0u);
    EXPECT_EQ(m_controller.GetStatus(), 2u);
}

namespace {
struct SGoneCase {
    const char* name;
    std::vector<std::pair<std::string, i32>> initResults;
    i32 loadResult;  // -1: the flow stops before loading
    std::vector<std::string> left;  // what is still shown once the controller is gone
};
}  // namespace

// A question answers into the controller that asked it: one left queued past
// the controller's end would be answered into a freed object. Notices, which
// answer nothing, stay for the player to read.
TEST_F(SaveController, AControllerThatGoesTakesItsQuestionsWithItAndLeavesItsNotices) {
    const SGoneCase cases[] = {
        {"invalid user", {{"slot", 2}}, -1, {}},
        {"corrupt save", {{"slot", 5}}, -1, {}},
        {"conflict", {{"slot", 0}}, 17, {}},
        {"no space, then corrupt", {{"slot", 3}, {"slot", 5}}, -1, {"STR_SAVE_NO_SPACE_MESSAGE"}},
        // The notice comes last: the question before it is not the dialog the
        // controller shows as its latest.
        {"corrupt, then load error", {{"slot", 5}, {"slot", 1}}, -1, {"STR_SAVE_GENERIC_LOAD_ERROR_MESSAGE"}},
    };
    m_controller.Shutdown();  // only the controller made here hears the saves
    for (const SGoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        DialogTesting::Reset();
        auto controller = std::make_unique<CSaveController>();
        controller->Init(&m_saves);
        m_saves.initResults = c.initResults;
        m_saves.loadResult = c.loadResult;
        controller->Start(7);
        m_saves.Deliver();
        controller->Update();
        if (c.loadResult >= 0) {
            m_saves.Deliver();
            controller->Update();
        }
        ASSERT_GT(DialogTesting::Count(), u32(c.left.size()));
        controller.reset();
        std::vector<std::string> left;
        for (int n = 0; n < 10 && DialogTesting::Head(); ++n) {
            left.emplace_back(DialogTesting::Head()->message.c_str());
            AnswerHead(CSaveController::kOptionYes);
        }
        EXPECT_EQ(left, c.left);
    }
}

namespace {
const char* const kSaveEvents[] = {"EVENT_SAVE_DATA_LOADED", "EVENT_SAVE_DATA_SAVED", "EVENT_SAVE_DATA_INITIALISED",
                                   "EVENT_SAVE_DATA_DELETED", "EVENT_USER_SIGNED_OUT"};
std::vector<u32> SaveListenerCounts() {
    std::vector<u32> out;
    for (const char* e : kSaveEvents) out.push_back(EventManager::Instance().ListenerCount(e));
    return out;
}
}  // namespace

// Every Init is undone by the shutdown that follows it: a listener left
// behind names the controller after it is gone, and one subscribed twice
// counts each result twice.
TEST_F(SaveController, ShutdownTakesBackEverySubscriptionOfInit) {
    m_controller.Shutdown();
    const std::vector<u32> before = SaveListenerCounts();
    struct SCase {
        const char* name;
        bool withManager;
        u32 inits;
    };
    for (const SCase& c : {SCase{"no manager", false, 1}, SCase{"initialised twice", true, 2}}) {
        SCOPED_TRACE(c.name);
        {
            CSaveController controller;
            for (u32 i = 0; i < c.inits; ++i) controller.Init(c.withManager ? &m_saves : nullptr);
            if (c.withManager) {
                m_saves.initResults = {{"slot", 0}, {"other", 0}};
                controller.Start(7);
                ASSERT_EQ(controller.GetPending(), 2u);
                CSaveInitialisedEventData one;
                one.saveName = "slot";
                one.result = 0;
                EventManager::Instance().PostKind4(CEventName("EVENT_SAVE_DATA_INITIALISED"), 0,
                                                   reinterpret_cast<uptr>(&one));
                EXPECT_EQ(controller.GetPending(), 1u);  // one result of two
                m_saves.queuedInit.clear();
            }
        }  // destroyed without a shutdown of its own
        EXPECT_EQ(SaveListenerCounts(), before);
        // Heard by nobody now: a listener left behind would run on the freed controller.
        EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_OUT"), SEventArg{1, 0, 7});
    }
}

// A flow cut short by a sign-out leaves what it had gathered: the next flow,
// perhaps for another user, must not act on it. Acted on, it showed the new
// user a corrupt-save question about the old user's save and deleted the new
// user's save of that name.
TEST_F(SaveController, AFlowEndedBySignOutLeavesNothingToTheNextFlow) {
    struct SCase {
        const char* name;
        bool updateBeforeSignOut;  // the old flow got as far as its corrupt-save question
    };
    for (const SCase& c : {SCase{"result not yet processed", false}, SCase{"question asked", true}}) {
        SCOPED_TRACE(c.name);
        DialogTesting::Reset();
        m_saves.deleted.clear();
        m_saves.initResults = {{"slot", 5}};
        m_controller.Start(7);
        m_saves.Deliver();
        if (c.updateBeforeSignOut) {
            m_controller.Update();
            ASSERT_EQ(m_controller.GetState(), 2u);
        }
        EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_OUT"), SEventArg{1, 0, 7});
        ASSERT_EQ(m_controller.GetState(), 0u);
        ASSERT_EQ(DialogTesting::Count(), 0u);

        // User 8's saves initialise; "other" is damaged and the player agrees to delete it.
        m_saves.initResults = {{"slot", 0}, {"other", 5}};
        m_controller.Start(8);
        m_saves.Deliver();
        m_controller.Update();
        EXPECT_EQ(m_controller.GetState(), 2u);
        EXPECT_EQ(m_controller.GetDeleteCount(), 1u);
        Answer(CSaveController::kOptionYes);
        EXPECT_EQ(m_saves.deleted, (std::vector<std::string>{"other"}));
        EXPECT_EQ(DialogTesting::Count(), 0u);
        m_controller.Reset();
    }
}

// A sign-out ends the flow and every question it asked: one left queued
// answers into whatever flow runs when the player gets to it. Left, the
// invalid-user question of the old user, answered "no", ended the next
// user's load half-way.
TEST_F(SaveController, ASignOutTakesBackEveryQuestionOfTheFlow) {
    m_saves.initResults = {{"slot", 2}, {"other", 5}};  // invalid user, then corrupt: two questions
    m_controller.Start(7);
    m_saves.Deliver();
    m_controller.Update();
    ASSERT_EQ(m_controller.GetState(), 2u);
    ASSERT_EQ(DialogTesting::Count(), 2u);
    EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_OUT"), SEventArg{1, 0, 7});
    EXPECT_EQ(DialogTesting::Count(), 0u);

    m_saves.initResults = {{"slot", 0}};
    m_saves.loadResult = 0;
    m_controller.Start(8);
    m_saves.Deliver();
    m_controller.Update();
    ASSERT_EQ(m_controller.GetState(), 7u);
    // The player answers what is on screen.
    for (int n = 0; n < 10 && DialogTesting::Head(); ++n) AnswerHead(0x400);
    m_saves.Deliver();
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 9u);
    EXPECT_EQ(m_controller.GetUser(), 8u);
}

// The owner may end a flow and start another while the first flow's
// question is still on screen: the new flow is not the one it asked for.
TEST_F(SaveController, ANewFlowIsNotDrivenByTheQuestionOfAnEarlierOne) {
    m_saves.initResults = {{"slot", 2}};  // invalid user: a question
    m_controller.Start(7);
    m_saves.Deliver();
    m_controller.Update();
    ASSERT_EQ(m_controller.GetState(), 2u);
    m_controller.Reset();

    m_saves.initResults = {{"slot", 0}};
    m_saves.loadResult = 0;
    m_controller.Start(8);
    m_saves.Deliver();
    m_controller.Update();
    ASSERT_EQ(m_controller.GetState(), 7u);
    for (int n = 0; n < 10 && DialogTesting::Head(); ++n) AnswerHead(0x400);
    m_saves.Deliver();
    m_controller.Update();
    EXPECT_EQ(m_controller.GetState(), 9u);
}

namespace {
// The controller over the real save manager and storage, whose answers come
// from its thread, frames after they were asked for.
class SaveControllerOnDisk : public StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        UserProfileRegistry::Set(&m_profiles);
        DialogTesting::Reset();
        m_storage = CSaveStorage::Create(nullptr, CSaveStorage::kDefaultPath, CSaveStorage::kDefaultFlags);
        ASSERT_NE(m_storage, nullptr);
        m_manager = std::make_unique<SaveManager>(nullptr, m_storage, 3);
        const char* config =
            "<SaveConfig><Save Name=\"Progress\"><Section Name=\"QBLive\"/><Section Name=\"QBTV\"/></Save>"
            "<Save Name=\"Options\"><Section Name=\"Settings\"/></Save></SaveConfig>";
        ASSERT_TRUE(m_manager->LoadConfigText(config, std::strlen(config)));
        m_controller.Init(m_manager.get());
    }
    void TearDown() override {
        m_controller.Shutdown();
        m_manager.reset();
        CSaveStorage::Destroy();
        UserProfileRegistry::Set(nullptr);
        DialogTesting::Reset();
        StorageTest::TearDown();
    }
    // Frames until every request has been answered and taken up.
    void Settle() {
        for (int i = 0; i < 4000 && (m_manager->GetState() != 0 || m_controller.GetPending() != 0); ++i) {
            m_manager->Update();
            m_controller.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_controller.Update();
    }

    CProfiles m_profiles;
    CSaveStorage* m_storage = nullptr;
    std::unique_ptr<SaveManager> m_manager;
    CSaveController m_controller;
};
}  // namespace

// A user signs out while their sections load, and the next user's flow
// starts before those answers come. They answer the old flow's requests:
// taken for the new flow's, its initialisation went on before its own
// answers, and the old user's damaged save made it ask the new user to
// delete a save of that name.
TEST_F(SaveControllerOnDisk, AnswersToAFlowEndedBySignOutDoNotDriveTheNextFlow) {
    m_controller.Start(7);
    for (int i = 0; i < 4000 && m_controller.GetPending() != 0; ++i) {
        m_manager->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(m_controller.GetState(), 1u) << "user 7's saves initialised, the flow not yet moved on";
    std::string progress;
    ASSERT_TRUE(m_storage->MakeSavePath(7, "Progress.sav", progress));
    std::filesystem::create_directories(std::filesystem::path(progress).parent_path());
    std::ofstream(progress, std::ios::binary) << "not a save package";
    m_controller.Update();
    ASSERT_EQ(m_controller.GetState(), 7u);
    ASSERT_EQ(m_controller.GetPending(), 3u) << "user 7's three sections are loading";
    EventManager::Instance().Post(CEventName("EVENT_USER_SIGNED_OUT"), SEventArg{1, 0, 7});
    ASSERT_EQ(m_controller.GetState(), 0u);

    m_controller.Start(8);
    ASSERT_EQ(m_controller.GetState(), 1u);
    ASSERT_EQ(m_controller.GetPending(), 2u) << "user 8's two saves initialise";
    bool readyEarly = false;
    for (int i = 0; i < 4000 && m_controller.GetState() != 9u; ++i) {
        m_manager->Update();
        m_controller.Update();
        if (m_controller.GetState() != 1u && m_controller.GetState() != 7u) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const CFixedString<32>* s : {&SaveSection::kSettings, &SaveSection::kQBTV, &SaveSection::kQBLive})
        readyEarly |= m_controller.GetState() == 9u && !m_manager->IsSectionOpen(8, *s);
    EXPECT_EQ(m_controller.GetState(), 9u) << "user 8 has no saves yet: nothing to ask";
    EXPECT_FALSE(readyEarly) << "ready only once user 8's own sections are open";
    EXPECT_EQ(m_controller.GetDeleteCount(), 0u) << "user 7's damaged save is not user 8's";
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(m_controller.GetUser(), 8u);
    Settle();
    EXPECT_TRUE(std::filesystem::exists(progress)) << "nothing of user 7 was deleted";
}
