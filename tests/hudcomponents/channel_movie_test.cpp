// The shipped channel movie: its screen archive loaded by the asset manager,
// the movie loaded by name through the game UI (which registers it with the
// Flash layer), and the channel widgets' calls reaching it by file.
#include "hud/widgets/online_totem_widget.h"
#include "hud/widgets/watermark_widget.h"
#include "tests/hudcomponents/components_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/game/game_host_standin.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

using FlashKit::Value;

// Runs the real loading path for the widgets: an archive goes through the asset manager, the game
// UI loads the movie out of it, and the widgets then find that movie by its file. The order is
// fixed, since the movie cannot be loaded before its archive.
class ChannelMovie : public HUDComponentsTest {
protected:
    void SetUp() override {
        HUDComponentsTest::SetUp();
        // A fatal failure in the base's SetUp returns from that function alone, so it is checked
        // here before anything is built on it. TearDown still runs, hence its test for a missing
        // host.
        if (HasFatalFailure()) return;
        m_host = std::make_unique<CStandInGameHost>();
        m_host->GetFlashManager()->Initialise(nullptr);
        m_ui.reset(m_host->CreateGameUI());
    }
    void TearDown() override {
        // Taken down in reverse order of use: first the widgets, which hold values of the movie,
        // then the game UI, then the Flash manager while its host still exists. The archive goes
        // before the base class ends.
        m_totem.reset();
        m_watermark.reset();
        m_ui.reset();
        if (m_host) m_host->GetFlashManager()->Finish();
        m_host.reset();
        m_archive.Reset();
        HUDComponentsTest::TearDown();
    }

    // The build's archive for this screen, loaded as the channel mode loads it.
    void LoadArchive(const char* shipped, const char* name) {
        std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/bundle/flash/output/" + shipped, std::ios::binary);
        // The extra parentheses keep this from being parsed as the declaration of a function. A
        // missing file gives an empty vector, which the next line reports.
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << "the build packs " << shipped;
        // The file is written under its lower-case name and requested below in mixed case, so the
        // asset manager has to match the two.
        WriteFile(std::string("flash/output/") + shipped, bytes);
        Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(true);
        batch->AddArchive(name, 0, nullptr);
        Manager().SubmitBatch(Pointer<CAssetManager::CBatch>(batch.Get()));
        // The batch runs on its own after it is submitted; the state is final only once this
        // returns.
        batch->Wait();
        ASSERT_EQ(batch->GetState(), CAssetManager::STATE_LOADED) << name;
        // Keeps the batch referenced after this function's own pointer is gone, for as long as the
        // movie is in use.
        m_archive = Pointer<CAssetManager::CBatch>(batch.Get());
    }
    void LoadMovie() {
        LoadArchive("qbtv_phone.far", "Flash/Output/QBTV_Phone.FAR");
        // An assertion that fails inside a helper does not end its caller, so each caller checks
        // for it.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(m_ui->LoadMovie("QBTV"));
        m_key = m_ui->GetMovieId("QBTV");
        ASSERT_NE(m_key, 0u);
    }
    Value Read(const char* path) {
        Value v;
        CScaleformManager::GetVariable(&m_key, &v, path);
        return v;
    }
    std::string Text(const char* path) { return Read(path).GetString(); }
    // The type is tested first, so a path that is missing or not a boolean reads as false. An
    // expected false therefore means more next to a check that the same path was true.
    bool Flag(const char* path) {
        const Value v = Read(path);
        return v.GetType() == FlashKit::VT_Boolean && v.GetBool();
    }

    std::unique_ptr<CStandInGameHost> m_host;
    std::unique_ptr<IGameUI> m_ui;
    Pointer<CAssetManager::CBatch> m_archive;
    std::unique_ptr<CWatermarkWidget> m_watermark;
    std::unique_ptr<COnlineTotemWidget> m_totem;
    // Stays 0 until LoadMovie has run; the game UI also answers 0 for a movie that is not loaded.
    u32 m_key = 0;
};

