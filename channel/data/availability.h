#pragma once
// Whether the player may enter the channel mode, and why not: the tests
// run in a fixed order and the first that blocks gives the reason. The
// message record turns a reason into the dialog's string-table keys.
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/xml/xml_value.h"
#include "storage/cloud/cloud_config.h"

class CloudConfig;

enum EQBTVAvailability : u32 {
    QBTV_AVAILABLE = 0,
    QBTV_KILL_SWITCHED = 1,
    QBTV_CLOUD_CONFIG_MISMATCH = 2,
    QBTV_DISCONNECTED = 3,
    QBTV_CONNECTING = 4,
    QBTV_NO_NETWORK = 5,
    QBTV_SCHEDULE_NOT_READY = 6,
    QBTV_REQUIRES_STORAGE = 7,
    QBTV_MARKETPLACE_NOT_SYNCED = 8,
    QBTV_GUEST = 9,
    QBTV_UPDATE_REQUIRED = 10,
    QBTV_NOT_CHECKED = 11,
};

struct SQBTVAvailabilityMessage {
    u32 m_eReason = QBTV_AVAILABLE;
    CFixedString<128> m_szTitle;
    CFixedString<512> m_szText;
    u8 m_bFlag = 0;

    explicit SQBTVAvailabilityMessage(u32 reason);
    void SetReason(u32 reason);
    void Clear();
    // Reasons that resolve by themselves: the front end waits and asks again.
    bool IsTransient() const;
};

// What the check asks of layers above the channel mode: the platform user
// and sign-in, the service kill switch and the marketplace. App installs it.
class IQBTVAvailabilityHost {
public:
    virtual ~IQBTVAvailabilityHost() = default;
    virtual bool IsActiveUserGuest() = 0;
    virtual bool IsPlatformSignedIn() = 0;
    virtual bool IsServiceAvailable(u32 service) = 0;
    virtual u32 GetMarketplaceSyncState() = 0;
};

class CServiceQBTVCheck final : public IRegistered, public IUpdatable, public ICloudConfigListener {
public:
    static constexpr u32 kAvailable = QBTV_AVAILABLE;
    static constexpr u32 kUpdateRequired = QBTV_UPDATE_REQUIRED;
    // The cloud configuration version this build expects, and the build.
    static constexpr u32 kExpectedCloudConfigVersion = 103;
    static constexpr u64 kGameBuild = 3;
    static constexpr u32 kChannelModeService = 0;
    static constexpr u32 kMarketplaceSynced = 2;
    static const RegistryTypeInfo kKey;  // "CServiceQBTVCheckRef_serviceTypeInfo"

    CServiceQBTVCheck();
    ~CServiceQBTVCheck() override;
    CServiceQBTVCheck(const CServiceQBTVCheck&) = delete;
    CServiceQBTVCheck& operator=(const CServiceQBTVCheck&) = delete;
    static CServiceQBTVCheck* Find();

    static void InstallHost(IQBTVAvailabilityHost* host);
    static IQBTVAvailabilityHost* GetHost();

    // The cloud configuration's "CloudConfigVersion" slot.
    void OnConfigNode(const XmlElement* node);
    void OnCloudConfigChanged(const XmlElement* element) override { OnConfigNode(element); }
    void OnGameResumed(u32 context, u32 kind, u32 reserved, uptr value);

    // True when the channel mode can start; the reason is kept, and given
    // out when asked for.
    bool Check(u32* reason);
    u32 GetLastReason() const { return m_eLastReason; }
    u64 GetRequiredBuild() const { return m_uRequiredBuild; }
    bool IsRequiredBuildRead() const { return m_bRequiredBuildRead != 0; }
    u32 GetCloudConfigVersion() const { return m_uCloudConfigVersion; }

    // Where the required build is read from; null: the game's cloud configuration.
    void SetCloudConfig(CloudConfig* config) { m_pCloudConfig = config; }

    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}

private:
    void ReadRequiredBuild();

    u64 m_uRequiredBuild = 0;
    u8 m_bRequiredBuildRead = 0;
    u32 m_uCloudConfigVersion = 0;
    u32 m_eLastReason = QBTV_NOT_CHECKED;
    CloudConfig* m_pCloudConfig = nullptr;
    bool m_bSubscribed = false;
};

// The check of the registry's service; without one, available.
bool CheckQBTVAvailability(CServiceQBTVCheck* check, u32* reason);
