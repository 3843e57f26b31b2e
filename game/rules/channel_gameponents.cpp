/*
 * Ties outside state to the life of a gameponent. A cloud-configuration listener registers under a
 * key it stores, and removes itself under that same key. The on-demand onboarding turns on menu
 * options and block bits when it starts and undoes both at shutdown. The radio only copies its
 * station record.
 */
#include "game/rules/channel_gameponents.h"
#include "game/session/player_services.h"

#include "core/event/event_manager.h"
#include "game/config/config_document.h"
#include "game/config/hud_settings_config.h"
#include "game/config/track_listing.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/qbtv_onboarding.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/setlist_stats.h"
#include "game/rules/score/stats_payloads.h"
#include "game/rules/score/superstar_stats.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/services/game_data.h"
#include "game/services/game_feature_objects.h"
#include "game/session/game_type_host.h"
#include "game/session/players.h"
#include "game/util/event_table.h"

#include <atomic>
#include <cstring>

using namespace ConfigXml;


// ---------------------------------------------------------------------------

bool CCloudConfigSectionListener::Add(const char* key) {
    // A second call while registered succeeds without looking at its key, so listening to another
    // section needs Remove first.
    if (m_pConfig) return true;
    m_szKey.Assign(key ? key : "");
    CloudConfig* config = CCloudConfigFeature::FindCloudConfig();
    if (!config || !config->AddListener(this, m_szKey.c_str())) return false;
    // Set only after registration succeeds, so a failed Add leaves IsAdded false and Remove has
    // nothing to undo.
    m_pConfig = config;
    // Rearms Remove, which would otherwise return early after an earlier add and remove and leave
    // the listener registered.
    m_bRemoved = false;
    return true;
}

void CCloudConfigSectionListener::Remove() {
    // Makes the destructor's call harmless when the owner has already removed the listener or
    // never added it.
    if (m_bRemoved || !m_pConfig) return;
    const CFixedString<128> key(m_szKey);
    m_pConfig->RemoveListener(this, key.c_str());
    m_pConfig = nullptr;
    m_bRemoved = true;
}

// ---------------------------------------------------------------------------

CGameponentRadio::CGameponentRadio(const SRadioRecord& record) {
    m_record.m_szName.Assign(record.m_szName.c_str(), record.m_szName.Length());
    m_record.m_uValue = record.m_uValue;
    m_record.m_bFlag = record.m_bFlag;
}

// ---------------------------------------------------------------------------

// ---- the on-demand onboarding ----

u32 CGameponentQBTVOnDemandOnboarding::Initialise(IAllocPool* heap) {
    // The result is only passed on: the options and bits below are set whatever it is.
    const u32 result = CGameModeGameponentBase::Initialise(heap);
    IQBTVOnboardingHost::Current().SetOnboardingMenuOptions(true);
    // The first argument sets (1) or clears (0), the last picks the mask: here bit 1 in mask 3,
    // then in mask 4. Without game data only the menu options change.
    if (CGameData* data = CGameData::Get())
        for (u32 mask : kLockedMasks) data->SetBlockBits(1, kLockBit, mask);
    return result;
}

u32 CGameponentQBTVOnDemandOnboarding::Shutdown() {
    IQBTVOnboardingHost::Current().SetOnboardingMenuOptions(false);
    if (CGameData* data = CGameData::Get()) {
        // Initialise doesn't set this bit, so this is more than the reverse of the start.
        data->SetBlockBits(0, kPauseMenuBlockBit, 0);
        for (u32 mask : kLockedMasks) data->SetBlockBits(0, kLockBit, mask);
    }
    // The base shuts down last, the reverse of Initialise, where it starts first.
    return CGameModeGameponentBase::Shutdown();
}
