/*
 * Builds players out of small data pieces, keeps them in a fixed set of slots and drives them
 * through sessions. The container adds a player piece by piece, records its slot in one ordered
 * list per role, and forwards session start, update, end and sleep calls to the occupied slots.
 * Player operations look up the piece they need and fall back to a neutral answer when it is
 * absent. State changes go out as events, and the container listens to the activation events to
 * keep its own list of activated players. User bindings live in the player services, so they have
 * to be released separately from the players.
 */
#include "game/session/players.h"

#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "core/string/string.h"
#include "game/payload/player_payloads.h"
#include "game/session/player_services.h"
#include "game/session/song_state_machine.h"

#include <atomic>

namespace {

CGamePlayers* g_pPlayers = nullptr;
constexpr u32 kNoUser = CPlayerServices::kNoUser;

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Drops the event when the event manager is not initialised, so players can be made and destroyed
// without one. A null payload posts an empty argument.
void Post(const char* name, IObject* payload) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : SEventArg{});
}

bool SlotInRange(i32 slot) { return slot >= 0 && slot < i32(CGamePlayers::kSlots); }


}  // namespace

namespace PlayerHeap {
// Null while there is no heap manager; otherwise whatever the lookup by name gives.
IAllocPool* Get() {
    HeapManager* heaps = HeapManager::Instance();
    return heaps ? heaps->FindHeap(CGamePlayers::kHeapName) : nullptr;
}
void* Allocate(size_t bytes) {
    // The scope must be open before operator new runs, since it is what directs this thread's
    // allocation to the players' heap.
    CScopedThreadHeap onHeap(Get());
    return ::operator new(bytes);
}
}  // namespace PlayerHeap

// ------------------------------------------------------------------ player

namespace {
// Atomic, so the factory can be set on one thread while another makes a player. It is read once
// per player, so a change affects only players made later.
std::atomic<CPlayerPerformance::Factory> g_performanceFactory{nullptr};
}

void CPlayerPerformance::SetFactory(Factory factory) { g_performanceFactory.store(factory); }
CPlayerPerformance* CPlayerPerformance::Make(CPlayer* owner) {
    const Factory factory = g_performanceFactory.load();
    return factory ? factory(owner) : PlayerHeap::New<CPlayerPerformance>(owner);
}

// Make receives the player while it has no components yet, so a factory may keep the owner pointer
// but would find no index, roles or user through it.
CPlayer::CPlayer(bool events) : m_bEvents(events ? 1 : 0), m_pPerformance(CPlayerPerformance::Make(this)) {}

// The order matters: the performance goes first and its pointer is cleared, then Deactivate runs
// while the activation piece still exists, and only then are the pieces deleted, last added first.
CPlayer::~CPlayer() {
    delete m_pPerformance;
    m_pPerformance = nullptr;
    Deactivate();
    for (u32 i = m_uComponentCount; i-- > 0;) {
        delete m_apComponents[i];
        m_apComponents[i] = nullptr;
    }
    m_uComponentCount = 0;
}

// Takes ownership in every case. A piece that no longer fits is deleted here, so after a false
// answer the caller's pointer must not be used.
bool CPlayer::AddComponent(CPlayerData* component) {
    if (!component) return false;
    if (m_uComponentCount >= kMaxComponents) {
        delete component;
        return false;
    }
    m_apComponents[m_uComponentCount++] = component;
    return true;
}

CPlayerDataActivation* CPlayer::AddActivationData() { return CPlayerDataActivation::CreateAndAttach(this); }

void CPlayer::StartSession(u32 argument) {
    m_bInSession = 1;
    if (m_pPerformance) m_pPerformance->Start(argument);
    const i32 slot = GetPlayerIndex();
    CGamePlayers* players = CGamePlayers::Get();
    // The player's place among the holders of a role, found by its slot number. With guitar
    // players in slots 0 and 2, the one in slot 2 gets 1. It gives -1 without a container or when
    // the slot is not listed.
    auto positionIn = [&](u32 role) -> i32 {
        if (!players) return -1;
        const PodArray<u32>& list = players->GetRoleList(role);
        for (u32 i = 0; i < list.Count(); ++i)
            if (i32(list[i]) == slot) return i32(i);
        return -1;
    };
    if (HasRole(kRoleGuitar)) {
        // Until now the port was the slot number set by AddPlayer; from here it is the place among
        // guitar players. A -1 becomes all bits set, which is the "no port" value.
        if (auto* input = Find<CPlayerDataMenuInput>()) input->m_uInputPort = u32(positionIn(kRoleGuitar));
        if (slot >= 0) {
            const i32 type = GetGuitarType();
            // Types outside 1 to 7 use layout 2, which includes the 0 that GetGuitarType gives for
            // a player without guitar data.
            CPlayerServices::Get().SetGuitarTemplateLayout(u32(slot), (type >= 1 && type <= 7) ? type : 2);
            SetGrip(CPlayerServices::Get().IsLeftyFlipActive(u32(slot)) != 0 ? 1 : 0);
        }
    }
    if (HasRole(kRoleVocals))
        if (auto* mic = Find<CPlayerDataMicrophone>()) mic->m_iMicrophoneIndex = positionIn(kRoleVocals);
}

