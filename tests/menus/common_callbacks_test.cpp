// The common callbacks as a real movie calls them: installed on its
// callback class by the installer or by the callback set a game UI movie
// definition lists, answering from a booted game, a game UI with real menu
// systems and the real event manager.
#include "core/event/event_manager.h"
#include "storage/localisation.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_callbacks_fixture.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace moviecalls;
using FlashKit::Value;

namespace {

// The movie id is ready after SetUp, while the menu system and game UI stay empty until FrontEndOn
// makes them. That lets a test ask its first question with no game UI and then go on with one.
class CommonCallbacksTest : public MovieCallbacksFixture {
protected:
    void SetUp() override {
        MovieCallbacksFixture::SetUp();
        movie = Movie("Flash/Asks.swf");
        ASSERT_NE(movie, 0u);
    }
    // The game UI is reset first because it was handed a plain pointer to the menu system.
    void TearDown() override {
        ui.reset();
        system.reset();
        MovieCallbacksFixture::TearDown();
    }
    // The text the movie is answered, or the answer's type when it is not
    // a string.
    std::string Text(const std::string& call) {
        // An answer that is not a string becomes "type N", which matches no expected text.
        // Undefined therefore fails where an empty string is expected.
        const Value r = Run(movie, call);
        return r.GetType() == FlashKit::VT_String ? r.GetString() : "type " + std::to_string(r.GetType());
    }
    std::vector<std::string> Images() {
        const Value a = Run(movie, "CC.ExtGetBackgroundImages()");
        std::vector<std::string> out;
        // A wrong answer type becomes a list no case expects, so it shows up in the failed
        // comparison and GetArraySize is never asked of something that is not an array.
        if (a.GetType() != FlashKit::VT_Array) return {"not an array"};
        for (u32 i = 0; i < a.GetArraySize(); ++i) {
            Value e;
            a.GetElement(i, &e);
            out.push_back(e.GetString());
        }
        return out;
    }
    // A "FrontEnd" menu system in the game UI, its first player on the menu.
    CMenu* FrontEndOn(const char* menuId) {
        // Made on the first call only; later calls change the current menu of the same system.
        if (!system) {
            system = std::make_unique<CMenuSystem>();
            ui = std::make_unique<CGameUI>();
            ui->RegisterMenuSystem("FrontEnd", system.get());
            CommonCallbacks::SetGameUI(ui.get());
        }
        CMenu* m = system->FindMenu(HashName(menuId));
        // A menu is added once per id and found again afterwards, as the festival guide cases need
        // when they ask for the same menu twice. Its four options give the highlights 0 to 3 that
        // the tests set something to point at.
        if (!m) {
            m = new CMenu();
            m->id = menuId;
            m->idHash = HashName(menuId);
            for (const char* o : {"a", "b", "c", "d"}) {
                auto* option = new CMenuOption();
                option->id = HashName(o);
                option->flags = CMenuOption::kVisible | CMenuOption::kAvailable;
                m->AddOption(option);
            }
            EXPECT_TRUE(system->AddMenu(m));
        }
        // The first player's current menu is written straight into the stack, so no transition or
        // intro has to run before the callbacks can see it.
        system->GetStack(0).current = m;
        return m;
    }

