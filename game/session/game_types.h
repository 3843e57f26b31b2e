#pragma once
// Game types: the object that gives a song session its kind (concert,
// channel mode, the channel mode's score chase). One is current while a
// playing mode runs; it is created from the pending type index through the
// table, and the song states call it at fixed points of every state.
#include "core/ref/ref_counted.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/config/cloud_config.h"
#include "game/rules/markup_pool.h"
#include "game/session/qbtv_social.h"
#include "game/session/game_type_host.h"
#include "game/session/song_data.h"

#include <memory>

class CPlayer;
class CSoloSections;
class CEventListenerGroup;
class CGameponentDateTimeData;
class InventoryUpdatedCallback;
class BankBalanceUpdatedCallback;

namespace GameTypeEvents {
constexpr const char* kCountInBeat = "EVENT_SONG_COUNTIN_BEAT";
constexpr const char* kPlayerPunished = "EVENT_PLAYER_PUNISHED";
constexpr const char* kVocalToggleEnabled = "EVENT_VOCAL_USER_TOGGLE_ENABLED";
constexpr const char* kVocalToggleDisabled = "EVENT_VOCAL_USER_TOGGLE_DISABLED";
}  // namespace GameTypeEvents

// The song-state indices: rows of the song state machine's table.
namespace SongStates {
constexpr i32 kNone = -1;
constexpr i32 kLoadTrack = 0;
constexpr i32 kWaitForLoad = 1;
constexpr i32 kWaitForPlay = 2;
constexpr i32 kLeadIn = 3;
constexpr i32 kPlaying = 4;
constexpr i32 kPaused = 5;
constexpr i32 kLeadOut = 6;
constexpr i32 kResults = 7;
constexpr i32 kIdle = 8;
constexpr i32 kNonePlaying = 9;
constexpr i32 kChangingChannel = 10;
constexpr i32 kChannelUnavailable = 11;
// Lead-in, playing or lead-out.
inline bool IsSongRunning(i32 index) { return index == kLeadIn || index == kPlaying || index == kLeadOut; }
// The song state machine's current index (the game type host's answer
// while no machine exists).
i32 GetCurrentIndex();
}  // namespace SongStates

class CGameType_Base : public IObject {
    ENGINE_TYPE(CGameType_Base)
public:
    CGameType_Base();
    ~CGameType_Base() override;
    CGameType_Base(const CGameType_Base&) = delete;
    CGameType_Base& operator=(const CGameType_Base&) = delete;

    // The song session starts: the machine that runs it.
    virtual void Start(class CSongStateMachine* /*machine*/) {}
    virtual void SetState(u32 value) { m_uState = value; }
    // Prepares the players for a song.
    virtual void PreparePlayers() {}
    // Once, right after creation.
    virtual void OnCreated() {}
    // Lead-in start.
    virtual void StartVideo() {}
    virtual void StartLeadOut() {}
    virtual void Reset() { m_uState = 0; }
    virtual void Restart() {}
    virtual void LeadInSecondStep() {}
    virtual void ResetMarkers() { Clear(); }
    // Told of every pause and resume event of a player, also of those that
    // leave the song states as they are.
    virtual void OnPlayerPaused(i32 /*player*/) {}
    virtual void OnPlayerResumed(i32 /*player*/) {}
    virtual void LoadTrack() {}
    virtual bool IsTrackLoaded() const;
    virtual bool HasNoSetlist() const { return false; }
    virtual void Update(f32 /*step*/) {}
    virtual void UpdateOutOfPlay(f32 /*step*/) {}
    virtual void LateUpdate(f32 /*step*/) {}
    virtual void Render() {}
    virtual bool IsReadyToPlay() const { return true; }
    virtual bool IsLeadInComplete() const { return true; }
    virtual bool IsSongOver() const;
    virtual void Clear() {}
    // The type keeps its own clock: the game clock does not read the music
    // player's position while it is set.
    virtual bool KeepsOwnClock() const { return false; }

    // The track data, created from the heap "Default" under its publish name.
    CGameponentDataTrack* CreateTrackData();
    CGameponentDataTrack* GetTrackData() const { return m_pTrackData; }

    i32 GetTypeIndex() const { return m_iTypeIndex; }
    void SetTypeIndex(i32 index) { m_iTypeIndex = index; }
    u32 GetState() const { return m_uState; }
    // The end time the is-song-over query compares beside the track's.
    void SetEndTime(f32 t) { m_fEndTime = t; }
    void SetEndTimeCheck(bool on) { m_auFlags[1] = on ? 1 : 0; }

    // Queries about the current game type.
    static bool CurrentHasNoSetlist();