// Separate from StartSession, so the container can start every player before any HUD receiver is
// made. EndSession does not release the receiver; ReleaseHUDLinks does.
void CPlayer::PostStartSession() {
    if (auto* a = Find<CPlayerDataActivation>()) a->CreateHUDReceiver();
}

void CPlayer::EndSession() {
    if (m_pPerformance) m_pPerformance->End();
    m_bInSession = 0;
}

void CPlayer::Reset() {
    // Pieces are reset before the performance and before the event, so a listener finds them
    // already reset.
    for (u32 i = 0; i < m_uComponentCount; ++i) m_apComponents[i]->Reset();
    if (m_pPerformance) m_pPerformance->Reset();
    if (m_bEvents) {
        CEventDataPlayer payload(GetPlayerIndex(), nullptr);
        Post(PlayerEvents::kReset, &payload);
    }
}

void CPlayer::InGameReset() {
    if (m_pPerformance) m_pPerformance->InGameReset();
    if (!m_bEvents) return;
    CEventDataPlayer payload(GetPlayerIndex(), nullptr);
    Post(PlayerEvents::kInGameReset, &payload);
}

// Resets only the performance. The pieces stay as they are, so the difficulty just chosen is not
// reset along with the score.
void CPlayer::DifficultyChangeReset() {
    if (m_pPerformance) m_pPerformance->Reset();
    if (!m_bEvents) return;
    CEventDataPlayer payload(GetPlayerIndex(), nullptr);
    Post(PlayerEvents::kDifficultyChangeReset, &payload);
}

void CPlayer::Update(f32 time) {
    // The pieces are updated even during a pause, because their Update clears the one-update flags
    // such as the grip and activation changes.
    for (u32 i = 0; i < m_uComponentCount; ++i) m_apComponents[i]->Update(time);
    // A paused song keeps its performance where it stood.
    const CSongStateMachine* machine = CSongStateMachine::Get();
    if (machine && machine->GetCurrentIndex() == SongStates::kPaused) return;
    if (m_pPerformance) m_pPerformance->Update(time);
}

i32 CPlayer::GetPlayerIndex() const {
    const auto* c = Find<CPlayerDataPlayerIndex>();
    return c ? c->m_iPlayerIndex : -1;
}

i32 CPlayer::GetRoleIndex(u32 role) const {
    const auto* c = Find<CPlayerDataRoles>();
    return c ? c->GetRoleIndex(role) : -1;
}

u32 CPlayer::GetRoleMask() const {
    const auto* c = Find<CPlayerDataRoles>();
    return c ? c->m_uRoleMask : 0;
}

bool CPlayer::HasRole(u32 role) const { return HasRoleBit(role, GetRoleMask()); }

// Gives the lowest-numbered role that is in both masks. A player with guitar and vocals has mask
// 6; asked with mask 12, the common part is 4 and the answer is role 2. On false, out is left
// untouched.
bool CPlayer::FindFirstRole(u32 mask, u32& out) const {
    const u32 both = GetRoleMask() & mask;
    for (u32 r = 0; r < kRoleCount; ++r)
        if (HasRoleBit(r, both)) {
            out = r;
            return true;
        }
    return false;
}

i32 CPlayer::GetInputPort() const {
    const auto* c = Find<CPlayerDataMenuInput>();
    // The "no port" value of all bits set reads as -1 here, the same answer as for a player
    // without the piece.
    return c ? i32(c->m_uInputPort) : -1;
}

i32 CPlayer::GetDifficulty() const {
    const auto* c = Find<CPlayerDataDifficulty>();
    return c ? c->m_iDifficultyLevel : -1;
}

i32 CPlayer::GetMenuDifficulty() const {
    const auto* c = Find<CPlayerDataDifficulty>();
    return c ? c->m_iMenuDifficultyLevel : -1;
}

void CPlayer::SetMenuDifficulty(i32 difficulty) {
    auto* c = Find<CPlayerDataDifficulty>();
    // The unsigned comparison also rejects negative values: -1 becomes 4294967295, which is above
    // 4. An unchanged choice returns here too, so it neither clears the schedule nor writes the
    // saved setting.
    if (!c || c->m_iMenuDifficultyLevel == difficulty || u32(difficulty) > 4) return;
    c->m_iMenuDifficultyLevel = difficulty;
    c->Set(difficulty, true);
    const i32 slot = GetPlayerIndex();
    if (slot >= 0) CPlayerServices::Get().SetSavedDifficulty(u32(slot), difficulty);
}

