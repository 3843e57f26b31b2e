#pragma once
// What the game keeps for the channel mode's on-demand play between the
// song menus: the play list the next on-demand play holds (track ids in
// play order; it outlives the menus), the two confirmations the song menus
// ask, each a one-byte user setting (1: ask) written under the settings'
// lock with every saver's changed flag set, and whether a guided tour runs
// (the menus then offer no more than play). One record for the program,
// made on first use. Game thread, apart from the settings' own lock.
#include "core/base/types.h"
#include "game/services/game_data.h"

#include <vector>

class COnDemandPlaySettings {
public:
    static COnDemandPlaySettings& Get();

    COnDemandPlaySettings();
    COnDemandPlaySettings(const COnDemandPlaySettings&) = delete;
    COnDemandPlaySettings& operator=(const COnDemandPlaySettings&) = delete;

    // Back to a first run: no play list, both confirmations asked, settings
    // not loaded, no tour.
    void Reset();

    // Loaded once the profile's settings have been read.
    bool AreSettingsLoaded() const { return m_PlayClearsPlaylist.IsReady(); }
    void SetSettingsLoaded(bool loaded);
    // Whether playing a song from its details asks before it clears the
    // playlist; stored only once the settings are loaded.
    bool AsksPlayClearsPlaylist() const { return m_PlayClearsPlaylist.GetUnchecked() != 0; }
    bool SetAsksPlayClearsPlaylist(bool ask) { return m_PlayClearsPlaylist.Set(ask ? 1 : 0); }
    // Whether the play button asks before it plays.
    bool AsksSkipConfirmation() const { return m_SkipConfirmation.GetUnchecked() != 0; }
    void SetAsksSkipConfirmation(bool ask) { m_SkipConfirmation.StoreUnchecked(ask ? 1 : 0); }
    // The savers' changed flags of the two settings.
    TPersistentRecord<u8>& PlayClearsPlaylistRecord() { return m_PlayClearsPlaylist; }
    TPersistentRecord<u8>& SkipConfirmationRecord() { return m_SkipConfirmation; }

    std::vector<u32> m_PlayList;
    bool m_bTutorial = false;

private:
    TPersistentRecord<u8> m_PlayClearsPlaylist;
    TPersistentRecord<u8> m_SkipConfirmation;
};
