// The catalogue sections menu read from menu files into the real menu
// system beside a song catalogue menu: the genre and era filters it builds
// from the options the file has, the labels it writes into them, the
// favourites' availability under the kill switch, and the filter each
// section writes into the catalogue when it is selected.
#include "core/event/event_manager.h"
#include "game/game_host.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/session_hooks.h"
#include "ui/frontend/showcase_menu_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_catalogue_filters.h"
#include "ui/menus/song_catalogue_sections_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The era titles, with the ids outside the table.
TEST(SongCatalogueEraFilter, TitlesFollowTheErasYears) {
    // The ids do not run in order of time: 1 to 5 are short spans from the newest back to 1990,
    // while 9 and 10 cover the whole nineties and 2000 to 2010. Ids 0 and 11 lie just outside the
    // table on either side and get an empty title.
    const struct {
        u32 era;
        const char* title;
    } cases[] = {
        {1, "STR_2011_TO_PRESENT"}, {2, "STR_2005_TO_2010"}, {3, "STR_2000_TO_2004"}, {4, "STR_1995_TO_1999"},
        {5, "STR_1990_TO_1994"},    {6, "STR_80S"},          {7, "STR_70S"},          {8, "STR_60S"},
        {9, "STR_90S"},             {10, "STR_2000_TO_2010"}, {0, ""},                {11, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.era);
        CSongCatalogueEraFilter filter;
        // IsValid also asks for a real name, so one is set here. That leaves the era as the only
        // thing that decides the result.
        filter.m_Name = HashName("erafilterX");
        filter.SetEra(c.era);
        EXPECT_STREQ(filter.m_szTitle.c_str(), c.title);
        // The id is stored even when it has no title. For era 11 the filter holds id 11 and an
        // empty title, and it is the missing title that makes it invalid.
        EXPECT_EQ(filter.m_uId, c.era);
        EXPECT_EQ(filter.IsValid(), c.title[0] != 0);
    }
}

// Starts from a valid filter and breaks one condition at a time, putting the previous one right
// before the next. Each failure therefore has a single cause.
TEST(SongCatalogueFilter, ValidityNeedsATitleARealNameAndForTheKindsAnId) {
    CSongCatalogueGenreFilter genre;
    genre.m_szTitle = "STR_MASTERGENRE_1";
    genre.m_Name = HashName("genrefilter1");
    genre.m_uId = 1;
    EXPECT_TRUE(genre.IsValid());
    genre.m_uId = 0;
    EXPECT_FALSE(genre.IsValid()) << "no genre";
    // The qualified call skips the virtual override and runs the base check on the same object.
    // With id 0 the genre filter is invalid while the base, which looks only at title and name,
    // accepts it.
    EXPECT_TRUE(static_cast<const CSongCatalogueFilter&>(genre).CSongCatalogueFilter::IsValid())
        << "the base asks no id";
    genre.m_uId = 1;
    // The hash of the word "Invalid" counts as having no name, so a filter must never be given
    // that name.
    genre.m_Name = HashName("Invalid");
    EXPECT_FALSE(genre.IsValid());
    genre.m_Name = HashName("genrefilter1");
    genre.m_szTitle = "";
    EXPECT_FALSE(genre.IsValid());
}

// The value goes in as it stands, without escaping. That lets callers nest whole elements as a
// value, but plain text must not contain markup characters.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

// The defaults let a test write {"id", "text"} for an option that is available and unlocked, and
// add the two flags only when they matter.
struct SOption {
    std::string id;
    std::string text;
    bool available = true;
    bool locked = false;
};

// The outer class is the serialised wrapper, and its Class property names the type that the loader
// makes. It must stay COverviewMenuOption, because Overview() casts to that type and the tests use
// the result without a null check.
std::string OptionXml(const SOption& o) {
    return "<Value><Class Type=\"CQBLiveSerialisableMenuOption\">" +
           Prop("Class", "<Class Type=\"COverviewMenuOption\"></Class>") + Prop("ID", o.id) + Prop("Text", o.text) +
           Prop("Available", o.available ? "true" : "false") + Prop("Locked", o.locked ? "true" : "false") +
           "</Class></Value>";
}

