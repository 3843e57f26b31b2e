#include "online/clients/channel_offline_mode.h"

#include "game/config/game_config.h"
#include "game/session/game_types.h"
#include "online/corvent_processor.h"

const RegistryTypeInfo QBTVOfflineMode::kKey{"QBTVOfflineModeRef_featureTypeInfo"};

QBTVOfflineMode::QBTVOfflineMode() {
    const CGameConfig* config = GameConfig::Get();
    m_uOfflineModeSetting = config ? config->OfflineMode : 2u;
}

QBTVOfflineMode* QBTVOfflineMode::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<QBTVOfflineMode*>(r->GetFeature(kKey)) : nullptr;
}

u32 QBTVOfflineMode::UpdateStatus() {
    // With no game type current the player counts as in the channel mode.
    const bool outsideChannel = CurrentGameType && !IsQBTVGameType();
    const CorventProcessor* processor = CorventProcessor::Find();
    const bool online = processor && processor->IsOnline();
    if (online && !outsideChannel)
        m_uStatus = kStatusOnline;
    else if (m_uOfflineModeSetting == 0 || m_uOfflineModeSetting == 1 || m_uOfflineModeSetting == 3)
        m_uStatus = kStatusUnavailable;
    else
        m_uStatus = online ? kStatusOnlineOutsideChannel : kStatusOffline;
    switch (m_uStatus) {
        case kStatusOnline: return kCategoryOnline;
        case kStatusUnavailable: return kCategoryUnavailable;
        default: return kCategoryOfflinePlay;
    }
}
