#pragma once
// Local play: each frame one input record per guitar player slot, read from
// the player's game control map (controls 0-10 the frets, 12 and 13 the
// strum, 18 the whammy bar, 20 the power button), published for the guitar
// gameponent.
#include "game/rules/guitar/guitarist_data.h"
#include "game/session/game_mode_base.h"

class CFeatureSet;
class CPlayer;
class CTouchscreenIOSTemplate;
struct STouchRecord;
class CTouchscreenIOSTemplate;

namespace GuitarTouchInput {
// The touch screen the input manager holds, or null.
const CTouchscreenIOSTemplate* FindTouchScreen();
}  // namespace GuitarTouchInput

// Where touch play's four lanes lie on the screen (HUD configuration, by
// device and orientation) and how far a swipe must travel.
struct STouchZone {
    f32 width = 0.0f, height = 0.0f, x = 0.0f, y = 0.0f;
    f32 minSwipeDistance = 0.0f;
    f32 maxVerticalTravel = 0.0f;
    f32 minWiggle = 0.0f, maxWiggle = 0.0f;  // guitar configuration
};

class CGameponentGuitarLocalPlay : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentGuitarLocalPlay)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA";
    static constexpr u32 kFretControls = 11;
    static constexpr u32 kStrumDown = 12, kStrumUp = 13, kWhammy = 18, kPower = 20, kControls = 21;
    static constexpr i32 kGuitarTypeWithAllLanes = 6;  // "3x2plus5whammy"

    u32 Initialise(IAllocPool* heap) override;
    u32 Reset(f32 dt) override;
    u32 Update(f32 dt) override;
    u32 GetOutputStreamSize() const override { return 1; }

    // The game control map of a player slot: its controls as buttons, or
    // null when the slot has none (the input layer installs the source).
    using ControlSource = const CFeatureSet* (*)(u32 slot);
    static void SetControlSource(ControlSource source);

    // One player's record from its controls (null: none).
    static SGuitarPlayerInput ReadGuitar(const CPlayer& player, const CFeatureSet* controls, bool* acted);
    // One player's record from this frame's touches (touch play); acted is
    // set when there was any touch.
    static SGuitarPlayerInput ReadTouch(const CPlayer& player, const STouchRecord* touches, u32 count,
                                        const STouchZone& zone, bool* acted);
    // The zone for a user-interface idiom (0 phone) and orientation.
    static STouchZone TouchZoneFor(i32 idiom, bool portrait);

    CGuitarPlayerInputGameponentData& GetOutput() { return m_output; }

private:
    CGuitarPlayerInputGameponentData m_output;
};
