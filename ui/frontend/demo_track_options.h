#pragma once
// Options that stand for a demo track's media: the plain option holds two
// addresses given in code; the option record reads one address per region
// from the menu definition.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/frontend/qblive_menu_option.h"

class CDemoTrackMenuOption : public CQBLiveMenuOption {
    ENGINE_TYPE(CDemoTrackMenuOption)
public:
    CDemoTrackMenuOption() = default;
    ~CDemoTrackMenuOption() override;

    CFixedString<1024> m_aszTrackUrls[2];  // North America, then Europe
};

class CDemoTrackSerialisableMenuOption : public CQBLiveSerialisableMenuOption {
    ENGINE_TYPE(CDemoTrackSerialisableMenuOption)
public:
    enum ERegion : u32 { kNorthAmerica = 0, kEurope = 1, kRegions = 2 };
    CDemoTrackSerialisableMenuOption() = default;
    ~CDemoTrackSerialisableMenuOption() override;

    // The address of a region; empty for none (no address is built in).
    const char* GetTrackUrl(u32 region) const { return region < kRegions ? m_aszTrackUrls[region].c_str() : ""; }

    // The attributes' accessors.
    const char* GetNorthAmericaUrl() const { return m_aszTrackUrls[kNorthAmerica].c_str(); }
    void SetNorthAmericaUrl(const char* url) { m_aszTrackUrls[kNorthAmerica].Assign(url ? url : ""); }
    const char* GetEuropeUrl() const { return m_aszTrackUrls[kEurope].c_str(); }
    void SetEuropeUrl(const char* url) { m_aszTrackUrls[kEurope].Assign(url ? url : ""); }

    // "TrackURL_NorthAmerica", "TrackURL_Europe"
    CFixedString<1024> m_aszTrackUrls[kRegions];
};
