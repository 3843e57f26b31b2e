#pragma once
// The guide's menus: the guide's own menu (its entries re-evaluated once the
// guide is open), the premium-shows overview whose listed shows the guide
// watches for expiry, and the option of one listed channel with the
// programmes it shows. Created by name from the guide's menu files.
#include "core/base/types.h"
#include "game/payload/payload_records.h"
#include "ui/menus/menu.h"

#include <vector>

class CGuideMenu : public CMenu {
    ENGINE_TYPE(CGuideMenu)
public:
    // Entries re-evaluated once the guide is open (the options' update for
    // the guide's owner stack).
    void RefreshEntries();
    u32 GetRefreshCount() const { return m_uRefreshes; }
    // A premium-show menu: the guide watches its shows for expiry.
    bool IsPremiumMenu() const { return m_bPremium; }
    void SetPremiumMenu(bool premium) { m_bPremium = premium; }

private:
    u32 m_uRefreshes = 0;
    bool m_bPremium = false;
};

class CQBTVPremiumShowOverviewMenu : public CGuideMenu {
    ENGINE_TYPE(CQBTVPremiumShowOverviewMenu)
public:
    struct SShow {
        i64 startMs = 0;
        i64 lengthMs = 0;
    };
    static constexpr const char* kMenuName = "PremiumShowsOverview";
    CQBTVPremiumShowOverviewMenu() { SetPremiumMenu(true); }
    const std::vector<SShow>& GetShows() const { return m_aShows; }
    void SetShows(std::vector<SShow> shows) { m_aShows = std::move(shows); }

private:
    std::vector<SShow> m_aShows;
};

class CQBTVEPGOption : public CMenuOption {
    ENGINE_TYPE(CQBTVEPGOption)
public:
    static constexpr const char* kFlashClass = "tdg.qbtv.discover.option.EPGChannelOption";
    u32 m_uChannelIndex = 0;
    const void* m_pChannel = nullptr;  // the schedule's channel; not owned
    bool m_bOnboarding = false;
    std::vector<const SChannelProgramme*> m_apProgrammes;  // the schedule's; not owned
};

namespace GuideMenus {
// Registers the three classes with the type registry (once).
void Install();
}  // namespace GuideMenus
