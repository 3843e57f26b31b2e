#pragma once
// The catalogue sections that stand for one genre or one era: the option
// they belong to, the string-table key the option shows and the genre or
// era id the catalogue is filtered by.
#include "core/base/types.h"
#include "core/hash/hash_name.h"
#include "core/string/string.h"

class CSongCatalogueFilter {
public:
    CSongCatalogueFilter() = default;
    CSongCatalogueFilter(const CSongCatalogueFilter&) = default;
    CSongCatalogueFilter& operator=(const CSongCatalogueFilter&) = default;
    virtual ~CSongCatalogueFilter() = default;
    // A title and a real option name.
    virtual bool IsValid() const;

    CFixedString<128> m_szTitle;
    CFixedString<128> m_szIcon;
    bool m_bChanged = false;
    HashName m_Name = HashName();
    u32 m_uId = 0;  // 0: none
};

class CSongCatalogueGenreFilter : public CSongCatalogueFilter {
public:
    static constexpr u32 kFirstGenre = 1;
    static constexpr u32 kLastGenre = 5;
    bool IsValid() const override;
};

class CSongCatalogueEraFilter : public CSongCatalogueFilter {
public:
    bool IsValid() const override;
    // The title of the era and the id; an id outside 1-10 gives an empty title.
    void SetEra(u32 era);
};

namespace SongCatalogueEras {
// The era options the sections menu looks for, in the order it looks.
struct SEraOption {
    u32 era;
    const char* key;  // the option is named "erafilter" + key
};
inline constexpr SEraOption kOptions[] = {
    {9, "90s"},        {10, "2000to2010"}, {1, "over2010"}, {2, "2005to2010"}, {3, "2000to2004"},
    {4, "1995to1999"}, {6, "80s"},         {7, "70s"},      {8, "60s"},
};
inline constexpr u32 kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);
// The era's years; false outside 1-10.
bool GetYears(u32 era, u32& first, u32& last);
}  // namespace SongCatalogueEras
