#pragma once
// The typed pieces of a player. A CPlayer holds one of each kind it needs;
// the rest of the game reaches them through the player's typed operations.
#include "core/base/types.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/config/cloud_config.h"
#include "game/session/song_data.h"

class CPlayer;
class CHUDDataReceiver;

enum EPlayerRole : u32 {
    kRoleGeneric = 0,
    kRoleGuitar = 1,
    kRoleVocals = 2,
    kRoleCompanion = 3,
    kRoleTouchGuitar = 4,
    kRoleTouchDrum = 5,
    kRoleCount = 6,
};

// Bit r of the mask; false for r of 32 or more.
inline bool HasRoleBit(u32 role, u32 mask) { return role < 32 && (mask >> role) & 1u; }

class CPlayerData : public IObject {
    ENGINE_TYPE(CPlayerData)
public:
    CPlayerData() = default;
    explicit CPlayerData(CPlayer* owner) : m_pOwner(owner) {}
    virtual void Reset() {}
    virtual void Update(f32 /*time*/) {}
    CPlayer* GetOwner() const { return m_pOwner; }

protected:
    CPlayer* m_pOwner = nullptr;
};

class CPlayerDataPlayerIndex : public CPlayerData {
    ENGINE_TYPE(CPlayerDataPlayerIndex)
public:
    CPlayerDataPlayerIndex() = default;
    CPlayerDataPlayerIndex(CPlayer* owner, i32 index) : CPlayerData(owner), m_iPlayerIndex(index) {}
    i32 m_iPlayerIndex = -1;
};

class CPlayerDataRoles : public CPlayerData {
    ENGINE_TYPE(CPlayerDataRoles)
public:
    CPlayerDataRoles();
    CPlayerDataRoles(CPlayer* owner, u32 mask);
    // Out-of-range indices are ignored (-1 on reading).
    void SetRoleIndex(u32 role, i32 value);
    i32 GetRoleIndex(u32 role) const { return role < kRoleCount ? m_aiRoleIndices[role] : -1; }
    bool HasRole(u32 role) const { return HasRoleBit(role, m_uRoleMask); }

    u32 m_uRoleMask = 0;
    i32 m_aiRoleIndices[kRoleCount];
    u32 m_uRoleIndexCount = kRoleCount;
};

class CPlayerDataMenuInput : public CPlayerData {
    ENGINE_TYPE(CPlayerDataMenuInput)
public:
    CPlayerDataMenuInput() = default;
    explicit CPlayerDataMenuInput(CPlayer* owner) : CPlayerData(owner) {}
    // All bits set: no port.
    u32 m_uInputPort = 0xFFFFFFFFu;
};

class CPlayerDataMicrophone : public CPlayerData {
    ENGINE_TYPE(CPlayerDataMicrophone)
public:
    CPlayerDataMicrophone() = default;
    explicit CPlayerDataMicrophone(CPlayer* owner) : CPlayerData(owner) {}
    i32 m_iMicrophoneIndex = -1;
};

class CPlayerDataDifficulty : public CPlayerData {
    ENGINE_TYPE(CPlayerDataDifficulty)
public:
    static constexpr u32 kMaxSwitches = 10;
    struct SSwitch {
        i32 difficulty;
        f32 time;
    };

    CPlayerDataDifficulty();
    CPlayerDataDifficulty(CPlayer* owner, i32 difficulty);
    ~CPlayerDataDifficulty() override;

    void Reset() override;
    void Update(f32 time) override;

    void SetPeakTracking(bool on);
    void Set(i32 difficulty, bool clearSchedule);
    void Schedule(i32 difficulty, f32 time, bool replace);
    // The difficulty in force at game time t by the schedule.
    i32 GetDifficultyAt(f32 t) const;

    u32 m_bPeakTracking = 0;
    i32 m_iPeakDifficulty = -1;
    i32 m_iDifficultyLevel = -1;
    i32 m_iMenuDifficultyLevel = -1;
    u8 m_bChanged = 0;
    SSwitch m_aSwitches[kMaxSwitches] = {};
    u32 m_uSwitchCount = 0;
    f32 m_fLastChangeTime = -1.0f;

private:
    void OnSongBegin(u32, u32, u32, uptr);
    bool m_bSubscribed = false;
    // Set while an applied switch is announced.
    bool m_bApplying = false;
};

class CPlayerDataUserID : public CPlayerData {
    ENGINE_TYPE(CPlayerDataUserID)
public:
    CPlayerDataUserID() = default;
    CPlayerDataUserID(CPlayer* owner, u32 homeUser, u32 currentUser, u64 onlineId)
        : CPlayerData(owner), m_uHomeUser(homeUser), m_uCurrentUser(currentUser), m_uOnlineId(onlineId) {}
    u32 m_uHomeUser = 0xFFFFFFFFu;
    u32 m_uCurrentUser = 0xFFFFFFFFu;
    u64 m_uOnlineId = 0;  // 0: invalid
};

