#pragma once
// What the game types need of the game object, the running game mode and
// the play rules, which sit beside or above the session code: the song
// state machine's state, the HUD system, the guitar and vocal components'
// per-player objects, the player set-up records, the game's options and the
// channel session. The game object (or the game mode) installs one; with
// none installed every query answers false, 0 or -1 and every call does
// nothing.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"

#include <string>

class CPlayer;
class CGuitarPlayerState;
class CVocalPlayerState;
class CGemStream;
class CGameponentDataTrack;
class CSetlistRecord;

// A player's record of the player set-up state, as the game types use it.
class IPlayerRecord {
public:
    virtual ~IPlayerRecord() = default;
    // Whether the record answers the grip query (it holds the fixed key).
    virtual bool HasGripKey() const = 0;
    virtual void SetLeftyGrip(bool lefty) = 0;
    // The record's input-port peripheral setting of the same feature.
    virtual void SetPeripheralLefty(bool lefty) = 0;
};

// A dialog the game types ask the dialog manager for.
struct SGameDialogRequest {
    static constexpr u32 kMaxOptions = 2;
    using Answer = Delegate<void(u32 context, u32 option)>;
    CFixedString<64> panel;
    CFixedString<128> title;
    CFixedString<768> message;
    u32 options[kMaxOptions] = {};
    u32 optionCount = 0;
    u32 defaultOption = 0;
    Answer answer;
};

class IGameTypeHost {
public:
    virtual ~IGameTypeHost() = default;

    static IGameTypeHost* Get();
    static void Install(IGameTypeHost* host);

    // Song state machine: the current song-state index (-1 without one) and
    // its song time.
    virtual i32 GetSongStateIndex() { return -1; }
    virtual f32 GetSongTime() { return 0.0f; }
    // The song state machine's session record: its channel flag.
    virtual void SetSessionChannelFlag(u32 /*value*/) {}

    // HUD system.
    virtual void ResetHUD() {}
    virtual void UpdateHUD(f32 /*step*/) {}
    virtual void RenderHUD() {}
    // Every guitar HUD in use has its highway archive and the render
    // thread's frame is idle: the song state machine activates the HUD.
    virtual bool AreGuitarHUDsReady() { return false; }
    virtual void SetPunishmentFlag(u32 /*guitarSlot*/, bool /*on*/) {}
    virtual bool AnyGuitarHUDActive() { return false; }

    // The guitar component: its global pairs of per-guitar-player objects
    // and gem streams, by guitar position 0 and 1.
    virtual CGuitarPlayerState* GetGuitarPlayer(u32 /*position*/) { return nullptr; }
    virtual CGemStream* GetGemStream(u32 /*position*/) { return nullptr; }
    virtual void ResetGuitarPlayer(CGuitarPlayerState* /*state*/) {}
    // Hands the track's event queues 0 and 8 to the object.
    virtual void GiveEventQueues(CGuitarPlayerState* /*state*/, const CGameponentDataTrack* /*track*/) {}
    // The player's punishment count, the configured threshold, and the gem
    // (a queue-0 index, 0 for none) the gem table picks.
    virtual u32 GetPunishmentCount(CPlayer* /*player*/) { return 0; }
    virtual u32 GetPunishmentThreshold() { return 0; }
    virtual u32 PickPunishGem(u32 /*position*/, f32 /*time*/, i32 /*difficulty*/, u32 /*count*/) { return 0; }
    // The time of a queue-0 gem; false when the index names none.
    virtual bool GetGemTime(u32 /*position*/, u32 /*gemIndex*/, f32& /*time*/) { return false; }

    // The vocal component's per-player object, owned by the game type.
    virtual CVocalPlayerState* CreateVocalPlayer() { return nullptr; }
    virtual void DestroyVocalPlayer(CVocalPlayerState* /*state*/) {}
    virtual void ResetVocalPlayer(CVocalPlayerState* /*state*/) {}

    // Player set-up records, by user id; null when the user has none.
    virtual IPlayerRecord* GetPlayerRecord(u32 /*userId*/) { return nullptr; }
    // The record of a player index (the slot's bound user).
    virtual IPlayerRecord* GetPlayerRecordAt(i32 /*playerIndex*/) { return nullptr; }
    virtual bool IsDynamicDifficultyOn() { return false; }
    virtual void EnableDynamicDifficulty(i32 /*guitarIndex*/) {}
    // Under the game layer's option lock, every option entry marked changed.
    virtual void SetSavedLeftyFlip(i32 /*playerIndex*/, bool /*lefty*/) {}
    // Flips the vocals option; the new value.
    virtual bool ToggleVocalsOption() { return false; }
    virtual bool IsOverlayFlagSet() { return false; }

