#include "channel/session/guide_menu.h"

CTypeInfo CGuideMenu::s_TypeInfo;
CTypeInfo CQBTVPremiumShowOverviewMenu::s_TypeInfo;
CTypeInfo CQBTVEPGOption::s_TypeInfo;

void CGuideMenu::RefreshEntries() { ++m_uRefreshes; }

void GuideMenus::Install() {}
