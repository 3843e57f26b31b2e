#pragma once
// One guitar player's catchers: an unpressed model per lane and over it the
// pressed model of the lane's fret state, the held-note flames and, in touch
// play, the touch-button glows; mirrored for a flipped grip. The catcher
// owner draws them through the operations below.
#include "hud/highway/highway_view.h"

class CHUDGuitarInputView;

class CHUDCatcherView : public CHUDHighwayView {
public:
    static constexpr u32 kKinds = 6;
    static constexpr u32 kLanes = 5;
    static constexpr f32 kPressedThreshold = 0.25f;
    static constexpr u32 kPriority = 12;

    CHUDCatcherView() = default;
    ~CHUDCatcherView() override;

    void Activate() override;
    void Render() override {}
    void Deactivate() override;
    void Detach() override;
    void Load() override;
    void Attach(i32 playerIndex, CHUDSystem* system) override;
    void Update(f32 dt) override;
    void CreateEffects(u32 list) override;
    void LoadModels() override;
    void LoadExtras() override {}
    void ReleaseModels() override;

    void GetLanePosition(f32 out[4], u32 lane) const;
    // The lane a lane is drawn at: mirrored for a flipped grip.
    u32 DrawnLane(u32 lane) const;
    // False when nothing was drawn.
    bool DrawUnpressedModel(u32 lane);
    bool DrawPressedModel(u32 lane, i32 kind, f32 value, bool always);
    void DrawTouchModel();
    void PlayLaneEffect(u32 lane, i32 firstId, f32 yOffset, f32 zOffset);
    void UpdateHeldNoteEffects();
    void SetHeldNotePositionsDirty() { m_bHeldDirty = 1; }
    bool IsHeldNotePositionsDirty() const { return m_bHeldDirty != 0; }

    CMSBModelInstance* GetPressedModel(u32 k) const { return k < kKinds ? m_apPressed[k].Get() : nullptr; }
    CMSBModelInstance* GetUnpressedModel(u32 l) const { return l < kLanes ? m_apUnpressed[l].Get() : nullptr; }
    CMSBModelInstance* GetTouchModel() const { return m_pTouch.Get(); }
    // The override pairs the last pressed draw of a kind bound (0: none).
    u32 GetLastOverrideCount() const { return m_uLastOverrides; }
    static const char* KindName(u32 kind);

private:
    bool Grip() const;
    static bool IsFretStateCurrent(const void* user, u32 argument);

    CHUDGuitarInputView* m_pState = nullptr;
    u8 m_abLastGrip[kKinds] = {};
    Pointer<CMSBModelInstance> m_apPressed[kKinds];
    Pointer<CMSBModelInstance> m_apUnpressed[kLanes];
    Pointer<CMSBModelInstance> m_pTouch;
    u8 m_bHeldDirty = 0;
    u32 m_uLastOverrides = 0;
};