void CPlayer::SetDifficulty(i32 difficulty, bool clearSchedule) {
    if (auto* c = Find<CPlayerDataDifficulty>()) c->Set(difficulty, clearSchedule);
}

// Unlike SetMenuDifficulty, this compares with the level in force and does not write the saved
// setting for the slot.
void CPlayer::ReportDifficultyChanged(i32 difficulty) {
    if (difficulty < 0 || difficulty > 4 || difficulty == GetDifficulty()) return;
    SetDifficulty(difficulty, true);
}

void CPlayer::ScheduleDifficulty(i32 difficulty, f32 time, bool replace) {
    if (auto* c = Find<CPlayerDataDifficulty>()) c->Schedule(difficulty, time, replace);
}

f32 CPlayer::GetLastDifficultyChangeTime() const {
    const auto* c = Find<CPlayerDataDifficulty>();
    return c ? c->m_fLastChangeTime : -1.0f;
}

i32 CPlayer::GetGuitarType() const {
    const auto* c = Find<CPlayerDataGuitarInfo>();
    return c ? c->m_iGuitarType : 0;
}

i32 CPlayer::GetGrip() const {
    const auto* c = Find<CPlayerDataGuitarInfo>();
    return c ? c->m_iGrip : 0;
}

bool CPlayer::IsGripChanged() const {
    const auto* c = Find<CPlayerDataGuitarInfo>();
    return c && c->m_bGripChanged;
}

void CPlayer::SetGrip(i32 grip) {
    auto* c = Find<CPlayerDataGuitarInfo>();
    if (!c) return;
    // The comparison must come before the new grip is stored. The flag lasts until the next Update
    // of the guitar piece, and a second call with the same grip before then clears it again.
    c->m_bGripChanged = c->m_iGrip != grip ? 1 : 0;
    c->m_iGrip = grip;
    CEventDataGuitarPlayer payload;
    payload.m_pPlayer = this;
    payload.m_iGuitarIndex = -1;
    // Sent even when the grip is unchanged and whatever m_bEvents says. The payload names the
    // player by pointer, with -1 as the guitar index.
    Post(PlayerEvents::kHandednessUpdated, &payload);
}

bool CPlayer::IsActivated() const {
    const auto* c = Find<CPlayerDataActivation>();
    return c && c->m_bActivated;
}

void CPlayer::Activate() {
    if (auto* c = Find<CPlayerDataActivation>()) c->Activate();
}

void CPlayer::SetLocalMultiplayer(i32 value) {
    // Only 1 switches it on; any other value, such as 2 or -1, switches it off.
    if (auto* c = Find<CPlayerDataActivation>()) c->m_bLocalMultiplayer = value == 1 ? 1 : 0;
}

bool CPlayer::IsLocalMultiplayer() const {
    const auto* c = Find<CPlayerDataActivation>();
    return c && c->m_bLocalMultiplayer;
}

void CPlayer::Deactivate() {
    // A player without the activation piece sends nothing from here. The destructor also comes
    // through this call, so listeners may receive a player that is being destroyed.
    if (auto* c = Find<CPlayerDataActivation>()) c->Deactivate();
    if (auto* r = Find<CPlayerDataRemote>()) r->Reset();
}

void CPlayer::SetActivationTime(f32 t) {
    if (auto* c = Find<CPlayerDataActivation>()) c->SetActivationTime(t);
}

f32 CPlayer::GetActivationTime() const {
    const auto* c = Find<CPlayerDataActivation>();
    return c ? c->m_fActivationTime : 0.0f;
}

void CPlayer::SetAutoActivate(i32 value) {
    if (auto* c = Find<CPlayerDataActivation>()) c->m_bAutoActivate = value == 1 ? 1 : 0;
}

bool CPlayer::WasJustDeactivated() const {
    const auto* c = Find<CPlayerDataActivation>();
    return c && c->m_bDeactivationChanged;
}

u32 CPlayer::GetUserID() const {
    const auto* c = Find<CPlayerDataUserID>();
    return c ? c->m_uHomeUser : kNoUser;
}

u32 CPlayer::GetCurrentUserID() const {
    const auto* c = Find<CPlayerDataUserID>();
    return c ? c->m_uCurrentUser : kNoUser;
}

void CPlayer::SetCurrentUserID(u32 user) {
    if (auto* c = Find<CPlayerDataUserID>()) c->m_uCurrentUser = user;
}

u64 CPlayer::CopyUserID() const {
    const auto* c = Find<CPlayerDataUserID>();
    return c ? c->m_uOnlineId : 0;
}

void CPlayer::SetOnlineUserID(u64 id) {
    if (auto* c = Find<CPlayerDataUserID>()) c->m_uOnlineId = id;
}

