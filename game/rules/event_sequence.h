#pragma once
// An event sequence: armed with a trigger event, it runs once per trigger,
// posting one step's event per update in the order of its keys, each with
// the payload the trigger brought. The reward sequencer uses one to hand
// the end-of-song rewards on one after another.
#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "game/session/game_mode_base.h"

// Payloads that replicate themselves for a sequence step.
class CEventReplica : public IObject {
    ENGINE_TYPE(CEventReplica)
public:
    // Told the trigger's arguments when a run starts.
    virtual void OnEvent(u32 /*kind*/, u32 /*reserved*/, uptr /*value*/) {}
    // A new payload of the replica's class.
    virtual IObject* CreateReplica() const { return new CEventReplica(); }
};

class CEventDataEndOfSongDoneBase : public CEventReplica {
    ENGINE_TYPE(CEventDataEndOfSongDoneBase)
public:
    IObject* CreateReplica() const override { return new CEventDataEndOfSongDoneBase(); }
};

class CEventDataEndOfSongRivalsDone : public CEventDataEndOfSongDoneBase {
    ENGINE_TYPE(CEventDataEndOfSongRivalsDone)
public:
    IObject* CreateReplica() const override { return new CEventDataEndOfSongRivalsDone(); }
};

// Both replicate as the base.
class CEventDataEndOfSongCoinsDone : public CEventDataEndOfSongDoneBase {
    ENGINE_TYPE(CEventDataEndOfSongCoinsDone)
};

class CEventDataEndOfSongXPDone : public CEventDataEndOfSongDoneBase {
    ENGINE_TYPE(CEventDataEndOfSongXPDone)
};

class CEventSequence {
public:
    static constexpr u32 kMaxSteps = 10;
    static constexpr u32 kNameCapacity = 60;
    enum EState : u32 { kNotStarted = 0, kArmed = 1, kRunning = 2, kStopped = 3 };

    struct SOrderEntry {
        u32 m_uKey = u32(-1);
        i32 m_iStep = -1;
        bool IsFree() const { return m_iStep == -1; }
    };
    struct SStep {
        i32 m_iId = -1;
        CFixedString<kNameCapacity> m_szEventName;
        CEventReplica* m_pReplica = nullptr;  // owned
    };

    CEventSequence() = default;
    virtual ~CEventSequence();
    CEventSequence(const CEventSequence&) = delete;
    CEventSequence& operator=(const CEventSequence&) = delete;

    // Arms the sequence on the trigger (at most maxLength characters of the
    // name are kept, and never more than 59); every step and its order
    // entry cleared; 0. The owner id is kept, never read here.
    virtual u32 Start(uptr ownerId, const char* triggerName, u32 maxLength);
    // One step of a running sequence; 0.
    virtual u32 Update();
    // Unsubscribes the trigger; stopped; 0.
    virtual u32 Stop();

    // Fills the next step with the event name and (owned) replica, and an
    // order entry with the key. False when all ten steps are in use.
    bool AddStep(u32 key, const char* eventName, CEventReplica* replica);
    // Smallest key first; free entries last; equal keys keep their order.
    void SortOrder();

    // The trigger: keeps a copy of the payload, tells the replicas and
    // (re)starts the run from the first step.
    void OnTrigger(u32 context, u32 kind, u32 reserved, uptr value);
    // A running sequence steps at most maxSteps times, then (if still
    // running) ends its run: armed, no current step. Other states stay.
    void Flush(u32 maxSteps);

    uptr GetOwnerId() const { return m_uOwnerId; }
    EState GetState() const { return m_eState; }
    const char* GetTriggerName() const { return m_szTrigger.c_str(); }
    i32 GetCurrentStep() const { return m_iCurrentStep; }
    u32 GetStepCount() const { return m_uStepCount; }
    const SStep& GetStep(u32 i) const { return m_aSteps[i < kMaxSteps ? i : 0]; }
    const SOrderEntry& GetOrderEntry(u32 i) const { return m_aOrder[i < kMaxSteps ? i : 0]; }
    // The payload kept from the last trigger (a copy of it), or null.
    const IObject* GetTriggerPayload() const { return m_pTriggerPayload; }

private:
    void Subscribe(bool on);
    void ReleaseTriggerPayload();
    void FreeRetiredPayloads();
    // The order entry taken after the current step, or null at the end.
    const SOrderEntry* NextEntry() const;
    void EndRun();

