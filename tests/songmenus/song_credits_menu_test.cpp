// The song credits menu read from a menu file into the real menu system and
// drawn by one real movie whose functions write down their calls: the
// credits text of a song's "Trackconfig.xml" loaded by a real asset batch,
// offered until the movie takes it, the error of a failed batch, the track
// details on large screens, scrolling, and the batch stopped on exit.
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/config/track_listing.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_credits_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each function appends one line to root.calls, which the tests compare as text. Functions without
// arguments log their bare name ("scrollUp"), the others their arguments in brackets, with the
// track details joined by '|'. setCreditsText also returns root.accept, so that one flag decides
// whether the menu sees its text as taken or refused.
const char* const kCreditsMovie = R"JS(
root.calls = [];
root.accept = true;
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
var m = new Sprite();
m.name = 'credits';
m.setCreditsText = function (t) { root.calls.push('setCreditsText(' + t + ')'); return root.accept; };
['scrollUp', 'scrollDown', 'populateOptions', 'updateOptions'].forEach(function (f) {
  m[f] = function () { root.calls.push(f); };
});
m.m_trackDetails = {};
m.setTrackDetails = function (d) {
  root.calls.push('setTrackDetails(' + d.m_sBandName + '|' + d.m_sSongTitle + '|' + d.m_sIcon + ')');
};
root.credits = root.addChild(m);
)JS";

// The empty TestBody makes the kit fixture a class that can be instantiated, and the using lines
// make its members public. SongCreditsMenu already derives from AssetTest, so it holds the kit as
// a member and calls SetUp and TearDown by hand.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The value goes in unescaped. That lets a whole Class element nest inside a property, but plain
// text with '<' or '&' would break the XML.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

// Copies the characters only, without a terminating zero.
std::vector<u8> Bytes(const std::string& s) { return std::vector<u8>(s.begin(), s.end()); }

// The shell takes plain function pointers, which cannot capture anything, so the answers live in
// variables at file level. SetUp resets both, otherwise one test's screen type would leak into the
// next.
i32 s_idiom = 0;
bool s_external = false;
i32 Idiom() { return s_idiom; }
bool External() { return s_external; }

