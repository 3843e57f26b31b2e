/*
 * Keeps the per-player parts of a song session: role positions, a difficulty that can change on a
 * schedule, and whether and since when the player is in play. The parts talk through events: a
 * scheduled difficulty switch posts an activation time, which the activation part of the same
 * player picks up. Both listen for the song's start, to restart the peak difficulty and to correct
 * an activation time left from an earlier song. The activation part also owns a receiver for HUD
 * data. Whatever was subscribed is recorded, so that destructors undo exactly that.
 */
#include "game/session/player_data.h"

#include "core/event/event_manager.h"
#include "storage/cloud/cloud_config.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/session/game_time.h"
#include "game/session/player_services.h"
#include "game/session/players.h"

#include <cmath>
#include <limits>

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// The payload lives in this stack frame, so a listener must not keep its address. Most callers
// pass -1 as the index and leave the player pointer to identify the sender.
void PostPlayer(const char* name, i32 index, CPlayer* player) {
    if (!EventsReady()) return;
    CEventDataPlayer payload(index, player);
    EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
}

ISongStartContext* g_pSongStart = nullptr;

}  // namespace

// The classes register in the players unit (game/types/players_unit.cpp).

// ------------------------------------------------------------------ roles

CPlayerDataRoles::CPlayerDataRoles() {
    // -1 marks a role in which the player has no position.
    for (i32& i : m_aiRoleIndices) i = -1;
}

CPlayerDataRoles::CPlayerDataRoles(CPlayer* owner, u32 mask) : CPlayerData(owner), m_uRoleMask(mask) {
    for (i32& i : m_aiRoleIndices) i = -1;
}

void CPlayerDataRoles::SetRoleIndex(u32 role, i32 value) {
    if (role < kRoleCount) m_aiRoleIndices[role] = value;
}

// ------------------------------------------------------------------ difficulty

// Built by name, it listens for the song's start as the player's own does.
CPlayerDataDifficulty::CPlayerDataDifficulty() {
    if (EventsReady())
        m_bSubscribed = EventManager::Instance().Subscribe(
            PlayerEvents::kSongBegin, EventDelegate(this, &CPlayerDataDifficulty::OnSongBegin));
}

CPlayerDataDifficulty::CPlayerDataDifficulty(CPlayer* owner, i32 difficulty)
    : CPlayerData(owner), m_iDifficultyLevel(difficulty), m_iMenuDifficultyLevel(difficulty), m_fLastChangeTime(0.0f) {
    // The unsigned cast covers both ends of the range: -1 becomes 4294967295, so anything outside
    // 0 to 4 sets the slot's saved difficulty to 2. A negative slot is skipped because it would
    // index nothing.
    if (u32(difficulty) >= 5 && owner) {
        const i32 slot = owner->GetPlayerIndex();
        if (slot >= 0) CPlayerServices::Get().SetSavedDifficulty(u32(slot), 2);
    }
    if (EventsReady())
        m_bSubscribed = EventManager::Instance().Subscribe(
            PlayerEvents::kSongBegin, EventDelegate(this, &CPlayerDataDifficulty::OnSongBegin));
}

CPlayerDataDifficulty::~CPlayerDataDifficulty() {
    // The delegate is built again from the same object and method, which is how it is matched with
    // the one subscribed. Without this the manager would go on calling a destroyed component.
    if (m_bSubscribed && EventsReady())
        EventManager::Instance().Unsubscribe(PlayerEvents::kSongBegin,
                                             EventDelegate(this, &CPlayerDataDifficulty::OnSongBegin));
}

void CPlayerDataDifficulty::OnSongBegin(u32, u32, u32, uptr) {
    // Each song starts its peak from the level in force at that moment; Update raises it from
    // there.
    if (m_bPeakTracking) m_iPeakDifficulty = m_iDifficultyLevel;
}

void CPlayerDataDifficulty::SetPeakTracking(bool on) {
    m_bPeakTracking = on ? 1 : 0;
    m_iPeakDifficulty = on ? m_iDifficultyLevel : -1;
}

// Drops the planned switches but keeps the current level. A last change time of -1 stands apart
// from any real song time.
void CPlayerDataDifficulty::Reset() {
    m_uSwitchCount = 0;
    m_fLastChangeTime = -1.0f;
}

// Changes the level at once. With clearSchedule false the planned switches remain and will still
// replace this level when they fall due. The event goes out last, so listeners read the new level
// and change time.
void CPlayerDataDifficulty::Set(i32 difficulty, bool clearSchedule) {
    if (clearSchedule) m_uSwitchCount = 0;
    m_iDifficultyLevel = difficulty;
    m_bChanged = 1;
    if (const CGameTimeRecord* clock = CGameTimeRecord::Get())
        m_fLastChangeTime = clock->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected);
    if (m_pOwner && m_pOwner->PostsEvents()) PostPlayer(PlayerEvents::kChangedDifficulty, -1, m_pOwner);
}