// Each pass has to leave nothing behind, because the next one starts by expecting that the movie
// is not loaded. Unloading must clear all three traces: the loaded state, the id and the entry by
// file.
TEST_F(ChannelMovie, EachScreensArchiveCarriesTheMovieAndTheGameUIRegistersItByFile) {
    struct SCase {
        const char* shipped;
        const char* archive;
    };
    const SCase cases[] = {
        {"qbtv_phone.far", "Flash/Output/QBTV_Phone.FAR"},
        {"qbtv_tablet.far", "Flash/Output/QBTV_Tablet.FAR"},
        {"qbtv_secondscreen.far", "Flash/Output/QBTV_Secondscreen.FAR"},
    };
    u32 found = 0;
    EXPECT_FALSE(CScaleformManager::FindMovieByFile(CWatermarkWidget::kMovieFile, &found));
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.archive);
        LoadArchive(c.shipped, c.archive);
        ASSERT_FALSE(HasFatalFailure());
        // Loading the archive makes the movie available but does not load it.
        EXPECT_FALSE(m_ui->IsMovieLoaded("QBTV"));
        ASSERT_TRUE(m_ui->LoadMovie("QBTV"));
        EXPECT_TRUE(m_ui->IsMovieLoaded("QBTV"));
        const u32 key = m_ui->GetMovieId("QBTV");
        ASSERT_TRUE(CScaleformManager::FindMovieByFile(CWatermarkWidget::kMovieFile, &found));
        EXPECT_EQ(found, key);
        // The channel mode's first call on the movie.
        EXPECT_EQ(CScaleformManager::InvokeWithResult(&key, "_root.RequestUIVersionData"), "1.0");
        // An unknown function gives an empty string, so the version answer above really came from
        // the movie.
        EXPECT_EQ(CScaleformManager::InvokeWithResult(&key, "_root.noSuchFunction"), "");
        m_ui->UnloadMovie("QBTV");
        EXPECT_FALSE(m_ui->IsMovieLoaded("QBTV"));
        EXPECT_EQ(m_ui->GetMovieId("QBTV"), 0u);
        EXPECT_FALSE(CScaleformManager::FindMovieByFile(CWatermarkWidget::kMovieFile, &found));
        // Released only after the movie is unloaded, so that the next pass takes the movie from
        // its own archive.
        m_archive.Reset();
    }
}

