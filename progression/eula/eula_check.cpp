/*
 * Compares an offered EULA version with the accepted one in the game-data record, and plugs that
 * check into the configuration listeners.
 */
#include "progression/eula/eula_check.h"

#include "game/services/game_data.h"

bool CheckEulaVersion(SEulaRecord& record, i32 version) {
    TPersistentRecord<i32>& accepted = record.tAcceptedVersion;
    if (!accepted.IsReady()) {
        if (!record.bVersionRemembered) {
            record.bVersionRemembered = true;
            record.iRememberedVersion = version;
        }
        return false;
    }
    const i32 current = accepted.Get();
    if (current < 0 || current >= version) return false;
    // The store marks every saver's entry changed under the record's lock.
    if (record.bMarkOutdated) accepted.Set(-current);
    return true;
}

bool CEulaVersionCheck::CheckEulaVersion(i32 version) {
    CGameData* data = CGameData::Get();
    // The leading :: selects the free function; the member of the same name would hide it.
    return data && ::CheckEulaVersion(data->EulaRecord(), version);
}

namespace {
CEulaVersionCheck g_check;
}  // namespace

namespace EulaVersionCheck {
void Install() { ConfigListeners::SetEulaVersionCheck(&g_check); }
void Uninstall() {
    if (ConfigListeners::GetEulaVersionCheck() == &g_check) ConfigListeners::SetEulaVersionCheck(nullptr);
}
}  // namespace EulaVersionCheck
