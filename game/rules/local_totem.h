#pragma once
// Tells the HUD's totem which local guitar players take part: on song begin,
// a guitar player's difficulty change and a guitar player's activation or
// deactivation it gathers the activated guitar players and posts them.
#include "core/base/types.h"
#include "game/session/game_mode_base.h"
#include "game/session/song_data.h"

#include <algorithm>

class CTrackConfig;

// The current entry of the per-player track array: its state (3 once the
// track is loaded) and the track record, whose per-difficulty entries the
// totem reads (none: every entry is 0).
struct SPlayerTrackEntry {
    i32 state = kLoadInvalid;
    const CTrackConfig* record = nullptr;
};

namespace LocalTotemHooks {
// Answers the current entry; false when the array has none. Without one
// installed the entry is the track input's own load state, with no record.
using CurrentEntryQuery = bool (*)(const CGameponentDataTrack& track, SPlayerTrackEntry& out);
void SetCurrentEntryQuery(CurrentEntryQuery query);
}  // namespace LocalTotemHooks

class CGameponentLocalTotem : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentLocalTotem)
public:
    static constexpr const char* kInfoUpdated = "EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED";
    static constexpr u32 kTrackLoaded = 3;

    CGameponentLocalTotem() = default;
    ~CGameponentLocalTotem() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }
    // The game mode's start and stop: the four subscriptions live between them.
    void OnActivate() override { OnGameModeStarted(); }
    void OnDeactivate() override { OnGameModeStopped(); }
    void OnGameModeStarted();
    void OnGameModeStopped();

    void PublishLocalPlayerInfo();
    CGameponentDataTrack& GetTrackInput() { return m_track; }

private:
    void OnSongBegin(u32, u32, u32, uptr);
    void OnPlayerDifficultyChanged(u32, u32 kind, u32, uptr payload);
    void OnPlayerActivationChanged(u32, u32 kind, u32, uptr payload);

    CGameponentDataTrack m_track;
    bool m_bSubscribed = false;
};
