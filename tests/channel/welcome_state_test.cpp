// The welcome screen over the real menu system, loaded from a menu file in
// a temporary folder, the real dialog manager and the event manager.
#include "channel/channel_session.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/asset/asset.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/dialog_testing.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Gives the menu files of this test a definition class to name. It adds no fields, so the Class
// and ID properties are taken by its base.
class CWelcomeTestMenuDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CWelcomeTestMenuDefinition)
};
// The files refer to the class by its name as text, so it has to be registered, with a way to make
// an instance, before a menu file is read.
ENGINE_REGISTER_TYPE(CWelcomeTestMenuDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CWelcomeTestMenuDefinition>, &DeclareNoFields);

// The value is inserted as it is, without escaping, because callers nest whole elements in it.
// Plain text holding markup characters would change the structure of the file.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
// Two classes are involved: the outer object is the definition that is read, and the Class
// property inside it names the menu class to be made, such as CQBTVPromoMenu. The id is what
// FindMenu and GoToMenu are given.
std::string MenuFile(const std::string& menuClass, const std::string& id) {
    return "<Menu>" + Object("CWelcomeTestMenuDefinition", Prop("Class", Object(menuClass)) + Prop("ID", id)) +
           "</Menu>";
}

class CCountingGuideHost final : public IGuideHost {
public:
    bool IsServiceAvailable(u32 service) override {
        // Every request is recorded, even when the answer is no, so a test can check which service
        // was asked about and how often.
        asked.push_back(service);
        return available;
    }
    bool available = true;
    std::vector<u32> asked;
};

// Counts the two calls the welcome screen makes on the session, in place of carrying them out.
class CWelcomeSessionHost final : public IQBTVSessionHost {
public:
    void RefreshRivalsSeason() override { ++seasonRefreshes; }
    void ActivatePlayerZero() override { ++activations; }
    u32 seasonRefreshes = 0;
    u32 activations = 0;
};

class WelcomeState : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(dir.Path().string().c_str());
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        DialogTesting::Reset();
        // Both hosts are installed before the session is created, and the menu files are on disk
        // before a test calls Load.
        IGuideHost::Install(&guideHost);
        IQBTVSessionHost::Install(&sessionHost);
        Write("ui_phone/qbtv/welcome/welcomemenu.xml", MenuFile("CMenu", "QBTVWelcomeMenu"));
        Write("ui_phone/qbtv/welcome/promomenu.xml", MenuFile("CQBTVPromoMenu", "QBTVPromoMenu"));
        Write("ui_phone/qbtv/welcome/qbtvwelcome.xml",
              "<MenuSystem>" +
                  Object("CMenuSystem", Prop("Menus", "<Value>UI_Phone/QBTV/Welcome/WelcomeMenu.xml</Value>"
                                                      "<Value>UI_Phone/QBTV/Welcome/PromoMenu.xml</Value>")) +
                  "</MenuSystem>");
        // Whether the screen was shown is kept statically and outlives the session. It is cleared
        // here and again in TearDown, or the result would depend on which test ran before.
        CQBTVWelcomeState::ResetShownOnce();
        session = CQBTVSessionState::Create();
    }
    void TearDown() override {
        // The session goes first, while the hosts, dialogs and asset manager are still there. The
        // storage objects follow in the reverse of their creation, with the file system manager
        // last.
        CQBTVSessionState::Destroy();
        CQBTVWelcomeState::ResetShownOnce();
        DialogTesting::Reset();
        IQBTVSessionHost::Install(nullptr);
        IGuideHost::Install(nullptr);
        generic.Reset();
        CAssetManager::Destroy();
        ArchiveTable::Destroy();
        fsm.reset();
        // Delivers what the teardown may have left in the queue, so that it doesn't reach the next
        // test.
        EventManager::Instance().Dispatch();
    }
    void Write(const std::string& rel, const std::string& text) {
        std::filesystem::path p = dir.Path() / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    CQBTVWelcomeState& W() { return session->GetWelcome(); }
    void Reset(i32 kind) {
        // The event class serves here as a carrier for an integer, the kind that was reset. The
        // object is local, so it is posted and dispatched before the function returns.
        CEventDataCustomisationParticipantAssetIDReady e;
        e.m_iValue = kind;
        EventManager::Instance().Post(CEventName(QBTVSession::kCustomisationReset), SEventArg::Payload(&e));
        EventManager::Instance().Dispatch();
    }
    void Frames(int n) {
        // Each frame is a tenth of a second, so Frames(3) passes 0.3 seconds.
        for (int i = 0; i < n; ++i) W().Update(0.1f);
    }
    // Goes to the menu and lets the stack settle on it.
    CMenu* Enter(const char* menu) {
        W().GetMenuSystem()->GoToMenu(menu, 0);
        // Waits at most 20 updates, or two seconds. If the menu never appears the result is null,
        // which callers catch by comparing it. If a menu is already current the loop doesn't run,
        // and that one may be returned.
        for (int i = 0; i < 20 && W().GetMenuSystem()->GetStack(0).current == nullptr; ++i) W().Update(0.1f);
        return W().GetMenuSystem()->GetStack(0).current;
    }
    // Counts all open dialogs and not just reset notices, so a count of 1 can also be the
    // unrelated dialog a test has put up.
    u32 NoticeCount() { return DialogTesting::Count(); }

    TempDir dir;
    std::unique_ptr<FileSystemManager> fsm;
    Pointer<CGenericFileHandler> generic;
    CGameData data;
    CCountingGuideHost guideHost;
    CWelcomeSessionHost sessionHost;
    // Not owned by the fixture: it is valid from Create in SetUp until Destroy in TearDown.
    CQBTVSessionState* session = nullptr;
};