    // Per guitar role: the chord of the role's personal best in this type
    // (its gems are the chart's), or none.
    static constexpr u32 kPersonalBestRoles = 2;
    void SetPersonalBest(u32 role, const SChordRecord* record);
    const SChordRecord* GetPersonalBest(u32 role) const {
        return role < kPersonalBestRoles && m_abPersonalBest[role] ? &m_aPersonalBest[role] : nullptr;
    }

    // A value per player that the gem types compare with 1 (GemNote::
    // GetGemType); none until set, and a count of 0 removes it.
    static constexpr u32 kPlayerTableSize = 4;
    void SetPlayerTable(const u32* values, u32 count);
    bool HasPlayerTable() const { return m_uPlayerTableCount != 0; }
    // 0 for a player past the table.
    u32 GetPlayerTableEntry(i32 player) const {
        return player >= 0 && u32(player) < m_uPlayerTableCount ? m_auPlayerTable[player] : 0;
    }

protected:
    u32 m_uState = 0;
    i32 m_iTypeIndex = -1;
    u32 m_auWords[2] = {};
    u32 m_auFlags[2] = {1, 1};
    u32 m_uWord = 0;
    f32 m_fEndTime = -1.0f;
    u64 m_uValue = 0;
    Pointer<CRefCounted> m_pShared;
    CGameponentDataTrack* m_pTrackData = nullptr;
    CCloudConfigValues m_cloud;
    bool m_bCloudListening = false;
    SChordRecord m_aPersonalBest[kPersonalBestRoles];
    bool m_abPersonalBest[kPersonalBestRoles] = {};
    u32 m_auPlayerTable[kPlayerTableSize] = {};
    u32 m_uPlayerTableCount = 0;
};

class CGameType_Guitar : public CGameType_Base {
    ENGINE_TYPE(CGameType_Guitar)
public:
    static constexpr u32 kGuitarSlots = 2;

    CGameType_Guitar();
    ~CGameType_Guitar() override;

    void PreparePlayers() override;
    void StartVideo() override;
    void Reset() override;
    void ResetMarkers() override;
    bool IsTrackLoaded() const override;
    void Update(f32 step) override;
    void Render() override;
    bool IsLeadInComplete() const override;
    bool IsSongOver() const override;

    // The kept punishment gem index; 0 for none or a slot out of range.
    u32 GetPunishGemIndex(i32 slot) const { return slot >= 0 && u32(slot) < kGuitarSlots ? m_auPunishGem[slot] : 0; }
    // A guitarist who leaves takes its kept punishment with it.
    void ClearPunishGemIndex(i32 slot) {
        if (slot >= 0 && u32(slot) < kGuitarSlots) m_auPunishGem[slot] = 0;
    }
    CSoloSections* GetSoloSections() const { return m_pSolo; }
    CGameponentPerPlayerBase* GetFromHUDData() const { return m_pFromHUD; }
    void SetCountInReferenceTime(f32 t) { m_fCountInReference = t; }
    i32 GetLastCountInBeat() const { return m_iLastBeat; }
    // Cleared while the results show, so that no song video is drawn.
    void SetVideoShown(bool shown) { m_bVideoShown = shown; }
    bool IsVideoShown() const { return m_bVideoShown; }

protected:
    void UpdateSoloSections(f32 step);
    void UpdatePunishment();
    void UpdateCountIn();

private:
    void OnPlayerChangedDifficulty(u32, u32, u32, uptr payload);
    void OnPlayerPunished(u32, u32, u32, uptr payload);

    CGuitarPlayerState* m_apGuitarPlayers[kGuitarSlots] = {};
    CVocalPlayerState* m_pVocal = nullptr;
    f32 m_fFarTime;
    u32 m_auPunishGem[kGuitarSlots] = {};
    u32 m_auZero[2] = {};
    CGameponentPerPlayerBase* m_pFromHUD = nullptr;
    CEventListenerGroup* m_pFromHUDGroup = nullptr;
    CSoloSections* m_pSolo = nullptr;
    f32 m_fCountInReference;
    f32 m_fFarTime2;
    bool m_bVideoShown = true;
    i32 m_iLastBeat = -1;
    // Whether m_iLastBeat holds a beat: before the first tempo the beats
    // fall below 0, so -1 is a beat as well as the state after a reset.
    bool m_bHasLastBeat = false;
    bool m_bSubscribed = false;
};

// The concert type.
class CGameType_ViredArozaz : public CGameType_Guitar {
    ENGINE_TYPE(CGameType_ViredArozaz)
public:
    CGameType_ViredArozaz() = default;
    ~CGameType_ViredArozaz() override = default;

    // Cleared while the results show, set when they are left: the song
    // video's shown flag, so that no song video is drawn behind them.
    void SetResultsDone(bool done) { SetVideoShown(done); }
    bool IsResultsDone() const { return IsVideoShown(); }
};