void CPlayerDataDifficulty::Schedule(i32 difficulty, f32 time, bool replace) {
    // Written as a negated comparison so that NaN is refused along with negative times.
    if (!(time >= 0.0f)) return;
    if (replace) m_uSwitchCount = 0;
    // A new switch is compared with the last planned level, or with the current one when nothing
    // is planned, so only real changes use up room. From level 1, a switch to 2 at 10 is stored, 2
    // at 20 is dropped and 3 at 30 is stored. A full schedule drops the newcomer. Nothing is
    // sorted, so callers must add in time order.
    if (m_uSwitchCount) {
        if (m_aSwitches[m_uSwitchCount - 1].difficulty == difficulty || m_uSwitchCount == kMaxSwitches) return;
        m_aSwitches[m_uSwitchCount++] = {difficulty, time};
    } else {
        if (m_iDifficultyLevel == difficulty) return;
        m_aSwitches[0] = {difficulty, time};
        m_uSwitchCount = 1;
    }
}

// Searches from the latest switch back to the first one already reached. With level 1 and switches
// to 2 at 10 and to 3 at 30, time 5 gives 1, time 15 gives 2 and time 30 gives 3. Applied switches
// are gone from the list, so an earlier time gives the present level.
i32 CPlayerDataDifficulty::GetDifficultyAt(f32 t) const {
    for (u32 i = m_uSwitchCount; i-- > 0;)
        if (m_aSwitches[i].time <= t) return m_aSwitches[i].difficulty;
    return m_iDifficultyLevel;
}

void CPlayerDataDifficulty::Update(f32) {
    // A listener of the change (the guitar game type) updates the component
    // again while it posts: that update must not apply the next switch too.
    if (!m_uSwitchCount || m_bApplying) return;
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    // Without a clock the time is 0. Schedule refuses negative times, so no switch can then be
    // due, because the comparison below is strict.
    const f32 now = clock ? clock->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected) : 0.0f;
    // Only the first entry is looked at, so each call applies one switch at most, and two that are
    // due together take two updates.
    if (!(now > m_aSwitches[0].time)) return;
    m_iDifficultyLevel = m_aSwitches[0].difficulty;
    m_bChanged = 1;
    // The applied switch leaves the schedule before anyone hears of it: a
    // listener that updates the difficulty again (the guitar game type does)
    // would otherwise apply the same switch again, without end.
    for (u32 i = 1; i < m_uSwitchCount; ++i) m_aSwitches[i - 1] = m_aSwitches[i];
    --m_uSwitchCount;
    if (clock) m_fLastChangeTime = clock->GetTime();
    m_bApplying = true;
    if (m_pOwner && m_pOwner->PostsEvents()) {
        PostPlayer(PlayerEvents::kChangedDifficulty, -1, m_pOwner);
        if (EventsReady()) {
            // Moves the owner's activation time up to the switch. CPlayerDataActivation hears this
            // event and stores the time directly, without going through SetActivationTime.
            CEventDataSetActivationTime payload;
            payload.m_pPlayer = m_pOwner;
            payload.m_fActivationTime = clock ? clock->GetTime() : 0.0f;
            EventManager::Instance().Post(CEventName(PlayerEvents::kSetActivationTime), SEventArg::Payload(&payload));
        }
    }
    // Posted outside the owner test, so it also goes out for a component with no owner or with one
    // that posts no events.
    PostPlayer(PlayerEvents::kDynamicSwitch, -1, m_pOwner);
    m_bApplying = false;
    if (m_bPeakTracking && m_iDifficultyLevel > m_iPeakDifficulty) m_iPeakDifficulty = m_iDifficultyLevel;
}

// ------------------------------------------------------------------ activation

ISongStartContext* ISongStartContext::Get() { return g_pSongStart; }
// Stores only the pointer, so the installer must keep the context alive until it installs another
// or null. With null installed, SetActivationTime stores its times unchanged.
void ISongStartContext::Install(ISongStartContext* context) { g_pSongStart = context; }

CPlayerDataActivation::CPlayerDataActivation() { Subscribe(); }

CPlayerDataActivation::CPlayerDataActivation(CPlayer* owner) : CPlayerData(owner) { Subscribe(); }

void CPlayerDataActivation::Subscribe() {
    // The song-start lead follows the cloud configuration's "Gameplay"
    // section; a document already held is delivered at once.
    m_bCloudListening = CloudConfig::Main().AddListener(&m_cloud, CCloudConfigValues::kSection);
    if (EventsReady()) {
        // The two subscriptions have separate flags, so if one fails the destructor still removes
        // the other.
        m_bSubscribed = EventManager::Instance().Subscribe(
            PlayerEvents::kSetActivationTime, EventDelegate(this, &CPlayerDataActivation::OnSetActivationTime));
        m_bSongSubscribed = EventManager::Instance().Subscribe(
            PlayerEvents::kSongBegin, EventDelegate(this, &CPlayerDataActivation::OnSongBegin));
    }
}