bool CPlayer::IsLocal() const {
    const auto* r = Find<CPlayerDataRemote>();
    // A player without the remote piece counts as local.
    return !r || r->m_bRemote == 0;
}

namespace {
// Held without ownership: whoever installs a state must install null, or another one, before
// destroying it.
INoteSessionState* g_pNoteSession = nullptr;
}
INoteSessionState* INoteSessionState::Get() { return g_pNoteSession; }
void INoteSessionState::Install(INoteSessionState* state) { g_pNoteSession = state; }

// Answers true at once for premium show states 1 to 3 or a set notes flag, without looking at the
// track. Otherwise the track must be loaded and at least one of the player's roles must have
// something in it.
bool CPlayer::HasNotesToPlay() const {
    if (INoteSessionState* session = INoteSessionState::Get()) {
        const u32 show = session->GetPremiumShowState();
        if ((show >= 1 && show <= 3) || session->IsNotesFlagSet()) return true;
    }
    CTrackNoteData* track = m_pPerformance ? m_pPerformance->GetCurrentTrackData() : nullptr;
    if (!track || !track->IsLoaded()) return false;
    // Only guitar and vocals have counts. The other roles give 0, so a player holding just those
    // has notes only through the session state above.
    auto countFor = [track](u32 role) -> u32 {
        if (role == kRoleGuitar) return track->GetGemCount();
        if (role == kRoleVocals) return track->GetPhraseCount();
        return 0;
    };
    bool first = true;
    for (u32 r = 0; r < kRoleCount; ++r) {
        if (!HasRole(r)) continue;
        u32 count = countFor(r);
        // Only the player's first role can trigger the refresh, so it happens at most once per
        // call; later roles read the already refreshed counts. With guitar and vocals and no gems,
        // the track is refreshed, gems are counted again, and then phrases are checked.
        if (first && count == 0) {
            // The data may not have been counted yet: once, then again.
            track->Refresh();
            count = countFor(r);
        }
        first = false;
        if (count > 0) return true;
    }
    return false;
}

void CPlayer::SendToSleep() {
    // Set before the event and also when events are off, so a listener that asks the player finds
    // it asleep.
    m_bAsleep = 1;
    if (!m_bEvents) return;
    if (HasRole(kRoleVocals)) {
        Post(PlayerEvents::kVocalWindowExit, nullptr);
    } else {
        // The index is -1 on purpose of the lookup order: ResolveHandle takes the pointer first
        // and needs the index only when there is none.
        CEventDataPlayer payload(-1, this);
        Post(PlayerEvents::kSentToSleep, &payload);
    }
}

void CPlayer::WakeUp() {
    m_bAsleep = 0;
    if (!m_bEvents) return;
    if (HasRole(kRoleVocals)) {
        Post(PlayerEvents::kVocalWindowEnter, nullptr);
    } else {
        CEventDataPlayer payload(-1, this);
        Post(PlayerEvents::kWokenUp, &payload);
    }
}

// ------------------------------------------------------------------ payloads

CPlayer* ResolveHandle(const CEventDataPlayer& payload) {
    if (payload.m_pPlayer) return payload.m_pPlayer;
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerChecked(payload.m_iPlayerIndex) : nullptr;
}

// The default stands for a missing player only. A player that is found but has no roles piece
// answers -1.
i32 PlayerRef::GetRoleIndex() const {
    const CPlayer* p = player;
    if (!p) {
        CGamePlayers* players = CGamePlayers::Get();
        p = players ? players->GetPlayerChecked(index) : nullptr;
        if (!p) return defaultValue;
    }
    return p->GetRoleIndex(kRoleGuitar);
}

namespace PlayerPayload {
i32 GetPlayerIndex(const CEventDataPlayer& payload) {
    return payload.m_pPlayer ? payload.m_pPlayer->GetPlayerIndex() : payload.m_iPlayerIndex;
}
i32 GetRole(const CEventDataPlayer& payload, u32 role) {
    // A payload that carries only an index gives -1 here; it is not looked up in the container.
    return payload.m_pPlayer ? payload.m_pPlayer->GetRoleIndex(role) : -1;
}
}  // namespace PlayerPayload

// ------------------------------------------------------------------ container

CGamePlayers::CGamePlayers() {
    // Nothing subscribes later, so a container made before the event manager is ready never fills
    // its activated list. The flag makes the destructor unsubscribe only what was subscribed.
    if (EventsReady()) {
        EventManager& events = EventManager::Instance();
        events.Subscribe(PlayerEvents::kActivated, EventDelegate(this, &CGamePlayers::OnPlayerActivated));
        events.Subscribe(PlayerEvents::kDeactivated, EventDelegate(this, &CGamePlayers::OnPlayerDeactivated));
        events.Subscribe(PlayerEvents::kUserSigningOut, EventDelegate(this, &CGamePlayers::OnUserSigningOut));
        m_bSubscribed = true;
    }
}