// The channel type: what the score chase and the session queries need of it.
class CGameType_QBTV : public CGameType_Guitar {
    ENGINE_TYPE(CGameType_QBTV)
public:
    // The local endpoint the offline mode streams from, unless set.
    static constexpr const char* kDefaultLocalEndpoint = "http://127.0.0.1:4488/";
    // An http(s) address on the device itself: localhost, [::1] or 127.x.x.x.
    static bool IsLoopbackEndpoint(const char* url);
    // Null or empty restores the default; an address off the device is
    // refused (false) and the endpoint kept.
    static bool SetLocalEndpoint(const char* url);
    static const char* GetLocalEndpoint();

    // Subscribes the join-prompt, player, song-begin and guitar-HUD events
    // (and, in the offline mode 3, the video-disable event) and makes the
    // date-time data.
    CGameType_QBTV();
    // The date-time data goes, the legend and header go (not forced), the
    // join prompt is hidden once and the streamed-content service closed.
    ~CGameType_QBTV() override;

    // Entry: the current set list and the state value taken, the session's
    // channel flag set, the legend marked active and (unless the overlay
    // byte is set) the header and legend shown, the port flag from the
    // first port's kind, and the dialog latch cleared.
    void SetState(u32 value) override;
    // EVENT_UI_LEGEND_ACTIVATED (one item: button "2", "STR_BACK"), then
    // EVENT_UI_HEADER_ACTIVATED.
    void ActivateHeaderAndLegend();
    // Forced: an inactive legend is only marked active. Otherwise, with the
    // legend active and the guide not showing: marked inactive, then
    // EVENT_UI_LEGEND_DEACTIVATED (0, 0, 1) and EVENT_UI_HEADER_DEACTIVATED.
    void DeactivateHeaderAndLegend(bool force);

    bool HasNoSetlist() const override;
    // The channel's loaded check, at a fixed step of 0.016683333 s: the
    // session advanced while below state 3; dialog-free time not loaded counted, and
    // from 60 s on each check posts the connection-timeout error; loaded
    // with the session at 3, the primary user's player present and the
    // game not holding the channel back (then EVENT_QBTV_LOADED).
    bool IsTrackLoaded() const override;
    // The join prompt's fades, called by the controller-connection code:
    // on ("_root.fadeOnPrompt") when the state is 3 or no player is
    // present, off ("_root.fadeOffPrompt") when the state is 3 or exactly
    // one player is present.
    void FadePrompt(bool on, i32 playerState);
    // One connection-error dialog per entry, chosen by the connection's
    // state, when the offline-mode status reports the connection lost.
    void CheckConnection();
    f32 GetLoadingWait() const { return m_fLoadingWait; }
    // A new load (the first, or after a restart) waits its own 60 seconds:
    // the time earlier loads took does not count against it.
    void LoadTrack() override;
    // The per-player prompt fades: off when the player value is 3 or one
    // player is present (after the player call when there is no set list);
    // on when the value is 3 or no player is present (after the second
    // player call while the guide is idle and the player waits).
    void FadeOffPrompt(i32 player);
    void FadeOnPrompt(i32 player);
    // The song state machine's per-player pause and resume: the prompt
    // fades off and on.
    void OnPlayerPaused(i32 player) override { FadeOffPrompt(player); }
    void OnPlayerResumed(i32 player) override { FadeOnPrompt(player); }
    // The track's video starts; in the guide every player goes to sleep.
    void StartVideo() override;
    // The guitar type's render while the ring has a current track, then the
    // channel session's.
    void Render() override;
    // Each stores the current value and answers whether it changed.
    bool HasScheduleChanged();
    bool HasChannelChanged();
    bool HasSessionChanged();
    bool IsOfflineEndpointRequested() const { return m_uOfflineLatch != 0; }
    CGameponentDateTimeData* GetDateTimeData() const { return m_pDateTime; }

    // The guitar type's preparation, then a new social-message delay.
    void PreparePlayers() override;
    // The guitar type's frame, then the social messages.
    void Update(f32 step) override;
    // The channel mode's quit prompt.
    void UpdateOutOfPlay(f32 step) override;
    void Reset() override;
    // The quit prompt: a "GenericDialog" with the confirm-quit title and
    // message and the options 1 (to the guide) and 256 (the default, back
    // to play, where the header and legend come back while the legend is
    // active and a guitar HUD shows). One prompt at a time; a prompt still
    // unanswered when the type goes is withdrawn with it.
    static constexpr u32 kQuitToGuide = 1;
    static constexpr u32 kQuitCancel = 256;
    void ConfirmQuit();
    void OnQuitAnswer(u32 context, u32 option);