CPlayerDataActivation::~CPlayerDataActivation() {
    // The listener is a member of this object, so it must be unregistered before the object goes.
    // This does not depend on the event manager being ready.
    if (m_bCloudListening) CloudConfig::Main().RemoveListener(&m_cloud, CCloudConfigValues::kSection);
    if (m_bSubscribed && EventsReady())
        EventManager::Instance().Unsubscribe(PlayerEvents::kSetActivationTime,
                                             EventDelegate(this, &CPlayerDataActivation::OnSetActivationTime));
    if (m_bSongSubscribed && EventsReady())
        EventManager::Instance().Unsubscribe(PlayerEvents::kSongBegin,
                                             EventDelegate(this, &CPlayerDataActivation::OnSongBegin));
    ReleaseHUDReceiver();
}

CPlayerDataActivation* CPlayerDataActivation::CreateAndAttach(CPlayer* player) {
    // A full player gets none: a component it does not list would still
    // hear the activation-time events, with nobody to release it.
    if (!player || player->GetComponentCount() >= CPlayer::kMaxComponents) return nullptr;
    auto* c = PlayerHeap::New<CPlayerDataActivation>(player);
    return player->AddComponent(c) ? c : nullptr;
}

void CPlayerDataActivation::OnSetActivationTime(u32, u32 kind, u32, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
    const IObject* object = reinterpret_cast<const IObject*>(value);
    // The type is checked before the cast, since the event carries only an address. An object of
    // another type is ignored.
    if (!object->GetTypeInfo()->IsKindOf(CEventDataSetActivationTime::s_TypeInfo.NameHash())) return;
    const auto* payload = static_cast<const CEventDataSetActivationTime*>(object);
    // Every activation component hears this event, and only the one whose owner is named takes the
    // time. The extra owner test keeps an unresolved handle from matching a component without an
    // owner.
    if (ResolveHandle(*payload) == m_pOwner && m_pOwner) m_fActivationTime = payload->m_fActivationTime;
}

// Each song's clock starts again from the song's start. A player still in
// play from the song before joins this one at its start: an activation time
// later than the clock was taken in that song, and would keep this song's
// chords up to it from being judged.
void CPlayerDataActivation::OnSongBegin(u32, u32, u32, uptr) {
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    if (!m_bActivated || !clock) return;
    const f32 now = clock->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected);
    // A time of 180 left from the last song becomes 0 if the clock now reads 0. A time at or
    // before the clock is kept.
    if (m_fActivationTime > now) m_fActivationTime = now;
}

void CPlayerDataActivation::SetActivationTime(f32 t) {
    ISongStartContext* context = ISongStartContext::Get();
    ISongStartContext::STrack track;
    // Without a posting owner, a context or a track in load state 3 there is no song start to
    // measure against, so the time is stored as given.
    if (!m_pOwner || !m_pOwner->PostsEvents() || !context || !context->GetCurrentTrack(track) ||
        track.loadState != 3) {
        m_fActivationTime = t;
        return;
    }
    if (track.assetState == 2) {
        if (EventsReady()) {
            CEventDataTrackAssetError payload;
            payload.m_szPath.Assign(track.assetName ? track.assetName : "");
            payload.m_iErrorKind = i32(track.assetValue);
            EventManager::Instance().Post(CEventName(PlayerEvents::kTrackAssetError), SEventArg::Payload(&payload));
        }
        m_fActivationTime = t;
    } else if (track.assetState == 0 && track.hasTiming) {
        const f32 lead = GetSongStartLead();
        const f32 limit = track.songStartTime - lead;
        const i32 timing = context->GetSongStartTimingState();
        // Joining later than the limit, with a slack of 0.1001, misses the start. With a song
        // start of 10 and a lead of 2 the limit is 8: t = 8.05 is still a hit and is stored as it
        // is, while t = 8.5 is a miss and is stored as 10.5. Timing states 3 and 4 count as a hit
        // however late t is.
        if (t - 0.1001f > limit && timing != 3 && timing != 4) {
            PostPlayer(PlayerEvents::kMissedSongStart, -1, m_pOwner);
            m_fActivationTime = t + lead;
        } else {
            PostPlayer(PlayerEvents::kHitSongStart, -1, m_pOwner);
            m_fActivationTime = t;
        }
    } else {
        m_fActivationTime = t;
    }
}

