/*
 * Turns a picked section into a filter on the song catalogue menu. Creating the render member
 * builds one record for each genre and era option found, up to the array limits; the records start
 * out flagged as changed, and the update and preview hooks refresh the options once a flagged
 * record is valid. On select, HandleInput has ApplySection match the option's hashed name and
 * write the catalogue's pending state before the base class handles the input. The catalogue is
 * looked up through the owner on each use, so no pointer to it is held here.
 */
#include "ui/menus/song_catalogue_sections_menu.h"

#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/game_host.h"
#include "ui/frontend/showcase_menu_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"

#include <cstdio>

ENGINE_REGISTER_TYPE(CSongCatalogueSectionsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CSongCatalogueSectionsMenu>,
                     &DeclareNoFields);

namespace {
constexpr const char* kAllSongs = "allsongsfilter";
constexpr const char* kNewMusic = "newmusicfilter";
constexpr const char* kFavourites = "favouritesfilter";
constexpr const char* kArtistAtoZ = "ArtistAtoZfilter";
constexpr const char* kSongAtoZ = "SongAtoZfilter";
// The option that shows the favourites' availability; spelt apart from the
// section's own name in the data files.
constexpr const char* kFavouritesShown = "favoritesfilter";

// Filter dialog pages the catalogue opens at.
constexpr u32 kPageArtistInitials = 4;
constexpr u32 kPageTitleInitials = 5;
constexpr u32 kPageNone = 6;

// Works from the hash because the filter records keep only the option's id, not its text. The
// first match wins; null means the menu has no such option.
CMenuOption* FindOptionByHash(const CMenu& menu, HashName name) {
    for (u32 i = 0; i < menu.GetOptionCount(); ++i)
        if (menu.GetOption(i)->id == name) return menu.GetOption(i);
    return nullptr;
}

bool FavouritesAvailable() {
    // Without the kill switch nothing is switched off.
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return !hooks || hooks->IsServiceAvailable(CSongCatalogueSectionsMenu::kFavouritesService);
}
}  // namespace

CSongCatalogueSectionsMenu::CSongCatalogueSectionsMenu() {
    for (const char* name : {kAllSongs, kNewMusic, kFavourites, kArtistAtoZ, kSongAtoZ})
        m_SectionNames.PushBack(HashName(name));
}

CSongCatalogueSectionsMenu::~CSongCatalogueSectionsMenu() {
    m_SectionNames.SetCount(0);
    m_GenreFilters.SetCount(0);
    m_EraFilters.SetCount(0);
}

CSongCatalogueMenu* CSongCatalogueSectionsMenu::FindCatalogue() const {
    if (!owner) return nullptr;
    return ObjectAs<CSongCatalogueMenu>(owner->FindMenu(HashName(kCatalogueMenu)));
}

void CSongCatalogueSectionsMenu::PopulateGenreFilters() {
    // A filled array is left alone, so creating the render member again keeps the records and
    // their flags. If no option was found the first time, the search runs again.
    if (m_GenreFilters.Count()) return;
    // Ids without an option take no slot, so the array ends up with the lowest ids the menu has
    // options for, in ascending order, and the loop stops once it is full.
    for (u32 id = CSongCatalogueGenreFilter::kFirstGenre;
         id <= CSongCatalogueGenreFilter::kLastGenre && !m_GenreFilters.IsFull(); ++id) {
        char name[32];
        std::snprintf(name, sizeof name, "genrefilter%d", int(id));
        const CMenuOption* option = FindOption(name);
        if (!option) continue;
        CSongCatalogueGenreFilter filter;
        filter.m_szTitle.Format("STR_MASTERGENRE_%u", id);
        // Starting as changed makes RefreshChangedFilters update the options on the first pass
        // that finds the record valid.
        filter.m_bChanged = true;
        filter.m_Name = option->id;
        filter.m_uId = id;
        m_GenreFilters.PushBack(filter);
    }
}

void CSongCatalogueSectionsMenu::PopulateEraFilters() {
    if (m_EraFilters.Count()) return;
    for (const SongCatalogueEras::SEraOption& era : SongCatalogueEras::kOptions) {
        if (m_EraFilters.IsFull()) break;
        // The prefix takes 9 characters and the terminator 1, so era keys of up to 38 characters
        // fit; a longer one would be cut and looked up under the shortened name.
        char name[48];
        std::snprintf(name, sizeof name, "erafilter%s", era.key);
        const CMenuOption* option = FindOption(name);
        if (!option) continue;
        CSongCatalogueEraFilter filter;
        filter.m_Name = option->id;
        filter.m_bChanged = true;
        filter.SetEra(era.era);
        m_EraFilters.PushBack(filter);
    }
}

void CSongCatalogueSectionsMenu::CreateRenderMember() {
    // Both run ahead of the base call so that the records exist by the time the render member is
    // made.
    PopulateGenreFilters();
    PopulateEraFilters();
    CMenu::CreateRenderMember();
}

void CSongCatalogueSectionsMenu::UpdateFilterOptions(const CSongCatalogueFilter* filters, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        // The index steps by the size of the base filter, while the callers pass arrays of genre
        // and era filters. Those types must therefore stay the same size as the base; a member
        // added to one of them would misplace every record after the first.
        const CSongCatalogueFilter& filter = filters[i];
        CMenuOption* option = FindOptionByHash(*this, filter.m_Name);
        COverviewMenuOption* overview = ObjectAs<COverviewMenuOption>(option);
        if (!overview) continue;
        const bool valid = filter.IsValid();
        overview->text = valid ? filter.m_szTitle.c_str() : "";
        overview->m_szIcon = valid ? filter.m_szIcon.c_str() : "";
    }
}

