#pragma once
// The gameponents beside the HUD: what the HUD reports of each guitar
// player's highway and the touch pause (published to the game), the song's
// audio-control markup, a Flash movie kept loaded, and the HUD's visibility
// windows around the notes.
#include "core/string/string.h"
#include "game/component/gameponent.h"
#include "game/config/cloud_config.h"
#include "game/session/menu_system_runner.h"

#include <atomic>
#include <cfloat>
#include <vector>

class CEventListenerGroup;
struct STrackEvent;
class CTrackEventQueues;
class CGameTimeRecord;

struct SHUDPlayerHighwayState {
    static constexpr u32 kTouchRegions = 5;
    enum ETransition : u32 { kEntering = 0, kEntered = 1, kExiting = 2, kExited = 3 };
    f32 viewStart = FLT_MAX;
    f32 viewEnd = -FLT_MAX;
    f32 timeAhead = 0.0f;
    f32 timeBehind = 0.0f;
    i32 renderSlot = -1;
    u8 highwayVisible = 0;
    u32 transition = kExited;
    SFloat4 touchRegions[kTouchRegions] = {{{0, 0, 0, 1}}, {{0, 0, 0, 1}}, {{0, 0, 0, 1}}, {{0, 0, 0, 1}}, {{0, 0, 0, 1}}};
};

class CHUDToGameGameponentData : public CGameponent_Data {
public:
    static constexpr u32 kPlayers = 3;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD";
    // Copies from another object of this class only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    u32 Reset() override;

    SHUDPlayerHighwayState players[kPlayers];
    u32 touchPauseRequested = 0;
};

class CHUDToGameGameponent : public CGameponent_Base {
    ENGINE_TYPE(CHUDToGameGameponent)
public:
    CHUDToGameGameponent();
    ~CHUDToGameGameponent() override;
    u32 Initialise(IAllocPool* heap) override;
    const CHUDToGameGameponentData& GetData() const { return m_data; }
    // Adds the consumer's link to the published data.
    static u32 LinkFromHUDData(CHUDToGameGameponentData& consumer, CEventListenerGroup& group);

private:
    void OnHighwayVisibility(u32, u32, u32, uptr);
    void OnHighwayView(u32, u32, u32, uptr);
    void OnRenderSlots(u32, u32, u32, uptr);
    void OnEnterStarted(u32, u32, u32, uptr);
    void OnEnterComplete(u32, u32, u32, uptr);
    void OnExitStarted(u32, u32, u32, uptr);
    void OnExitComplete(u32, u32, u32, uptr);
    void OnTouchPositions(u32, u32, u32, uptr);
    void OnChannelChangeCompleted(u32, u32, u32, uptr);
    void OnTouchPauseRequested(u32, u32, u32, uptr);
    void OnTouchPauseCompleted(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void Subscribe(bool on);
    // The record of the payload's player, null for an index out of range.
    SHUDPlayerHighwayState* Record(u32 kind, uptr value, i32* player = nullptr);
    void SetTransition(u32 kind, uptr value, u32 transition, const char* sound);

    CHUDToGameGameponentData m_data;
    bool m_bSubscribed = false;
};

class CAudioControlGameponent : public CGameponent_Base {
    ENGINE_TYPE(CAudioControlGameponent)
public:
    // The sound engine's game parameter the audio-control events set.
    static constexpr u32 kParameter = 0x4FB85B7Au;
    static constexpr u32 kAudioControlId = 1153;