class SongCatalogueSections : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The game host gets a pointer to a member of this fixture, so TearDown must take it back
        // before the fixture is destroyed.
        GameHost::SetSessionHooks(&hooks);
    }
    void TearDown() override {
        // The menus go first, while the hooks and the event manager are still there for their
        // destructors. Dispatch then runs with the menus gone and before the asset base is torn
        // down.
        system.reset();
        GameHost::SetSessionHooks(nullptr);
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The sections menu with the options, beside a catalogue unless told.
    CSongCatalogueSectionsMenu* Load(const std::vector<SOption>& options, bool withCatalogue = true) {
        // Writes the two menu files and the flow file that lists them, then loads the flow. The
        // files are written under lower case names and asked for as "UI/...", so loading relies on
        // paths being matched without regard to case.
        std::string list;
        for (const SOption& o : options) list += OptionXml(o);
        Write("ui/sections.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                     Prop("Class", "<Class Type=\"CSongCatalogueSectionsMenu\"></Class>") +
                                     Prop("ID", "SongCatalogueSectionsMenu") + Prop("Options", list) +
                                     "</Class></Menu>");
        // The catalogue's file is written in either case. Only the Menus list in the flow file
        // decides whether the menu exists in the system.
        Write("ui/catalogue.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                      Prop("Class", "<Class Type=\"CSongCatalogueMenu\"></Class>") +
                                      Prop("ID", "SongCatalogueMenu") + "</Class></Menu>");
        Write("ui/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/Sections.xml"
                             "</Value>" +
                                 std::string(withCatalogue ? "<Value>UI/Catalogue.xml</Value>" : "") +
                                 "</Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        // EXPECT is used because ASSERT cannot return from a function with a result. Callers
        // therefore check the returned menu for null themselves.
        EXPECT_TRUE(system);
        if (!system) return nullptr;
        auto* menu = dynamic_cast<CSongCatalogueSectionsMenu*>(system->FindMenu(HashName("SongCatalogueSectionsMenu")));
        EXPECT_NE(menu, nullptr);
        // The system owns this menu, so the pointer is good only until the system is reset or Load
        // is called again. It is null when the flow leaves the catalogue out.
        catalogue = dynamic_cast<CSongCatalogueMenu*>(system->FindMenu(HashName("SongCatalogueMenu")));
        EXPECT_EQ(catalogue != nullptr, withCatalogue);
        return menu;
    }
    static COverviewMenuOption* Overview(CMenu* menu, const char* name) {
        return dynamic_cast<COverviewMenuOption*>(menu->FindOption(name));
    }
    static u32 IndexOf(CMenu* menu, const char* name) {
        for (u32 i = 0; i < menu->GetOptionCount(); ++i)
            if (menu->GetOption(i)->id == HashName(name)) return i;
        // A missing name fails the test but still returns 0, so the caller goes on with the first
        // option. Look at this message before any later failure.
        ADD_FAILURE() << "no option " << name;
        return 0;
    }
    // Select on the option: the input code the menu leaves.
    u32 Select(CSongCatalogueSectionsMenu* menu, const char* name) {
        // HandleInput works on the highlighted option, so the highlight of player 0 is moved
        // first. The menu answers through the input itself: the code stays kSelect when the
        // section was applied and becomes kNone when the selection was consumed.
        menu->highlight[0] = IndexOf(menu, name);
        SMenuInput input;
        input.code = SMenuInput::kSelect;
        menu->HandleInput(&input, 0, false);
        return input.code;
    }

    CTestSessionHooks hooks;
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    CSongCatalogueMenu* catalogue = nullptr;
};