void CSongCatalogueSectionsMenu::UpdateOptions(i32 player) {
    UpdateFilterOptions(m_GenreFilters.Data(), m_GenreFilters.Count());
    UpdateFilterOptions(m_EraFilters.Data(), m_EraFilters.Count());
    if (CMenuOption* favourites = FindOption(kFavouritesShown)) {
        // Both bits are written on each pass, so the option follows the service when it goes off
        // and when it comes back.
        if (FavouritesAvailable()) {
            favourites->flags = u8((favourites->flags | CMenuOption::kAvailable) & ~CMenuOption::kLocked);
        } else {
            favourites->flags = u8((favourites->flags & ~CMenuOption::kAvailable) | CMenuOption::kLocked);
        }
    }
    CMenu::UpdateOptions(player);
}

bool CSongCatalogueSectionsMenu::ConsumeFilterChanges() {
    bool any = false;
    for (CSongCatalogueGenreFilter& filter : m_GenreFilters) {
        // An invalid record keeps its flag, so its change is picked up once it becomes valid. The
        // loop does not stop at the first hit, because a flag left behind would cause another
        // refresh on the next frame.
        if (!filter.IsValid() || !filter.m_bChanged) continue;
        filter.m_bChanged = false;
        any = true;
    }
    return any;
}

void CSongCatalogueSectionsMenu::RefreshChangedFilters() {
    // Genre and era flags are all cleared before the single UpdateOptions call: two changed genres
    // and one changed era in the same frame cost one refresh, not three.
    bool any = ConsumeFilterChanges();
    for (CSongCatalogueEraFilter& filter : m_EraFilters) {
        if (!filter.IsValid() || !filter.m_bChanged) continue;
        filter.m_bChanged = false;
        any = true;
    }
    if (any) UpdateOptions(0);
}

void CSongCatalogueSectionsMenu::Update(f32 dt, i32 player) {
    RefreshChangedFilters();
    CMenu::Update(dt, player);
}

void CSongCatalogueSectionsMenu::UpdatePreview(f32 dt, i32 player) {
    RefreshChangedFilters();
    CMenu::UpdatePreview(dt, player);
}

void CSongCatalogueSectionsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // ApplySection has side effects and runs last in the condition, so it is reached only for a
    // select by a player of this menu. When it refuses, the select is blanked and the base class
    // sees no action; another player's select passes through unchanged.
    if (input && input->code == SMenuInput::kSelect && IsMenuPlayer(player) &&
        !ApplySection(GetOption(GetHighlight(player))))
        input->code = SMenuInput::kNone;
    CMenu::HandleInput(input, player, touch);
}

// The choice is gathered in locals and written only after a match, so a refused option leaves the
// catalogue's state as it was.
bool CSongCatalogueSectionsMenu::ApplySection(const CMenuOption* option) {
    CSongCatalogueMenu* catalogue = FindCatalogue();
    if (!catalogue || !option) return false;
    if (!option->HasFlag(CMenuOption::kAvailable) || option->HasFlag(CMenuOption::kLocked)) return false;

    u32 favourites = 0, genre = 0, era = 0;
    u8 newOnly = 0, genreFixed = 0, eraFixed = 0, reopen = 0;
    u32 page = kPageNone;
    const HashName name = option->id;
    bool matched = true;
    // Matches with every default left in place: no favourites, genre 0, era 0 and no dialog page.
    if (name == HashName(kAllSongs)) {
    } else if (name == HashName(kNewMusic)) {
        newOnly = 1;
    } else if (name == HashName(kFavourites)) {
        favourites = 1;
    } else if (name == HashName(kArtistAtoZ)) {
        reopen = 1;
        page = kPageArtistInitials;
    } else if (name == HashName(kSongAtoZ)) {
        reopen = 1;
        page = kPageTitleInitials;
    } else {
        matched = false;
        // Genre sections count only once the catalogue knows its genres.
        if (catalogue->m_bGenresLoaded) {
            for (const CSongCatalogueGenreFilter& filter : m_GenreFilters) {
                if (filter.m_Name != name || !FindOptionByHash(*this, filter.m_Name)) continue;
                genre = filter.m_uId;
                genreFixed = 1;
                matched = true;
                break;
            }
        }
        // Eras do not wait for the genres to load; they are tried whenever no genre record
        // matched.
        if (!matched) {
            for (const CSongCatalogueEraFilter& filter : m_EraFilters) {
                if (filter.m_Name != name || !FindOptionByHash(*this, filter.m_Name)) continue;
                era = filter.m_uId;
                eraFixed = 1;
                matched = true;
                break;
            }
        }
    }
    if (!matched) return false;

    CSongMenu::SSongFilter& pending = catalogue->m_PendingFilter;
    // Clears the whole filter first, so that fields not assigned below cannot carry over from an
    // earlier section.
    pending = CSongMenu::SSongFilter();
    pending.favourites = favourites;
    pending.genre = genre;
    pending.era = era;
    catalogue->m_bNewSongsOnly = newOnly;
    // A genre record with id 3 gives genre 3 with this flag at 1, era 0 with its flag at 0, and
    // page 6.
    catalogue->m_bGenreFixed = genreFixed;
    catalogue->m_bEraFixed = eraFixed;
    catalogue->m_bReopenFilterDialog = reopen;
    // Follows the reopen flag: songs A to Z sets both to 1 with page 5, while a section without a
    // dialog sets both to 0 with page 6.
    catalogue->m_bFilterDialogPageOpen = reopen;
    catalogue->m_uFilterDialogPage = page;
    catalogue->m_uEntrySource = CSongCatalogueMenu::kEntryFromSections;
    return true;
}
