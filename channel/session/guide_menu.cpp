#include "channel/session/guide_menu.h"

#include "core/type/field_descriptor.h"

ENGINE_REGISTER_TYPE(CGuideMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGuideMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVPremiumShowOverviewMenu, &CGuideMenu::s_TypeInfo, 0,
                     &MakeInstance<CQBTVPremiumShowOverviewMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQBTVEPGOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CQBTVEPGOption>, &DeclareNoFields);

void CGuideMenu::RefreshEntries() {
    ++m_uRefreshes;
    UpdateOptions(0);
}

void GuideMenus::Install() {
    // Referenced so that the registrations above are linked in.
    (void)CGuideMenu::s_TypeInfo;
    (void)CQBTVPremiumShowOverviewMenu::s_TypeInfo;
    (void)CQBTVEPGOption::s_TypeInfo;
}
