// The splash screens as the game UI makes them from its definition file,
// over a real movie: the screens' calls on the element's object, the
// movie's "ExtSplashScreenEnded" ending a screen, stopping, restarting, and
// the disk-install function.
#include "core/event/event_manager.h"
#include "storage/asset/asset_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_splash.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The script logs each screen call in root.calls, so a test can read back which screens began and
// in what order. It doesn't define ExtSplashScreenEnded or ExtShowDiskInstall: the definition's
// two binders have to supply them, the first on root.splash and the second on root itself.
const char* const kMovie = R"JS(
root.calls = [];
root.splash = {
  logo: function () { root.calls.push('logo'); },
  spin: function () { root.calls.push('spin'); }
};
root.endScreen = function () { return root.splash.ExtSplashScreenEnded(); };
root.askDiskInstall = function () { return root.ExtShowDiskInstall(); };
root.typeOfDiskInstall = function () { return typeof root.ExtShowDiskInstall(); };
)JS";

// Builds one entry for the Screens list; invoke must name a function of root.splash. With
// waitForLoad false the property is left out altogether, so the screen keeps its default.
std::string Screen(const char* invoke, bool waitForLoad = false) {
    return std::string("<Value><Class Type=\"CGameUISplashScreen\"><Property Name=\"Invoke\">") + invoke +
           "</Property>" + (waitForLoad ? "<Property Name=\"Wait For Initial Load\">true</Property>" : "") +
           "</Class></Value>";
}

// Entries are spliced in unchanged, so Screen("logo") + Screen("spin") gives two screens and an
// empty string gives an empty list. The Filename here must match the opener's key in SetUp.
std::string Definition(const std::string& screens) {
    return "<GameUI><Class Type=\"CGameUI\"><Property Name=\"Scaleform Movies\"><Value><Class Type=\"CGameUIMovie\">"
           "<Property Name=\"Name\">PreFE</Property><Property Name=\"Filename\">Flash/PreFE.swf</Property>"
           "<Property Name=\"UI Elements\"><Value><Class Type=\"CGameUISplash\">"
           "<Property Name=\"Name\">Splash</Property><Property Name=\"Scaleform Object\">splash</Property>"
           "<Property Name=\"Bindings\"><Value><Class Type=\"CGameUISplashBinder\"></Class></Value>"
           "<Value><Class Type=\"CGameUIDiskInstallBinder\"></Class></Value></Property>"
           "<Property Name=\"Screens\">" +
           screens + "</Property></Class></Value></Property></Class></Value></Property></Class></GameUI>";
}

class GameUISplashTest : public AssetTest {
protected:
    // 16 << 20 is 16,777,216 bytes, all the memory the player is given for one test.
    static constexpr size_t kBlock = 16u << 20;
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is a singleton that may already be running from an earlier test, so it
        // is initialised only when needed.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // Gives up the fixture's own reference. The raw pointer is used again on the next line,
        // which relies on the loader still holding the opener.
        m_opener->Release();
        m_opener->files["Flash/PreFE.swf"] = flashtest::MakeMovie(kMovie);
        CScaleformManager::SetLoader(m_loader.Get());
    }
    // Goes from the user of the player down to the player itself: movie, UI, loader, then the
    // system. The byte count is read before ShutdownSystem, when everything made from the block
    // must already have been given back.
    void TearDown() override {
        if (ui) ui->UnloadMovie("PreFE");
        ui.reset();
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AssetTest::TearDown();
    }
    // Call this before using movie or splash. The file is written in lower case and requested in
    // mixed case, so both spellings must reach the same asset.
    void Load(const std::string& screens) {
        const std::string text = Definition(screens);
        WriteFile("ui/gameui.xml", std::vector<u8>(text.begin(), text.end()));
        ui.reset(CGameUI::LoadFromFile("UI/GameUI.xml"));
        ASSERT_TRUE(ui);
        ui->LoadMovie("PreFE");
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId("PreFE", &id));
        movie = CScaleformManager::FindMovie(id);
        ASSERT_TRUE(movie);
        splash = dynamic_cast<CGameUISplash*>(ui->FindElement("PreFE", "Splash"));
        ASSERT_TRUE(splash);
    }
    // Joins the log with single spaces: ["logo", "spin"] gives "logo spin", and an empty log gives
    // "".
    std::string Calls() {
        FlashKit::Value calls, joined;
        movie->GetVariable(&calls, "root.calls");
        std::string out;
        for (u32 i = 0; i < calls.GetArraySize(); ++i) {
            FlashKit::Value v;
            calls.GetElement(i, &v);
            out += (out.empty() ? "" : " ") + std::string(v.GetString());
        }
        return out;
    }
    FlashKit::Value Invoke(const char* fn) {
        FlashKit::Value r;
        EXPECT_TRUE(movie->Invoke(fn, &r));
        return r;
    }

    std::unique_ptr<CGameUI> ui;
    // Borrowed, like splash below: both come from the loaded UI and must not be used after
    // TearDown unloads the movie.
    FlashKit::Movie* movie = nullptr;
    CGameUISplash* splash = nullptr;