// Only the genre options the file has get filters, in genre order.
TEST_F(SongCatalogueSections, GenreFiltersComeFromTheGenreOptionsOfTheFile) {
    // The file lists genre 4 before genre 2, yet the filters must come out as 2, 4. "genrefilter9"
    // gets no filter although its name has the same form, and "allsongsfilter" is no genre option
    // at all.
    CSongCatalogueSectionsMenu* menu =
        Load({{"allsongsfilter", "STR_ALL"}, {"genrefilter4", "G4"}, {"genrefilter2", "G2"}, {"genrefilter9", "G9"}});
    ASSERT_NE(menu, nullptr);
    menu->CreateRenderMember();
    ASSERT_EQ(menu->m_GenreFilters.Count(), 2u);
    EXPECT_EQ(menu->m_GenreFilters[0].m_uId, 2u);
    EXPECT_STREQ(menu->m_GenreFilters[0].m_szTitle.c_str(), "STR_MASTERGENRE_2");
    EXPECT_EQ(menu->m_GenreFilters[0].m_Name, HashName("genrefilter2"));
    EXPECT_EQ(menu->m_GenreFilters[1].m_uId, 4u);
    // New filters start out changed, so that the next update writes their labels into the options.
    EXPECT_TRUE(menu->m_GenreFilters[1].m_bChanged);
    EXPECT_TRUE(menu->m_GenreFilters[1].m_szIcon.IsEmpty());
    EXPECT_EQ(menu->m_EraFilters.Count(), 0u);
    // Built once: a second member keeps them.
    menu->m_GenreFilters[0].m_bChanged = false;
    // The flag cleared just above serves as a marker. A rebuild would set it again, so finding it
    // still false shows that the old filters were kept.
    menu->CreateRenderMember();
    EXPECT_EQ(menu->m_GenreFilters.Count(), 2u);
    EXPECT_FALSE(menu->m_GenreFilters[0].m_bChanged);
}

// Four era options: the first three in the search order get filters and
// their labels; the fourth keeps its text from the file.
TEST_F(SongCatalogueSections, OnlyThreeEraFiltersInTheSearchOrder) {
    // The file order is mixed on purpose. The search finds the nineties (9), then 2011 on (1),
    // then 2000 to 2004 (3), and stops at three, so the sixties get no filter even though they
    // come first in the file.
    CSongCatalogueSectionsMenu* menu = Load({{"erafilter60s", "SIXTIES"},
                                              {"erafilterover2010", "NOW"},
                                              {"erafilter90s", "NINETIES"},
                                              {"erafilter2000to2004", "NOUGHTIES"}});
    ASSERT_NE(menu, nullptr);
    menu->CreateRenderMember();
    ASSERT_EQ(menu->m_EraFilters.Count(), 3u);
    EXPECT_EQ(menu->m_EraFilters[0].m_uId, 9u);
    EXPECT_EQ(menu->m_EraFilters[1].m_uId, 1u);
    EXPECT_EQ(menu->m_EraFilters[2].m_uId, 3u);
    // Update copies the titles into the options and uses up the change flags. Until then the
    // options still show the text from the file.
    menu->Update(0.016f, 0);
    for (const CSongCatalogueEraFilter& f : menu->m_EraFilters) EXPECT_FALSE(f.m_bChanged);
    EXPECT_STREQ(Overview(menu, "erafilter90s")->text.c_str(), "STR_90S");
    EXPECT_STREQ(Overview(menu, "erafilterover2010")->text.c_str(), "STR_2011_TO_PRESENT");
    EXPECT_STREQ(Overview(menu, "erafilter2000to2004")->text.c_str(), "STR_2000_TO_2004");
    EXPECT_STREQ(Overview(menu, "erafilter60s")->text.c_str(), "SIXTIES");
}

