/*
 * Owns the HUD's views, components, render slots and movie and drives them through their lifetime
 * and each frame. Initialise loads the configurations and builds the views and components, and
 * Activate then loads the movie and subscribes to the highway events. Those events do not touch
 * the slots themselves: they queue requests, which the next running Update drains before it works
 * out whether the HUD counts as active and advances views, components and movie. Shutdown releases
 * components and configurations but keeps the views for a later Initialise. The archive methods at
 * the end are polled by callers that wait for loads and unloads.
 */
#include "hud/hud_system.h"

#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/util/event_table.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "hud/hud_movie.h"
#include "hud/hud_render_sync.h"
#include "hud/owners/catcher_view_owner.h"
#include "hud/owners/custom_guitar_highway_owner.h"
#include "hud/owners/guitar_highway_owner.h"
#include "hud/views/hud_game_link.h"

#include <cstdlib>
#include <cstring>

namespace {

// Set by Create and cleared by the destructor. The pointer to the movie layer below is borrowed:
// nothing here deletes it, and each use checks it for null.
CHUDSystem* g_pSystem = nullptr;
IHUDMovieLayer* g_pMovies = nullptr;

// Null until the event manager is initialised, so a post made before that is dropped silently.
EventManager* Events() {
    EventManager& e = EventManager::Instance();
    return e.IsInitialised() ? &e : nullptr;
}

void PostNone(const char* name) {
    if (EventManager* e = Events()) e->Post(CEventName(name), EventArgNone);
}

// The guitar-role index of an event's player, -1 when it has none.
i32 GuitarRoleOf(u32 kind, uptr value) {
    const CEventDataPlayer* p = PayloadAs<CEventDataPlayer>(kind, value);
    if (!p) return -1;
    CPlayer* player = ResolveHandle(*p);
    if (!player || !player->HasRole(kRoleGuitar)) return -1;
    // A result of -1 may still end up in a slot request; Assign and Unassign ignore roles other
    // than 0 and 1.
    return player->GetRoleIndex(kRoleGuitar);
}

bool HasActivatedGuitarPlayer(i32 role) {
    CGamePlayers* players = CGamePlayers::Get();
    // The sign is tested before the cast, since -1 as a u32 would ask for player 4294967295.
    CPlayer* player = players && role >= 0 ? players->GetPlayerForRole(kRoleGuitar, u32(role)) : nullptr;
    return player && player->IsActivated();
}

// The "HUD" heap on the thread's heap stack and "HUDGPU" on its GPU stack
// for the HUD's own allocations; each popped only when it was pushed.
class CHUDHeapScope {
public:
    CHUDHeapScope() {
        HeapManager* heaps = HeapManager::Instance();
        if (!heaps) return;
        if (IAllocPool* hud = heaps->FindHeap(CHUDSystem::kHeapName)) {
            heaps->PushThreadHeap(hud);
            m_bPushed = true;
        }
        if (IAllocPool* gpu = heaps->FindHeap(CHUDSystem::kGpuHeapName)) {
            heaps->PushThreadGpuHeap(gpu);
            m_bGpuPushed = true;
        }
    }
    ~CHUDHeapScope() {
        HeapManager* heaps = HeapManager::Instance();
        if (!heaps) return;
        if (m_bGpuPushed) heaps->PopThreadGpuHeap();
        if (m_bPushed) heaps->PopThreadHeap();
    }

private:
    bool m_bPushed = false;
    bool m_bGpuPushed = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Component list

CHUDComponentList::~CHUDComponentList() {
    std::free(m_pFree);
    std::free(m_pEntries);
}

// Capacity goes 0, 16, 24, 36 and so on, half as much again each time up to kMaxCapacity. When an
// allocation fails the old arrays stay in place and the capacity is unchanged, which is how Append
// notices the failure.
void CHUDComponentList::Grow() {
    u32 capacity = m_uCapacity < 2 ? 16 : m_uCapacity + m_uCapacity / 2;
    if (capacity > kMaxCapacity) capacity = kMaxCapacity;
    auto* entries = static_cast<SEntry*>(std::calloc(capacity, sizeof(SEntry)));
    auto* free = static_cast<u16*>(std::calloc(capacity, sizeof(u16)));
    if (!entries || !free) {
        std::free(entries);
        std::free(free);
        return;
    }
    for (u32 i = 0; i < m_uCapacity; ++i) {
        entries[i] = m_pEntries[i];
        free[i] = m_pFree[i];
    }
    // The list grows when it is full, so every old position in the free array is taken and the new
    // indices can follow in plain order.
    for (u32 i = m_uCapacity; i < capacity; ++i) {
        entries[i] = SEntry();
        entries[i].freePosition = u16(i);
        free[i] = u16(i);
    }
    std::free(m_pEntries);
    std::free(m_pFree);
    m_pEntries = entries;
    m_pFree = free;
    m_uCapacity = capacity;
}

bool CHUDComponentList::Append(CHUDComponent* component) {
    if (m_uCount >= m_uCapacity) {
        if (m_uCapacity >= kMaxCapacity) return false;
        Grow();
        if (m_uCount >= m_uCapacity) return false;
    }
    // The free array is split at m_uCount: positions before it hold indices in use, positions from
    // it on hold free ones. Raising the count at the end is what claims the index, and
    // freePosition records the way back from entry to position.
    const u16 index = m_pFree[m_uCount];
    SEntry& e = m_pEntries[index];
    e.used = 1;
    e.component = component;
    e.freePosition = u16(m_uCount);
    e.prev = m_uNewest;
    e.next = kEnd;
    // Links the previous newest entry forward to this one; the bounds test skips this when there
    // is no such entry.
    if (m_uNewest < m_uCapacity) m_pEntries[m_uNewest].next = index;
    if (m_uCount == 0) m_uOldest = index;
    m_uNewest = index;
    ++m_uCount;
    return true;
}

// Forgets the components without deleting them, so the owner has to destroy them first, as
// Shutdown does. The arrays keep their capacity for the next use.
void CHUDComponentList::Clear() {
    for (u32 i = 0; i < m_uCapacity; ++i) {
        m_pEntries[i] = SEntry();
        m_pEntries[i].freePosition = u16(i);
        m_pFree[i] = u16(i);
    }
    m_uCount = 0;
    m_uNewest = kNone;
    m_uOldest = kEnd;
}

// ---------------------------------------------------------------------------
// Creation and lifetime

CHUDSystem* CHUDSystem::Create() {
    auto* system = new CHUDSystem();
    g_pSystem = system;
    return system;
}

void CHUDSystem::Destroy() {
    CHUDSystem* system = g_pSystem;
    if (!system) return;
    // HUDAccess may hold it too: it is gone from both.
    if (HUDAccess::GetHUDSystem() == system) {
        HUDAccess::DestroyHUDSystem();
        return;
    }
    delete system;
}

CHUDSystem* CHUDSystem::Get() { return g_pSystem; }
void CHUDSystem::SetMovieLayer(IHUDMovieLayer* layer) { g_pMovies = layer; }
IHUDMovieLayer* CHUDSystem::GetMovieLayer() { return g_pMovies; }

CHUDSystem::CHUDSystem() {
    Subscribe(true, true);
    m_uFlags &= ~kFlagActive;
}

CHUDSystem::~CHUDSystem() {
    // Not the active flag: a reset clears it while the handlers of the
    // system, its views and its movie stay subscribed.
    if (m_bActivated) Deactivate();
    if (m_bInitialised) Shutdown();
    // The popups point at the render slot view, so they are unhooked before the views are deleted.
    // The comparison leaves popups installed by another system alone.
    if (CGameTransitions::GetPopups() == &m_popups) CGameTransitions::SetPopups(nullptr);
    m_popups.SetSlots(nullptr);
    // Shutdown leaves the views alive, which makes this the place where they are destroyed.
    for (u32 i = 0; i < m_uViewCount; ++i) {
        m_apViews[i]->Shutdown();
        delete m_apViews[i];
        m_apViews[i] = nullptr;
    }
    m_uViewCount = 0;
    Subscribe(true, false);
    // A later Create may have registered another system already; that one must stay registered.
    if (g_pSystem == this) g_pSystem = nullptr;
}

// The life group is held from constructor to destructor, so an enable request is heard while the
// HUD is inactive. The highway group is held between Activate and Deactivate. Each group passes
// its own flag to the event table.
void CHUDSystem::Subscribe(bool life, bool on) {
    static const SEventHandler<CHUDSystem> kLife[] = {
        {HUDSystemEvents::kEnableRequested, &CHUDSystem::OnEnable},
        {HUDSystemEvents::kDisableRequested, &CHUDSystem::OnDisable},
        {HUDSystemEvents::kVocalToggleEnabled, &CHUDSystem::OnVocalOn},
        {HUDSystemEvents::kVocalToggleDisabled, &CHUDSystem::OnVocalOff},
        {HUDSystemEvents::kGuideEntered, &CHUDSystem::OnGuideEntered},
        {HUDSystemEvents::kGuideExited, &CHUDSystem::OnGuideExited},
    };
    static const SEventHandler<CHUDSystem> kHighway[] = {
        {HUDSystemEvents::kHighwayActivated, &CHUDSystem::OnHighwayOn},
        {HUDSystemEvents::kHighwayActiveConfirmed, &CHUDSystem::OnHighwayOn},
        {HUDSystemEvents::kHighwayDeactivated, &CHUDSystem::OnHighwayOff},
        {HUDSystemEvents::kHighwayInactiveConfirmed, &CHUDSystem::OnHighwayOff},
        {HUDSystemEvents::kChannelChangeCompleted, &CHUDSystem::OnChannelChanged},
    };
    if (life) EventTable::Subscribe(this, kLife, on, m_bLifeEvents);
    else EventTable::Subscribe(this, kHighway, on, m_bHighwayEvents);
}

// Held while a movie is loaded. The guide events are in the life group too: there they cover the
// HUD, here they hide or show the movie's touch menu.
void CHUDSystem::SubscribeTouchMenu(bool on) {
    static const SEventHandler<CHUDSystem> kEvents[] = {
        {HUDSystemEvents::kGameplayPaused, &CHUDSystem::OnPaused},
        {HUDSystemEvents::kGameplayUnpaused, &CHUDSystem::OnUnpaused},
        {HUDSystemEvents::kSlotAssigned, &CHUDSystem::OnSlotChanged},
        {HUDSystemEvents::kSlotUnassigned, &CHUDSystem::OnSlotChanged},
        {HUDSystemEvents::kGuideEntered, &CHUDSystem::OnHide},
        {HUDSystemEvents::kGuideExited, &CHUDSystem::OnShow},
        {HUDSystemEvents::kShowJoinPrompt, &CHUDSystem::OnHide},
        {HUDSystemEvents::kHideJoinPrompt, &CHUDSystem::OnShow},
    };
    EventTable::Subscribe(this, kEvents, on, m_bTouchMenuEvents);
}

void CHUDSystem::Initialise() {
    if (m_bInitialised) return;
    CHUDHeapScope heap;
    LoadConfigs();
    // Views kept from before a shutdown take the configurations loaded now.
    for (u32 i = 0; i < m_uViewCount; ++i) m_apViews[i]->AcquireConfig();
    // On the first run the loop above finds no views and this call builds them; on later runs it
    // returns at once and the loop has done the work.
    CreateViews();
    InitialiseScene();
    InitialiseMovie();
    CreateComponents();
    // Attached once the whole list and the views exist, so a component can look up either while it
    // attaches.
    m_components.ForEach([this](CHUDComponent* c) { c->Attach(this); });
    if (m_pTrackInfoComponent) m_pTrackInfoComponent->Attach(this);
    m_bInitialised = true;
}

void CHUDSystem::CreateHighwayOwners() {
    // The guitar owner subscribes its vanta-power unload handler itself
    // when it is attached.
    AppendComponent(new CHUDCatcherViewOwner());
    AppendComponent(new CHUDGuitarHighwayOwner());
    AppendComponent(new CHUDCustomGuitarHighwayOwner());
}

// Records just the base view and the path. The movie itself is loaded by Activate, through
// LoadMovie.
void CHUDSystem::InitialiseMovie() {
    m_pBaseView = m_apViews[HUD_VIEW_GUITAR_DATA];
    m_moviePath.Assign(kMoviePath);
}

void CHUDSystem::CreateViews() {
    if (m_uViewCount) return;
    auto* custom = new CHUDCustomGuitarView();
    auto* window = new CHUDHighwayWindowView(m_aAssets);
    // The custom guitar view is created ahead of its place in the table because the window view
    // takes its speed from it.
    window->SetSpeedSource(custom);
    m_apViews[HUD_VIEW_GUITAR_DATA] = new CHUDGuitarDataView(m_aAssets);
    m_apViews[HUD_VIEW_HIGHWAY_WINDOW] = window;
    m_apViews[HUD_VIEW_SECTION_GEMS] = new CHUDSectionGemsView(m_aAssets);
    m_apViews[HUD_VIEW_GUITAR_INPUT] = new CHUDGuitarInputView(m_aAssets);
    m_apViews[HUD_VIEW_CAMERA] = new CHUDCameraView(m_aAssets);
    m_apViews[HUD_VIEW_VANTA_POWER] = new CHUDVantaPowerView(m_aAssets);
    m_apViews[HUD_VIEW_CUSTOM_GUITAR] = custom;
    m_apViews[HUD_VIEW_RENDER_SLOT] = new CHUDRenderSlotView(&m_slots);
    m_apViews[HUD_VIEW_ARCHIVE] = new CHUDArchiveView(m_aAssets, m_abRoleFlags);
    m_apViews[HUD_VIEW_VOCAL] = new CHUDVocalView();
    m_apViews[HUD_VIEW_PAYLOAD_WORD] = new CHUDPayloadWordView();
    // GetView answers null while the count is 0, so the count is set once the table is filled and
    // before the lookups below.
    m_uViewCount = HUD_VIEW_COUNT;
    auto* sections = static_cast<CHUDSectionGemsView*>(m_apViews[HUD_VIEW_SECTION_GEMS]);
    auto* input = static_cast<CHUDGuitarInputView*>(m_apViews[HUD_VIEW_GUITAR_INPUT]);
    // Each note source is a member of the system and is linked both ways: it knows its view and
    // position, and the view knows its source.
    for (u32 p = 0; p < CHUDGuitarDataView::kPositions; ++p) {
        m_aSectionNotes[p].Bind(sections, p);
        sections->SetSectionSource(p, &m_aSectionNotes[p]);
        m_aInputNotes[p].Bind(input, p);
        input->SetNoteSource(p, &m_aInputNotes[p]);
    }
    // Initialised after all the links between views are made, so no view starts with a source
    // missing.
    for (u32 i = 0; i < m_uViewCount; ++i) m_apViews[i]->Initialise();
    m_popups.SetSlots(GetViewAs<CHUDRenderSlotView>(HUD_VIEW_RENDER_SLOT));
    CGameTransitions::SetPopups(&m_popups);
}

void CHUDSystem::Shutdown() {
    // Components go first, while the views, scene and configurations they may use still exist.
    m_components.ForEach([](CHUDComponent* c) {
        c->Shutdown();
        delete c;
    });
    if (m_pTrackInfoComponent) {
        m_pTrackInfoComponent->Shutdown();
        delete m_pTrackInfoComponent;
        m_pTrackInfoComponent = nullptr;
    }
    // The entries still point at the components deleted above until this drops them.
    m_components.Clear();
    m_pStreakComponent = nullptr;
    m_pBaseView = nullptr;
    m_moviePath.Assign("");
    ShutdownScene();
    // The views outlive the configurations released here.
    for (u32 i = 0; i < m_uViewCount; ++i) m_apViews[i]->ReleaseConfig();
    ReleaseConfigs();
    m_bInitialised = false;
}

void CHUDSystem::Activate() {
    m_uFlags = 0;
    if (!m_bMovieLoaded) LoadMovie();
    // Opened after the movie has loaded, so the movie's allocations do not go to the HUD's heaps.
    CHUDHeapScope heap;
    // Slots and requests left from an earlier activation are dropped before the highway events are
    // subscribed below; clearing them later could lose a fresh request.
    m_slots.Free();
    m_slots.ClearRequests();
    m_pCustomGuitarView = GetViewAs<CHUDCustomGuitarView>(HUD_VIEW_CUSTOM_GUITAR);
    for (u32 i = 0; i < m_uViewCount; ++i) m_apViews[i]->Activate();
    m_components.ForEach([](CHUDComponent* c) { c->Activate(); });
    if (m_pTrackInfoComponent) m_pTrackInfoComponent->Activate();
    Subscribe(false, true);
    InstallFretCallback();
    m_uFlags |= kFlagActive;
    m_bActivated = true;
}

void CHUDSystem::Deactivate() {
    // Unsubscribed first, so that no highway event queues a request while the views and slots are
    // being taken down.
    Subscribe(false, false);
    m_components.ForEach([](CHUDComponent* c) { c->Deactivate(); });
    for (u32 i = 0; i < m_uViewCount; ++i) m_apViews[i]->Deactivate();
    m_slots.Free();
    m_slots.ClearRequests();
    m_pCustomGuitarView = nullptr;
    UnloadMovie();
    m_uFlags &= ~kFlagActive;
    m_bActivated = false;
}

void CHUDSystem::LoadMovie() {
    if (!g_pMovies || m_moviePath.IsEmpty()) return;
    m_uMovie = g_pMovies->Load(m_moviePath.c_str());
    // A failed load leaves m_bMovieLoaded false, so the next Activate tries again. Until then the
    // HUD runs without a movie, as each use tests the handle for 0.
    if (m_uMovie == 0) return;
    SubscribeTouchMenu(true);
    g_pMovies->InstallCommonCallbacks(m_uMovie);
    // The menu starts hidden and is shown again below when the controller field is 0 and no
    // external display is active. A movie that lacks either function is left as it is.
    if (g_pMovies->HasFunction(m_uMovie, "_root.hideTouchMenu")) g_pMovies->Invoke(m_uMovie, "_root.hideTouchMenu");
    IHUDGameLink& link = IHUDGameLink::Get();
    if (link.GetControllerField() == 0 && !link.IsExternalDisplayActive() &&
        g_pMovies->HasFunction(m_uMovie, "_root.showTouchMenu"))
        g_pMovies->Invoke(m_uMovie, "_root.showTouchMenu");
    m_bMovieLoaded = true;
}

void CHUDSystem::UnloadMovie() {
    if (m_bMovieLoaded) {
        m_bMovieLoaded = false;
        SubscribeTouchMenu(false);
    }
    // Tested apart from the loaded flag, which covers the event subscription; the handle covers
    // the movie. It is zeroed even when the movie layer has already been taken away.
    if (m_uMovie != 0) {
        if (g_pMovies) {
            g_pMovies->ReleaseRegistrations(m_uMovie);
            g_pMovies->Release(m_uMovie, m_moviePath.c_str());
        }
        m_uMovie = 0;
    }
}

void CHUDSystem::ResetAll(bool clearFlags) {
    if (clearFlags) m_uFlags = 0;
    m_bPausedInPlay = false;
    m_bSlotChangedWhilePaused = false;
    ResetScene();
    for (u32 i = 0; i < m_uViewCount; ++i) m_apViews[i]->Reset();
    m_components.ForEach([](CHUDComponent* c) { c->Reset(); });
    // Posts nothing by itself. With the shared value at 0 below, UpdateActiveState also counts 0
    // and stays silent until that value is written and a slot is held.
    m_iLastActiveCount = 0;
    // The visibility inputs go back to unwritten: a session left inside a
    // visibility window must not show the next one's HUD before its own
    // visibility gameponent writes them.
    m_auRoleValues[0] = m_auRoleValues[1] = 0;
    m_uSharedValue = 0;
    m_bUncovered = true;
    IHUDGameLink::Get().SetInGameLayerFlag(true);
}

// ---------------------------------------------------------------------------
// Frame

void CHUDSystem::Update(f32 dt) {
    // Ahead of the running test, so the dark background keeps advancing while the HUD is stopped.
    m_darkBackground.Update(dt);
    if (!IsRunning()) return;
    // Done before UpdateActiveState, so a slot granted this frame is counted this frame.
    ProcessRenderSlotRequests();
    if (g_pMovies && m_uMovie != 0 && g_pMovies->TakeTriggeredAction(m_uMovie) == IHUDMovieLayer::kPauseAction) {
        CEventDataTouchPauseRequest request;
        if (EventManager* e = Events())
            e->Post(CEventName(HUDSystemEvents::kTouchPauseRequested), SEventArg::Payload(&request, 5));
    }
    UpdateActiveState();
    UpdateScene(dt);
    for (u32 i = 0; i < m_uViewCount; ++i) m_apViews[i]->Update(dt);
    m_components.ForEach([dt](CHUDComponent* c) { c->Update(dt); });
    if (m_pTrackInfoComponent) m_pTrackInfoComponent->Update(dt);
    if (g_pMovies && m_uMovie != 0) {
        // The movie stands still during a pause in play. A slot change allows it a single advance,
        // after which the flag is cleared and it stands still again.
        if (!m_bPausedInPlay || m_bSlotChangedWhilePaused) {
            g_pMovies->Advance(m_uMovie, dt);
            if (m_bPausedInPlay) m_bSlotChangedWhilePaused = false;
        }
    }
}

void CHUDSystem::Render() {
    if (!IsRunning()) {
        DropSceneRegions();
        return;
    }
    RenderScene();
    if (m_darkBackground.GetLayer()) m_darkBackground.Submit();
    // Being covered by the guide hides the components and the movie; the scene, the dark
    // background and the track info are still submitted.
    if (m_bUncovered) m_components.ForEach([](CHUDComponent* c) { c->Render(); });
    if (m_pTrackInfoComponent) m_pTrackInfoComponent->Render();
    if (m_bUncovered && g_pMovies && m_uMovie != 0 && g_pMovies->IsRenderingEnabled())
        g_pMovies->Queue(m_uMovie, kMovieSortKey);
}

// Static form for a callback that hands the system back as a plain pointer.
void CHUDSystem::WriteFretStates(void* system) { static_cast<CHUDSystem*>(system)->WriteFretStates(); }

void CHUDSystem::WriteFretStates() {
    auto* input = GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    if (!input) return;
    u8 states[6];
    for (u32 g = 0; g < 2; ++g) {
        const u32 mask = IHUDGameLink::Get().GetFretMask(g);
        for (u32 c = 0; c < 3; ++c) {
            const bool lower = (mask >> c) & 1u, upper = (mask >> (c + 3)) & 1u;
            // Bits 0 to 2 are the lower frets and bits 3 to 5 the upper ones of the same three
            // columns; the state is 2 for both, 0 for upper, 1 for lower and 3 for neither. A mask
            // of 17 has bits 0 and 4 set and gives 1, 0, 3. The second guitar's states start at
            // index 3.
            states[g * 3 + c] = lower && upper ? 2 : upper ? 0 : lower ? 1 : 3;
        }
    }
    input->SetFretStates(states);
}

void CHUDSystem::ProcessRenderSlotRequests() {
    // Handlers may append while this runs: take requests from the front
    // until none is left.
    while (m_slots.m_requests.Count() > 0) {
        // Copied and erased before it is acted on: handling it posts events, and a handler that
        // appends could move the array under a reference.
        const SRenderSlotRequest r = m_slots.m_requests[0];
        m_slots.m_requests.EraseAt(0);
        if (!r.m_bValid) continue;
        if (r.m_uKind == 1) Unassign(r.m_iRole);
        else if (r.m_uKind == 0) Assign(r.m_iRole);
    }
}

// An empty slot holds -1 and is sent as 0xFFFFFFFF. Assign passes a role as the index and Unassign
// a slot, which agree because role 0 goes to slot 0 and role 1 to slot 1.
void CHUDSystem::PostSlots(const char* name, i32 slot) {
    m_slotPayload.m_auRenderSlots[0] = u32(m_slots.m_aiSlots[0]);
    m_slotPayload.m_auRenderSlots[1] = u32(m_slots.m_aiSlots[1]);
    m_slotPayload.m_uCount = CHUDRenderSlots::kSlots;
    m_slotPayload.m_iGuitarIndex = slot;
    if (EventManager* e = Events()) e->Post(CEventName(name), SEventArg::Payload(&m_slotPayload, 5));
}

void CHUDSystem::Assign(i32 role) {
    if (role != 0 && role != 1) return;
    // Checked now rather than when the request was queued, as the player may have left in between.
    if (!HasActivatedGuitarPlayer(role)) return;
    // Activation and its confirmation both queue a request, so the second finds the role in its
    // slot and posts nothing.
    for (i32 s : m_slots.m_aiSlots)
        if (s == role) return;
    m_slots.m_aiSlots[role] = role;
    PostSlots(HUDSystemEvents::kSlotAssigned, role);
}

// A role that holds no slot falls through without an event, which makes repeated requests
// harmless.
void CHUDSystem::Unassign(i32 role) {
    if (role != 0 && role != 1) return;
    for (u32 i = 0; i < CHUDRenderSlots::kSlots; ++i) {
        if (m_slots.m_aiSlots[i] != role) continue;
        m_slots.m_aiSlots[i] = -1;
        PostSlots(HUDSystemEvents::kSlotUnassigned, i32(i));
        return;
    }
}

void CHUDSystem::UpdateActiveState() {
    IHUDGameLink& link = IHUDGameLink::Get();
    // The last count is kept while the game type is not current, so a change in that time is
    // reported once it is current again.
    if (!link.IsGameTypeCurrent()) return;
    const bool blocking = link.IsChannelGameType() && link.IsGuideShowing();
    const i32 count = m_uSharedValue == 0 || m_auRoleValues[0] != 0 || blocking ? 0 : i32(m_slots.CountHeld());
    if (count == m_iLastActiveCount) return;
    m_iLastActiveCount = count;
    // Posted on each change of the count, not just on crossing zero: going from 0 to 1 and then 2
    // posts kActivated twice, and falling to 0 posts kDeactivated once.
    PostNone(count < 1 ? HUDSystemEvents::kDeactivated : HUDSystemEvents::kActivated);
}

// ---------------------------------------------------------------------------
// Events

void CHUDSystem::OnGuideEntered(u32, u32, u32, uptr) {
    IHUDGameLink& link = IHUDGameLink::Get();
    if (link.GameTypeHasNoSetlist()) return;
    // Render stops drawing components and movie from here on, while Update keeps advancing them.
    m_bUncovered = false;
    link.SetInGameLayerFlag(false);
}

void CHUDSystem::OnGuideExited(u32, u32, u32, uptr) {
    IHUDGameLink& link = IHUDGameLink::Get();
    if (link.GameTypeHasNoSetlist()) return;
    m_bUncovered = true;
    link.SetInGameLayerFlag(true);
}

// Both handlers queue a request and leave the slots alone, so slots change at one point of the
// frame, in ProcessRenderSlotRequests.
void CHUDSystem::OnHighwayOn(u32, u32 kind, u32, uptr value) { m_slots.Append(0, GuitarRoleOf(kind, value)); }
void CHUDSystem::OnHighwayOff(u32, u32 kind, u32, uptr value) { m_slots.Append(1, GuitarRoleOf(kind, value)); }

// Asks for the slot back from each role whose player is gone or no longer activated after the
// change.
void CHUDSystem::OnChannelChanged(u32, u32, u32, uptr) {
    for (i32 role = 0; role < 2; ++role)
        if (!HasActivatedGuitarPlayer(role)) m_slots.Append(1, role);
}

void CHUDSystem::OnPaused(u32, u32, u32, uptr) {
    // A pause outside active gameplay hides the menu too, but does not stop the movie from
    // advancing.
    if (IHUDGameLink::Get().IsGameplayActive()) m_bPausedInPlay = true;
    HideTouchMenu();
}

void CHUDSystem::OnUnpaused(u32, u32, u32, uptr) {
    if (IHUDGameLink::Get().IsGameplayActive()) m_bPausedInPlay = false;
    ShowTouchMenu();
}

void CHUDSystem::OnSlotChanged(u32, u32, u32, uptr) {
    // Needed just during a pause in play; otherwise the movie advances each frame and picks up the
    // change by itself.
    if (IHUDGameLink::Get().IsGameplayActive() && m_bPausedInPlay) m_bSlotChangedWhilePaused = true;
}

void CHUDSystem::HideTouchMenu() {
    if (g_pMovies && m_uMovie != 0 && g_pMovies->HasFunction(m_uMovie, "_root.hideTouchMenu"))
        g_pMovies->Invoke(m_uMovie, "_root.hideTouchMenu");
}

void CHUDSystem::ShowTouchMenu() {
    IHUDGameLink& link = IHUDGameLink::Get();
    if (link.GetControllerField() != 0 || link.IsExternalDisplayActive()) return;
    if (g_pMovies && m_uMovie != 0 && g_pMovies->HasFunction(m_uMovie, "_root.showTouchMenu"))
        g_pMovies->Invoke(m_uMovie, "_root.showTouchMenu");
}

// ---------------------------------------------------------------------------
// Archives and readiness

bool CHUDSystem::AreGuitarHUDsReady() const {
    const CHUDArchiveView* a = Archives();
    if (a) {
        // A view archive still loading for either role holds back both. With role 0 loaded and in
        // use and role 1 loading, the answer is false even if role 1 is not in use; with neither
        // in use, pending loads do not matter.
        const bool outstanding = a->GetRole(0).IsLoadPending(HUD_ARCHIVE_VIEW) || a->GetRole(1).IsLoadPending(HUD_ARCHIVE_VIEW);
        for (u32 r = 0; r < 2; ++r) {
            const bool inUse = m_abRoleFlags[r] || a->IsInUse(r);
            if (inUse && (!a->GetRole(r).IsLoaded(HUD_ARCHIVE_VIEW) || outstanding)) return false;
        }
    }
    return HUDRenderSync::IsFrameClockIdle();
}

bool CHUDSystem::IsArchiveLoaded(u32 archive, u32 position) const {
    const CHUDArchiveView* a = Archives();
    return a && position < 2 && archive < HUD_ARCHIVE_KINDS && a->GetRole(position).IsLoaded(archive);
}

// Meant to be called again until it returns true: each call starts the unloads it can and then
// reports whether anything is left.
bool CHUDSystem::UnloadGuitarHUDs() {
    CHUDArchiveView* a = Archives();
    if (!a) return HUDRenderSync::IsFrameClockIdle();
    auto unloadOutstanding = [a](u32 kind) {
        return a->GetRole(0).IsUnloadPending(kind) || a->GetRole(1).IsUnloadPending(kind);
    };
    auto loadOutstanding = [a](u32 kind) {
        return a->GetRole(0).IsLoadPending(kind) || a->GetRole(1).IsLoadPending(kind);
    };
    for (u32 role = 0; role < 2; ++role) {
        for (u32 kind = 0; kind < HUD_ARCHIVE_KINDS; ++kind) {
            CHUDRoleArchives& r = a->GetRole(role);
            // The pending test looks at both roles, so while one role's archive of a kind is
            // unloading, the other role's archive of that kind waits for a later call.
            if (r.IsLoaded(kind) && !unloadOutstanding(kind)) {
                // The role's highway configuration came out of its archive, so it is cleared
                // before the archive is let go.
                CHUDHighwayAssets::Clear(m_aAssets, i32(role));
                r.Unload(kind);
            }
        }
    }
    // A load in progress is not cancelled. It counts as unfinished here, and once it has loaded a
    // later call unloads it.
    for (u32 role = 0; role < 2; ++role)
        for (u32 kind = 0; kind < HUD_ARCHIVE_KINDS; ++kind)
            if (a->GetRole(role).IsLoaded(kind) || unloadOutstanding(kind) || loadOutstanding(kind)) return false;
    return HUDRenderSync::IsFrameClockIdle();
}

bool CHUDSystem::HasArchiveLoadFailed() const {
    const CHUDArchiveView* a = Archives();
    if (!a) return false;
    for (u32 r = 0; r < 2; ++r)
        for (u32 k = 0; k < HUD_ARCHIVE_KINDS; ++k)
            if (a->GetRole(r).HasLoadFailed(k)) return true;
    return false;
}

// The flag is an archive kind; a role or kind out of range answers false.
bool CHUDSystem::GetRoleFailureFlag(u32 role, u32 flag) const {
    const CHUDArchiveView* a = Archives();
    return a && role < 2 && flag < HUD_ARCHIVE_KINDS && a->GetRole(role).HasLoadFailed(flag);
}

// A count of 1 marks role 0, and 2 or more marks both. The flags are kept even without an archive
// view, since CreateViews hands this array to the one it builds.
void CHUDSystem::SetGuitarHUDCount(u32 count) {
    m_abRoleFlags[0] = count != 0;
    m_abRoleFlags[1] = count > 1;
    if (CHUDArchiveView* a = Archives()) a->SetInUse(count != 0, count > 1);
}

// Wider than the readiness test: a pending load or unload of any archive kind counts, whether or
// not its role is in use.
bool CHUDSystem::IsBusy() const {
    if (const CHUDArchiveView* a = Archives())
        for (u32 r = 0; r < 2; ++r)
            for (u32 k = 0; k < HUD_ARCHIVE_KINDS; ++k)
                if (a->GetRole(r).IsLoadPending(k) || a->GetRole(r).IsUnloadPending(k)) return true;
    return !HUDRenderSync::IsFrameClockIdle();
}

// Null before the views are created and for a kind out of range. A negative kind is refused as
// well, which covers a large u32 cast by the setters below.
CHUDView* CHUDSystem::GetView(i32 kind) const {
    return m_uViewCount && kind >= 0 && kind < i32(HUD_VIEW_COUNT) ? m_apViews[kind] : nullptr;
}

void CHUDSystem::SetViewGemStateTable(u32 view, u32 role, const void* table) {
    // The cast of a null or of another kind of view gives null, so a wrong index is ignored.
    if (auto* v = dynamic_cast<CHUDGuitarDataView*>(GetView(i32(view)))) v->SetGemStateTable(role, table);
}

void CHUDSystem::SetViewPlayContext(u32 view, u32 role, const void* context) {
    if (auto* v = dynamic_cast<CHUDGuitarDataView*>(GetView(i32(view)))) v->SetPositionNoteState(role, context);
}
