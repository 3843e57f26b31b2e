// The options popup read from a real menu file into a real menu system, its
// dialogs queued in the one dialog manager and answered as a player would:
// the confirmations of its entries, the cache clearing over a real stream
// cache folder, forgetting guitars, and back while saves are pending.
#include "core/event/event_manager.h"
#include "game/services/game_storage.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "tests/menus/menu_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/session_hooks.h"
#include "ui/frontend/options_menu.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
std::string Option(const std::string& id, const std::string& more = "") {
    return Object("CQBLiveSerialisableMenuOption", Prop("ID", id) + Prop("Text", "STR_" + id) + more);
}
std::string MenuFile(const std::string& menuClass, const std::string& id, const std::string& more) {
    return "<Menu>" + Object("CQBLiveSerialisableMenu", Prop("Class", menuClass) + Prop("ID", id) + more) + "</Menu>";
}

class CAchievementHooks final : public CTestSessionHooks {
public:
    bool AreAchievementsReady(u32) override { return ready; }
    bool ready = false;
};

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};

const char* const kOptionIds[] = {"Calibration", "Brightness", "ForgetGuitars", "ClearCache", "Achievements", "AppCode"};

class OptionsMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        GameHost::SetSessionHooks(&hooks);
        for (const char* e : kEvents)
            EventManager::Instance().Subscribe(e, EventDelegate(this, &OptionsMenuTest::OnEvent), HashName(e).Value());
    }
    void TearDown() override {
        for (const char* e : kEvents)
            EventManager::Instance().Unsubscribe(e, EventDelegate(this, &OptionsMenuTest::OnEvent));
        system.reset();
        DialogTesting::Reset();
        if (cacheMount) FileSystemManager::Get()->Unmount(cacheMount);
        GameHost::SetSessionHooks(nullptr);
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    static constexpr const char* kEvents[] = {"EVENT_FORGET_GUITARS", "EVENT_COMPANION_LINK_CODE_SHOW_REQUESTED"};
    void OnEvent(u32 context, u32, u32, uptr) {
        for (const char* e : kEvents)
            if (HashName(e).Value() == context) posted.push_back(e);
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    void Load() {
        std::vector<std::string> list;
        for (const char* id : kOptionIds)
            list.push_back(Option(id, std::string(id) == "Calibration" ? Prop("DefaultTransition", "Next") : ""));
        Write("ui/main.xml", MenuFile(Object("CMenu"), "Main", Prop("Transitions", Values({"Options"}))));
        Write("ui/options.xml", MenuFile(Object("COptionsMenu"), "Options",
                                         Prop("Title", "STR_OPTIONS") + Prop("Transitions", Values({"Next"})) +
                                             Prop("Options", Values(list))));
        Write("ui/next.xml", MenuFile(Object("CMenu"), "Next", ""));
        Write("ui/system.xml", "<MenuSystem>" +
                                   Object("CMenuSystem", Prop("Menus", Values({"UI/Main.xml", "UI/Options.xml",
                                                                               "UI/Next.xml"}))) +
                                   "</MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/System.xml"));
        ASSERT_TRUE(system);
        options = dynamic_cast<COptionsMenu*>(system->FindMenu(HashName("Options")));
        ASSERT_NE(options, nullptr);
    }
    void Frames(int n = 20) {
        for (int i = 0; i < n; ++i) {
            system->Update(0.3f);
            CDialogManager::Get().Update(0.3f);
            EventManager::Instance().Dispatch();
        }
    }
    void Enter() {
        Load();
        DialogTesting::AddTemplate("GenericDialog", 0);
        system->GoToMenu("Main", 0);
        Frames();
        system->SetPendingTransition("Options", true, 0);
        Frames();
        ASSERT_EQ(Current(), options);
        ASSERT_EQ(DialogTesting::Head(), options->GetShownRequest(0));
    }
    CMenu* Current() { return system->GetStack(0).current; }
    void Press(u32 code) {
        SMenuInput in;
        in.code = code;
        ASSERT_TRUE(CDialogManager::Get().InjectInput(0, in));
        CDialogManager::Get().Update(0.0f);
        system->Update(0.3f);
        EventManager::Instance().Dispatch();
    }
    // Selects the option of that id in the popup's dialog.
    void Select(const char* id) {
        u32 index = 0;
        while (index < options->GetOptionCount() && options->GetOption(index)->id != HashName(id)) ++index;
        ASSERT_LT(index, options->GetOptionCount());
        CDialogRequest* popup = options->GetShownRequest(0);
        ASSERT_NE(popup, nullptr);
        popup->highlight = index;
        Press(SMenuInput::kSelect);
    }
    // The confirmation on top of the popup, or null.
    CDialogRequest* Question() {
        CDialogRequest* head = DialogTesting::Head();
        return head && head != options->GetShownRequest(0) ? head : nullptr;
    }

    CAchievementHooks hooks;
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    COptionsMenu* options = nullptr;
    std::vector<std::string> posted;
    u32 cacheMount = 0;
};