// A filter gone invalid empties its option's text and icon at the next
// refresh; a valid one writes its icon.
TEST_F(SongCatalogueSections, FilterOptionsShowTheFiltersTitleAndIcon) {
    CSongCatalogueSectionsMenu* menu = Load({{"genrefilter1", "G1"}, {"genrefilter3", "G3"}});
    ASSERT_NE(menu, nullptr);
    menu->CreateRenderMember();
    ASSERT_EQ(menu->m_GenreFilters.Count(), 2u);
    menu->m_GenreFilters[0].m_szIcon = "img://genre1";
    // An id of 0 is enough to make the filter invalid, although its title is still set. Both
    // filters are still marked as changed from being built, so the next update handles both.
    menu->m_GenreFilters[1].m_uId = 0;
    menu->Update(0.016f, 0);
    EXPECT_STREQ(Overview(menu, "genrefilter1")->text.c_str(), "STR_MASTERGENRE_1");
    EXPECT_STREQ(Overview(menu, "genrefilter1")->m_szIcon.c_str(), "img://genre1");
    EXPECT_STREQ(Overview(menu, "genrefilter3")->text.c_str(), "");
    EXPECT_TRUE(menu->m_GenreFilters[1].m_bChanged) << "an invalid filter's flag is not consumed";
    EXPECT_FALSE(menu->m_GenreFilters[0].m_bChanged);
    // The invalid filter's flag is still set at this point, yet the result is false. Only valid
    // filters count as a change, so a broken one does not cause a refresh on each frame.
    EXPECT_FALSE(menu->ConsumeFilterChanges());
}

