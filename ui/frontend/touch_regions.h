#pragma once
// The touch regions the movies register from ActionScript: rectangles of
// the screen with a gesture kind, an optional ActionScript function and an
// optional navigation value. Once a frame the front end's menu input runs
// the menu pass over them (touches become navigation codes, calls and
// button events); the HUD runs a smaller pass for its pause and TV buttons.
// One registry lives from game start to game end; everything here runs on
// the game loop.
#include "core/base/types.h"
#include "platform/flash/flash_kit.h"
#include "ui/menus/menu.h"

class CTouchRegionRegistry {
public:
    static constexpr u32 kSlots = 60;
    // Gesture kinds; any other value is stored but never triggers.
    enum EKind : u32 {
        kFree = 0,
        kTap = 1,
        kSwipe = 2,
        kHold = 3,
        kDrop = 4,
        kPressBlockable = 5,
        kPressBack = 6,
        kPress15 = 7,
        kPress16 = 8,
        kPressPairing = 9,
        kHUDPause = 10,
        kDrag = 12,
        kPoll = 13,
        kPressQBTV = 14,
        kPressReplay = 15,
    };
    static constexpr u8 kHasRegion = 1;

    struct SSlot {
        u32 kind = kFree;
        i32 player = -1;
        u32 movieId = 0;
        FlashKit::Value callback = FlashKit::Value::Null();
        i32 navigation = -1;
        u32 anyMovie = 0;
        // Corners in screen pixels (x, y, 0, 1).
        f32 topLeft[4] = {};
        f32 bottomRight[4] = {};
        u8 flags = 0;
        bool HasRegion() const { return (flags & kHasRegion) != 0; }
    };

    // The game's registry: made at game start, gone at game end. Create
    // also gives the front end's menu input its pass.
    static CTouchRegionRegistry* Create();
    static void Destroy();
    static CTouchRegionRegistry* Get();

    CTouchRegionRegistry();
    ~CTouchRegionRegistry();
    CTouchRegionRegistry(const CTouchRegionRegistry&) = delete;
    CTouchRegionRegistry& operator=(const CTouchRegionRegistry&) = delete;

    // "AS_RegisterTouchEvent": the arguments taken by type (see the .cpp).
    // The slot index, -1 when none is free; nothing (the result untouched)
    // without a kind.
    void Register(const FlashKit::CallParams& params);
    // A registration the program makes itself: no region (any tap counts),
    // no closure. The slot index; -1 when none is free or without a kind.
    i32 Register(u32 kind, i32 player, u32 movieId, i32 navigation, bool anyMovie);
    // Frees a slot; other indices do nothing.
    void Unregister(i32 slot);
    // The rectangle masks taps and the blockable presses until disabled.
    void EnableBlockedRegion(const FlashKit::Value& rect, u32 movieId);
    void DisableBlockedRegion() { m_uBlocked = 0; }
    // Every slot the movie registered is freed.
    void FreeMovieRegions(u32 movieId);

    // Touches of player 0's UI control map over the regions of player p
    // (or of any player), only those of r's movie unless they were
    // registered for any movie.
    void MenuTouchPass(i32 player, const IRenderData* renderData, SMenuInput& out);
    // The HUD's buttons: regions of movie m (every movie for 0).
    void HUDTouchPass(SMenuInput& out, u32 movieId);

    u32 GetSlotCount() const { return m_uSlotCount; }
    const SSlot* GetSlot(u32 i) const { return i < m_uSlotCount ? &m_aSlots[i] : nullptr; }
    bool IsBlocked() const { return m_uBlocked != 0; }
    const f32* GetBlockedTopLeft() const { return m_afBlockedTopLeft; }
    const f32* GetBlockedBottomRight() const { return m_afBlockedBottomRight; }

private:
    void Free(SSlot& slot);

    SSlot m_aSlots[kSlots];
    u32 m_uSlotCount = 0;
    u32 m_uBlocked = 0;
    f32 m_afBlockedTopLeft[4] = {};
    f32 m_afBlockedBottomRight[4] = {};
};

// The common callbacks' touch functions: each answers through the game's
// registry ("AS_RegisterTouchEvent" answers -1 without one).
namespace TouchRegionCallbacks {
void RegisterTouchEvent(const FlashKit::CallParams& params);
void UnregisterTouchEvent(const FlashKit::CallParams& params);
void EnableBlockedTouchRegion(const FlashKit::CallParams& params);
void DisableBlockedTouchRegion(const FlashKit::CallParams& params);
}  // namespace TouchRegionCallbacks