    // The legend-active flag.
    bool GetPromptFlag() const { return m_bPrompt; }
    void SetPromptFlag(bool on) { m_bPrompt = on; }
    CQBTVSocialMessages& GetSocialMessages() { return m_tSocial; }
    const CSetlistRecord* GetSetlist() const { return m_pSetlist; }
    u32 GetDialogLatch() const { return m_uDialogLatch; }
    // Hears the inventory's updates while the type lives; does nothing else.
    const InventoryUpdatedCallback* GetInventoryListener() const { return m_pInventory.get(); }
    // The same for the bank balance.
    const BankBalanceUpdatedCallback* GetBankBalanceListener() const { return m_pBankBalance.get(); }

private:
    void OnHideJoinPrompt(u32, u32, u32, uptr);
    void OnShowJoinPrompt(u32, u32, u32, uptr);
    void OnPlayerDeactivated(u32, u32 kind, u32, uptr payload);
    void OnSongBegin(u32, u32 kind, u32, uptr payload);
    void OnAppearWindowEnter(u32, u32, u32, uptr);
    void OnVideoDisable(u32, u32, u32, uptr);

protected:
    void RequestLocalEndpoint();

    bool m_bPrompt = false;
    u32 m_uOfflineLatch = 0;
    i32 m_iCachedSchedule = 0;
    i32 m_iCachedChannel = 0;
    i32 m_iCachedSession = 0;
    bool m_bVideoDisableSubscribed = false;
    bool m_bSubscribedQBTV = false;
    CGameponentDateTimeData* m_pDateTime = nullptr;
    CEventListenerGroup* m_pDateTimeGroup = nullptr;
    CQBTVSocialMessages m_tSocial;
    std::unique_ptr<InventoryUpdatedCallback> m_pInventory;
    std::unique_ptr<BankBalanceUpdatedCallback> m_pBankBalance;
    const CSetlistRecord* m_pSetlist = nullptr;
    u32 m_uDialogLatch = 0;
    // The quit prompt while it waits for its answer (0: none).
    u32 m_uQuitDialog = 0;
    mutable f32 m_fLoadingWait = 0.0f;
};

// The channel mode's score chase.
class CGameType_DivudErovoz : public CGameType_QBTV {
    ENGINE_TYPE(CGameType_DivudErovoz)
public:
    CGameType_DivudErovoz() = default;
    ~CGameType_DivudErovoz() override = default;

    void SetState(u32 value) override;
    void Reset() override;

    u32 m_uFirst = 0;
    u32 m_uByte = 255;
    u32 m_uThird = 0;
};

// The table of types.
struct SGameTypeRow {
    i32 index;
    const char* name;
    CGameType_Base* (*factory)();
    u8 flags[3];
    u8 zero;
};

class CGameTypeTable {
public:
    static constexpr u32 kCount = 3;
    static const SGameTypeRow* Rows();
    // Null for an index out of range.
    static const SGameTypeRow* Find(i32 index);
};

// The types a game mode made (at most one) and the owner passed in.
class CGameTypeHolder {
public:
    static constexpr u32 kCapacity = 1;
    CGameTypeHolder() = default;
    ~CGameTypeHolder();
    CGameTypeHolder(const CGameTypeHolder&) = delete;
    CGameTypeHolder& operator=(const CGameTypeHolder&) = delete;

    // Destroys every type (the current one is then none).
    void Clear();
    bool Add(CGameType_Base* type);
    u32 GetCount() const { return m_uCount; }
    CGameType_Base* Get(u32 i) const { return i < m_uCount ? m_apTypes[i] : nullptr; }
    void* GetOwner() const { return m_pOwner; }
    void SetOwner(void* owner) { m_pOwner = owner; }

    // The song states' calls that go to every listed type.
    void PreparePlayers();
    void Reset();
    void Restart();
    void LeadInSecondStep();
    void LoadTrack();

private:
    CGameType_Base* m_apTypes[kCapacity] = {};
    u32 m_uCount = 0;
    void* m_pOwner = nullptr;
};

// Creation state.
extern CGameType_Base* CurrentGameType;
// -1 changes nothing; another index becomes pending and the configuration's
// "GameTypeToActivate".
void SetPendingGameType(i32 index);
i32 GetPendingGameType();
i32 GetPreviousGameType();
// The pending index becomes the previous one; the pending one -1.
void TakePendingGameType();
// Loads the game types' HUD settings and creates the pending type (none for
// an index outside 0 to 2).
void CreatePendingGameType(CGameTypeHolder& holder, void* owner);

const SGameTypeRow* GetGameTypeTable();
// The row's first flag byte; 0 for an index out of range.
u8 GetGameTypeFlag(i32 index);

bool IsViredArozazGameType();
bool IsQBTVGameType();
bool HasChannelGameType();
bool IsChannelIdleOutsideGuide();
// False only in a live channel without a set list.
bool IsGameplayActive();

// Player options of the front-end and pause menus.
void TogglePlayerHandedness(CPlayer* player);
void SetPlayerHandedness(CPlayer* player, i32 value);
void SetVocalUserToggle(i32 request);