    u32 movie = 0;
    std::unique_ptr<CMenuSystem> system;
    std::unique_ptr<CGameUI> ui;
};

TEST_F(CommonCallbacksTest, TheInstallerSetsTheFunctionsOnTheClassInTheirOrder) {
    // The journal sees each member the movie has set on it and keeps the names in order. Comparing
    // whole lists catches a missing, extra, repeated or misplaced function alike.
    struct SJournal final : FlashKit::Journal {
        void Record(const FlashKit::JournalEntry& e) override {
            if (e.uKind == FlashKit::JournalEntry::kSet && !std::strcmp(e.pTarget, "member")) set.push_back(e.pName);
        }
        std::vector<std::string> set;
    };
    const char* const expected[] = {
        "ExtLoadBackgroundImage", "ExtGetBackgroundImages", "ExtTranslate", "ExtIsMobile", "ExtIsTouchGuitarEnabled",
        "ExtIsMenuSystemActive", "ExtIsPlayingQBLive", "ExtIsPlayingLiveQBTV", "ExtIsTutorial", "ExtIsHighEndDevice",
        "ExtIsSecondScreenConnected", "ExtIsLocalMultiplayer", "ExtIsPhoneDevice", "ExtIsAnyGuitarWaiting",
        "ExtIOSIsAnyGuitarConnected", "ExtIOSGetConnectionStatus", "ExtIOSGetConnectionStatusText",
        "ExtIOSIsUserAuthenticated", "ExtIOSAllowUnpairedGuitars", "ExtEnabledQbtv", "AS_RegisterTouchEvent",
        "AS_UnregisterTouchEvent", "AS_EnableBlockedTouchRegion", "AS_DisableBlockedTouchRegion",
        "ExtIsCellularMobile", "TDGPerformanceMarker_Begin", "TDGPerformanceMarker_End", "ExtIsQBTVGuideVisible"};
    // A movie of its own is needed here, since the journal has to be attached before the installer
    // runs.
    m_opener->files["Flash/Fresh.swf"] = flashtest::MakeMovie(kScript);
    m_files.push_back("Flash/Fresh.swf");
    u32 id = 0;
    ASSERT_TRUE(CScaleformManager::LoadMovie("Flash/Fresh.swf", &id, true));
    FlashKit::Ptr<SJournal> journal = FlashKit::Ptr<SJournal>::Adopt(new SJournal());
    CScaleformManager::FindMovie(id)->SetJournal(journal.Get());
    InstallCommonCallbacks(id);
    // The journal comes off before the scripts below run, so what they do cannot add to the list.
    CScaleformManager::FindMovie(id)->SetJournal(nullptr);
    EXPECT_EQ(journal->set, std::vector<std::string>(std::begin(expected), std::end(expected)));
    for (const char* name : expected)
        EXPECT_EQ(Run(id, std::string("typeof CC.") + name).GetString(), std::string("function")) << name;

    // A movie without the class gets nothing, and nothing fails.
    m_opener->files["Flash/Bare.swf"] = flashtest::MakeMovie("root.run = function (s) { return eval(s); };");
    m_files.push_back("Flash/Bare.swf");
    u32 bare = 0;
    ASSERT_TRUE(CScaleformManager::LoadMovie("Flash/Bare.swf", &bare, true));
    InstallCommonCallbacks(bare);
    // Asked by its bare name, because this movie has no CC and "typeof CC.ExtIsMobile" would throw
    // instead of answering.
    EXPECT_STREQ(Run(bare, "typeof ExtIsMobile").GetString(), "undefined");
    // An id this test never loaded. There is nothing to compare, so the call passes by returning.
    InstallCommonCallbacks(9999);
}

TEST_F(CommonCallbacksTest, TranslateAnswersTheTextOrTheEmptyStringButNeverUndefined) {
    Start();
    // The table is made in the ".lie" form and parsed back, so the lookup runs on a table filled
    // the way a file fills it.
    const std::vector<u8> table = CLocalisation::WriteLie({{"STR_SELECT", "Select"}, {"STR_BACK", "Back"}});
    CLocalisation& loc = CLocalisation::Get();
    loc.RegisterTable("game");
    ASSERT_EQ(loc.ParseIntoTable("game", table.data(), table.size()), u32(LOC_OK));
    struct SCase {
        const char* call;
        const char* text;
    };
    // Only a call with exactly one argument, a string that the table knows, gets a text. A wrong
    // count, a number, an object and an unknown id all get the empty string, and the unknown id is
    // not echoed back.
    const SCase cases[] = {
        {"CC.ExtTranslate('STR_SELECT')", "Select"},
        {"CC.ExtTranslate('STR_SELECT', 'STR_BACK')", ""},  // a valid id, but two arguments
        {"CC.ExtTranslate()", ""},
        {"CC.ExtTranslate(3)", ""},
        {"CC.ExtTranslate({})", ""},
        {"CC.ExtTranslate('STR_NO_SUCH_TEXT')", ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(Text(c.call), c.text) << c.call;
    // The tables are global, so they are removed here to keep these texts out of later tests.
    loc.UnloadTable("game");
    CLocalisation::Destroy();
}

TEST_F(CommonCallbacksTest, BackgroundImagesFollowTheFrontEndsCurrentMenu) {
    const std::vector<std::string> ten = {"FE/FE01.png", "FE/FE02.png", "FE/FE03.png", "FE/FE04.png", "FE/FE05.png",
                                          "FE/FE06.png", "FE/FE07.png", "FE/FE08.png", "FE/FE09.png", "FE/FE10.png"};
    EXPECT_EQ(Images(), ten) << "no game UI";
    struct SCase {
        const char* menu;
        i32 highlight;
        std::vector<std::string> images;
    };
    // The band select and set list menus have one picture each, whatever is highlighted: the set
    // list is asked at highlight 2 and still gives its only one. The festival guide picks by
    // highlight plus one, so 0 gives "Guide01" and 2 gives "Guide03". Other menus get the ten
    // default pictures.
    const SCase cases[] = {
        {"MainMenu", 0, ten},
        {"DezuDedOvuzuBandSelect", 0, {"RTB/RtbBandSelectMenu.png"}},
        {"DezuDedOvuzuSetlist", 2, {"RTB/RtbSetListMenu.png"}},
        {"RTBFestivalGuideMenu", 0, {"RTB/RtbFestivalGuide01.png"}},
        {"RTBFestivalGuideMenu", 2, {"RTB/RtbFestivalGuide03.png"}},
    };
    for (const SCase& c : cases) {
        CMenu* m = FrontEndOn(c.menu);
        m->SetHighlightedOption(0, c.highlight, false);
        // The second player's highlight is set to 3 in each case, so an answer built from the
        // wrong player's entry would not match the festival guide pictures at 0 and 2.
        m->SetHighlightedOption(1, 3, false);  // only the first player's entry counts
        EXPECT_EQ(Images(), c.images) << c.menu << " " << c.highlight;
    }
    system->GetStack(0).current = nullptr;
    EXPECT_EQ(Images(), ten) << "no current menu";
}

TEST_F(CommonCallbacksTest, AMenuSystemIsActiveWhenTheGameUIHasOneByThatName) {
    EXPECT_FALSE(Run(movie, "CC.ExtIsMenuSystemActive('FrontEnd')").GetBool()) << "no game UI";
    FrontEndOn("MainMenu");
    struct SCase {
        const char* args;
        bool active;
    };
    // The name is matched with its case, so "frontend" is not found. A missing argument or a
    // number must still answer false as a Boolean, which is why the type is checked apart from the
    // value: undefined could also read as false.
    const SCase cases[] = {
        {"'FrontEnd'", true}, {"'GamePause'", false}, {"", false}, {"7", false}, {"'frontend'", false}};
    for (const SCase& c : cases) {
        const Value r = Run(movie, std::string("CC.ExtIsMenuSystemActive(") + c.args + ")");
        EXPECT_EQ(r.GetType(), u32(FlashKit::VT_Boolean)) << c.args;
        EXPECT_EQ(r.GetBool(), c.active) << c.args;
    }
    // The menu system itself still exists after this. Being registered is what counts.
    ui->UnregisterMenuSystem("FrontEnd");
    EXPECT_FALSE(Run(movie, "CC.ExtIsMenuSystemActive('FrontEnd')").GetBool()) << "unregistered";
}

// The texture the image stands for goes to the image loader by event.
TEST_F(CommonCallbacksTest, LoadingABackgroundImagePostsItsTextureForTheMoviesResource) {
    // Subscribes for as long as it lives. The destructor has to unsubscribe with the same
    // delegate, or the event manager would keep one that points at a local of a finished test.
    struct SLoaded {
        SLoaded() {
            EventManager::Instance().SubscribeEx("EVENT_SCALEFORM_IMAGE_LOADED", EventDelegate(this, &SLoaded::On), 0);
        }
        ~SLoaded() {
            EventManager::Instance().Unsubscribe("EVENT_SCALEFORM_IMAGE_LOADED", EventDelegate(this, &SLoaded::On));
        }
        void On(u32, u32 kind, u32, uptr value) {
            // The value is read as an object only when the kind is 5 and the pointer is not null,
            // and the type check must pass before the static_cast below. The order of the
            // conditions matters, as each one guards the next.
            const auto* o = reinterpret_cast<const IObject*>(value);
            if (kind != 5 || !o || !o->GetTypeInfo()->IsKindOf(CEventDataScaleformImageLoaded::s_TypeInfo.NameHash()))
                return;
            const auto* e = static_cast<const CEventDataScaleformImageLoaded*>(o);
            seen.push_back(std::string(e->m_szTextureName.c_str()) + " -> " + e->m_szResource.c_str());
            movie = e->m_pMovie.Get();
            size = std::to_string(e->m_uWidth) + "x" + std::to_string(e->m_uHeight) + " " +
                   std::to_string(e->m_uFormat) + (e->m_bNotFound ? " not found" : "");
        }
        std::vector<std::string> seen;
        FlashKit::Movie* movie = nullptr;
        std::string size;
    } loaded;
    struct SCase {
        const char* args;
        const char* posted;  // "" when nothing is
    };
    const SCase cases[] = {
        {"'img://FE/FE03.png', 'bg0'", "FE/FE03.img -> bg0"},
        {"'img://art/a.b/none', 'bg1'", "art/a.b/none.img -> bg1"},
        {"'img://art\\\\x.y\\\\z.dds', 'bg2'", "art\\x.y\\z.img -> bg2"},
        {"'img://pic', 'bg3'", "pic.img -> bg3"},
        {"'img:', 'bg4'", ".img -> bg4"},
        {"'img://FE/FE03.png'", ""},
        {"3, 'bg'", ""},
    };
    for (const SCase& c : cases) {
        loaded.seen.clear();
        const Value r = Run(movie, std::string("CC.ExtLoadBackgroundImage(") + c.args + ")");
        EXPECT_TRUE(r.IsUndefined()) << c.args;
        EventManager::Instance().Dispatch();
        EXPECT_EQ(loaded.seen, *c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{}) << c.args;
    }
    // The path buffer keeps 259 characters, ".img" included.
    loaded.seen.clear();
    // Joining 301 empty slots gives 300 letters. Of these 255 fit, since 255 plus the 4 of ".img"
    // makes 259: the name is cut, never the extension. No Dispatch follows, so the event has to
    // have arrived by the time Run returns.
    Run(movie, "CC.ExtLoadBackgroundImage('img://' + new Array(301).join('a') + '.png', 'long')");
    ASSERT_EQ(loaded.seen.size(), 1u);
    EXPECT_EQ(loaded.seen[0], std::string(255, 'a') + ".img -> long");
    EXPECT_EQ(loaded.movie, CScaleformManager::FindMovie(movie));
    // A "not found" flag would add its words to this text, so the comparison also proves that it
    // is not set.
    EXPECT_EQ(loaded.size, "1920x1080 50");
}

TEST_F(CommonCallbacksTest, TheCallbackSetOfAMovieDefinitionInstallsThemWhenTheGameUILoadsIt) {
    // Two movies with the same script, of which only the first lists the callback set. Any
    // difference between them therefore comes from the definition.
    const std::string file =
        "<GameUI><Class Type=\"CGameUI\"><Property Name=\"Scaleform Movies\">"
        "<Value><Class Type=\"CGameUIMovie\"><Property Name=\"Name\">Listed</Property>"
        "<Property Name=\"Filename\">Flash/Listed.swf</Property><Property Name=\"Game Callbacks\"><Value>"
        "<Class Type=\"CCommonScaleformCallbacks\"/></Value></Property></Class></Value>"
        "<Value><Class Type=\"CGameUIMovie\"><Property Name=\"Name\">Plain</Property>"
        "<Property Name=\"Filename\">Flash/Plain.swf</Property></Class></Value>"
        "</Property></Class></GameUI>";
    // The movies must be known to the opener before LoadMovie asks for them by the file names in
    // the definitions.
    for (const char* f : {"Flash/Listed.swf", "Flash/Plain.swf"}) {
        m_opener->files[f] = flashtest::MakeMovie(kScript);
        m_files.push_back(f);
    }
    std::unique_ptr<CGameUI> game(CGameUI::LoadFromBytes(file.data(), u32(file.size()), "GameUI.xml"));
    ASSERT_TRUE(game);
    ASSERT_EQ(game->FindDefinition("Listed")->GetCallbackCount(), 1u);
    game->LoadMovie("Listed");
    game->LoadMovie("Plain");
    u32 listed = 0, plain = 0;
    ASSERT_TRUE(game->GetMovieId("Listed", &listed));
    ASSERT_TRUE(game->GetMovieId("Plain", &plain));
    EXPECT_TRUE(Run(listed, "CC.ExtIsMobile()").GetBool());
    EXPECT_STREQ(Run(plain, "typeof CC.ExtIsMobile").GetString(), "undefined");

    // Its touch regions go when the game UI unloads it; another movie's stay.
    EXPECT_EQ(Run(listed, "CC.AS_RegisterTouchEvent(UInt(6))").GetInt(), 0);
    // The register call answers the slot it took. The listed movie gets slot 0 and the fixture's
    // movie slot 1, so the unload below has to empty the first (kind 0) and leave kind 6 in the
    // second.
    EXPECT_EQ(Run(movie, "CC.AS_RegisterTouchEvent(UInt(6))").GetInt(), 1);
    game->UnloadMovie("Listed");
    EXPECT_EQ(registry->GetSlot(0)->kind, 0u);
    EXPECT_EQ(registry->GetSlot(1)->kind, 6u);
    game->UnloadMovie("Plain");
    game.reset();
}

}  // namespace