    // Menus and input, for the channel mode's quit prompt.
    virtual bool AnyMenuOpenOrPending() { return false; }
    // The button byte of player 0's UI control map in the given hand's form.
    virtual u8 GetUIControlMap(bool /*lefty*/) { return 0; }
    virtual i32 GetPendingFrontEndAction() { return -1; }
    // The state of the peripheral on a hardware port; -1 without one.
    virtual i32 QueryPortState(u32 /*port*/) { return -1; }

    // Channel session.
    virtual bool ChannelHasSetlist() { return false; }
    virtual bool IsInGuide() { return false; }
    virtual void SetChannelPortFlag(bool /*on*/) {}
    virtual const CSetlistRecord* GetCurrentSetlist() { return nullptr; }
    virtual void ShowChannelPrompt() {}
    // The quit prompt is about to be asked for.
    virtual void ConfirmQuit() {}
    // Queues the dialog with the dialog manager; the answer comes through
    // the request's delegate. A handle, 0 when it was not queued.
    virtual u32 ShowDialog(const SGameDialogRequest& /*request*/) { return 0; }
    virtual bool IsDialogQueued(u32 /*handle*/) { return false; }
    // Withdraws a queued dialog without its answer: for an owner that goes.
    virtual void CloseDialog(u32 /*handle*/) {}
    // Leaves play for the channel guide (mode 1: from the quit prompt).
    virtual void OpenGuide(i32 /*mode*/) {}
    // The channel session's social-message switch and the current song's
    // artist and title (empty when unknown).
    virtual bool AllowsSocialMessages() { return false; }
    // The channel session's loading: its state (3 when loaded) and its step.
    virtual i32 GetChannelSessionState() { return 0; }
    virtual void AdvanceChannelSession(f32 /*step*/) {}
    // The dialog manager shows, queues and prepares no dialog.
    virtual bool IsDialogManagerIdle() { return true; }
    // The primary user's player is among the players.
    virtual bool HasPrimaryUserPlayer() { return false; }
    // The game's byte that holds the channel back while set.
    virtual bool IsChannelLoadHeld() { return false; }
    virtual void ReleaseSharedMediaPlayer() {}
    // Connection: the offline-mode feature's status update (2: lost), the
    // online service's refused state, the platform sign-in (asked twice
    // when the first answer is no) and the online flag.
    virtual u32 UpdateConnectionStatus() { return 0; }
    virtual bool IsOnlineServiceRefused() { return false; }
    virtual bool IsPlatformSignedIn() { return true; }
    virtual bool IsOnline() { return true; }
    // Calls an ActionScript function of the channel's movie "QBTV" when it
    // is loaded.
    virtual void InvokeChannelMovie(const char* /*path*/) {}
    virtual std::string GetCurrentArtist() { return std::string(); }
    virtual std::string GetCurrentTitle() { return std::string(); }

    // The channel's join prompt: "_root.showPrompt" with its two text keys
    // (called whether or not the movie is loaded), and the game object's
    // calls around hiding and showing it.
    virtual void InvokeChannelMovieWith(const char* /*path*/, const char* /*arg0*/, const char* /*arg1*/) {}
    virtual void OnJoinPromptHidden() {}
    virtual void OnJoinPromptShown() {}
    // Player set-up state: a slot's record reset when its player leaves,
    // and kept in step with the slot every frame.
    virtual void ResetPlayerSetupSlot(i32 /*slot*/) {}
    virtual void SyncPlayerSetupSlot(i32 /*slot*/) {}
    // The channel session takes the primary user's player.
    virtual void HandPrimaryPlayerToChannel() {}
    // The prompt's per-player calls of the players container.
    virtual void OnPromptFadeOffPlayer(i32 /*player*/) {}
    virtual bool IsPromptPlayerWaiting(i32 /*player*/) { return false; }
    virtual void OnPromptFadeOnPlayer(i32 /*player*/) {}
    virtual bool IsGuideIdle() { return false; }
    // The offline-mode feature's value (3: play from the device) and
    // whether its last status update reported a change.
    virtual i32 GetOfflineModeValue() { return 0; }
    virtual bool DidOfflineStatusChange() { return false; }
    // The streamed-content service: pointed at another endpoint, and its
    // closing call.
    virtual void SetStreamedContentEndpoint(const char* /*url*/) {}
    virtual void CloseStreamedContent() {}
    // The track ring has a current slot.
    virtual bool HasCurrentTrackSlot() { return false; }
    // The channel session's part of the render phase.
    virtual void RenderChannelSession() {}
    // The schedule selector's current schedule (false without one) and the
    // session record's two watched values.
    virtual bool GetCurrentSchedule(i32& /*schedule*/) { return false; }
    virtual i32 GetSessionChannelValue() { return 0; }
    virtual i32 GetSessionValue() { return 0; }
};
