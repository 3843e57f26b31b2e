// The song offer: the playing song copied into it, the song dialog with its
// texts, cover image and options by pass and tokens, the on-demand start of
// its choice (and the choices that start nothing), and the song catalogue
// opened in the real guide's menu system (read from menu files) when the
// player has neither a pass nor tokens.
#include "channel/session/guide_state.h"
#include "channel/session/song_offer.h"
#include "core/event/event_manager.h"
#include "game/stage/qbtv_game_mode.h"
#include "core/resource/resource_registry.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/asset/asset.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"
#include "tests/shop/inventory_stand_in.h"
#include "tests/storage/temp_dir.h"
#include "tests/support/dialog_testing.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The two answers decide which way OpenDialog goes. By default the player has neither a pass nor
// tokens, which leads to the catalogue, so a test that wants the dialog has to set one of the
// fields first.
class CInventory final : public CInventoryStandIn {
public:
    bool IsPlayPassActive() const override { return pass; }
    u32 GetPlayTokens() const override { return tokens; }
    bool pass = false;
    u32 tokens = 0;
};

// Stands in for the game around the offer. Starts and activations are recorded rather than carried
// out, so a test can check both what was asked for and that nothing was asked for. The defaults
// describe a playing song and a player who can start one.
class CHost final : public ISongOfferHost {
public:
    bool GetPlayingSong(SPlayingSong& out) override {
        // With nothing playing, out is left unwritten, so the offer has to clear its own copy and
        // can't rely on values from here.
        if (!playing) return false;
        out = song;
        return true;
    }
    bool IsExternalDisplayActive() override { return external; }
    bool CanStartOnDemand() override { return online; }
    void StartOnDemand(const SQBTVOnDemandRequest& request) override { started.push_back(request); }
    void ActivatePlayer() override { ++activations; }

    bool playing = true;
    SPlayingSong song;
    bool external = false;
    bool online = true;
    std::vector<SQBTVOnDemandRequest> started;
    u32 activations = 0;
};

