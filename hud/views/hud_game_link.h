#pragma once
// What the HUD reads of the running game beyond the published game-to-HUD
// data: clocks, the current track's chart, the screen and the game object's
// switches. The composition root installs the game's answers; without them
// the neutral ones below hold (no game type, no chart, landscape phone).
#include "core/string/string.h"

struct GemRecord;

class IHUDGameLink {
public:
    enum EChartState : i32 { kChartUsable = 0, kChartNone = 1, kChartAssetError = 2 };

    virtual ~IHUDGameLink() = default;

    // Kind 0: the song clock with its first offset; kind 1: the game clock.
    virtual f32 GetGameTime(u32 /*kind*/) { return 0.0f; }
    virtual bool IsGameTypeCurrent() { return false; }
    virtual bool IsChannelGameType() { return false; }
    virtual bool IsGuideShowing() { return false; }
    // The channel guide's state: idle, or showing only its overlay. Without
    // a guide state of its own a link counts the guide idle while it is not
    // showing.
    virtual bool IsGuideIdle() { return !IsGuideShowing(); }
    virtual bool IsGuideInOverlay() { return false; }
    virtual bool GameTypeHasNoSetlist() { return false; }
    // The game object's current user (-1 when nobody is signed in).
    virtual i32 GetCurrentUser() { return -1; }
    virtual bool IsGameplayActive() { return false; }

    // The current track entry's chart: its state, the entry's asset path and
    // a key that tells one track from the next.
    virtual i32 GetChartState(CFixedString<260>& /*assetPath*/, u32& /*trackKey*/) { return kChartNone; }
    virtual f32 GetChartHighwaySpeed(i32 /*difficulty*/) { return 1.0f; }
    virtual f32 GetChartVocalSpeed() { return 1.0f; }
    virtual f32 GetChartHighwayScalar() { return 1.0f; }
    // The first gem record of the current entry's gem array; null without an
    // entry or without gems.
    virtual const GemRecord* GetChartFirstGem() { return nullptr; }

    // Whether a difficulty change of the player applies at once (the song's
    // state does not play it out).
    virtual bool AppliesDifficultyAtOnce(i32 /*playerIndex*/) { return false; }
    // The per-player difficulty source says "current" for the player.
    virtual bool UsesCurrentDifficulty(i32 /*playerIndex*/) { return false; }

    virtual bool IsTouchPlay() { return false; }
    virtual u32 GetControllerField() { return 0; }
    virtual bool IsExternalDisplayActive() { return false; }
    virtual bool IsTablet() { return false; }
    virtual bool IsPortrait() { return false; }
    // The size in pixels the HUD's layers draw at; false when unknown.
    virtual bool GetScreenSize(f32& /*width*/, f32& /*height*/) { return false; }
    // The touch screen's size in the units touches arrive in (pixels of the
    // main screen); false when there is no screen.
    virtual bool GetTouchScreenSize(f32& /*width*/, f32& /*height*/) { return false; }
    virtual void SetInGameLayerFlag(bool /*on*/) {}
    // The six fret buttons of guitar 0 or 1 (bits 0-2 lower, 3-5 upper row).
    virtual u32 GetFretMask(u32 /*guitar*/) { return 0; }

    static IHUDGameLink& Get();
    // Null restores the neutral answers.
    static void Set(IHUDGameLink* link);
};
