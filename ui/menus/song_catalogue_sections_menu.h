#pragma once
// The list of catalogue sections in channel mode: all songs, new music,
// favourites, artists and songs A to Z, up to five genres and up to three
// eras. The options come from the menu's data file and are recognised by
// name; selecting one writes its filter into the song catalogue menu
// before the stack moves there.
#include "core/containers/fixed_array.h"
#include "ui/menus/menu.h"
#include "ui/menus/song_catalogue_filters.h"

class CSongCatalogueMenu;

class CSongCatalogueSectionsMenu : public CMenu {
    ENGINE_TYPE(CSongCatalogueSectionsMenu)
public:
    static constexpr u32 kMaxGenreFilters = 5;
    static constexpr u32 kMaxEraFilters = 3;
    // Kill-switch service of the favourites.
    static constexpr u32 kFavouritesService = 20;
    static constexpr const char* kCatalogueMenu = "SongCatalogueMenu";

    CSongCatalogueSectionsMenu();
    ~CSongCatalogueSectionsMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void CreateRenderMember() override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void UpdatePreview(f32 dt, i32 player) override;

    void PopulateGenreFilters();
    void PopulateEraFilters();
    // Writes each filter's title and icon into its option (empty for an
    // invalid filter).
    void UpdateFilterOptions(const CSongCatalogueFilter* filters, u32 count);
    // Clears the changed flags of the valid genre filters; true when one was set.
    bool ConsumeFilterChanges();
    // Writes the option's section into the catalogue; false when the option
    // cannot be used (no catalogue, unavailable or locked, unknown name).
    bool ApplySection(const CMenuOption* option);

    // The catalogue menu of the owning menu system, or null.
    CSongCatalogueMenu* FindCatalogue() const;

    CFixedArray<HashName, 5> m_SectionNames;
    CFixedArray<CSongCatalogueGenreFilter, kMaxGenreFilters> m_GenreFilters;
    CFixedArray<CSongCatalogueEraFilter, kMaxEraFilters> m_EraFilters;

private:
    // Update and the second update hook alike.
    void RefreshChangedFilters();
};
