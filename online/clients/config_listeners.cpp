#include "online/clients/config_listeners.h"

#include "core/event/event_manager.h"
#include "core/xml/xml_value.h"
#include "game/services/game_features.h"
#include "game/services/game_storage.h"
#include "online/clients/friends.h"
#include "online/features/online_features.h"
#include "online/features/platform_processor.h"
#include "storage/crypt/key_store.h"

#include <atomic>

const RegistryTypeInfo CKeyArchiveConfigListener::kDispatcherKey{"CKeyArchiveDispatcherRef_serviceTypeInfo"};
const RegistryTypeInfo CEventLogConfigListener::kDispatcherKey{"CEventLogDispatcherRef_serviceTypeInfo"};
const RegistryTypeInfo CTelemetryConfigListener::kDirectoryKey{"TelemetryDirectoryRef_featureTypeInfo"};

namespace {
std::atomic<IEulaVersionCheck*> g_pEulaCheck{nullptr};

template <typename T>
T* FindServiceAs(const RegistryTypeInfo& key) {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<T*>(r->GetService(key)) : nullptr;
}
template <typename T>
T* FindFeatureAs(const RegistryTypeInfo& key) {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<T*>(r->GetFeature(key)) : nullptr;
}
}  // namespace

namespace ConfigListeners {
void Install() {
    CGameFeatures::SetSectionListenerFactory(CGameFeatures::kTelemetrySessionSettings,
                                             []() -> ICloudConfigListener* { return new CTelemetryConfigListener(); });
    // Registered under "Telemetry" and "KeyArchiveDispatcher".
    CGameFeatures::SetSectionListenerFactory(CGameFeatures::kKeyArchiveSettings,
                                             []() -> ICloudConfigListener* { return new CKeyArchiveConfigListener(); });
    CGameFeatures::SetSectionListenerFactory(CGameFeatures::kEventLogSettings,
                                             []() -> ICloudConfigListener* { return new CEventLogConfigListener(); });
    CGameFeatures::SetSectionListenerFactory(CGameFeatures::kEulaVersionSettings,
                                             []() -> ICloudConfigListener* { return new CEulaVersionListener(); });
    CGameFeatures::SetSectionListenerFactory(CGameFeatures::kNetworkKeySaltSettings,
                                             []() -> ICloudConfigListener* { return new CNetworkKeySaltListener(); });
}
void SetEulaVersionCheck(IEulaVersionCheck* check) { g_pEulaCheck.store(check, std::memory_order_release); }
IEulaVersionCheck* GetEulaVersionCheck() { return g_pEulaCheck.load(std::memory_order_acquire); }
}  // namespace ConfigListeners

// The dispatcher is kept once found; until then each call looks again, so
// an element that arrives before the dispatcher is registered is not the
// end of it.
IKeyArchiveSettingsReader* CKeyArchiveConfigListener::Dispatcher() {
    if (!m_pDispatcher) m_pDispatcher = FindServiceAs<IKeyArchiveSettingsReader>(kDispatcherKey);
    return m_pDispatcher;
}

void CKeyArchiveConfigListener::OnCloudConfigChanged(const XmlElement* element) {
    if (!element) return;
    if (XmlNode::NameEquals(element, "Telemetry")) {
        if (IKeyArchiveSettingsReader* d = Dispatcher()) d->LoadTelemetry(element);
    } else if (XmlNode::NameEquals(element, "KeyArchiveDispatcher")) {
        if (IKeyArchiveSettingsReader* d = Dispatcher()) d->LoadSettings(element);
    }
}

void CEventLogConfigListener::OnCloudConfigChanged(const XmlElement* element) {
    if (!element) return;
    if (!m_pDispatcher) m_pDispatcher = FindServiceAs<IEventLogSettingsReader>(kDispatcherKey);
    if (m_pDispatcher) m_pDispatcher->LoadSettings(element);
}

void CNetworkKeySaltListener::OnCloudConfigChanged(const XmlElement* element) {
    if (!element || !XmlNode::NameEquals(element, "NetworkKeySalt")) return;
    if (!m_pKeyStore) m_pKeyStore = CEncryptionKeyStoreFeature::Find();
    if (!m_pKeyStore) return;
    // The key store keeps the first 31 characters.
    m_pKeyStore->SetNetworkKeySalt(element->value_size() > 0 ? element->value() : "");
}

void CEulaVersionListener::OnCloudConfigChanged(const XmlElement* element) {
    if (!element || !XmlNode::NameEquals(element, "EULAVersion")) return;
    i32 version = 0;
    if (!XmlValue::GetInt(element, version)) return;
    IEulaVersionCheck* check = ConfigListeners::GetEulaVersionCheck();
    if (check && check->CheckEulaVersion(version))
        EventManager::Instance().Post(CEventName("EVENT_EULA_UPDATED"), SEventArg());
}

void CTelemetryConfigListener::OnCloudConfigChanged(const XmlElement* element) {
    if (!element) return;
    if (ITelemetryConfigReader* directory = FindFeatureAs<ITelemetryConfigReader>(kDirectoryKey))
        directory->LoadConfig(element);
}

FriendsRefreshTimer& FriendsRefreshTimer::Get() {
    static FriendsRefreshTimer s_timer;
    return s_timer;
}

void FriendsRefreshTimer::Advance(f32 elapsedSeconds) {
    const Friends* friends = Friends::Find();
    if (friends && friends->IsBusy()) return;
    const f32 next = m_fSeconds + elapsedSeconds;
    m_fSeconds = next < kRefreshSeconds ? next : kRefreshSeconds;
}

bool FriendsRefreshTimer::RefreshIfDue() {
    if (m_fSeconds < kRefreshSeconds) return false;
    const PlatformProcessor* platform = PlatformProcessor::Find();
    Friends* friends = Friends::Find();
    if (!platform || !platform->IsConnected() || !friends || friends->IsBusy()) return false;
    friends->RequestRefresh(0);
    m_fSeconds = 0.0f;
    return true;
}