TEST_F(ChannelMovie, TheWatermarkShowsTheTrackTheLogoAndTheTrail) {
    LoadMovie();
    ASSERT_FALSE(HasFatalFailure());
    m_watermark = std::make_unique<CWatermarkWidget>();
    m_watermark->Bind();
    m_watermark->Activate();
    ASSERT_TRUE(m_watermark->IsReady());
    EXPECT_FALSE(Flag("_root.myWatermark.visible"));
    m_watermark->Show(true);
    EXPECT_TRUE(m_watermark->IsWatermarkShown());
    EXPECT_TRUE(Flag("_root.myWatermark.visible"));

    SProgrammeTrackInfo track;
    track.m_iId = 4;
    track.m_szTitle.Assign("Night Drive");
    track.m_szArtist.Assign("The Lamps");
    track.m_szKind.Assign("song");
    m_watermark->SetTrackInfo(track, false, true);
    EXPECT_TRUE(m_watermark->IsTrackInfoEnabled());
    EXPECT_EQ(Text("_root.myWatermark.titleText.text"), "Night Drive");
    EXPECT_EQ(Text("_root.myWatermark.artistText.text"), "The Lamps");
    EXPECT_TRUE(m_watermark->Call("showTrackInfo"));
    EXPECT_TRUE(Flag("_root.myWatermark.track.visible"));
    // A sting turns the track information off and hides it.
    track.m_szKind.Assign("sting");
    m_watermark->SetTrackInfo(track, false, true);
    EXPECT_FALSE(m_watermark->IsTrackInfoEnabled());
    EXPECT_FALSE(Flag("_root.myWatermark.track.visible"));
    // The call still succeeds, since its result tells that it reached the movie and not that
    // something was shown. The movie itself keeps the track hidden while the information is off.
    EXPECT_TRUE(m_watermark->Call("showTrackInfo"));
    EXPECT_FALSE(Flag("_root.myWatermark.track.visible"));

    // A premium show has no logo; a channel's logo path shows it again.
    m_watermark->SetChannelInfo(-2, nullptr);
    EXPECT_EQ(Read("_root.myWatermark.channel").GetNumeric(), -2.0);
    EXPECT_FALSE(Flag("_root.myWatermark.logo.visible"));
    m_watermark->SetChannelInfo(12, "img://logo.img");
    EXPECT_EQ(Text("_root.myWatermark.image"), "img://logo.img");
    EXPECT_TRUE(Flag("_root.myWatermark.logo.visible"));
    // The hidden channel hides the whole watermark.
    m_watermark->SetChannelInfo(CWatermarkWidget::kHiddenChannel, "img://logo.img");
    EXPECT_FALSE(m_watermark->IsWatermarkShown());
    EXPECT_FALSE(Flag("_root.myWatermark.visible"));

    // The guide's trail, as the track-information component pushes and pops it.
    const Value guide("Guide"), songs("Songs");
    EXPECT_TRUE(m_watermark->Call("pushBreadcrumb", &guide, 1));
    EXPECT_TRUE(m_watermark->Call("pushBreadcrumb", &songs, 1));
    EXPECT_TRUE(m_watermark->Call("showBreadcrumb"));
    EXPECT_EQ(Text("_root.myWatermark.crumbText.text"), "Guide > Songs");
    EXPECT_TRUE(Flag("_root.myWatermark.crumbText.visible"));
    EXPECT_TRUE(m_watermark->Call("popBreadcrumb", &songs, 1));
    EXPECT_EQ(Text("_root.myWatermark.crumbText.text"), "Guide");
    EXPECT_TRUE(m_watermark->Call("hideBreadcrumb"));
    EXPECT_FALSE(Flag("_root.myWatermark.crumbText.visible"));

    // Deactivating resets the movie's watermark and lets the value go.
    m_watermark->Deactivate();
    EXPECT_FALSE(m_watermark->IsReady());
    // Read through the movie's id, because the widget has let its own value go by now.
    EXPECT_EQ(Text("_root.myWatermark.titleText.text"), "");
}

TEST_F(ChannelMovie, TheOnlineTotemDrawsTheRowsItIsGivenWhileShownAndNotConcealed) {
    LoadMovie();
    ASSERT_FALSE(HasFatalFailure());
    m_totem = std::make_unique<COnlineTotemWidget>();
    m_totem->Bind();
    m_totem->Activate();
    ASSERT_TRUE(m_totem->IsReady());

    STotemPlayerRecord me;
    std::strcpy(me.m_szName, "Me");
    me.m_uScore = 5200;
    me.m_uRank = 2;
    m_totem->SetLocalPlayer(me);
    STotemPlayerList others;
    std::strcpy(others.m_aEntries[0].m_szName, "Ada");
    others.m_aEntries[0].m_uScore = 9100;
    others.m_aEntries[0].m_uRank = 1;
    others.m_aEntries[0].m_bAheadOfLocalPlayer = 1;
    others.m_uCount = 1;
    m_totem->SetOnlinePlayers(others);
    m_totem->Show(true);
    EXPECT_TRUE(Flag("_root.myOnlineTotem.visible"));
    // The rows are drawn by the update and not by the setters. Each reads rank, name and score, so
    // rank 2 with 5200 points becomes "2. Me 5200". The local player has a separate row, which
    // leaves row 0 to the first of the others.
    m_totem->Update(1.0f / 30);
    EXPECT_EQ(Read("_root.myOnlineTotem.updates").GetNumeric(), 1.0);
    EXPECT_EQ(Text("_root.myOnlineTotem.localRow.text"), "2. Me 5200");
    EXPECT_EQ(Text("_root.myOnlineTotem.rows.0.text"), "1. Ada 9100");
    EXPECT_EQ(Text("_root.myOnlineTotem.rows.1.text"), "");

    // Concealing hides the totem without ending its show, so Reveal alone brings it back.
    m_totem->Conceal(true);
    EXPECT_FALSE(Flag("_root.myOnlineTotem.visible"));
    m_totem->Reveal(true);
    EXPECT_TRUE(Flag("_root.myOnlineTotem.visible"));
    m_totem->OnboardingHighlight(0.5f);
    EXPECT_EQ(Read("_root.myOnlineTotem.highlight").GetNumeric(), 0.5);
    m_totem->Reset();
    EXPECT_EQ(Text("_root.myOnlineTotem.localRow.text"), "");
    m_totem->Hide(true);
    EXPECT_FALSE(Flag("_root.myOnlineTotem.visible"));
}

