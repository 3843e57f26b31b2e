#pragma once
// Whether the channel mode runs online or offline: the configured offline
// mode ("OfflineMode") and the online state give a status the channel game
// type and the channel selection ask for.
#include "core/base/types.h"
#include "core/service/service_registry.h"

class QBTVOfflineMode final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;  // "QBTVOfflineModeRef_featureTypeInfo"
    // Status codes.
    static constexpr u32 kStatusOnline = 0;
    static constexpr u32 kStatusOnlineOutsideChannel = 2;
    static constexpr u32 kStatusOffline = 3;
    static constexpr u32 kStatusUnavailable = 4;
    // Categories UpdateStatus answers.
    static constexpr u32 kCategoryOnline = 0;
    static constexpr u32 kCategoryUnavailable = 1;
    static constexpr u32 kCategoryOfflinePlay = 2;

    // Copies "OfflineMode" from the game configuration (2 without one).
    QBTVOfflineMode();
    ~QBTVOfflineMode() override = default;
    static QBTVOfflineMode* Find();

    u32 GetOfflineModeSetting() const { return m_uOfflineModeSetting; }
    // Recomputes the status and answers its category.
    u32 UpdateStatus();
    u32 GetStatus() const { return m_uStatus; }

private:
    u32 m_uOfflineModeSetting = 2;
    u32 m_uStatus = 0;
};
