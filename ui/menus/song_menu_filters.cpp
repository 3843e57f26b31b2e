// The song menus' filter: which of the loaded songs the list shows and in
// which order, the genre ids read from the catalogue database, and the
// filter dialog with its answer.
#include "ui/menus/song_menu.h"

#include "core/type/object_cast.h"
#include "game/game_host.h"
#include "storage/sql/sql_statement.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <strings.h>

namespace {

constexpr const char* kGenreQuery = "SELECT MasterGenre.Id FROM MasterGenre;";
// The dialog offers eras 1 to 8 below "STR_ALL"; rows 9 and 10 of the era table can be applied as
// a filter but are not among its entries.
constexpr u32 kDialogEras = 8;
constexpr u32 kLetters = 26;

// Both years are inclusive.
struct SEraRow {
    u32 lower;
    u32 upper;
};
// Era numbers start at 1, so era n is row n - 1 and era 0 means no era filter. The dialog's entry
// index is the era number itself, so the first eight rows have to stay in the order the dialog
// shows. Rows 9 and 10 overlap earlier ones, so a year may belong to more than one era.
constexpr SEraRow kEras[] = {
    {2011, 0xFFFFFFFFu}, {2005, 2010}, {2000, 2004}, {1995, 1999}, {1990, 1994},
    {1980, 1989},        {1970, 1979}, {1960, 1969}, {1990, 1999}, {2000, 2010},
};

bool ServiceAvailable(u32 service) {
    // Without the kill switch nothing is switched off.
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    return !hooks || hooks->IsServiceAvailable(service);
}

// Changes ASCII letters only, whatever the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The field's letter ("A" for 1), 0 for none.
char Initial(u32 value) { return value ? Upper(char(value + 64)) : 0; }

// The initial must already be upper case. A null text matches nothing, and a name that starts with
// a digit or a symbol matches none of the letters A to Z.
bool StartsWith(const char* text, char initial) { return text && Upper(text[0]) == initial; }

using Before = bool (*)(const CSongMenu::SSongEntry*, const CSongMenu::SSongEntry*);

// Sorts a[lo..hi], both ends included; a range with hi below lo is left alone. An element moves
// only past those it comes strictly before, so equal ones keep their order within this step.
void InsertionSort(CSongMenu::SSongEntry** a, i32 lo, i32 hi, Before before) {
    for (i32 k = lo + 1; k <= hi; ++k) {
        CSongMenu::SSongEntry* x = a[k];
        i32 m = k - 1;
        while (m >= lo && before(x, a[m])) {
            a[m + 1] = a[m];
            --m;
        }
        a[m + 1] = x;
    }
}

// First element as the pivot, one scan from both ends; short ranges by
// insertion. The smaller side recurses so the depth stays logarithmic.
void QuickSort(CSongMenu::SSongEntry** a, i32 lo, i32 hi, Before before) {
    while (hi - lo + 1 > 9) {
        // On input already in order no element comes before the pivot: j runs down to lo, the left
        // side is empty and the loop goes on with lo + 1.
        CSongMenu::SSongEntry* pivot = a[lo];
        i32 i = lo + 1;
        i32 j = hi;
        for (;;) {
            while (i <= j && before(a[i], pivot)) ++i;
            while (i <= j && !before(a[j], pivot)) --j;
            // Once the scans have crossed, j is the last element that comes before the pivot, or
            // lo itself when there is none.
            if (i >= j) break;
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
        // This puts the pivot in its final place, so neither side includes index j again.
        std::swap(a[lo], a[j]);
        // With lo 0, hi 19 and j 5, the five elements 0 to 4 recurse and the loop carries on with
        // 6 to 19.
        if (j - lo < hi - j) {
            QuickSort(a, lo, j - 1, before);
            lo = j + 1;
        } else {
            QuickSort(a, j + 1, hi, before);
            hi = j - 1;
        }
    }
    InsertionSort(a, lo, hi, before);
}

// A strict "comes before" that ignores case. Entries that can't be compared, for want of the track
// source or a song, count as equal. A missing name is compared as an empty one and so sorts ahead
// of the others.
bool CompareKeys(const CSongMenu::SSongEntry* a, const CSongMenu::SSongEntry* b, bool title) {
    ISongMenuTracks* tracks = ISongMenuTracks::Current();
    if (!tracks || !a || !b || !a->song || !b->song) return false;
    const char* ka = title ? tracks->GetTitle(*a->song) : tracks->GetArtist(*a->song);
    const char* kb = title ? tracks->GetTitle(*b->song) : tracks->GetArtist(*b->song);
    return strcasecmp(ka ? ka : "", kb ? kb : "") < 0;
}

// The caller owns the option until a request accepts it.
CDropDownDialogOption* NewDropDown(u32 id, const char* label) {
    auto* option = new CDropDownDialogOption(id);
    option->SetText("%s", label);
    return option;
}

// An item beyond the list falls back to entry 0, so the items must be added before this is called.
// An option that isn't changeable still shows its selection but is disabled.
void Select(CDropDownDialogOption* option, u32 item, bool changeable) {
    if (item >= option->items.Count()) item = 0;
    option->selected = item;
    option->highlighted = item;
    option->enabled = changeable ? 1 : 0;
}

// A missing option reads as 0, the same as its first entry, which is "STR_ALL" or "STR_OFF" for
// the filters and the artist order for the sort.
u32 SelectionOf(CDialogRequest* request, u32 id) {
    auto* option = request ? ObjectAs<CDropDownDialogOption>(request->FindOptionById(id)) : nullptr;
    return option ? option->selected : 0;
}

}  // namespace

CSongMenu::SEraBounds CSongMenu::GetEraBounds(u32 era) {
    if (era < 1 || era > 10) return {};
    return {kEras[era - 1].lower, kEras[era - 1].upper};
}

// Builds the string key for an era. Era 1 gives "STR_2011_TO_PRESENT", a span of exactly ten years
// such as era 6 gives "STR_80S", and other spans such as era 5 give "STR_1990_TO_1994". Era 10
// covers eleven years, so it is named by its range.
CFixedString<32> CSongMenu::GetEraName(u32 era) {
    CFixedString<32> name;
    if (era == 0) {
        name.Assign("STR_ALL");
        return name;
    }
    const SEraBounds b = GetEraBounds(era);
    if (era == 1)
        name.Format("STR_%u_TO_PRESENT", b.lower);
    else if (b.upper - b.lower == 9)
        name.Format("STR_%uS", b.lower % 100);
    else
        name.Format("STR_%u_TO_%u", b.lower, b.upper);
    return name;
}

bool CSongMenu::CompareByArtist(const SSongEntry* a, const SSongEntry* b) { return CompareKeys(a, b, false); }
bool CSongMenu::CompareByTitle(const SSongEntry* a, const SSongEntry* b) { return CompareKeys(a, b, true); }
// The latest-first entry of the dialog orders as the artist sort does.
bool CSongMenu::CompareLatest(const SSongEntry* a, const SSongEntry* b) { return CompareKeys(a, b, false); }

// Sorts the shown list in place. A sort value that is neither title nor latest gives the artist
// order.
void CSongMenu::SortFilteredSongs(u32 sort) {
    const i32 count = i32(m_FilteredSongs.Count());
    if (count < 2) return;
    Before before = &CSongMenu::CompareByArtist;
    if (sort == SSongFilter::kSortTitle)
        before = &CSongMenu::CompareByTitle;
    else if (sort == SSongFilter::kSortLatest)
        before = &CSongMenu::CompareLatest;
    QuickSort(m_FilteredSongs.Data(), 0, count - 1, before);
}

// Clears the pending filter and the dialog's state. The applied filter and the rows on screen stay
// as they are until ApplyFilter runs.
void CSongMenu::ResetFilter() {
    m_PendingFilter = SSongFilter();
    m_PendingFilter.highlight = kNone;
    m_bGenreFixed = 0;
    m_bEraFixed = 0;
    m_bReopenFilterDialog = 0;
    m_uFilterDialogPage = kDefaultFilterPage;
    m_bFilterDialogPageOpen = 0;
}

// Rebuilds m_FilteredSongs from m_AllSongs, stores the filter, sorts and refills the rows. With
// force the rows are refilled even when nothing seems to have changed. With commitWhenEmpty a
// filter that finds no song is still stored as the applied one.
void CSongMenu::ApplyFilter(const SSongFilter& filter, bool force, bool commitWhenEmpty) {
    m_uHighlightedSongRow = 0;
    SetHighlightedOption(0, 0, false);
    m_uFirstRow = 0;
    const i64 now = InventoryClock::NowMs();
    const char artistInitial = Initial(filter.artistInitial);
    const char titleInitial = Initial(filter.titleInitial);

    // Taken before the clear, since a change in the count is what later shows that the rows are
    // out of date.
    const u32 oldCount = m_FilteredSongs.Count();
    m_FilteredSongs.Clear();
    const bool favourites = ServiceAvailable(kFavouritesService);
    const SEraBounds era = GetEraBounds(filter.era);
    ISongMenuTracks* tracks = ISongMenuTracks::Current();

    // Set as soon as a criterion is in use, even if it drops no song. The new-songs limit differs:
    // it counts only once it has dropped one.
    bool active = false;
    for (SSongEntry* entry : m_AllSongs) {
        if (!entry || !entry->song || !tracks) continue;
        const CSqlShopItemBase& song = *entry->song;
        bool keep = true;
        // While the favourites service is off this criterion is skipped, so the filter doesn't
        // hide songs over a flag the player can't filter by in the dialog.
        if (filter.favourites == 1 && favourites) {
            active = true;
            keep = keep && (entry->flags & SSongEntry::kFavourite) != 0;
        }
        if (filter.owned == 1) {
            active = true;
            keep = keep && (entry->flags & SSongEntry::kOwned) != 0;
        }
        // Era 3, for example, keeps the years 2000 to 2004, both included.
        if (filter.era) {
            active = true;
            const u32 year = tracks->GetReleaseYear(song);
            keep = keep && year >= era.lower && year <= era.upper;
        }
        // The filter holds the genre's database id, not its position in the dialog's list.
        if (filter.genre) {
            active = true;
            keep = keep && tracks->GetMasterGenreId(song) == filter.genre;
        }
        if (artistInitial) {
            active = true;
            keep = keep && StartsWith(tracks->GetArtist(song), artistInitial);
        }
        if (titleInitial) {
            active = true;
            keep = keep && StartsWith(tracks->GetTitle(song), titleInitial);
        }
        if (m_bNewSongsOnly) {
            // A release in the future wraps to a huge age and fails.
            const u64 age = u64(now) - u64(tracks->GetReleasedToCatalogue(song));
            if (age > kNewSongWindowMs) {
                active = true;
                keep = false;
            }
        }
        if (keep) m_FilteredSongs.PushBack(entry);
    }

    // The count catches a filter being lifted: going from 40 matches back to 200 songs sets no
    // criterion, yet the rows must be refilled. If the old filter had kept all 200, the count is
    // equal and the other branch decides.
    if (active || m_FilteredSongs.Count() != oldCount) {
        if (m_FilteredSongs.Count() == 0) {
            CDialogRequest request;
            request.title.Assign("STR_SONGS_FILTER");
            request.message.Assign("STR_NO_RESULTS_FOR_APPLIED_FILTER");
            request.AddOptionById(DialogOptions::kOk);
            CDialogManager::Get().ShowDialog(request);
            RetireRowsFrom(0);
            // The list is already empty here, but m_AppliedFilter keeps the previous criteria,
            // which the filter dialog will preselect when it next opens.
            if (!commitWhenEmpty) return;
        }
        m_AppliedFilter = filter;
    } else {
        // Read before the filter is overwritten, because a new sort order alone also calls for a
        // refill.
        const u32 oldSort = m_AppliedFilter.sort;
        m_AppliedFilter = filter;
        if (!(GetOptionCount() < m_DerivedOptions.Count() || force || filter.sort != oldSort)) {
            // The rows stay as they are; the list is put back in the order
            // they show, which later fills from a row rely on.
            SortFilteredSongs(filter.sort);
            return;
        }
    }

    SortFilteredSongs(filter.sort);

    IMenuRenderData* render = GetRenderData();
    // Without render data the filter and the sorted list are still up to date; just the rows are
    // not filled.
    if (!render) return;
    bool reopen = false;
    if (m_uReturnSongId != kNone) {
        // A song far down the list is shown with three rows above it: for row 10 the list starts
        // at row 7 and the song is the fourth one shown. Up to row 6 the list starts at the top.
        if (m_uSelectedRow > 6) {
            m_uFirstRow = m_uSelectedRow - 3;
            PopulateRows(m_uFirstRow, 0);
        } else {
            PopulateRows(0, 0);
        }
        m_uHighlightedSongRow = m_uSelectedRow;
        reopen = true;
    } else {
        PopulateRows(0, 0);
    }
    render->PopulateOptions(0);
    if (!reopen) return;
    // The details reopen for the song chosen before: its row among those shown.
    const u32 row = m_uSelectedRow - m_uFirstRow;
    if (row < GetOptionCount()) SetHighlightedOption(0, i32(row), false);
    const u32 dialog = ShowSongDetailsDialog(0, GetHighlight(0));
    if (m_pSongPreviewTimer) m_pSongPreviewTimer->OnPreviewDialogShown(dialog);
}

// ---- genres ----

void CSongMenu::RequestGenres() {
    // Does nothing while a request is held or the inventory isn't ready, so it can be called again
    // later.
    if (m_pGenreRequest || !InventoryCache::IsInventoryReady()) return;
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    // Rows are appended as they arrive, so the old ids must go first or a second read would list
    // each genre twice.
    m_GenreIds.Clear();
    m_bGenresLoaded = 0;
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kGenreQuery);
    // The query has no parameters, hence the empty bind callback.
    request->SetCallbacks(SqlRequest::Bind(), SqlRequest::Row(this, &CSongMenu::OnGenreRow),
                          SqlRequest::Done(this, &CSongMenu::OnGenresDone));
    inventory->SubmitRequest(m_pGenreRequest, request);
}

