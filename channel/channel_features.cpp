#include "channel/channel_features.h"

#include "channel/channel_session.h"
#include "game/rules/hud_access.h"
#include "game/services/game_features.h"
#include "core/event/event_manager.h"

#include <algorithm>
#include <cstring>

const RegistryTypeInfo CDatabaseDownloadManager::kKey{"CDatabaseRef_featureTypeInfo"};
const RegistryTypeInfo CSchedule::kKey{"CScheduleRef_featureTypeInfo"};
const RegistryTypeInfo DownloadBank::kKey{"DownloadBankRef_featureTypeInfo"};
const RegistryTypeInfo CServiceQBTVCheck::kKey{"CServiceQBTVCheckRef_serviceTypeInfo"};
const RegistryTypeInfo SQLQueryRepository::kKey{"SQLQueryRepositoryRef_featureTypeInfo"};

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

CDatabaseDownloadManager* CDatabaseDownloadManager::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CDatabaseDownloadManager*>(r->GetFeature(kKey)) : nullptr;
}

void CDatabaseDownloadManager::AnnounceInitialised() {
    EventManager::Instance().PostKind1(CEventName("EVENT_DATABASE_DOWNLOAD_MANAGER_INITIALISED"), 0, 0);
}

void CDatabaseDownloadManager::AddOpenedListener(const OpenedListener& l) {
    if (!l.IsBound() || std::find(m_aOpened.begin(), m_aOpened.end(), l) != m_aOpened.end()) return;
    m_aOpened.push_back(l);
}
void CDatabaseDownloadManager::RemoveOpenedListener(const OpenedListener& l) {
    m_aOpened.erase(std::remove(m_aOpened.begin(), m_aOpened.end(), l), m_aOpened.end());
}
void CDatabaseDownloadManager::AddClosedListener(const ClosedListener& l) {
    if (!l.IsBound() || std::find(m_aClosed.begin(), m_aClosed.end(), l) != m_aClosed.end()) return;
    m_aClosed.push_back(l);
}
void CDatabaseDownloadManager::RemoveClosedListener(const ClosedListener& l) {
    m_aClosed.erase(std::remove(m_aClosed.begin(), m_aClosed.end(), l), m_aClosed.end());
}

bool CDatabaseDownloadManager::SetDownloadedPath(u32 which, const char* path) {
    if (which >= DOWNLOADED_COUNT || !path || std::strlen(path) > kMaxPath) return false;
    m_aszPaths[which].Assign(path);
    return true;
}

const char* CDatabaseDownloadManager::GetDownloadedPath(u32 which) const {
    return which < DOWNLOADED_COUNT ? m_aszPaths[which].c_str() : "";
}

void CDatabaseDownloadManager::Publish(CDatabase* database) {
    if (m_pDatabase) Withdraw();
    m_pDatabase = database;
    if (!database) return;
    // A listener may add or remove listeners: walk a copy, calling each one
    // only while it is still listed (one removed may be gone).
    const std::vector<OpenedListener> listeners = m_aOpened;
    for (const OpenedListener& l : listeners) {
        // A listener that published another database ends this round: the
        // rest have heard of the newer one, and this one is withdrawn.
        if (m_pDatabase != database) return;
        if (std::find(m_aOpened.begin(), m_aOpened.end(), l) != m_aOpened.end()) l(database);
    }
}

void CDatabaseDownloadManager::Withdraw() {
    if (!m_pDatabase) return;
    m_pDatabase = nullptr;
    const std::vector<ClosedListener> listeners = m_aClosed;
    for (const ClosedListener& l : listeners)
        if (std::find(m_aClosed.begin(), m_aClosed.end(), l) != m_aClosed.end()) l();
}

void ChannelFeatures::Install() {
    CGameFeatures::SetFactory(CDatabaseDownloadManager::kKey.m_szName, MakeGameFeature<CDatabaseDownloadManager>);
    CGameFeatures::SetFactory(CSchedule::kKey.m_szName, MakeGameFeature<CSchedule>);
    CGameFeatures::SetFactory(DownloadBank::kKey.m_szName, MakeGameFeature<DownloadBank>);
    CGameFeatures::SetFactory(CServiceQBTVCheck::kKey.m_szName, MakeGameFeature<CServiceQBTVCheck>);
    CGameFeatures::SetFactory(SQLQueryRepository::kKey.m_szName, MakeGameFeature<SQLQueryRepository>);
    SessionAccess::SetScheduleStep([] { CQBTVSessionState::Get().UpdateSchedule(); });
}