CGamePlayers::~CGamePlayers() {
    // Unsubscribing comes before the players are deleted, so the deactivations their destructors
    // cause no longer call into this container.
    if (m_bSubscribed && EventsReady()) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(PlayerEvents::kActivated, EventDelegate(this, &CGamePlayers::OnPlayerActivated));
        events.Unsubscribe(PlayerEvents::kDeactivated, EventDelegate(this, &CGamePlayers::OnPlayerDeactivated));
        events.Unsubscribe(PlayerEvents::kUserSigningOut, EventDelegate(this, &CGamePlayers::OnUserSigningOut));
    }
    // Players still present go with the container.
    for (u32 s = 0; s < kSlots; ++s) {
        delete m_apSlots[s];
        m_apSlots[s] = nullptr;
    }
    // The services outlive a game's players: the next container (a reset
    // game's) must not find this one's users bound, slot 0's included.
    for (u32 s = 0; s < kSlots; ++s) CPlayerServices::Get().ReleasePlayerUser(s);
}

CGamePlayers* CGamePlayers::Get() { return g_pPlayers; }

CGamePlayers* CGamePlayers::Create() {
    // The old container must go first: its destructor releases the user bindings of all slots,
    // which would wipe those of a new container already in use.
    Destroy();
    g_pPlayers = new CGamePlayers();
    return g_pPlayers;
}

void CGamePlayers::Destroy() {
    CGamePlayers* p = g_pPlayers;
    // Cleared before the delete, so code reached from the players' destructors gets null from Get
    // instead of a half-destroyed container.
    g_pPlayers = nullptr;
    delete p;
}

CPlayer* CGamePlayers::AddPlayer(i32 slot, u32 roleMask, u32 userId) {
    if (!SlotInRange(slot)) return nullptr;
    // Replacing a player goes through removal, so the old one is destroyed,
    // uncounted and taken off its role lists.
    if (m_apSlots[slot]) RemovePlayer(slot);
    CPlayerServices& services = CPlayerServices::Get();
    auto* player = PlayerHeap::New<CPlayer>(true);
    m_apSlots[slot] = player;
    ++m_uPlayerCount;
    if (!m_bHasPlayers) m_bHasPlayers = 1;

    player->AddComponent(PlayerHeap::New<CPlayerDataPlayerIndex>(player, slot));
    auto* roles = PlayerHeap::New<CPlayerDataRoles>(player, roleMask);
    player->AddComponent(roles);
    for (u32 r = 0; r < kRoleCount; ++r) {
        if (!HasRoleBit(r, roleMask)) continue;
        // The index is the list length before the slot is appended: the first guitar player gets
        // 0, the second 1. Mask bits from kRoleCount up stay in the mask but have no list.
        roles->SetRoleIndex(r, i32(m_aRoles[r].Count()));
        m_aRoles[r].PushBack(u32(slot));
    }
    auto* input = PlayerHeap::New<CPlayerDataMenuInput>(player);
    input->m_uInputPort = u32(slot);
    player->AddComponent(input);
    player->AddComponent(PlayerHeap::New<CPlayerDataDifficulty>(player, services.GetSavedDifficulty(u32(slot))));
    const u64 onlineId = services.GetOnlineUserId(userId);
    player->AddComponent(PlayerHeap::New<CPlayerDataUserID>(player, userId, userId, onlineId));
    player->AddActivationData();
    if (HasRoleBit(kRoleGuitar, roleMask)) {
        // Needs the role index assigned in the loop above, because the default guitar type depends
        // on the place among guitar players and not on the slot.
        const i32 p = roles->GetRoleIndex(kRoleGuitar);
        player->AddComponent(PlayerHeap::New<CPlayerDataGuitarInfo>(player, services.GetDefaultGuitarType(u32(p)), 0));
    }
    if (HasRoleBit(kRoleVocals, roleMask)) player->AddComponent(PlayerHeap::New<CPlayerDataMicrophone>(player));
    // Rewards go only to the primary user's player, and only with a valid online id; 0 is the
    // invalid one.
    if (userId == services.GetPrimaryUser() && onlineId != 0)
        if (CPlayerData* rewards = services.CreateRewardSystem(player)) player->AddComponent(rewards);
    player->AddComponent(PlayerHeap::New<CPlayerDataRemote>(player));

    // The built-in services bind only a free slot and ignore the "no user" handle. To change the
    // user of a bound slot, release it first, as SetPlayerUser does.
    services.AssignUserToPlayer(u32(slot), userId);
    if (services.ArePlayerSettingsLoaded()) {
        const i32 lefty = services.IsLeftyFlip(u32(slot));
        services.SetGuitarTemplateLefty(u32(slot), lefty != 0);
        // The piece is checked first because a player without guitar data has no grip. The
        // handedness event from SetGrip finds the player already complete and in its slot.
        if (player->Find<CPlayerDataGuitarInfo>()) player->SetGrip(lefty != 0 ? 1 : 0);
    }
    return player;
}