// A shorter list after a longer one: the shipped movie draws no row of the
// players who are no longer in it, until its reset and after.
TEST_F(ChannelMovie, TheOnlineTotemDrawsNoRowOfAPlayerNoLongerListed) {
    LoadMovie();
    ASSERT_FALSE(HasFatalFailure());
    m_totem = std::make_unique<COnlineTotemWidget>();
    m_totem->Bind();
    m_totem->Activate();
    ASSERT_TRUE(m_totem->IsReady());
    m_totem->Show(true);
    const char* const names[] = {"Ada", "Bo", "Cy"};
    STotemPlayerList others;
    for (u32 i = 0; i < 3; ++i) {
        std::strcpy(others.m_aEntries[i].m_szName, names[i]);
        // Gives scores of 900, 800 and 700 for ranks 1 to 3, so the third row reads "3. Cy 700".
        others.m_aEntries[i].m_uScore = 900 - 100 * i;
        others.m_aEntries[i].m_uRank = i + 1;
    }
    others.m_uCount = 3;
    m_totem->SetOnlinePlayers(others);
    m_totem->Update(1.0f / 30);
    ASSERT_EQ(Text("_root.myOnlineTotem.rows.2.text"), "3. Cy 700");

    // Only the count drops; the entries of the other two stay in the array. Rows drawn from the
    // entries without regard to the count would still show them.
    others.m_uCount = 1;
    m_totem->SetOnlinePlayers(others);
    // Asks the next update to draw again; the first list after Show was drawn without it.
    m_totem->SetUpdatePending(true);
    m_totem->Update(1.0f / 30);
    EXPECT_EQ(Text("_root.myOnlineTotem.rows.0.text"), "1. Ada 900");
    EXPECT_EQ(Text("_root.myOnlineTotem.rows.1.text"), "");
    EXPECT_EQ(Text("_root.myOnlineTotem.rows.2.text"), "");

    // After the movie's reset, a longer list then an empty one: none is left.
    m_totem->Reset();
    m_totem->Show(true);
    others.m_uCount = 2;
    m_totem->SetOnlinePlayers(others);
    m_totem->Update(1.0f / 30);
    ASSERT_EQ(Text("_root.myOnlineTotem.rows.1.text"), "2. Bo 800");
    // With no players at all even row 0 has to be emptied, which the shorter list above did not
    // test.
    others.m_uCount = 0;
    m_totem->SetOnlinePlayers(others);
    m_totem->SetUpdatePending(true);
    m_totem->Update(1.0f / 30);
    EXPECT_EQ(Text("_root.myOnlineTotem.rows.0.text"), "");
    EXPECT_EQ(Text("_root.myOnlineTotem.rows.1.text"), "");
}

}  // namespace