    uptr m_uOwnerId = 0;
    EState m_eState = kNotStarted;
    CFixedString<kNameCapacity> m_szTrigger;
    SOrderEntry m_aOrder[kMaxSteps];
    u32 m_uOrderCount = kMaxSteps;
    // The trigger's delivery: a payload object is kept as an owned copy
    // (the poster's may live on its stack); other kinds keep their value.
    IObject* m_pTriggerPayload = nullptr;
    u32 m_uTriggerKind = 0;
    u32 m_uTriggerReserved = 0;
    uptr m_uTriggerValue = 0;
    // A trigger arriving while a step's event is being posted (a listener of
    // that step set the awards off again) must not free the payload the
    // post's later listeners are still handed: it waits here until the
    // outermost post has returned.
    PodArray<IObject*> m_aRetiredPayloads;
    u32 m_uPostDepth = 0;
    SStep m_aSteps[kMaxSteps];
    u32 m_uStepCount = 0;
    i32 m_iCurrentStep = -1;
    bool m_bSubscribed = false;
};

namespace RewardSequenceEvents {
constexpr const char* kTrigger = "EVENT_AWARDSMODEL_DONE";
constexpr u32 kTriggerLength = 59;
constexpr const char* kRivalsDone = "EVENT_REWARDS_END_OF_SONG_RIVALS_DONE";
constexpr const char* kXPRequested = "EVENT_REWARD_REQUESTED_END_OF_SONG_XP";
constexpr const char* kCoinsRequested = "EVENT_REWARD_REQUESTED_END_OF_SONG_COINS";
// Leaving the channel posts what is still due at once.
constexpr const char* kChannelChangeRequested = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kChannelUnloadStarted = "EVENT_GAMEMODE_QBTV_UNLOAD_STARTED";
}  // namespace RewardSequenceEvents

// Hands the end-of-song rewards on in order once the awards are done.
class CGameponentRewardEventSequencer : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentRewardEventSequencer)
public:
    CGameponentRewardEventSequencer() = default;
    ~CGameponentRewardEventSequencer() override;
    CGameponentRewardEventSequencer(const CGameponentRewardEventSequencer&) = delete;
    CGameponentRewardEventSequencer& operator=(const CGameponentRewardEventSequencer&) = delete;

    // Arms the sequence on the awards' end with its three steps, and
    // follows the channel's change and unload.
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    // Finishes a running sequence (ten steps at most), then leaves it
    // stopped and unsubscribed.
    u32 Shutdown() override;
    // A channel change or the channel mode's unload: the rewards still due
    // are posted now, inside the handler, before the channel moves on.
    void FlushSequence(u32 context, u32 kind, u32 reserved, uptr value);

    // The handle the component was initialised with, which the sequence
    // keeps as its owner id.
    uptr GetId() const { return m_uId; }
    CEventSequence& GetSequence() { return m_sequence; }

private:
    void SubscribeFlush(bool on);

    uptr m_uId = 0;
    CEventSequence m_sequence;
    bool m_bFlushSubscribed = false;
};

// What the reward service monitor needs of the rewards dispatcher, which
// lives above the game: whether its last reward send succeeded. Installed
// from the composition root; without one, sends count as healthy.
namespace RewardServiceHooks {
using LastSendSucceededQuery = bool (*)();
void SetLastSendSucceededQuery(LastSendSucceededQuery query);
bool LastSendSucceeded();
// The kill switch's service that makes a failed reward send fatal.
constexpr u32 kRewardsFatalErrorsService = 3;
}  // namespace RewardServiceHooks

// Raises the online-error dialog once when sending rewards has failed; it
// then disables itself for the rest of its life.
class CGameponentRewardServiceMonitor : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentRewardServiceMonitor)
public:
    static constexpr const char* kTitle = "STR_DIALOGOPTION_REWARD_ERROR";
    static constexpr const char* kMessage = "STR_CONNECTIONERROR_REWARD_MESSAGE";
    CGameponentRewardServiceMonitor() = default;
    u32 Update(f32 frameTime) override;
};