u32 CSongMenu::OnGenreRow(SqlStatement* row) {
    // The order of arrival matters: the id at index i becomes entry i + 1 of the dialog's genre
    // list.
    if (row) m_GenreIds.PushBack(u32(row->GetInt(0)));
    return 1;
}

// Set even when no row came, which tells an empty catalogue from a read still under way.
void CSongMenu::OnGenresDone() { m_bGenresLoaded = 1; }

// ---- the dialog ----

u32 CSongMenu::ShowFilterDialog(i32 player, u32 page, bool noExternalDisplay) {
    CDialogRequest request;
    request.panel.Assign("FilterSongsDialog");
    request.title.Assign("STR_FILTER_SONGS_TITLE");
    request.player = 0;
    if (owner && IsMenuPlayer(player)) request.port = owner->GetStack(player).port;
    // The answer callback gets just the request and the result, so the player and the dialog's
    // variant travel in the user words.
    request.userWords[0] = u32(player);
    request.userWords[1] = noExternalDisplay ? 1 : 0;

    // Each drop-down takes the next free bit as its id. OnFilterDialogAnswer works out the same
    // ids by shifting, so the order of the calls below must match it. The full dialog has
    // favourites 0x10000, genre 0x20000, era 0x40000, sort 0x80000, artists 0x100000, songs
    // 0x200000 and owned 0x400000. Without favourites the genre starts at 0x10000 and the rest
    // move down one bit.
    u32 bit = 0x10000;
    auto next = [&bit]() {
        const u32 id = bit;
        bit <<= 1;
        return id;
    };
    const u32 favouritesId = noExternalDisplay ? 0 : next();
    const u32 genreId = next();
    const u32 eraId = next();
    const u32 sortId = next();
    const u32 artistsId = next();
    const u32 songsId = next();
    // Comes last so that leaving it out doesn't shift the other ids.
    const u32 ownedId = noExternalDisplay ? 0 : next();

    CDropDownDialogOption* favourites = nullptr;
    CDropDownDialogOption* owned = nullptr;
    if (!noExternalDisplay) {
        favourites = NewDropDown(favouritesId, "STR_FAVOURITES");
        favourites->AddItem("STR_OFF");
        favourites->AddItem("STR_ON");
        Select(favourites, m_AppliedFilter.favourites, ServiceAvailable(kFavouritesService));
        owned = NewDropDown(ownedId, "STR_OWNED");
        owned->AddItem("STR_OFF");
        owned->AddItem("STR_ON");
        Select(owned, m_AppliedFilter.owned, ServiceAvailable(kSongPurchasingService));
    }

    CDropDownDialogOption* genre = NewDropDown(genreId, "STR_GENRE");
    auto genreName = [](u32 id) {
        CFixedString<32> name;
        if (id == 0)
            name.Assign("STR_ALL");
        else
            name.Format("STR_MASTERGENRE_%u", id);
        return name;
    };
    // A fixed genre is the sole entry and can't be changed. Its index 0 says nothing about the
    // genre, so the answer takes the id from the applied filter instead.
    if (m_bGenreFixed) {
        genre->AddItem(genreName(m_AppliedFilter.genre).c_str());
        Select(genre, 0, false);
    } else {
        genre->AddItem("STR_ALL");
        // Stays on "STR_ALL" when the applied genre isn't among the ids read, for instance before
        // the read has finished.
        u32 selection = 0;
        for (u32 i = 0; i < m_GenreIds.Count(); ++i) {
            genre->AddItem(genreName(m_GenreIds[i]).c_str());
            if (m_AppliedFilter.genre != 0 && m_GenreIds[i] == m_AppliedFilter.genre) selection = i + 1;
        }
        Select(genre, selection, true);
    }

    CDropDownDialogOption* era = NewDropDown(eraId, "STR_ERA");
    if (m_bEraFixed) {
        era->AddItem(GetEraName(m_AppliedFilter.era).c_str());
        Select(era, 0, false);
    } else {
        for (u32 e = 0; e <= kDialogEras; ++e) era->AddItem(GetEraName(e).c_str());
        Select(era, m_AppliedFilter.era > kDialogEras ? kDialogEras : m_AppliedFilter.era, true);
    }

    CDropDownDialogOption* sort = NewDropDown(sortId, "STR_SORT");
    // The entry index is stored as the filter's sort value, so these entries must keep the order
    // of SSongFilter's sort constants.
    sort->AddItem("STR_ARTIST");
    sort->AddItem("STR_SONG");
    sort->AddItem("STR_LATEST");
    Select(sort, m_AppliedFilter.sort, true);

    CDropDownDialogOption* letters[2] = {NewDropDown(artistsId, "STR_ARTISTS_A_TO_Z"),
                                         NewDropDown(songsId, "STR_SONGS_A_TO_Z")};
    const u32 initials[2] = {m_AppliedFilter.artistInitial, m_AppliedFilter.titleInitial};
    for (u32 k = 0; k < 2; ++k) {
        letters[k]->AddItem("STR_ALL");
        // Entry 0 is "STR_ALL" and entry 1 is "A", the numbering Initial expects: entry 3 gives 3
        // + 64 = 67, which is "C".
        for (u32 c = 0; c < kLetters; ++c) {
            CFixedString<2> letter;
            letter.Format("%c", char('A' + c));
            letters[k]->AddItem(letter.c_str());
        }
        Select(letters[k], initials[k], true);
    }

    // This is the order on screen, not that of the ids: owned stands second although its bit is
    // the highest.
    CDropDownDialogOption* order[] = {favourites, owned, genre, era, sort, letters[0], letters[1]};
    for (CDropDownDialogOption* option : order)
        if (option && !request.AddOption(option)) delete option;
    request.AddOptionById(kFilterReset);
    request.AddOptionById(kFilterApply);

    CDropDownDialogOption* first = nullptr;
    // Pages 1 to 5 name the drop-down to highlight first; any other page starts on the first
    // option in the request.
    switch (page) {
        case 1: first = genre; break;
        case 2: first = era; break;
        case 3: first = sort; break;
        case 4: first = letters[0]; break;
        case 5: first = letters[1]; break;
        default: break;
    }
    if (first) {
        request.defaultOption = first->id;
        if (m_bFilterDialogPageOpen && first->enabled) first->open = true;
    } else if (request.optionCount) {
        request.defaultOption = request.options[0]->id;
    }
    request.resultCallback = DialogResultFn(this, &CSongMenu::OnFilterDialogAnswer);

    // The stored page and reopen flag serve one showing, so they are cleared even if the manager
    // then refuses the dialog.
    m_bReopenFilterDialog = 0;
    m_uFilterDialogPage = kDefaultFilterPage;
    m_bFilterDialogPageOpen = 0;
    CDialogRequest* stored = CDialogManager::Get().ShowDialog(request);
    if (!stored) {
        // A refused request still owns its options, so they are released here.
        request.ReleaseOptions();
        return 0;
    }
    return CDialogManager::Get().GetTicket(stored);
}