TEST_F(SongCatalogueSections, TheFavouritesOptionFollowsTheKillSwitch) {
    CSongCatalogueSectionsMenu* menu = Load({{"favoritesfilter", "STR_FAV", true, false}});
    ASSERT_NE(menu, nullptr);
    CMenuOption* fav = menu->FindOption("favoritesfilter");
    // The option is loaded as available and unlocked, so both flags seen below come from the
    // switch. Turning the service off clears availability and sets the lock, and turning it on
    // again undoes both.
    hooks.available = false;
    menu->UpdateOptions(0);
    // The hooks record the last service asked about, which shows that the menu queried this one
    // and did not reach its answer another way.
    EXPECT_EQ(hooks.lastService, 20u);
    EXPECT_FALSE(fav->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(fav->HasFlag(CMenuOption::kLocked));
    hooks.available = true;
    menu->UpdateOptions(0);
    EXPECT_TRUE(fav->HasFlag(CMenuOption::kAvailable));
    EXPECT_FALSE(fav->HasFlag(CMenuOption::kLocked));
}

// What each section writes into the catalogue.
TEST_F(SongCatalogueSections, EachSectionWritesItsFilterIntoTheCatalogue) {
    CSongCatalogueSectionsMenu* menu =
        Load({{"allsongsfilter", "A"}, {"newmusicfilter", "N"}, {"favouritesfilter", "F"}, {"ArtistAtoZfilter", "AR"},
              {"SongAtoZfilter", "S"}, {"genrefilter3", "G"}, {"erafilter80s", "E"}});
    ASSERT_NE(menu, nullptr);
    menu->CreateRenderMember();
    // Genre sections are refused until the catalogue has its genres, so without this the
    // "genrefilter3" row would be consumed.
    catalogue->m_bGenresLoaded = 1;
    // At most one of the favourites, genre and era columns is set in a row. The artist and song
    // sections filter nothing themselves: they ask for the filter dialog to reopen, on page 4 or
    // 5, while the other rows expect page 6. The 80s option gives era 6, as in the title table.
    const struct {
        const char* option;
        u32 favourites, genre, era;
        u32 newOnly, genreFixed, eraFixed, reopen;
        u32 page;
    } cases[] = {
        {"allsongsfilter", 0, 0, 0, 0, 0, 0, 0, 6},   {"newmusicfilter", 0, 0, 0, 1, 0, 0, 0, 6},
        {"favouritesfilter", 1, 0, 0, 0, 0, 0, 0, 6}, {"ArtistAtoZfilter", 0, 0, 0, 0, 0, 0, 1, 4},
        {"SongAtoZfilter", 0, 0, 0, 0, 0, 0, 1, 5},   {"genrefilter3", 0, 3, 0, 0, 1, 0, 0, 6},
        {"erafilter80s", 0, 0, 6, 0, 0, 1, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // What an earlier section left is all written over.
        catalogue->m_PendingFilter.artistInitial = 11;
        catalogue->m_PendingFilter.sort = 3;
        catalogue->m_PendingFilter.highlight = 12;
        // Expected values are 0 or 1, so a starting 7 exposes a flag that the section leaves
        // untouched. The entry source likewise starts at 0 and must end at 2.
        catalogue->m_bNewSongsOnly = catalogue->m_bGenreFixed = catalogue->m_bEraFixed = 7;
        catalogue->m_uEntrySource = 0;
        EXPECT_EQ(Select(menu, c.option), u32(SMenuInput::kSelect));
        const CSongMenu::SSongFilter& f = catalogue->m_PendingFilter;
        EXPECT_EQ(f.favourites, c.favourites);
        EXPECT_EQ(f.genre, c.genre);
        EXPECT_EQ(f.era, c.era);
        EXPECT_EQ(f.reserved, 0u);
        EXPECT_EQ(f.artistInitial, 0u);
        EXPECT_EQ(f.titleInitial, 0u);
        EXPECT_EQ(f.owned, 0u);
        EXPECT_EQ(f.sort, 0u);
        // The highlight was set to 12 above and must be replaced by the value with all bits set,
        // not by 0 like the other fields.
        EXPECT_EQ(f.highlight, 0xFFFFFFFFu);
        EXPECT_EQ(catalogue->m_bNewSongsOnly, c.newOnly);
        EXPECT_EQ(catalogue->m_bGenreFixed, c.genreFixed);
        EXPECT_EQ(catalogue->m_bEraFixed, c.eraFixed);
        EXPECT_EQ(catalogue->m_bReopenFilterDialog, c.reopen);
        // The dialog's page flag must always match the reopen flag, so both are checked against
        // the same column.
        EXPECT_EQ(catalogue->m_bFilterDialogPageOpen, c.reopen);
        EXPECT_EQ(catalogue->m_uFilterDialogPage, c.page);
        EXPECT_EQ(catalogue->m_uEntrySource, 2u);
    }
}

// A selection without effect: the input is consumed and the catalogue keeps
// what it had.
TEST_F(SongCatalogueSections, SelectionsThatCannotBeUsedAreConsumed) {
    CSongCatalogueSectionsMenu* menu = Load({{"allsongsfilter", "A", false, false},
                                              {"newmusicfilter", "N", true, true},
                                              {"genrefilter2", "G"},
                                              {"somethingelse", "X"}});
    ASSERT_NE(menu, nullptr);
    menu->CreateRenderMember();
    // The value 9 is one that a successful selection would overwrite with 2. Finding it unchanged
    // after the four refusals shows that none of them reached the catalogue.
    catalogue->m_uEntrySource = 9;
    EXPECT_EQ(Select(menu, "allsongsfilter"), u32(SMenuInput::kNone)) << "unavailable";
    EXPECT_EQ(Select(menu, "newmusicfilter"), u32(SMenuInput::kNone)) << "locked";
    EXPECT_EQ(Select(menu, "genrefilter2"), u32(SMenuInput::kNone)) << "the catalogue's genres not loaded";
    EXPECT_EQ(Select(menu, "somethingelse"), u32(SMenuInput::kNone)) << "no section of that name";
    EXPECT_EQ(catalogue->m_uEntrySource, 9u);
    // The same option is tried again with only this flag changed. Its success shows that the
    // missing genres were the sole reason for the earlier refusal.
    catalogue->m_bGenresLoaded = 1;
    EXPECT_EQ(Select(menu, "genrefilter2"), u32(SMenuInput::kSelect));
    EXPECT_EQ(catalogue->m_PendingFilter.genre, 2u);
}

TEST_F(SongCatalogueSections, WithoutACatalogueNothingCanBeSelected) {
    CSongCatalogueSectionsMenu* menu = Load({{"allsongsfilter", "A"}}, false);
    ASSERT_NE(menu, nullptr);
    // The option is available and unlocked, so the absent catalogue alone causes the refusal. A
    // null option passed to ApplySection must return false as well.
    EXPECT_EQ(Select(menu, "allsongsfilter"), u32(SMenuInput::kNone));
    EXPECT_FALSE(menu->ApplySection(nullptr));
}

}  // namespace