// The outer class is the definition read from the file. The inner one, given by type, is the class
// of the menu, and id is the name FindMenu looks it up by. Keeping the two apart lets a test put a
// menu of the wrong class under the right name.
std::string Menu(const char* type, const char* id) {
    return std::string("<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"") +
           type + "\"></Class></Property><Property Name=\"ID\">" + id + "</Property></Class></Menu>";
}

class SongOfferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance shared by the tests in this program, so it is
        // initialised just by the first that needs it.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        // The delegate holds this fixture's address, and each test gets a fixture of its own.
        // TearDown must therefore unsubscribe with an equal delegate, or a later event would call
        // into a destroyed object.
        EventManager::Instance().Subscribe(SongOffer::kSongSelected, EventDelegate(this, &SongOfferTest::OnSelected));
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        InventoryCache::SetInventory(&inventory);
        ISongOfferHost::Install(&host);
        host.song.m_uTrackId = 321;
        host.song.m_szArtist.Assign("The Band");
        host.song.m_szTitle.Assign("The Song");
        host.song.m_uCoverRevision = 6;
        offer = std::make_unique<CSongOffer>(nullptr, &guide);
    }
    void TearDown() override {
        // The offer goes first, while the dialogs, guide, host and inventory it works with are
        // still in place.
        offer.reset();
        DialogTesting::Reset();
        guide.Unload();
        ISongOfferHost::Install(nullptr);
        InventoryCache::SetInventory(nullptr);
        EventManager::Instance().Unsubscribe(SongOffer::kSongSelected,
                                             EventDelegate(this, &SongOfferTest::OnSelected));
        // The storage objects exist just in tests that called LoadGuide. They are taken down in
        // the reverse of the order in which MountFiles made them, with the file system manager
        // last.
        if (fsm) {
            generic.Reset();
            CAssetManager::Destroy();
            ArchiveTable::Destroy();
            fsm.reset();
        }
    }
    void OnSelected(u32, u32, u32, uptr) { ++selected; }
    void Write(const std::string& rel, const std::string& text) {
        // The path must be relative: joining an absolute path would replace the temporary folder
        // instead of extending it.
        std::filesystem::path p = dir.Path() / rel;
        std::filesystem::create_directories(p.parent_path());
        // Truncating matters because LoadGuide writes the same catalogue file again for each case,
        // and a shorter text must not leave the tail of the former one.
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    // The guide's menu system from files: its main menu and the catalogue
    // menus, that of the given class under the given name.
    void LoadGuide(const char* catalogueType, const char* catalogueName) {
        // The files are mounted once per test. Later calls replace the menu files and load the
        // guide again over the same mount.
        if (!fsm) MountFiles();
        // The files are written in lower case, while guide.xml names them in mixed case. On a
        // case-sensitive disk the load therefore depends on the lookup lowering the names.
        Write("ui_phone/qbtv/guide/main.xml", Menu("CMenu", SongOffer::kMainMenu));
        Write("ui_phone/qbtv/guide/catalogue.xml", Menu(catalogueType, catalogueName));
        Write("ui_phone/qbtv/guide/guide.xml",
              "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">"
              "<Value>UI_Phone/QBTV/Guide/Main.xml</Value><Value>UI_Phone/QBTV/Guide/Catalogue.xml</Value>"
              "</Property></Class></MenuSystem>");
        guide.Load(nullptr);
        // A failed ASSERT leaves this helper and not the test that called it, which is why the
        // caller wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(guide.GetMenuSystem(), nullptr);
    }
    void MountFiles() {
        // The manager comes first because the native filesystem is created on it, and the archive
        // table comes before the archive filesystem.
        fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(dir.Path().string().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
    }

    // Declared first and so destroyed last, after the members that read from the folder.
    TempDir dir;
    std::unique_ptr<FileSystemManager> fsm;
    Pointer<CGenericFileHandler> generic;
    CInventory inventory;
    CHost host;
    // Declared before the offer, which is given its address, so that the guide outlives it even
    // without TearDown's explicit reset.
    CQBTVGuideState guide;
    std::unique_ptr<CSongOffer> offer;
    u32 selected = 0;
};

TEST_F(SongOfferTest, RefreshCopiesThePlayingSongCutToItsFields) {
    // Both texts are longer than the offer keeps: 200 characters are cut to 127 and 259 to 255,
    // which with the terminator fill 128 and 256.
    host.song.m_szArtist.Assign(std::string(200, 'a').c_str());
    host.song.m_szTitle.Assign(std::string(259, 't').c_str());
    offer->RefreshFromPlayingTrack();
    EXPECT_EQ(offer->GetTrackId(), 321u);
    EXPECT_EQ(std::string(offer->GetArtist()), std::string(127, 'a'));
    EXPECT_EQ(std::string(offer->GetTitle()), std::string(255, 't'));
    EXPECT_EQ(offer->GetCoverRevision(), 6u);
    // When the song stops, a refresh must wipe the former one. The track becomes kNoTrack, while
    // the texts are empty and the cover revision is 0.
    host.playing = false;
    offer->RefreshFromPlayingTrack();
    EXPECT_EQ(offer->GetTrackId(), CSongOffer::kNoTrack);
    EXPECT_STREQ(offer->GetArtist(), "");
    EXPECT_STREQ(offer->GetTitle(), "");
    EXPECT_EQ(offer->GetCoverRevision(), 0u);
}

TEST_F(SongOfferTest, DialogByPassAndTokens) {
    struct SCase {
        const char* what;
        bool pass;
        u32 tokens;
        std::vector<u32> ids;
        u32 highlighted;
    };
    // The third case shows that a pass wins over tokens: the options equal those of a pass alone.
    // In each case the first option is the highlighted one, and 256 is the cancel choice.
    const SCase cases[] = {
        {"tokens, no pass", false, 3, {0x10000, 256}, 0x10000},
        {"a pass", true, 0, {2048, 256}, 2048},
        {"a pass and tokens", true, 5, {2048, 256}, 2048},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        // Each case gets a new offer, because the former one was still showing its dialog when
        // Reset cleared the manager, and an offer whose dialog is shown answers with the same
        // ticket again.
        offer = std::make_unique<CSongOffer>(nullptr, &guide);
        inventory.pass = c.pass;
        inventory.tokens = c.tokens;
        // Nothing here calls RefreshFromPlayingTrack, so the title and artist checked below must
        // reach the dialog from the host's song without it.
        const CSongOffer::SOpened opened = offer->OpenDialog();
        ASSERT_NE(opened.m_uDialogId, 0u);
        EXPECT_EQ(opened.m_pMenu, nullptr);
        CDialogRequest* r = CDialogManager::Get().FindByTicket(opened.m_uDialogId);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
        EXPECT_STREQ(r->title.c_str(), "The Song");
        EXPECT_STREQ(r->message.c_str(), "The Band");
        const std::string image = r->image.c_str();
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test. The middle of the address is left open.
        EXPECT_EQ(image.rfind("img:///streamed_data/assets/", 0), 0u) << image;
        EXPECT_NE(image.find("?keyname="), std::string::npos) << image;
        EXPECT_EQ(r->priority, 10u);
        std::vector<u32> ids;
        // The ids are gathered in the order shown, so the comparison covers their order and number
        // as well as their values.
        for (u32 i = 0; i < r->optionCount; ++i) ids.push_back(r->options[i]->id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(r->defaultOption, c.highlighted);
        // With a pass there is no option 0x10000, so the lookup would have nothing to give and
        // must be guarded.
        if (!c.pass) EXPECT_STREQ(r->FindOptionById(0x10000)->text.c_str(), "STR_PLAY_NOW");
        // Asked again while it is shown: the same dialog.
        EXPECT_EQ(offer->OpenDialog().m_uDialogId, opened.m_uDialogId);
        EXPECT_EQ(DialogTesting::Count(), 1u);
    }
}

TEST_F(SongOfferTest, PlayChoiceStartsTheSongOnDemand) {
    inventory.tokens = 1;
    const u32 id = offer->OpenDialog().m_uDialogId;
    ASSERT_TRUE(DialogTesting::Answer(id, 0x10000));
    // The results are checked after Dispatch, so that events queued by the answer have been
    // delivered.
    EventManager::Instance().Dispatch();
    ASSERT_EQ(host.started.size(), 1u);
    const SQBTVOnDemandRequest& r = host.started[0];
    EXPECT_EQ(r.m_iKind, 0);
    ASSERT_EQ(r.m_uEntryCount, 1u);
    EXPECT_EQ(r.m_aEntries[0].m_uTrackId, 321u);
    EXPECT_EQ(r.m_aEntries[0].m_uValue, CSongOffer::kNoShopValue) << "no shop answer yet";
    EXPECT_EQ(r.m_aEntries[0].m_bFree, 0);
    EXPECT_EQ(selected, 1u);
    EXPECT_EQ(host.activations, 1u);
    EXPECT_EQ(offer->GetDialogId(), 0u);
    // A new dialog can be shown now.
    EXPECT_NE(offer->OpenDialog().m_uDialogId, 0u);
}

TEST_F(SongOfferTest, ChoicesThatStartNothing) {
    struct SCase {
        const char* what;
        u32 option;
        bool online;
    };
    // The value 0xFFFFFFFF marks the back control in this table and is turned into kCancelled
    // below.
    const SCase cases[] = {
        {"cancel", 256, true},
        {"back", 0xFFFFFFFF, true},
        {"offline or busy", 0x10000, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        inventory.tokens = 1;
        // In the offline case the dialog still opens, so the refusal comes after the player has
        // chosen to play. One offer serves all three cases, and each must leave the dialog id at 0
        // for the next to open afresh.
        host.online = c.online;
        const u32 id = offer->OpenDialog().m_uDialogId;
        ASSERT_NE(id, 0u);
        if (c.option == 0xFFFFFFFF) {
            // The back control cancels the dialog.
            ASSERT_TRUE(DialogTesting::Answer(id, DialogOptions::kCancelled));
        } else {
            ASSERT_TRUE(DialogTesting::Answer(id, c.option));
        }
        EventManager::Instance().Dispatch();
        EXPECT_TRUE(host.started.empty());
        EXPECT_EQ(selected, 0u);
        EXPECT_EQ(host.activations, 0u);
        EXPECT_EQ(offer->GetDialogId(), 0u);
    }
}

TEST_F(SongOfferTest, WithoutPassOrTokensTheCatalogueOpensOnTheSong) {
    struct SCase {
        const char* what;
        bool external;
        const char* type;
        const char* name;
        bool found;
    };
    // The external flag decides which name is asked for, and the table decides which is in the
    // files. In the third case the name fits but the class doesn't. In the fourth,
    // SongCatalogueMenu is asked for and just the touch menu exists. Both give no menu, yet the
    // guide is still entered with the wanted name on its path.
    const SCase cases[] = {
        {"touch catalogue", false, "CSongCatalogueMenu", "SongCatalogueTouchMenu", true},
        {"external screen catalogue", true, "CSongCatalogueMenu", "SongCatalogueMenu", true},
        {"catalogue of another class", false, "CMenu", "SongCatalogueTouchMenu", false},
        {"catalogue missing", true, "CSongCatalogueMenu", "SongCatalogueTouchMenu", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The former case left the guide open with one name on its path. Without clearing it, the
        // path length of 1 below would prove nothing about this case.
        guide.Unload();
        guide.Reset();
        ASSERT_NO_FATAL_FAILURE(LoadGuide(c.type, c.name));
        host.external = c.external;
        const CSongOffer::SOpened opened = offer->OpenDialog();
        EXPECT_EQ(opened.m_uDialogId, 0u);
        EXPECT_EQ(DialogTesting::Count(), 0u);
        EXPECT_TRUE(guide.IsInGuide());
        EXPECT_EQ(guide.GetUser(), 0);
        ASSERT_EQ(guide.GetPathLength(), 1u);
        EXPECT_STREQ(guide.GetPath(0), c.external ? "SongCatalogueMenu" : "SongCatalogueTouchMenu");
        if (!c.found) {
            EXPECT_EQ(opened.m_pMenu, nullptr);
            continue;
        }
        auto* menu = dynamic_cast<CSongCatalogueMenu*>(opened.m_pMenu);
        ASSERT_NE(menu, nullptr);
        // The result points at the guide's own menu, so the track 321 and the opening mode are set
        // on the object the player will see.
        EXPECT_EQ(menu, guide.GetMenuSystem()->FindMenu(HashName(c.name)));
        EXPECT_EQ(menu->m_uTrackToOpen, 321u);
        EXPECT_EQ(menu->m_uOpeningMode, 1u);
    }
}

}  // namespace