    CAudioControlGameponent();
    ~CAudioControlGameponent() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 ResetDataStreams() override;
    u32 Update(f32 frameTime) override;
    i32 GetIndex() const { return m_iIndex; }
    bool HasMarkup() const { return m_pQueue != nullptr; }

private:
    static constexpr u32 kSlots = 4;
    void OnPostMarkupLoaded(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void Subscribe(bool on);
    u32 ResetParameter(u32 baseResult);

    i32 m_iIndex = -1;
    const std::vector<STrackEvent>* m_pQueue = nullptr;
    // The next song's charts load while a song plays: each ring slot's queue
    // waits here until its song begins.
    const std::vector<STrackEvent>* m_apSlotQueues[kSlots] = {};
    bool m_bInSong = false;
    bool m_bSubscribed = false;
};

// Keeps one movie of the game UI loaded while it lives.
class CScaleformGameponent : public CGameponent_Base {
    ENGINE_TYPE(CScaleformGameponent)
public:
    ~CScaleformGameponent() override;
    void SetMovieName(const char* name) { m_szMovie.Assign(name ? name : ""); }
    const char* GetMovieName() const { return m_szMovie.c_str(); }

private:
    CFixedString<64> m_szMovie;
};

// Updates and renders a menu system it owns; data files create it by name.
class CMenuSystemGameponent : public CGameponent_Base {
    ENGINE_TYPE(CMenuSystemGameponent)
public:
    ~CMenuSystemGameponent() override { delete m_pMenuSystem; }
    u32 Update(f32 frameTime) override;
    // Owned from here on; a previous one is destroyed.
    void SetMenuSystem(IMenuSystemRunner* menus) {
        if (menus == m_pMenuSystem) return;
        delete m_pMenuSystem;
        m_pMenuSystem = menus;
    }
    IMenuSystemRunner* GetMenuSystem() const { return m_pMenuSystem; }

private:
    IMenuSystemRunner* m_pMenuSystem = nullptr;
};

// The values the HUD system reads each frame, written by the visibility
// gameponent: notes hidden per guitar position 0 and 1, and whether the
// guitar HUD is in its window.
void HUDSetNotesHidden(u32 position, bool hidden);
bool HUDGetNotesHidden(u32 position);
void HUDSetGuitarInWindow(bool inWindow);
bool HUDGetGuitarInWindow();

class CHUDVisibilityGameponent : public CGameponent_Base {
    ENGINE_TYPE(CHUDVisibilityGameponent)
public:
    explicit CHUDVisibilityGameponent(CGameTimeRecord* time = nullptr);
    ~CHUDVisibilityGameponent() override;
    u32 ResetDataStreams() override;
    u32 Update(f32 frameTime) override;

    f32 GetGuitarAppear() const { return m_fGuitarAppear; }
    f32 GetGuitarDisappear() const { return m_fGuitarDisappear; }
    f32 GetVocalAppear() const { return m_fVocalAppear; }
    f32 GetVocalDisappear() const { return m_fVocalDisappear; }
    bool IsGuitarInWindow() const { return m_uGuitarInWindow != 0; }
    bool IsVocalInWindow() const { return m_uVocalInWindow != 0; }
    bool AreNotesHidden(u32 position) const { return position < 2 && m_auNotesHidden[position] != 0; }
    bool IsSuspended() const { return m_bSuspended; }
    CGameTimeRecord* GetTimeRecord() const { return m_pTime; }
    CCloudConfigValues& GetTuning() { return m_tuning; }

private:
    // The song's state; the vocal markup flag is the markup events' alone
    // (the track loading thread posts them while the game thread resets).
    void ClearState();
    void OnSongBegin(u32, u32, u32, uptr);
    void OnLeadInEnter(u32, u32, u32, uptr) { m_bSuspended = false; }
    void OnResetVisibilityTime(u32, u32, u32, uptr);
    void OnVocalMarkupAvailable(u32, u32, u32, uptr) { m_uVocalMarkup = 1; }
    void OnVocalMarkupUnavailable(u32, u32, u32, uptr) { m_uVocalMarkup = 0; }
    void OnVocalistChanged(u32, u32, u32, uptr);
    void Subscribe(bool on);
    void PostAppear(const char* name, bool value);
    void PostHideNote(const char* name, u32 position);

    CGameTimeRecord* m_pTime;
    const std::vector<STrackEvent>* m_pHideNotes = nullptr;
    f32 m_fGuitarAppear = FLT_MAX;
    f32 m_fGuitarDisappear = FLT_MAX;
    f32 m_fVocalAppear = FLT_MAX;
    f32 m_fVocalDisappear = FLT_MAX;
    u32 m_auNotesHidden[2] = {};
    u32 m_uGuitarInWindow = 0;
    // Set by the vocal markup events, which the track loading thread posts.
    std::atomic<u32> m_uVocalMarkup = 1;
    u32 m_uVocalInWindow = 0;
    bool m_bSuspended = true;
    CCloudConfigValues m_tuning;
    bool m_bSubscribed = false;
};
