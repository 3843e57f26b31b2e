/*
 * Forwards the guitar search's questions to the platform, the channel check and the shell, through
 * one static object that Install registers with the menus.
 */
#include "app/search_for_guitars_services.h"

#include "channel/channel_features.h"
#include "online/features/online_features.h"
#include "shell/platform_queries.h"

namespace {
CAppSearchForGuitarsServices g_services;
}  // namespace

bool CAppSearchForGuitarsServices::IsPlatformSignedIn() { return PlatformProcessor::IsSignedIn(); }

u32 CAppSearchForGuitarsServices::GetChannelAvailabilityReason() {
    // Starts as available, so that is the answer when the check writes no reason.
    u32 reason = CServiceQBTVCheck::kAvailable;
    CheckQBTVAvailability(CServiceQBTVCheck::Find(), &reason);
    return reason;
}

void CAppSearchForGuitarsServices::OpenStorePage() {
    if (!m_sStorePage.empty()) Platform::OpenURL(m_sStorePage.c_str());
}

namespace AppSearchForGuitarsServices {
void Install() { SearchForGuitarsMenus::Install(&g_services); }
void Uninstall() {
    // Another object installed since then stays in place.
    if (SearchForGuitarsMenus::Get() == &g_services) SearchForGuitarsMenus::Install(nullptr);
}
CAppSearchForGuitarsServices& Get() { return g_services; }
}  // namespace AppSearchForGuitarsServices
