/*
 * Holds the year range of each era id and derives from it the string-table key an era section
 * shows as its title.
 */
#include "ui/menus/song_catalogue_filters.h"

#include "ui/menus/menu.h"

namespace {
// Era 1 runs on to the present; its last year only bounds the table.
struct SEraYears {
    u32 first;
    u32 last;
};
// Indexed by era - 1. Ranges may overlap: era 9 (1990-1999) covers eras 4 and 5.
constexpr SEraYears kYears[] = {
    {2011, 9999}, {2005, 2010}, {2000, 2004}, {1995, 1999}, {1990, 1994},
    {1980, 1989}, {1970, 1979}, {1960, 1969}, {1990, 1999}, {2000, 2010},
};
}  // namespace

bool SongCatalogueEras::GetYears(u32 era, u32& first, u32& last) {
    if (era < 1 || era > 10) return false;
    first = kYears[era - 1].first;
    last = kYears[era - 1].last;
    return true;
}

bool CSongCatalogueFilter::IsValid() const { return !m_szTitle.IsEmpty() && m_Name != MenuNames::kInvalid; }

bool CSongCatalogueGenreFilter::IsValid() const { return CSongCatalogueFilter::IsValid() && m_uId >= 1; }

bool CSongCatalogueEraFilter::IsValid() const { return CSongCatalogueFilter::IsValid() && m_uId >= 1; }

void CSongCatalogueEraFilter::SetEra(u32 era) {
    m_uId = era;
    u32 first = 0, last = 0;
    if (!SongCatalogueEras::GetYears(era, first, last)) {
        m_szTitle = "";
        return;
    }
    if (era == 1) {
        m_szTitle.Format("STR_%u_TO_PRESENT", first);
    } else if (first % 10 == 0 && last == first + 9) {
        // Only a full decade takes the short form: era 6 (1980-1989) gives STR_80S, while era 10
        // (2000-2010) spans eleven years and becomes STR_2000_TO_2010.
        m_szTitle.Format("STR_%uS", first % 100);
    } else {
        m_szTitle.Format("STR_%u_TO_%u", first, last);
    }
}