void CSongMenu::OnFilterDialogAnswer(CDialogRequest* request, u32 result) {
    // Any other result leaves the filter and the list untouched.
    if (!request || (result != kFilterReset && result != kFilterApply)) return;
    const i32 player = i32(request->userWords[0]);
    const bool noExternalDisplay = request->userWords[1] != 0;
    if (result == kFilterReset) {
        // A reset also lifts a fixed genre or era, so the next dialog lets the player change them
        // again.
        m_bGenreFixed = 0;
        m_bEraFixed = 0;
        SSongFilter none;
        none.highlight = kNone;
        // Forced, so the rows are refilled even if the count of songs stays the same.
        ApplyFilter(none, true, false);
    } else {
        // The genre's id in this variant of the dialog; era, sort, artists and songs follow one
        // bit apart. In the full dialog the era is 0x20000 << 1 = 0x40000.
        const u32 base = noExternalDisplay ? 0x10000 : 0x20000;
        SSongFilter f;
        if (!noExternalDisplay) {
            f.favourites = ServiceAvailable(kFavouritesService) ? SelectionOf(request, 0x10000) : 0;
            f.owned = ServiceAvailable(kSongPurchasingService) ? SelectionOf(request, 0x400000) : 0;
        }
        if (m_bGenreFixed) {
            f.genre = m_AppliedFilter.genre;
        } else {
            const u32 selection = SelectionOf(request, base);
            // Entry 2 stands for m_GenreIds[1]. The check against the count keeps the index in
            // range if the list is shorter than when the dialog was built; such a selection then
            // means all genres.
            f.genre = selection && selection <= m_GenreIds.Count() ? m_GenreIds[selection - 1] : 0;
        }
        f.era = m_bEraFixed ? m_AppliedFilter.era : SelectionOf(request, base << 1);
        f.sort = SelectionOf(request, base << 2);
        f.artistInitial = SelectionOf(request, base << 3);
        f.titleInitial = SelectionOf(request, base << 4);
        f.highlight = kNone;
        ApplyFilter(f, false, false);
    }
    UpdateOptions(player);
}