void CPlayerDataActivation::Activate() {
    // An owner that posts no events, or none at all, just gets the flags: no time is taken, and
    // neither m_bAllowed nor an earlier activation is looked at.
    if (!m_pOwner || !m_pOwner->PostsEvents()) {
        m_bActivated = 1;
        m_bActivationChanged = 1;
        return;
    }
    if (m_bActivated || !m_bAllowed) return;
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    SetActivationTime(clock ? clock->GetGameTimeWithOffset(CGameTimeRecord::kLatencyCorrected) : 0.0f);
    m_bActivated = 1;
    m_bActivationChanged = 1;
    // The stored time is checked, not the clock's, because SetActivationTime may have changed it.
    // The largest float and NaN are not usable times, so the plain clock time is tried instead.
    if (m_fActivationTime == std::numeric_limits<f32>::max() || std::isnan(m_fActivationTime))
        SetActivationTime(clock ? clock->GetTime() : 0.0f);
    m_bAutoActivate = 1;
    PostPlayer(PlayerEvents::kActivated, -1, m_pOwner);
}

// For a posting owner a second call does nothing, so the event goes out once per activation.
// Unlike the activation event, it carries the slot index. The activation time itself is left as it
// was.
void CPlayerDataActivation::Deactivate() {
    const bool events = m_pOwner && m_pOwner->PostsEvents();
    if (events && !m_bActivated) return;
    m_bActivated = 0;
    m_bAutoActivate = 0;
    m_bDeactivationChanged = 1;
    if (events) PostPlayer(PlayerEvents::kDeactivated, m_pOwner->GetPlayerIndex(), m_pOwner);
}

void CPlayerDataActivation::CreateHUDReceiver() {
    // The old receiver goes first, so two are never linked to the same data at once.
    ReleaseHUDReceiver();
    m_pReceiver = new CHUDDataReceiver();
    // Deactivate clears this flag, so a new receiver does not bring back a player who was taken
    // out of play. For a posting owner who is already active the call returns at once.
    if (m_bAutoActivate) Activate();
}

void CPlayerDataActivation::ReleaseHUDReceiver() {
    // Deleting null is harmless, and the pointer is cleared afterwards, so this may be called
    // repeatedly, as CreateHUDReceiver and the destructor rely on.
    delete m_pReceiver;
    m_pReceiver = nullptr;
}

// ------------------------------------------------------------------ HUD receiver

CHUDDataReceiver::CHUDDataReceiver() : m_data(kLinkName) {
    const EventDelegate delegate(this, &CHUDDataReceiver::Receive);
    // Through the running mode's listener group when there is one, so the
    // link is switched with the mode's others.
    if (CGameponentSet* set = CGameponentSet::GetCurrent()) {
        // A result of 0 means the group took the link. The group is remembered only then, so the
        // destructor does not try to remove a link that was never added.
        if (set->GetListenerGroup().Add(CGameponent_DataLink(kLinkName, delegate)) == 0)
            m_pGroup = &set->GetListenerGroup();
    } else if (EventsReady()) {
        m_bSubscribed = EventManager::Instance().Subscribe(kLinkName, delegate);
    }
}

CHUDDataReceiver::~CHUDDataReceiver() {
    const EventDelegate delegate(this, &CHUDDataReceiver::Receive);
    CGameponentSet* set = CGameponentSet::GetCurrent();
    // The remembered group may have been destroyed with its mode. Its address is therefore only
    // compared with the current set's group, and is used only when the two match.
    if (m_pGroup && set && &set->GetListenerGroup() == m_pGroup)
        m_pGroup->Remove(CGameponent_DataLink(kLinkName, delegate));
    else if (m_pGroup && EventsReady())
        // The group has gone on without its set: make sure nothing still
        // reaches this object.
        EventManager::Instance().Unsubscribe(kLinkName, delegate);
    if (m_bSubscribed && EventsReady()) EventManager::Instance().Unsubscribe(kLinkName, delegate);
}

void CHUDDataReceiver::Receive(u32 context, u32 kind, u32 reserved, uptr payload) {
    // Counts every delivery before the data is looked at, so the count says nothing about whether
    // the payload was usable.
    ++m_uReceived;
    m_data.Receive(context, kind, reserved, payload);
}

u8 CHUDDataReceiver::GetFlag(i32 slot) const {
    // A slot without a block reads as 0, the same as a block whose flag is clear.
    const CGameponentPerPlayerBase::SBlock* block = m_data.GetBlock(slot);
    return block ? block->m_uFlag : 0;
}

u8 CPlayerDataActivation::GetHUDFlag() const {
    // A missing receiver or owner also gives 0, so callers cannot tell it from a clear flag.
    if (!m_pReceiver || !m_pOwner) return 0;
    return m_pReceiver->GetFlag(m_pOwner->GetPlayerIndex());
}