class SongCreditsMenu : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is a singleton shared by the whole test process and TearDown does not
        // shut it down, so only the first test to arrive here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        s_idiom = 0;
        s_external = false;
        SPlatformShell shell;
        shell.getUserInterfaceIdiom = &Idiom;
        shell.isExternalDisplayActive = &External;
        Platform::SetShell(shell);
        kit.SetUp();
        movie = kit.Load(kCreditsMovie, "UI/Credits.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        // The menu finds its movie by two strings that must match the kit: "UI/Credits.swf" is the
        // name given to Load above, and "credits" is the sprite stored as root.credits in the
        // script. Files are written under lower-case paths and requested as "UI/...", so the
        // lookup has to treat both spellings alike.
        Write("ui/credits.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                    Prop("Class", "<Class Type=\"CSongCreditsMenu\"></Class>") +
                                    Prop("ID", "SongCreditsMenu") + Prop("Scaleform Movie", "UI/Credits.swf") +
                                    Prop("Scaleform Member", "credits") + "</Class></Menu>");
        Write("ui/other.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                  Prop("Class", "<Class Type=\"CMenu\"></Class>") + Prop("ID", "Other") +
                                  "</Class></Menu>");
        Write("ui/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/Other.xml"
                             "</Value><Value>UI/Credits.xml</Value></Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        ASSERT_TRUE(system);
        // The cast gives null both when no menu has this ID and when the file's Class produced
        // another type, so the assertion below covers both cases.
        menu = dynamic_cast<CSongCreditsMenu*>(system->FindMenu(HashName("SongCreditsMenu")));
        ASSERT_NE(menu, nullptr);
    }
    // Takes things down in reverse: the menu system goes while its movie is still registered, then
    // the movie, then the kit that loaded it. Dispatch runs before the asset fixture ends, so
    // events still waiting are not left for the next test.
    void TearDown() override {
        system.reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        Platform::SetShell(SPlatformShell{});
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) { WriteFile(rel, Bytes(text)); }
    // A song's archive holding its configuration with the credits.
    void WriteSong(const std::string& rel, const std::string& credits) {
        // The second entry gives the archive a file besides the configuration; the queued case
        // below looks it up to see whether anything was loaded.
        WriteFar(rel, {{"Trackconfig.xml", Bytes("<Track artist='Band'><Credits>" + credits + "</Credits></Track>"),
                        false},
                       {"Other.txt", Bytes("other"), false}});
    }
    // Wait blocks until the batch has finished, so callers can check for success or failure at
    // once without running frames. A failed load still returns a batch, not null.
    CSongCreditsMenu::BatchPtr Load(const char* path) {
        CSongCreditsMenu::BatchPtr batch = Manager().LoadBatch(path, 0, "song/", false);
        batch->Wait();
        return batch;
    }
    // The menu entered with the batch handed over, as the song menu does.
    void Open(const CSongCreditsMenu::BatchPtr& batch) {
        // The track is set before the menu is entered, so the batch is already there on the first
        // update. Forty frames of 0.1 s give the change of menu 4 s of game time.
        menu->SetTrack(batch, "The Band", "The Song", "img://songs/7.png");
        system->GoToMenu("SongCreditsMenu", 0);
        Frames(40);
        // A fatal assertion only returns from this helper, which is why the tests wrap Open in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(CMenuScaleformData::LiveOf(menu), nullptr);
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Dispatching after each update delivers the events raised in a frame before the next
            // one starts.
            system->Update(0.1f);
            EventManager::Instance().Dispatch();
        }
    }
    // Compares the whole logged line, arguments included, so a call with another text is not
    // counted.
    u32 Count(const std::string& call) {
        u32 n = 0;
        for (const std::string& c : MovieCallLog::Read(movie)) n += c == call;
        return n;
    }
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    bool Has(const std::string& prefix) {
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    void Accept(bool on) { movie->SetVariable("root.accept", FlashKit::Value(on)); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    // Borrowed from the menu system; not to be used once system is reset.
    CSongCreditsMenu* menu = nullptr;
};

// The loaded song's credits go to the movie; a movie that refuses them gets
// them again each frame until it takes them, and never after.
TEST_F(SongCreditsMenu, CreditsAreOfferedUntilTheMovieTakesThem) {
    WriteSong("far/song.far", "Written by A. Writer");
    CSongCreditsMenu::BatchPtr batch = Load("far/song.far");
    ASSERT_EQ(batch->GetStatus(), CAssetManager::STATE_LOADED);
    // Must come before Open: the movie accepts by default, and the text would be taken during the
    // forty opening frames.
    Accept(false);
    ASSERT_NO_FATAL_FAILURE(Open(batch));
    const std::string call = "setCreditsText(Written by A. Writer)";
    // How many of the opening frames offered the text depends on when the menu became live, so the
    // count serves as a baseline. If it were 30, one more frame must make it 31.
    const u32 refused = Count(call);
    EXPECT_GE(refused, 1u);
    ASSERT_NE(menu->GetTrackConfig(), nullptr);
    EXPECT_STREQ(menu->GetTrackConfig()->credits.c_str(), "Written by A. Writer");
    EXPECT_FALSE(menu->m_bCreditsShown);
    Frames(1);
    EXPECT_EQ(Count(call), refused + 1) << "a refused text is offered again on the next frame";
    Accept(true);
    Frames(1);
    EXPECT_TRUE(menu->m_bCreditsShown);
    const u32 taken = Count(call);
    Frames(3);
    EXPECT_EQ(Count(call), taken) << "an accepted text is not sent again";
    EXPECT_EQ(batch->GetState(), CAssetManager::STATE_LOADED);
}

// A batch that failed shows the error text once and is let go.
TEST_F(SongCreditsMenu, AFailedBatchShowsTheErrorOnceAndIsReleased) {
    CSongCreditsMenu::BatchPtr batch = Load("far/missing.far");
    ASSERT_EQ(batch->GetStatus(), CAssetManager::STATE_FAILED);
    ASSERT_NO_FATAL_FAILURE(Open(batch));
    // The movie accepts here, so a single offer is enough, and the three further frames must not
    // add another.
    EXPECT_EQ(Count("setCreditsText(STR_CREDITS_ERROR)"), 1u);
    // Only the menu's reference is gone; the test still holds its own.
    EXPECT_FALSE(menu->m_pSongBatch);
    EXPECT_EQ(menu->GetTrackConfig(), nullptr);
    Frames(3);
    EXPECT_EQ(Count("setCreditsText(STR_CREDITS_ERROR)"), 1u);
}

// A batch without the configuration leaves the text empty.
TEST_F(SongCreditsMenu, ABatchWithoutTheConfigurationOffersAnEmptyText) {
    WriteFar("far/bare.far", {{"Other.txt", Bytes("other"), false}});
    CSongCreditsMenu::BatchPtr batch = Load("far/bare.far");
    Accept(false);
    ASSERT_NO_FATAL_FAILURE(Open(batch));
    // Unlike after a failed batch, a configuration object exists here, just with empty credits.
    ASSERT_NE(menu->GetTrackConfig(), nullptr);
    EXPECT_STREQ(menu->GetTrackConfig()->credits.c_str(), "");
    EXPECT_GE(Count("setCreditsText()"), 1u);
    // The closing bracket is left out so that the error text would match whatever followed it.
    EXPECT_FALSE(Has("setCreditsText(STR_CREDITS_ERROR"));
}

// The band, title and icon go to the movie on a tablet or with an external
// display only.
TEST_F(SongCreditsMenu, TrackDetailsAreSentOnlyOnLargeScreens) {
    WriteSong("far/song.far", "c");
    CSongCreditsMenu::BatchPtr batch = Load("far/song.far");
    // Either condition is enough: idiom 0 with an external display expects one call, idiom 0
    // without one expects none.
    const struct {
        const char* what;
        i32 idiom;
        bool external;
        bool sent;
    } cases[] = {
        {"phone", 0, false, false},
        {"phone with an external display", 0, true, true},
        {"tablet", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_idiom = c.idiom;
        s_external = c.external;
        MovieCallLog::Clear(movie);
        menu->SetTrack(batch, "The Band", "The Song", "img://songs/7.png");
        // Called directly instead of entering the menu, so each case makes one pass and the log,
        // cleared above, holds that pass alone.
        menu->PopulateOptions(0);
        EXPECT_EQ(Count("setTrackDetails(The Band|The Song|img://songs/7.png)"), c.sent ? 1u : 0u);
    }
}

TEST_F(SongCreditsMenu, UpAndDownScrollTheTextAndAreConsumed) {
    WriteSong("far/song.far", "c");
    ASSERT_NO_FATAL_FAILURE(Open(Load("far/song.far")));
    const struct {
        u32 code;
        const char* call;
    } cases[] = {{SMenuInput::kPrevious, "scrollUp"}, {SMenuInput::kNext, "scrollDown"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        MovieCallLog::Clear(movie);
        SMenuInput input;
        input.code = c.code;
        menu->HandleInput(&input, 0, false);
        EXPECT_EQ(input.code, u32(SMenuInput::kNone));
        // Comparing the whole log proves that the input caused exactly one call; no frame runs
        // between clearing and reading, so nothing else can add to it.
        EXPECT_EQ(MovieCallLog::Read(movie), std::vector<std::string>{c.call});
    }
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    MovieCallLog::Clear(movie);
    menu->HandleInput(&select, 0, false);
    EXPECT_FALSE(Has("scroll"));
}

TEST_F(SongCreditsMenu, TheLegendOffersOnlyBack) {
    // Emptied first, so that the count below covers only what SetupLegend adds.
    menu->ClearLegend();
    menu->SetupLegend(0);
    ASSERT_EQ(menu->GetLegendCount(), 1u);
    EXPECT_STREQ(menu->GetLegendItems()[0].button.c_str(), "2");
    EXPECT_STREQ(menu->GetLegendItems()[0].text.c_str(), "STR_BACK");
}

// Leaving stops a batch that has not loaded: one not yet submitted (0) is
// marked cancelled and the loader woken; a loading one (1) gets the mark
// and stops at its next item. A loaded batch stays as it is; the configuration goes.
TEST_F(SongCreditsMenu, LeavingCancelsABatchStillToLoadAndDropsTheConfiguration) {
    WriteSong("far/song.far", "c");
    {
        SCOPED_TRACE("loaded");
        CSongCreditsMenu::BatchPtr batch = Load("far/song.far");
        ASSERT_NO_FATAL_FAILURE(Open(batch));
        ASSERT_NE(menu->GetTrackConfig(), nullptr);
        menu->OnExit(nullptr, 0);
        EXPECT_EQ(menu->GetTrackConfig(), nullptr);
        EXPECT_EQ(batch->GetState(), CAssetManager::STATE_LOADED);
        EXPECT_EQ(menu->m_pSongBatch.Get(), batch.Get()) << "the batch stays referenced";
    }
    {
        SCOPED_TRACE("queued");
        // Created but not handed to the loader, so it stays in the created state until the menu
        // leaves. LoadBatch would have started it.
        Pointer<CAssetManager::CArchiveBatch> batch = CAssetManager::CreateArchiveBatch(false);
        batch->AddArchive("far/song.far", 0, "queued/");
        ASSERT_EQ(batch->GetState(), CAssetManager::STATE_CREATED);
        menu->SetTrack(batch, "b", "t", "i");
        menu->OnExit(nullptr, 0);
        EXPECT_EQ(batch->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
        // The archive does contain Other.txt, so it would be found under this prefix if the batch
        // had been loaded.
        EXPECT_FALSE(Manager().FindGenericFile("queued/other.txt")) << "nothing of it was loaded";
    }
    {
        SCOPED_TRACE("loading");
        Pointer<CBlockingHandler> blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        // The configuration comes after the item that blocks, so the batch still has a next item
        // at which it can notice the cancel mark.
        WriteFar("far/slow.far", {{"First.txt", Bytes("1"), false},
                                  {"Mid.blk", Bytes("m"), false},
                                  {"Trackconfig.xml", Bytes("<Track><Credits>x</Credits></Track>"), false}});
        Pointer<CAssetManager::CArchiveBatch> batch = Manager().LoadBatch("far/slow.far", 0, "slow/", false);
        // Once this returns the loader is held inside the handler, so OnExit is sure to meet a
        // loading batch without relying on timing.
        blocker->entered.Wait();
        menu->SetTrack(batch, "b", "t", "i");
        menu->OnExit(nullptr, 0);
        // While the loader is held the cancel is only a request; the batch becomes cancelled after
        // the release, which is why Wait must follow Signal.
        EXPECT_EQ(batch->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
        blocker->release.Signal();
        batch->Wait();
        EXPECT_EQ(batch->GetState(), CAssetManager::STATE_CANCELLED);
        blocker.Reset();
    }
}

}  // namespace