TEST_F(OptionsMenuTest, EachActionEntryAsksItsQuestionWithAcceptAndDecline) {
    struct SCase {
        const char* option;
        const char* title;
        const char* message;
    } const cases[] = {
        {"ClearCache", "STR_CONFIRM_CLEAR_CACHE_TITLE", "STR_CONFIRM_CLEAR_CACHE_MESSAGE"},
        {"ForgetGuitars", "STR_FORGET_GUITARS", "STR_CONFIRM_FORGET_GUITARS_MESSAGE"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.option);
        Enter();
        system->GetStack(0).port = 3;
        Select(c.option);
        CDialogRequest* q = Question();
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q->panel.c_str(), "GenericDialog");
        EXPECT_STREQ(q->title.c_str(), c.title);
        EXPECT_STREQ(q->message.c_str(), c.message);
        ASSERT_EQ(q->optionCount, 2u);
        EXPECT_EQ(q->options[0]->id, 1u);
        EXPECT_EQ(q->options[1]->id, 0x100u);
        EXPECT_EQ(q->port, 3);
        // Declining changes nothing.
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 0x100));
        Frames(2);
        EXPECT_FALSE(options->IsClearing());
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(Current(), options);
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(OptionsMenuTest, AcceptingForgetGuitarsPostsItsEvent) {
    Enter();
    Select("ForgetGuitars");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posted, (std::vector<std::string>{"EVENT_FORGET_GUITARS"}));
}

TEST_F(OptionsMenuTest, AcceptedClearingEmptiesTheStreamCacheBehindANoticeThatCloses) {
    const std::filesystem::path folder = std::filesystem::path(m_dir.Path()) / "streamcache";
    std::filesystem::create_directories(folder / "tracks");
    for (const char* f : {"a.bin", "tracks/b.bin", "tracks/c.bin"}) std::ofstream(folder / f) << "cached";
    SGameStorageSettings settings;
    settings.tStreamCacheFolder.Assign(folder.string().c_str());
    CGameStorage storage;
    ASSERT_EQ(storage.SetupStreamCache(FileSystemManager::Get(), nullptr, 0, settings), 0u);
    ASSERT_TRUE(CGameStorage::GetCacheDevice(FileSystemManager::Get()));
    Enter();
    Select("ClearCache");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
    ASSERT_TRUE(options->IsClearing());
    CDialogRequest* notice = CDialogManager::Get().FindByTicket(options->GetClearingDialog());
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(notice->title.c_str(), "STR_CLEARING_CACHE_TITLE");
    EXPECT_STREQ(notice->message.c_str(), "STR_CLEARING_CACHE_MESSAGE");
    EXPECT_EQ(notice->optionCount, 0u);
    const u32 ticket = options->GetClearingDialog();
    // The job runs on its own thread; the menu sees its end on an update.
    WaitWallTime([&] { return !options->IsClearing(); }, [&] { options->Update(0.0f, 0); });
    EXPECT_FALSE(options->IsClearing());
    EXPECT_FALSE(options->IsSpinnerShown()) << "a clearing within 3 s shows no spinner";
    EXPECT_EQ(CDialogManager::Get().FindByTicket(ticket), nullptr) << "the notice closed";
    u32 left = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) ++left;
    EXPECT_EQ(left, 0u);
}

TEST_F(OptionsMenuTest, BrightnessOutsideASongAsksNothing) {
    Enter();
    Select("Brightness");
    EXPECT_EQ(Question(), nullptr);
    EXPECT_EQ(Current(), options);
}

TEST_F(OptionsMenuTest, AchievementsThatAreNotReadySayWhyAndReadyOnesSayNothing) {
    for (bool ready : {false, true}) {
        SCOPED_TRACE(ready);
        hooks.ready = ready;
        Enter();
        Select("Achievements");
        CDialogRequest* q = Question();
        if (ready) {
            EXPECT_EQ(q, nullptr);
        } else {
            ASSERT_NE(q, nullptr);
            EXPECT_STREQ(q->title.c_str(), "PLT_STR_ACHIEVEMENTS_NOT_READY_TITLE");
            EXPECT_STREQ(q->message.c_str(), "PLT_STR_ACHIEVEMENTS_NOT_READY_MESSAGE");
            ASSERT_EQ(q->legendCount, 1u);
            EXPECT_STREQ(q->legend[0].button.c_str(), "1");
            EXPECT_STREQ(q->legend[0].text.c_str(), "STR_CONTINUE");
            ASSERT_EQ(q->optionCount, 1u) << "no external screen: the continue option";
            EXPECT_EQ(q->options[0]->id, 512u);
        }
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(OptionsMenuTest, TheOptionsButtonLeavesLikeBack) {
    for (u32 code : {u32(SMenuInput::kBack), 15u}) {
        SCOPED_TRACE(code);
        Enter();
        Press(code);
        Frames();
        EXPECT_EQ(Current(), system->FindMenu(HashName("Main")));
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(OptionsMenuTest, TheCompanionCodeEntryStaysHiddenWhateverTheKillSwitchSays) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed);
        hooks.available = !killed;
        Enter();
        const CMenuOption* appCode = options->FindOption("AppCode");
        ASSERT_NE(appCode, nullptr);
        // Hidden whatever the switch says, and selecting it posts nothing.
        EXPECT_FALSE(appCode->HasFlag(CMenuOption::kVisible));
        posted.clear();
        options->OnOptionSelected(i32(options->GetOptionCount() - 1), 0);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(posted, std::vector<std::string>{});
        system.reset();
        DialogTesting::Reset();
    }
}

}  // namespace