private:
    // Outlives ShutdownSystem, because it is freed only when the fixture is destroyed, after
    // TearDown.
    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
};

TEST_F(GameUISplashTest, ScreensBeginInOrderAndTheMovieEndsEachOne) {
    Load(Screen("logo") + Screen("spin"));
    ASSERT_EQ(splash->screens.Count(), 2u);
    EXPECT_FALSE(splash->IsFinished()) << "not started";
    splash->NextScreen();
    EXPECT_EQ(Calls(), "logo");
    EXPECT_EQ(splash->GetIndex(), 0u);
    splash->Update(0.016f);
    EXPECT_EQ(splash->GetIndex(), 0u) << "a screen without video or skip waits for the movie";
    // The movie's call is followed by an Update before the index is checked, as advancing is the
    // sequence's work on its next update.
    Invoke("root.endScreen");
    splash->Update(0.016f);
    EXPECT_EQ(splash->GetIndex(), 1u);
    EXPECT_EQ(Calls(), "logo spin");
    EXPECT_EQ(splash->GetCurrentScreen()->owner, splash);
    // Ends the second screen from C++ instead of through the movie; with two screens, the next
    // advance passes the last one.
    splash->Notify();
    splash->Update(0.016f);
    EXPECT_TRUE(splash->IsFinished());
    // Started again after the end: screen 0 once more.
    splash->NextScreen();
    EXPECT_EQ(splash->GetIndex(), 0u);
    EXPECT_FALSE(splash->IsFinished());
}

TEST_F(GameUISplashTest, AStoppedSequenceNeverAdvancesNorReadsAsFinished) {
    Load(Screen("logo"));
    splash->NextScreen();
    splash->Stop();
    // Without the stop, ending the only screen would finish the sequence at the next Update.
    Invoke("root.endScreen");
    splash->Update(0.016f);
    EXPECT_EQ(splash->GetIndex(), 0u);
    EXPECT_FALSE(splash->IsFinished());
    EXPECT_TRUE(splash->IsStopped());
}

TEST_F(GameUISplashTest, AnEmptyListIsFinishedAsSoonAsItStarts) {
    Load("");
    // Having no screens is not enough to be finished: the sequence must also have been started.
    EXPECT_FALSE(splash->IsFinished());
    splash->NextScreen();
    EXPECT_TRUE(splash->IsFinished());
    splash->Update(0.016f);
    EXPECT_TRUE(splash->IsFinished());
}

TEST_F(GameUISplashTest, AScreenThatWaitsForTheInitialLoadStaysWithoutAGameThatFinishedIt) {
    Load(Screen("logo", true));
    splash->NextScreen();
    Invoke("root.endScreen");
    splash->Update(0.016f);
    EXPECT_EQ(splash->GetIndex(), 0u) << "done, but the initial load is not";
    // The end is remembered in done even while the wait holds the index at 0.
    EXPECT_TRUE(splash->GetCurrentScreen()->done);
}

TEST_F(GameUISplashTest, TheDiskInstallFunctionAnswersFalseEveryTime) {
    Load(Screen("logo"));
    for (int i = 0; i < 3; ++i) {
        const FlashKit::Value r = Invoke("root.askDiskInstall");
        ASSERT_EQ(r.GetType(), u32(FlashKit::VT_Boolean));
        EXPECT_FALSE(r.GetBool());
    }
    // An undefined result would also count as false in script, so the type is checked there too.
    EXPECT_STREQ(Invoke("root.typeOfDiskInstall").GetString(), "boolean");
}

}  // namespace
