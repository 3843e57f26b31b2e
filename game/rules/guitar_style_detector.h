#pragma once
// Follows the chart's style events while a song plays and switches the
// guitar sound's style on both guitar sound objects, one event per update.
#include "game/session/game_mode_base.h"

#include <vector>

struct STrackEvent;

class CGuitarStyleDetectorComponent : public CGameModeGameponentBase {
    ENGINE_TYPE(CGuitarStyleDetectorComponent)
public:
    static constexpr u32 kSwitchGroup = 0x2BB361E6u;
    static constexpr u32 kObjects[2] = {1000, 1001};
    static constexpr u32 kFirstCode = 652;
    static constexpr u32 kStates[9] = {0x3170A58Du, 0x3B05837Eu, 0x688FD0ACu, 0xF524CA44u, 0x4CF9B580u,
                                       0xCC5BCF55u, 0xEA20E485u, 0x4EEFD4C4u, 0x23BB755Au};

    CGuitarStyleDetectorComponent();
    ~CGuitarStyleDetectorComponent() override;
    CGuitarStyleDetectorComponent(const CGuitarStyleDetectorComponent&) = delete;
    CGuitarStyleDetectorComponent& operator=(const CGuitarStyleDetectorComponent&) = delete;

    u32 Reset(f32) override { return 0; }
    u32 Update(f32 frameTime) override;

    void OnSongBegin(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    // The style events of a song (the track's control queue), or none.
    void SetEvents(const std::vector<STrackEvent>* events) { m_pEvents = events; }
    i32 GetLastIndex() const { return m_iLast; }

    // Where the switch goes (the game audio layer by default; tests).
    using SwitchFn = bool (*)(u32 object, u32 group, u32 state);
    static void SetSwitchTarget(SwitchFn fn);

private:
    static void Switch(u32 state);
    i32 m_iLast = -1;
    const std::vector<STrackEvent>* m_pEvents = nullptr;
    bool m_bSubscribed = false;
};