// Each present record becomes one player. A record with both guitar and vocals is handled as
// guitar. When no user is found, or neither role is required, a guest user is made for the slot.
void CGamePlayers::AddLocalPlayers(u32 mode, const SPlayerSetupRecord records[kSlots]) {
    if (!records) return;
    CPlayerServices& services = CPlayerServices::Get();
    for (u32 slot = 0; slot < kSlots; ++slot) {
        const SPlayerSetupRecord& rec = records[slot];
        if (!rec.present) continue;
        const u32 mask = rec.requiredRoleMask;
        const bool guitar = HasRoleBit(kRoleGuitar, mask);
        const bool vocals = HasRoleBit(kRoleVocals, mask);
        u32 user = kNoUser;
        if (guitar) {
            // In mode 1 only slot 0 may hold a guitar player; a guitar record in another slot is
            // skipped altogether.
            if (mode == 1 && slot != 0) continue;
            user = services.GetPlayerUser(slot);
        } else if (vocals) {
            user = services.FindMicrophoneUser(slot);
        }
        const bool guest = (!guitar && !vocals) || user == kNoUser;
        if (guest) {
            CFixedString<32> name;
            if (slot == 0) {
                name.Format("Guest%d", 0);
            } else {
                // Translations are outside text: they format only through
                // the checked path.
                const char* key = slot == 1 ? "STR_PLAYER_GUEST" : "STR_PLAYER_SINGER";
                const char* text = services.Translate(key);
                // A missing translation shows the key itself. The name is cut to what the fixed
                // 32-character string can take by its own formatting, and the number shown is the
                // slot.
                PlayerText::FormatWithNumber(name, text ? text : key, i32(slot));
            }
            user = services.AddGuestUser(name.c_str());
        }
        CPlayer* player = AddPlayer(i32(slot), mask, user);
        if (!player) continue;
        // Only guests get a pending controller or microphone here; a user found through the
        // services already belongs to the slot.
        if (guest && guitar) {
            services.AssignPendingController();
        } else if (guest && vocals) {
            services.AttachMicrophone(slot);
        }
        if (guitar) player->SetMenuDifficulty(services.GetSavedDifficulty(slot));
    }
}

// Makes each player's stored index equal to its place in the role list again. Call it after every
// removal from the list.
void CGamePlayers::RenumberRole(u32 role) {
    const PodArray<u32>& list = m_aRoles[role];
    for (u32 i = 0; i < list.Count(); ++i)
        if (CPlayer* p = m_apSlots[list[i]])
            if (auto* roles = p->Find<CPlayerDataRoles>()) roles->SetRoleIndex(role, i32(i));
}

// Does nothing for an empty or out-of-range slot, which lets RemoveAllPlayers walk all slots.
void CGamePlayers::RemovePlayer(i32 slot) {
    if (!SlotInRange(slot) || !m_apSlots[slot]) return;
    CPlayer* player = m_apSlots[slot];
    if (m_uPlayerCount) --m_uPlayerCount;
    if (m_uPlayerCount == 0) m_bHasPlayers = 0;
    // The mask decides which lists are searched, so it must still be the one the player was added
    // with; changing it on a placed player would leave its slot in a list.
    const u32 mask = player->GetRoleMask();
    for (u32 r = 0; r < kRoleCount; ++r) {
        if (!HasRoleBit(r, mask)) continue;
        PodArray<u32>& list = m_aRoles[r];
        for (u32 i = 0; i < list.Count(); ++i)
            if (i32(list[i]) == slot) {
                // With guitar slots 0, 1, 2 and slot 1 removed, the list becomes 0, 2, and
                // renumbering changes slot 2's index from 2 to 1.
                list.EraseAt(i);
                break;
            }
        // The players behind it moved up one place in the role.
        RenumberRole(r);
    }
    // Slot 0 keeps its user binding when its player is removed; only the container's destructor or
    // SetPlayerUser releases it.
    if (slot != 0) CPlayerServices::Get().ReleasePlayerUser(u32(slot));
    // The slot is emptied and the activated list cleaned before the delete, so neither holds a
    // dangling pointer while the destructor sends its events.
    m_apSlots[slot] = nullptr;
    RemoveFromActivated(player);
    delete player;
}

void CGamePlayers::RemoveAllPlayers() {
    for (i32 s = 0; s < i32(kSlots); ++s) RemovePlayer(s);
}