class CPlayerDataGuitarInfo : public CPlayerData {
    ENGINE_TYPE(CPlayerDataGuitarInfo)
public:
    CPlayerDataGuitarInfo() = default;
    CPlayerDataGuitarInfo(CPlayer* owner, i32 guitarType, i32 grip)
        : CPlayerData(owner), m_iGuitarType(guitarType), m_iGrip(grip) {}
    void Update(f32) override { m_bGripChanged = 0; }
    i32 m_iGuitarType = 0;
    i32 m_iGrip = 0;
    u8 m_bGripChanged = 0;
};

// What the channel mode's song-start judgement reads of the song session.
// Nothing is installed outside a channel-mode session, and activation then
// takes the time as given.
class ISongStartContext {
public:
    virtual ~ISongStartContext() = default;
    struct STrack {
        u32 loadState = 0;
        u32 assetState = 0;
        const char* assetName = "";
        u32 assetValue = 0;
        bool hasTiming = false;
        f32 songStartTime = 0.0f;
    };
    // False when the session has no current track (or no song state machine,
    // or is not the channel mode).
    virtual bool GetCurrentTrack(STrack& out) = 0;
    virtual i32 GetSongStartTimingState() = 0;

    static ISongStartContext* Get();
    static void Install(ISongStartContext* context);
};

class CPlayerDataActivation : public CPlayerData {
    ENGINE_TYPE(CPlayerDataActivation)
public:
    // The built-in song-start lead: the most negative finite float.
    static constexpr f32 kBuiltInLead = -3.4028235e38f;

    CPlayerDataActivation();
    explicit CPlayerDataActivation(CPlayer* owner);
    ~CPlayerDataActivation() override;
    static CPlayerDataActivation* CreateAndAttach(CPlayer* player);

    void Update(f32) override {
        m_bActivationChanged = 0;
        m_bDeactivationChanged = 0;
    }
    void Activate();
    void Deactivate();
    void SetActivationTime(f32 t);
    void CreateHUDReceiver();
    void ReleaseHUDReceiver();
    // The owner's byte flag in the HUD's per-player data; 0 without a
    // receiver.
    u8 GetHUDFlag() const;
    // The song-start lead: the second leading value of the cloud-tuned set,
    // the built-in value until a delivery of the "Gameplay" element.
    f32 GetSongStartLead() const { return m_cloud.GuitarHighwayLeadIn; }
    void SetSongStartLead(f32 lead) { m_cloud.GuitarHighwayLeadIn = lead; }

    u8 m_bActivated = 0;
    u8 m_bAllowed = 1;
    u8 m_bActivationChanged = 0;
    u8 m_bDeactivationChanged = 0;
    f32 m_fActivationTime = 0.0f;
    CHUDDataReceiver* m_pReceiver = nullptr;
    u8 m_bAutoActivate = 0;
    // Joined through the channel's local lobby; the controller dialogs read it.
    u8 m_bLocalMultiplayer = 0;
    CCloudConfigValues m_cloud;

private:
    void OnSetActivationTime(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32, u32, uptr);
    void Subscribe();
    bool m_bSubscribed = false;
    bool m_bSongSubscribed = false;
    bool m_bCloudListening = false;
};

class CPlayerDataRemote : public CPlayerData {
    ENGINE_TYPE(CPlayerDataRemote)
public:
    CPlayerDataRemote() = default;
    explicit CPlayerDataRemote(CPlayer* owner) : CPlayerData(owner) {}
    void Reset() override {}
    u8 m_bRemote = 0;
    u32 m_uRemoteWord = 0;
};

// Receives the HUD-to-game data objects published for the players while a
// session runs.
class CHUDDataReceiver {
public:
    static constexpr const char* kLinkName = "EVENT_GAMEPONENT_DATA_PUBLISH_FROM_HUD";
    CHUDDataReceiver();
    virtual ~CHUDDataReceiver();
    CHUDDataReceiver(const CHUDDataReceiver&) = delete;
    CHUDDataReceiver& operator=(const CHUDDataReceiver&) = delete;
    // Deliveries on the link, whatever their payload.
    u32 ReceivedCount() const { return m_uReceived; }
    // The copy of the last HUD data published.
    const CGameponentPerPlayerBase& GetData() const { return m_data; }
    // The slot's byte flag; 0 for a slot out of range.
    u8 GetFlag(i32 slot) const;

private:
    void Receive(u32, u32, u32, uptr);
    u32 m_uReceived = 0;
    CGameponentPerPlayerBase m_data;
    CEventListenerGroup* m_pGroup = nullptr;
    bool m_bSubscribed = false;
};
