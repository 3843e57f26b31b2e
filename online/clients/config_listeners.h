#pragma once
// The cloud configuration's glue: the listeners that hand its elements to
// the telemetry dispatchers, the telemetry directory, the key store and the
// EULA check; the friends refresh while the list is shown; and the flag
// record the play rules keep in some of their objects.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "storage/cloud/cloud_config.h"

class EncryptionKeyStore;

// What the listeners need of the layers above. The key archive and event
// log dispatchers and the telemetry directory implement these and are
// found through the registry under their keys; the EULA check is installed.
class IKeyArchiveSettingsReader {
public:
    virtual ~IKeyArchiveSettingsReader() = default;
    // The "KeyArchiveDispatcher" element.
    virtual void LoadSettings(const XmlElement* element) = 0;
    // The "Telemetry" element's sessions.
    virtual void LoadTelemetry(const XmlElement* element) = 0;
};
class IEventLogSettingsReader {
public:
    virtual ~IEventLogSettingsReader() = default;
    virtual void LoadSettings(const XmlElement* element) = 0;
};
class ITelemetryConfigReader {
public:
    virtual ~ITelemetryConfigReader() = default;
    virtual void LoadConfig(const XmlElement* element) = 0;
};
class IEulaVersionCheck {
public:
    virtual ~IEulaVersionCheck() = default;
    // True when the user must be asked to accept this version.
    virtual bool CheckEulaVersion(i32 version) = 0;
};

// "Telemetry" and "KeyArchiveDispatcher".
class CKeyArchiveConfigListener final : public ICloudConfigListener {
public:
    static const RegistryTypeInfo kDispatcherKey;  // "CKeyArchiveDispatcherRef_serviceTypeInfo"
    void OnCloudConfigChanged(const XmlElement* element) override;

private:
    IKeyArchiveSettingsReader* Dispatcher();
    IKeyArchiveSettingsReader* m_pDispatcher = nullptr;
};

// "EventLogDispatcher": any element it is handed is read.
class CEventLogConfigListener final : public ICloudConfigListener {
public:
    static const RegistryTypeInfo kDispatcherKey;  // "CEventLogDispatcherRef_serviceTypeInfo"
    void OnCloudConfigChanged(const XmlElement* element) override;

private:
    IEventLogSettingsReader* m_pDispatcher = nullptr;
};

// "NetworkKeySalt": its text (empty when it has none) becomes the key
// store's network key salt.
class CNetworkKeySaltListener final : public ICloudConfigListener {
public:
    void OnCloudConfigChanged(const XmlElement* element) override;

private:
    EncryptionKeyStore* m_pKeyStore = nullptr;
};

// "EULAVersion": a version the EULA check says is newer than the accepted
// one posts EVENT_EULA_UPDATED.
class CEulaVersionListener final : public ICloudConfigListener {
public:
    void OnCloudConfigChanged(const XmlElement* element) override;
};

// "Telemetry": the telemetry directory reads its sessions.
class CTelemetryConfigListener final : public ICloudConfigListener {
public:
    static const RegistryTypeInfo kDirectoryKey;  // "TelemetryDirectoryRef_featureTypeInfo"
    void OnCloudConfigChanged(const XmlElement* element) override;
};

// Asks the friends feature for a fresh list at most once a minute of game
// time, only while a screen showing friends asks, and never while the
// platform is disconnected.
class FriendsRefreshTimer {
public:
    static constexpr f32 kRefreshSeconds = 60.0f;
    // The game's one timer, at 0 on its first use.
    static FriendsRefreshTimer& Get();
    // Every frame: counts towards the next refresh while no friends request runs.
    void Advance(f32 elapsedSeconds);
    // Every frame while friends are shown: true when it asked for a refresh.
    bool RefreshIfDue();
    f32 GetSeconds() const { return m_fSeconds; }

private:
    f32 m_fSeconds = 0.0f;
};

// A flag the play rules set and clear themselves; their work is skipped
// while it is clear.
class CFlagRecord {
public:
    CFlagRecord() = default;
    virtual ~CFlagRecord() = default;
    u8 GetFlagByte() const { return m_uFlag; }
    void SetFlagByte(u8 flag) { m_uFlag = flag; }

private:
    u8 m_uFlag = 0;
};

namespace ConfigListeners {
// Hands the game's feature table the makers of the five listeners.
void Install();
// Installed by the layer that keeps the persistent EULA record; null removes.
void SetEulaVersionCheck(IEulaVersionCheck* check);
IEulaVersionCheck* GetEulaVersionCheck();
}  // namespace ConfigListeners
