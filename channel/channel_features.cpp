#include "channel/channel_features.h"

#include "channel/channel_session.h"
#include "game/rules/hud_access.h"
#include "game/services/game_features.h"
#include "core/event/event_manager.h"

#include <algorithm>
#include <cstring>

const RegistryTypeInfo CSchedule::kKey{"CScheduleRef_featureTypeInfo"};
const RegistryTypeInfo DownloadBank::kKey{"DownloadBankRef_featureTypeInfo"};
const RegistryTypeInfo CServiceQBTVCheck::kKey{"CServiceQBTVCheckRef_serviceTypeInfo"};

CServiceQBTVCheck* CServiceQBTVCheck::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CServiceQBTVCheck*>(r->GetService(kKey)) : nullptr;
}

bool CServiceQBTVCheck::Check(u32* reason) {
    m_uLastReason = m_uReason;
    if (reason) *reason = m_uLastReason;
    return m_uLastReason == kAvailable;
}

bool CheckQBTVAvailability(CServiceQBTVCheck* check, u32* reason) {
    if (check) return check->Check(reason);
    if (reason) *reason = CServiceQBTVCheck::kAvailable;
    return true;
}

CSchedule* CSchedule::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CSchedule*>(r->GetFeature(kKey)) : nullptr;
}

bool CSchedule::GetCurrentChannel(u32& channel) {
    if (!m_bHasCurrent) return false;
    channel = m_uCurrent;
    return true;
}

const IChannelScheduleFeature::SItem* CSchedule::FindChannel(u32 channel) {
    for (const SItem& item : m_aItems)
        if (item.uChannel == channel) return &item;
    return nullptr;
}

void CSchedule::SetItem(u32 channel, bool doNotRemember) {
    for (SItem& item : m_aItems)
        if (item.uChannel == channel) {
            item.bDoNotRemember = doNotRemember;
            return;
        }
    m_aItems.push_back({channel, doNotRemember});
}

void CSchedule::SetLogoReferences(u32 channel, u32 first, u32 second) {
    if (!FindChannel(channel)) SetItem(channel, false);
    for (SItem& item : m_aItems)
        if (item.uChannel == channel) {
            item.auLogoRef[0] = first;
            item.auLogoRef[1] = second;
        }
}

void ChannelFeatures::Install() {
    CGameFeatures::SetFactory(CChannelDatabases::kKey.m_szName, MakeGameFeature<CChannelDatabases>);
    CGameFeatures::SetFactory(CSchedule::kKey.m_szName, MakeGameFeature<CSchedule>);
    CGameFeatures::SetFactory(DownloadBank::kKey.m_szName, MakeGameFeature<DownloadBank>);
    CGameFeatures::SetFactory(CServiceQBTVCheck::kKey.m_szName, MakeGameFeature<CServiceQBTVCheck>);
    CGameFeatures::SetFactory(SQLQueryRepository::kKey.m_szName, MakeGameFeature<SQLQueryRepository>);
    SessionAccess::SetScheduleStep([] { CQBTVSessionState::Get().UpdateSchedule(); });
}