void CGamePlayers::ResetAllPlayers() {
    for (i32 s = 0; s < i32(kSlots); ++s) ResetPlayer(s);
}

void CGamePlayers::ResetPlayer(i32 slot) {
    if (CPlayer* player = GetPlayerChecked(slot)) player->Reset();
}

void CGamePlayers::SetPlayerUser(i32 slot, u32 userId) {
    CPlayer* player = GetPlayerChecked(slot);
    if (!player) return;
    player->SetCurrentUserID(userId);
    // The release is required, since the built-in assignment leaves a bound slot alone. The home
    // user in the player is not changed.
    CPlayerServices::Get().ReleasePlayerUser(u32(slot));
    CPlayerServices::Get().AssignUserToPlayer(u32(slot), userId);
}

void CGamePlayers::DeactivateAllPlayers() {
    for (CPlayer* p : m_apSlots)
        if (p) p->Deactivate();
}

CPlayer* CGamePlayers::GetPlayerChecked(i32 slot) const { return SlotInRange(slot) ? m_apSlots[slot] : nullptr; }

CPlayer* CGamePlayers::GetPlayerForRole(u32 role, u32 n) const {
    if (role >= kRoleCount || n >= m_aRoles[role].Count()) return nullptr;
    return GetPlayerChecked(i32(m_aRoles[role][n]));
}

CPlayer* CGamePlayers::FindPlayerByUserID(u32 user) const {
    for (CPlayer* p : m_apSlots)
        if (p && p->GetUserID() == user) return p;
    return nullptr;
}

// Searches from the last slot down, while GetPlayerByCurrentUser searches from the first up. If
// slots 0 and 2 share a user, this one finds slot 2 and the other slot 0.
CPlayer* CGamePlayers::FindPlayerByCurrentUser(u32 user) const {
    for (i32 s = kSlots; s-- > 0;)
        if (m_apSlots[s] && m_apSlots[s]->GetCurrentUserID() == user) return m_apSlots[s];
    return nullptr;
}

CPlayer* CGamePlayers::GetPlayerByCurrentUser(u32 user) const {
    for (CPlayer* p : m_apSlots)
        if (p && p->GetCurrentUserID() == user) return p;
    return nullptr;
}

CPlayer* CGamePlayers::FindPlayerByInputPort(i32 port) const {
    for (CPlayer* p : m_apSlots)
        if (p && p->GetInputPort() == port) return p;
    return nullptr;
}

u32 CGamePlayers::GetUserIDInSlot(i32 slot) const {
    const CPlayer* p = GetPlayerChecked(slot);
    return p ? p->GetUserID() : kNoUser;
}

// Counts from the activated list, which the activation events fill, and not from the slots. A
// sleeping player still counts while it is activated.
u32 CGamePlayers::CountActivePlayersInRole(u32 role) const {
    u32 n = 0;
    for (u32 i = 0; i < m_uActivatedCount; ++i)
        if (m_apActivated[i]->HasRole(role)) ++n;
    return n;
}

u32 CGamePlayers::CountSleepingPlayers() const {
    u32 n = 0;
    for (CPlayer* p : m_apSlots)
        if (p && p->IsAsleep()) ++n;
    return n;
}

u32 CGamePlayers::CountSleepingPlayersInRole(u32 role) const {
    u32 n = 0;
    for (CPlayer* p : m_apSlots)
        if (p && p->IsAsleep() && p->HasRole(role)) ++n;
    return n;
}

bool CGamePlayers::IsPlayerAsleep(i32 slot) const {
    const CPlayer* p = GetPlayerChecked(slot);
    return p && p->IsAsleep();
}

i32 CGamePlayers::FindFirstOccupiedSlot() const {
    for (i32 s = 0; s < i32(kSlots); ++s)
        if (m_apSlots[s]) return s;
    return kEnd;
}

bool CGamePlayers::IsPlayerLocal(i32 slot) const {
    const CPlayer* p = GetPlayerChecked(slot);
    // An empty or out-of-range slot counts as local.
    return !p || p->IsLocal();
}

// Start with a negative slot and continue until kEnd. With players in slots 0 and 2, Next(-1)
// gives 0, Next(0) gives 2 and Next(2) gives kEnd.
i32 CGamePlayers::Next(i32 slot) const {
    if (slot >= 2) return kEnd;
    for (i32 s = slot < 0 ? 0 : slot + 1; s < i32(kSlots); ++s)
        if (m_apSlots[s]) return s;
    return kEnd;
}

i32 CGamePlayers::Previous(i32 slot) const {
    // Slots above kSlots are clamped, so any large value starts the search at the last slot. The
    // end answer is -1 here, not kEnd.
    for (i32 s = (slot > i32(kSlots) ? i32(kSlots) : slot) - 1; s >= 0; --s)
        if (m_apSlots[s]) return s;
    return -1;
}