TEST_F(WelcomeState, LoadReadsThePhoneMenuFileAndLeavingTheChannelUIDeletesIt) {
    W().Load(nullptr);
    ASSERT_TRUE(W().IsLoaded());
    EXPECT_NE(W().GetMenuSystem()->FindMenu(HashName("QBTVPromoMenu")), nullptr);
    W().SetAction(CQBTVWelcomeState::kWelcome);
    // The bit is set by hand so that the last check means something; with the bit never set, it
    // would hold even if leaving cleared nothing.
    data.SetBlockBits(1, QBTVSession::kBlockWelcome, 0);
    session->LeaveChannelUI();
    EXPECT_FALSE(W().IsLoaded());
    EXPECT_FALSE(W().IsActive());
    EXPECT_EQ(data.GetBlockMask(0) & QBTVSession::kBlockWelcome, 0u);
}

TEST_F(WelcomeState, ACustomisationResetIsShownOnlyAfterTheDialogsHaveGoneAndNotWhileClosing) {
    W().Load(nullptr);
    ASSERT_TRUE(W().IsLoaded());
    // Another dialog is up.
    CDialogRequest other;
    other.AddOptionById(DialogOptions::kOk);
    CDialogManager::Get().ShowDialog(other);
    // The ticket is kept now, while this dialog is the head, so that the answer goes to it and not
    // to a notice.
    const u32 otherTicket = DialogTesting::HeadTicket(0);
    Reset(CQBTVWelcomeState::kPlayerCard);
    Reset(CQBTVWelcomeState::kPlayerCard);
    // The event just marks the kind as pending. The notice itself is raised later by an update,
    // once the conditions allow it.
    EXPECT_TRUE(W().IsResetPending(CQBTVWelcomeState::kPlayerCard));
    W().SetAction(CQBTVWelcomeState::kWelcome);
    Frames(3);
    EXPECT_EQ(NoticeCount(), 1u) << "waits for the other dialog";
    ASSERT_TRUE(DialogTesting::Answer(otherTicket, DialogOptions::kOk));
    // Closing: still waits.
    W().SetAction(CQBTVWelcomeState::kClosing);
    Frames(2);
    EXPECT_EQ(NoticeCount(), 0u);
    EXPECT_TRUE(W().IsResetPending(CQBTVWelcomeState::kPlayerCard));
    W().SetAction(CQBTVWelcomeState::kNone);
    Frames(2);
    EXPECT_EQ(NoticeCount(), 0u) << "nothing to do: still waits";
    W().SetAction(CQBTVWelcomeState::kWelcome);
    Frames(1);
    ASSERT_EQ(NoticeCount(), 1u) << "two resets of one kind: one notice";
    CDialogRequest* notice = DialogTesting::Head(0);
    EXPECT_STREQ(notice->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(notice->title.c_str(), "STR_CUSTOMISATION_PLAYERCARD_RESET_TO_DEFAULT_TITLE");
    EXPECT_STREQ(notice->message.c_str(), "STR_CUSTOMISATION_PLAYERCARD_RESET_TO_DEFAULT_MESSAGE");
    ASSERT_EQ(notice->optionCount, 1u);
    EXPECT_EQ(notice->options[0]->id, DialogOptions::kOk);
    // The mark is cleared when the notice goes up and not when it is answered, since the answer
    // follows below.
    EXPECT_FALSE(W().IsResetPending(CQBTVWelcomeState::kPlayerCard));
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), DialogOptions::kOk));
    // Two more frames show that the answered notice isn't raised again.
    Frames(2);
    EXPECT_EQ(NoticeCount(), 0u);
}

TEST_F(WelcomeState, BothKindsAreShownInKindOrder) {
    W().Load(nullptr);
    // The kinds are posted in the opposite order to the one expected: the highway notice must come
    // out at the head although its reset arrived second.
    Reset(CQBTVWelcomeState::kPlayerCard);
    Reset(CQBTVWelcomeState::kHighway);
    Reset(7);  // not a kind
    W().SetAction(CQBTVWelcomeState::kPromotion);
    // One frame is enough to raise both notices, and the kind 7 adds none, or the count would be
    // 3.
    Frames(1);
    ASSERT_EQ(NoticeCount(), 2u);
    EXPECT_STREQ(DialogTesting::Head(0)->title.c_str(), "STR_CUSTOMISATION_HIGHWAY_RESET_TO_DEFAULT_TITLE");
    EXPECT_STREQ(DialogTesting::Head(0)->message.c_str(), "STR_CUSTOMISATION_HIGHWAY_RESET_TO_DEFAULT_MESSAGE");
}

