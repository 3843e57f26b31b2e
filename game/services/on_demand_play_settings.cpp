/*
 * Builds the single settings record on first use and gives it its first-run values, the
 * constructor going through Reset.
 */
#include "game/services/on_demand_play_settings.h"

COnDemandPlaySettings& COnDemandPlaySettings::Get() {
    static COnDemandPlaySettings settings;
    return settings;
}

COnDemandPlaySettings::COnDemandPlaySettings() { Reset(); }

void COnDemandPlaySettings::Reset() {
    m_PlayList.clear();
    m_bTutorial = false;
    m_PlayClearsPlaylist.SetReady(false);
    m_SkipConfirmation.SetReady(false);
    m_PlayClearsPlaylist.StoreUnchecked(1);
    m_SkipConfirmation.StoreUnchecked(1);
}

// AreSettingsLoaded asks only the first record, so the two ready flags must change together.
void COnDemandPlaySettings::SetSettingsLoaded(bool loaded) {
    m_PlayClearsPlaylist.SetReady(loaded);
    m_SkipConfirmation.SetReady(loaded);
}