void CGamePlayers::StartSession(u32 argument) {
    for (CPlayer* p : m_apSlots)
        if (p) p->StartSession(argument);
}

void CGamePlayers::PostStartSession() {
    for (CPlayer* p : m_apSlots)
        if (p) p->PostStartSession();
}

void CGamePlayers::Update(f32 time) {
    for (CPlayer* p : m_apSlots)
        if (p) p->Update(time);
}

void CGamePlayers::EndSession() {
    for (CPlayer* p : m_apSlots)
        if (p) p->EndSession();
}

void CGamePlayers::ReleaseHUDLinks() {
    for (CPlayer* p : m_apSlots)
        if (p)
            if (auto* a = p->Find<CPlayerDataActivation>()) a->ReleaseHUDReceiver();
}

void CGamePlayers::SendPlayerToSleep(i32 slot) {
    CPlayer* p = GetPlayerChecked(slot);
    if (p && p->IsActivated()) p->SendToSleep();
}

// The mask names the roles that stay awake: every activated player with none of them is put to
// sleep. Mask 2 spares guitar players, and mask 0 spares nobody. SendRoleToSleep takes a role
// number instead.
void CGamePlayers::SendPlayersToSleep(u32 mask) {
    for (CPlayer* p : m_apSlots)
        if (p && p->IsActivated() && (p->GetRoleMask() & mask) == 0) p->SendToSleep();
}

void CGamePlayers::SendRoleToSleep(u32 role) {
    for (CPlayer* p : m_apSlots)
        if (p && p->IsActivated() && p->HasRole(role)) p->SendToSleep();
}

void CGamePlayers::WakePlayer(i32 slot) {
    CPlayer* p = GetPlayerChecked(slot);
    if (p && p->IsAsleep()) p->WakeUp();
}

void CGamePlayers::WakeAllPlayers() {
    for (CPlayer* p : m_apSlots)
        if (p && p->IsAsleep()) p->WakeUp();
}

void CGamePlayers::RemoveFromActivated(CPlayer* player) {
    for (u32 i = 0; i < m_uActivatedCount; ++i) {
        if (m_apActivated[i] != player) continue;
        // Later entries move down one place, which keeps the activation order and leaves no gap
        // for the loops that run up to the count.
        for (u32 j = i + 1; j < m_uActivatedCount; ++j) m_apActivated[j - 1] = m_apActivated[j];
        m_apActivated[--m_uActivatedCount] = nullptr;
        return;
    }
}

namespace {
const CEventDataPlayer* AsPlayerPayload(u32 kind, uptr value) {
    // The value is a pointer only for the two payload kinds, so the kind must be checked before
    // the cast. The type check then rejects payloads of other classes.
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return nullptr;
    const IObject* o = reinterpret_cast<const IObject*>(value);
    return o->GetTypeInfo()->IsKindOf(CEventDataPlayer::s_TypeInfo.NameHash()) ? static_cast<const CEventDataPlayer*>(o)
                                                                              : nullptr;
}
}  // namespace

void CGamePlayers::OnPlayerActivated(u32, u32 kind, u32, uptr value) {
    const CEventDataPlayer* payload = AsPlayerPayload(kind, value);
    if (!payload) return;
    CPlayer* resolved = ResolveHandle(*payload);
    if (!resolved) return;
    // The player is fetched again through its slot, so only a player held by this container enters
    // the list. The checks below ignore a full list and a repeated activation.
    CPlayer* player = GetPlayerChecked(resolved->GetPlayerIndex());
    if (!player || m_uActivatedCount >= kSlots) return;
    for (u32 i = 0; i < m_uActivatedCount; ++i)
        if (m_apActivated[i] == player) return;
    m_apActivated[m_uActivatedCount++] = player;
}

void CGamePlayers::OnPlayerDeactivated(u32, u32 kind, u32, uptr value) {
    const CEventDataPlayer* payload = AsPlayerPayload(kind, value);
    if (!payload) return;
    // The deactivating player itself, even while it is being removed.
    if (payload->m_pPlayer) {
        RemoveFromActivated(payload->m_pPlayer);
        return;
    }
    if (CPlayer* p = GetPlayerChecked(PlayerPayload::GetPlayerIndex(*payload))) RemoveFromActivated(p);
}

void CGamePlayers::OnUserSigningOut(u32, u32, u32, uptr value) {
    // This event carries the user handle itself as its value, not a payload object.
    const u32 user = u32(value);
    if (!CPlayerServices::Get().IsProfileUser(user)) return;
    CPlayer* p = FindPlayerByCurrentUser(user);
    if (!p) return;
    // Puts the player back on its home user and rebinds the slot to it. One event restores one
    // player, the one in the highest slot with that current user.
    SetPlayerUser(p->GetPlayerIndex(), p->GetUserID());
}