TEST_F(WelcomeState, APromotionWithAGuideTargetOpensTheGuideOnItsPathWhenTheScreenCloses) {
    W().Load(nullptr);
    auto* promo = dynamic_cast<CQBTVPromoMenu*>(W().GetMenuSystem()->FindMenu(HashName("QBTVPromoMenu")));
    ASSERT_NE(promo, nullptr);
    ASSERT_EQ(Enter("QBTVPromoMenu"), promo);
    // Entering clears the navigation; it is recorded while the menu is shown.
    promo->SetGuideTarget(0);
    // Four names are offered to show the limit: the first three are kept in order and "Fourth" is
    // dropped.
    for (const char* name : {"StoreMenu", "PassesMenu", "VipMenu", "Fourth"}) promo->AddPathName(name);
    W().SetAction(CQBTVWelcomeState::kPromotion);
    // This update, with the promotion action set, is what takes the target and path over from the
    // menu into the welcome state.
    Frames(1);
    EXPECT_EQ(W().GetGuidePlayer(), 0);
    ASSERT_EQ(W().GetGuidePathLength(), 3u) << "at most three names";
    EXPECT_STREQ(W().GetGuidePath(0), "StoreMenu");
    EXPECT_STREQ(W().GetGuidePath(2), "VipMenu");
    // Closing waits until the welcome menus have gone.
    W().SetAction(CQBTVWelcomeState::kClosing);
    // The promotion menu is still on the stack, so this frame must neither open the guide nor
    // activate the player.
    Frames(1);
    EXPECT_EQ(sessionHost.activations, 0u);
    W().GetMenuSystem()->Close(0);
    for (int i = 0; i < 20 && W().GetMenuSystem()->GetStack(0).current; ++i) W().Update(0.1f);
    // The path has been handed over: the guide now has the three names, and the welcome state is
    // back to player -1 with an empty path, so the same target can't open the guide twice.
    EXPECT_TRUE(session->GetGuide().IsInGuide());
    EXPECT_EQ(session->GetGuide().GetUser(), 0);
    ASSERT_EQ(session->GetGuide().GetPathLength(), 3u);
    EXPECT_STREQ(session->GetGuide().GetPath(1), "PassesMenu");
    EXPECT_EQ(W().GetGuidePlayer(), -1);
    EXPECT_EQ(W().GetGuidePathLength(), 0u);
    // The number of frames run after the stack empties isn't fixed, so the test asks for at least
    // one activation.
    EXPECT_GE(sessionHost.activations, 1u);
}

TEST_F(WelcomeState, APromotionWithoutGuideTargetLeavesThePathEmptyAndClosingOpensNothing) {
    W().Load(nullptr);
    auto* promo = dynamic_cast<CQBTVPromoMenu*>(W().GetMenuSystem()->FindMenu(HashName("QBTVPromoMenu")));
    ASSERT_NE(promo, nullptr);
    ASSERT_EQ(Enter("QBTVPromoMenu"), promo);
    // A name is recorded but SetGuideTarget isn't called. The target decides, so the name alone
    // must not be taken over.
    promo->AddPathName("StoreMenu");
    W().SetAction(CQBTVWelcomeState::kPromotion);
    Frames(1);
    EXPECT_EQ(W().GetGuidePathLength(), 0u);
    W().SetAction(CQBTVWelcomeState::kClosing);
    W().GetMenuSystem()->Close(0);
    for (int i = 0; i < 20 && W().GetMenuSystem()->GetStack(0).current; ++i) W().Update(0.1f);
    // The loop may end on the very update that empties the stack, so one more frame gives the
    // screen a chance to act with no menu left.
    Frames(1);
    EXPECT_FALSE(session->GetGuide().IsInGuide());
    // Closing hands control back to the player even when there is no guide to open.
    EXPECT_GE(sessionHost.activations, 1u);
}

TEST_F(WelcomeState, TheWelcomeScreenIsShownOncePerRunEvenWhenTheChannelModeIsEnteredAgain) {
    session->EnterChannelUI(nullptr);
    EXPECT_FALSE(CQBTVWelcomeState::WasShown());
    W().Show();
    EXPECT_TRUE(CQBTVWelcomeState::WasShown());
    EXPECT_EQ(sessionHost.seasonRefreshes, 1u);
    ASSERT_EQ(guideHost.asked.size(), 1u);
    EXPECT_EQ(guideHost.asked[0], 16u) << "the rivals-seasons kill switch";
    session->LeaveChannelUI();
    // Entering again must not bring the screen back: the static mark survives leaving, so this
    // second Show asks for no further refresh.
    session->EnterChannelUI(nullptr);
    W().Show();
    EXPECT_EQ(sessionHost.seasonRefreshes, 1u);
    session->LeaveChannelUI();
    // The mark has to be cleared here, or the last check would hold because the screen was already
    // shown and not because the service is unavailable.
    CQBTVWelcomeState::ResetShownOnce();
    guideHost.available = false;
    W().Show();
    EXPECT_EQ(sessionHost.seasonRefreshes, 1u) << "the kill switch holds the refresh back";
}

}  // namespace
