/*
 * Turns player, pause, hide-note, appear-window and archive events into fade commands on two
 * views, one per guitar role. The archive events are subscribed for the owner's whole life, the
 * play events from Activate to Deactivate. A typical handler maps its payload to role 0 or 1,
 * takes that view's frame lock and checks the fade state, the player and the appear flag before it
 * starts an enter, pause, resume or exit. The archive handlers can run on the loading thread, so
 * the views are shared between threads and the lock is what orders their changes.
 */
#pragma once
// A HUD component holding the two highway views of one kind (guitar-role
// index 0 and 1) and deciding from the events of play when each is
// activated, loaded, shown, paused, resumed and hidden. The kinds' owners
// derive from it and add their own frame work and events.
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/players.h"
#include "game/util/event_table.h"
#include "hud/highway/highway_view.h"
#include "core/memory/heap_manager.h"
#include "hud/hud_render_sync.h"
#include "hud/views/hud_game_link.h"
#include "hud/hud_system.h"
#include "hud/hud_types.h"

#include <atomic>
#include <cstdio>

namespace HighwayOwnerEvents {
constexpr const char* kArchiveLoadRequested = "EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED";
constexpr const char* kArchiveLoaded = "EVENT_HUD_VIEW_ARCHIVE_LOADED";
constexpr const char* kArchiveUnloadRequested = "EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED";
constexpr const char* kArchiveUnloaded = "EVENT_HUD_VIEW_ARCHIVE_UNLOADED";
constexpr const char* kViewLoaded = "EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED";
constexpr const char* kPlayerActivated = "EVENT_PLAYER_ACTIVATED";
constexpr const char* kPlayerDeactivated = "EVENT_PLAYER_DEACTIVATED";
constexpr const char* kPlayerSentToSleep = "EVENT_PLAYER_SENT_TO_SLEEP";
constexpr const char* kPlayerWokenUp = "EVENT_PLAYER_WOKEN_UP";
constexpr const char* kHideNoteEnter = "EVENT_GUITAR_HIDE_NOTE_ENTER";
constexpr const char* kHideNoteExit = "EVENT_GUITAR_HIDE_NOTE_EXIT";
constexpr const char* kAppearEnter = "EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER";
constexpr const char* kAppearExit = "EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT";
constexpr const char* kTutorialIntroduction = "EVENT_TUTORIAL_INTRODUCTION_ENTERED";
constexpr const char* kGameplayPaused = "EVENT_GAMEPLAY_HAS_PAUSED";
constexpr const char* kGameplayUnpaused = "EVENT_GAMEPLAY_HAS_UNPAUSED";
constexpr const char* kChannelChangeRequested = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kChannelChangeCompleted = "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED";
constexpr const char* kSlotAssigned = "EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED";
constexpr const char* kSlotUnassigned = "EVENT_HUD_GUITAR_RENDERSLOT_UNASSIGNED";
constexpr const char* kFeatureFade = "EVENT_ONBOARDING_HUD_FEATURE_FADE";
constexpr const char* kDormActivated = "EVENT_PLAYER_DORMACTIVATED";
constexpr const char* kStreakDropped = "EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED";
}  // namespace HighwayOwnerEvents

namespace HighwayOwnerRules {
// The guitar-role index of an event's player (-1: none, or not 0 or 1).
i32 GuitarIndexOfPayload(u32 kind, uptr value, bool needRole = true);
bool IsGuitarHUDDisabled();
// The shake settings of a lost multiplier; a value outside 2 to 4 takes
// the nearest of the three configured entries.
void ShakeForMultiplier(i32 multiplier, f32& amount, i32& count, f32& duration);
}  // namespace HighwayOwnerRules

// TView supplies the fade timer, the frame lock and the Start and Locked methods used below.
// Several handlers treat fade states 1 to 5 as one group and 0 or anything outside as the other:
// u32(s) > 5u also catches negative states, as -1 becomes 4294967295. Code that reads a state and
// then starts a change must hold the frame lock across both, or the loading thread could alter the
// view in between.
template <class TView>
class CHUDHighwayOwner : public CHUDComponent {
public:
    // Archive handlers are live from construction, so a load can reach the owner while it is
    // inactive. m_pSystem is null until the views are attached, which OnViewArchiveLoaded allows
    // for.
    explicit CHUDHighwayOwner(i32 kind) : m_iKind(kind) {
        m_aViews[0].Reset();
        m_aViews[1].Reset();
        ArchiveSubscriptions(true);
    }
    ~CHUDHighwayOwner() override { ArchiveSubscriptions(false); }

    // Closing both appear flags keeps OnPlayerActivated from entering a view until something opens
    // them again, such as an appear window or the tutorial.
    void Reset() override {
        m_aViews[0].LockedReset();
        m_abAppear[0] = 0;
        m_aViews[1].LockedReset();
        m_abAppear[1] = 0;
    }
    // Activates the views of the roles that have a player, each with its own heaps current on this
    // thread so that what the activation allocates there comes from them. The names count from 1:
    // role index 0 looks for "HUD (Role 1)" and "HUDGPU (Role 1)".
    void Activate() override {
        if (HighwayOwnerRules::IsGuitarHUDDisabled()) return;
        HeapManager* heaps = HeapManager::Instance();
        for (i32 i = 0; i < 2; ++i) {
            if (!HighwayRules::PlayerOfGuitarIndex(i)) continue;
            char name[32];
            std::snprintf(name, sizeof name, "HUD (Role %d)", i + 1);
            IAllocPool* heap = heaps ? heaps->FindHeap(name) : nullptr;
            // What the view's loads make for the GPU is the role's, or the
            // HUD's when the memory map gives the role no GPU heap.
            std::snprintf(name, sizeof name, "HUDGPU (Role %d)", i + 1);
            IAllocPool* gpu = heaps ? heaps->FindHeap(name) : nullptr;
            if (!gpu && heaps) gpu = heaps->FindHeap("HUDGPU");
            // A heap that was not found is not pushed, and the pops below test the same pointers,
            // so pushes and pops stay paired. A null heaps leaves both pointers null, so it is not
            // dereferenced here.
            if (heap) heaps->PushThreadHeap(heap);
            if (gpu) heaps->PushThreadGpuHeap(gpu);
            m_aViews[i].LockedActivate();
            if (gpu) heaps->PopThreadGpuHeap();
            if (heap) heaps->PopThreadHeap();
        }
        SubscribeEvents();
        m_bSubscribed = true;
    }
    void Deactivate() override {
        if (HighwayOwnerRules::IsGuitarHUDDisabled()) return;
        // Cleared before the views go: a reload on the loading thread that
        // takes a view after this no longer finds the HUD active.
        const bool subscribed = m_bSubscribed.exchange(false);
        m_aViews[0].LockedDeactivate();
        m_aViews[1].LockedDeactivate();
        // The exchanged value is used, so a second Deactivate without an Activate between does not
        // unsubscribe again.
        if (subscribed) UnsubscribeEvents();
    }
    virtual void SubscribeEvents() { Table(true); }
    virtual void UnsubscribeEvents() { Table(false); }
    // The caller must hold the view's frame lock. A frozen view is left as it is, so a repeated
    // pause does not start the pause over.
    virtual void PauseView(TView& view, bool immediate) {
        if (view.Fade().m_iState != CHUDFadeTimer::kFrozen) view.StartPause(immediate);
    }
    TView& GetView(i32 i) { return m_aViews[i == 1 ? 1 : 0]; }
    bool IsAppearAllowed(i32 i) const { return i >= 0 && i < 2 && m_abAppear[i]; }
    void SetAppearAllowed(i32 i, bool on) {
        if (i >= 0 && i < 2) m_abAppear[i] = on;
    }
    i32 GetKind() const { return m_iKind; }

    // Handlers (virtual so a kind may replace one).
    virtual void OnPlayerActivated(u32, u32 kind, u32, uptr value) {
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
        if (i < 0) return;
        TView& v = m_aViews[i];
        CScopedLock hold(v.FrameLock());
        const i32 s = v.Fade().m_iState;
        IHUDGameLink& link = IHUDGameLink::Get();
        const bool guideAllows = link.IsGuideIdle() || link.IsGuideInOverlay();
        // Three conditions must hold for an enter: the guide is idle or in its overlay, the fade
        // is outside states 1 to 5, and the role's appear flag is set. If one fails, a view on
        // screen is just confirmed active; an off-screen one is left alone, and the next appear
        // window can bring it in through ResumeRole.
        if (guideAllows && (u32(s) > 5u || s == 0) && m_abAppear[i]) StartEnterOn(v, false);
        else if (v.Fade().IsOnScreen()) v.ConfirmActive();
    }
    virtual void OnPlayerDeactivated(u32, u32 kind, u32, uptr value) {
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
        if (i < 0) return;
        TView& v = m_aViews[i];
        CScopedLock hold(v.FrameLock());
        const i32 s = v.Fade().m_iState;
        // In states 1 to 5 the two roles part ways: role 0's view goes to StartShow, while role
        // 1's exits. Outside them no fade is started and the deactivation is just confirmed.
        if (s >= 1 && s <= 5) {
            if (i == 0) v.StartShow(false);
            else v.StartExit(false);
        } else {
            v.ConfirmInactive();
        }
    }
    virtual void OnPlayerSentToSleep(u32, u32 kind, u32, uptr value) {
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        if (i < 0 || !p || !p->IsActivated() || !m_abAppear[i]) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        PauseView(m_aViews[i], m_pSystem && (m_pSystem->GetFlags() & CHUDSystem::kFlagDisabled));
    }
    virtual void OnPlayerWokenUp(u32, u32 kind, u32, uptr value) {
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        if (i < 0 || !p || !p->IsActivated() || !m_abAppear[i]) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        if (ResumableState(m_aViews[i])) StartResumeOn(m_aViews[i], false);
    }
    virtual void OnRenderSlotsChanged(u32, u32, u32, uptr) {
        for (TView& v : m_aViews) {
            // A reload on the loading thread may be loading or unloading it.
            CScopedLock hold(v.FrameLock());
            // Shown takes all three: loaded, a fade value above 0 and a render slot. A view that
            // misses one has its effects reset, so none stays behind at a slot it has lost. Both
            // views are repositioned either way, since a slot change of one role can move the
            // other's place on screen.
            const bool shown = v.IsLoaded() && v.Fade().m_fValue > 0.0f && v.FindRenderSlot() != -1;
            if (!shown)
                for (u32 k = 0; k < 3; ++k) v.ResetEffects(k);
            for (u32 k = 0; k < 3; ++k) v.RepositionEffects(k);
        }
    }
    virtual void OnOnboardingFeatureFade(u32, u32 kind, u32, uptr value) {
        const auto* f = PayloadAs<CEventDataOnboardingHUDFeatureFade>(kind, value);
        if (!f) return;
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
        if (i < 0) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        // Features other than 3 are ignored, and a view that is off screen is not faded, so this
        // event cannot bring it up.
        if (f->m_uFeature != 3 || !m_aViews[i].Fade().IsOnScreen()) return;
        CHUDFadeTimer& t = m_aViews[i].Fade();
        t.m_fDuration = f->m_fDuration;
        t.m_fScale = f->m_fTargetAlpha;
        // The fade starts from the alpha now in use, so it does not jump. With an output of 1.0
        // and a target of 0.25, base is 1.0 and range is -0.75; base plus range is the target.
        t.m_fBase = t.m_fOutput;
        t.m_fRange = f->m_fTargetAlpha - t.m_fOutput;
        t.m_iPreviousState = t.m_iState;
        t.m_iState = CHUDFadeTimer::kFadingIn2;
        t.m_iNextState = CHUDFadeTimer::kSettled;
        t.m_fElapsed = 0.0f;
    }
    virtual void OnAppearWindowEnter(u32, u32, u32, uptr) {
        for (i32 i = 0; i < 2; ++i) {
            CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
            CScopedLock hold(m_aViews[i].FrameLock());
            // Skipped for a view that has left state 0 but has no activated player; the flag below
            // is set regardless. ResumeRole takes this view's frame lock again, so the lock has to
            // allow nested entry by the thread that holds it.
            if (!(m_aViews[i].Fade().m_iState != 0 && (!p || !p->IsActivated()))) ResumeRole(i);
            m_abAppear[i] = 1;
        }
    }
    virtual void OnAppearWindowExit(u32, u32 kind, u32, uptr value) {
        const auto* a = PayloadAs<CEventDataHUDAppear>(kind, value);
        const bool immediate = a && a->m_bEntered;
        for (i32 i = 0; i < 2; ++i) {
            CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
            CScopedLock hold(m_aViews[i].FrameLock());
            if (!(m_aViews[i].Fade().m_iState != 0 && (!p || !p->IsActivated()))) PauseRole(i, immediate);
            m_abAppear[i] = 0;
        }
    }
    virtual void OnHideNoteEnter(u32, u32 kind, u32, uptr value) {
        // The role requirement is switched off for the hide-note lookups; PauseRole and ResumeRole
        // test for the guitar role themselves before they touch the fade.
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value, false);
        if (i < 0) return;
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        CScopedLock hold(m_aViews[i].FrameLock());
        if (!((!p || !p->IsActivated()) && m_aViews[i].Fade().m_iState != 0)) PauseRole(i, false);
        m_abAppear[i] = 0;
    }
    virtual void OnHideNoteExit(u32, u32 kind, u32, uptr value) {
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value, false);
        if (i < 0) return;
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        CScopedLock hold(m_aViews[i].FrameLock());
        // An activated player's view is resumed. Without one, just view 0 reacts, and only if it
        // has left state 0: it goes to StartShow, as it does when its player is deactivated.
        if (p && p->IsActivated()) ResumeRole(i);
        else if (i == 0 && m_aViews[0].Fade().m_iState != 0) m_aViews[0].StartShow(false);
        m_abAppear[i] = 1;
    }
    virtual void OnChannelChangeRequested(u32, u32, u32, uptr) {
        for (TView& v : m_aViews) {
            CScopedLock hold(v.FrameLock());
            const i32 s = v.Fade().m_iState;
            if (s < 1 || s > 5) continue;
            v.StartExit(false);
            for (u32 k = 0; k < 3; ++k) v.ResetEffects(k);
        }
    }
    virtual void OnChannelChangeCompleted(u32, u32, u32, uptr) {}
    virtual void OnTutorialIntroductionEntered(u32, u32, u32, uptr) {
        // EnterAll does not read these flags; with them set, later pause, sleep and wake events
        // for the two roles are acted on.
        m_abAppear[0] = m_abAppear[1] = 1;
        EnterAll();
    }
    virtual void OnGameplayPaused(u32, u32 kind, u32, uptr value) {
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        if (i < 0 || !p || !p->IsActivated() || p->IsAsleep()) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        // Calls StartPause itself with immediate set, so a kind's PauseView override is not
        // consulted. A sleeping player was turned away above: its view is left to the sleep and
        // wake handlers.
        if (m_aViews[i].Fade().m_iState != CHUDFadeTimer::kFrozen && m_abAppear[i]) m_aViews[i].StartPause(true);
    }
    virtual void OnGameplayUnpaused(u32, u32 kind, u32, uptr value) {
        const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        if (i < 0 || !p || !p->IsActivated() || !m_abAppear[i]) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        if (ResumableState(m_aViews[i])) StartResumeOn(m_aViews[i], false);
    }
    void OnPlayerDormActivated(u32, u32, u32, uptr value) {
        // The argument is the role index itself, not a pointer to a payload; the range test
        // rejects anything but 0 and 1.
        const i32 i = i32(intptr_t(value));
        if (i < 0 || i > 1) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        if (m_aViews[i].Fade().m_iState != 0) m_aViews[i].StartShow(false);
    }
    virtual void EnterAll() {
        for (i32 i = 0; i < 2; ++i) {
            CScopedLock hold(m_aViews[i].FrameLock());
            const i32 s = m_aViews[i].Fade().m_iState;
            CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
            if ((u32(s) > 5u || s == 0) && p && p->IsActivated() && !p->IsAsleep()) StartEnterOn(m_aViews[i], false);
        }
    }
    virtual void PauseRole(i32 i, bool immediate) {
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        if (!p || !p->HasRole(kRoleGuitar)) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        if (m_aViews[i].Fade().m_iState == CHUDFadeTimer::kFrozen || p->IsAsleep()) return;
        PauseView(m_aViews[i], immediate);
    }
    // Wider than ResumableState: a view in state 0 or one not on screen is resumed too. It does
    // not read the appear flag, so OnAppearWindowEnter and OnHideNoteExit can call it before they
    // set the flag.
    virtual void ResumeRole(i32 i) {
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        if (!p || !p->HasRole(kRoleGuitar) || p->IsAsleep()) return;
        CScopedLock hold(m_aViews[i].FrameLock());
        const CHUDFadeTimer& f = m_aViews[i].Fade();
        if (f.m_iState == 1 || f.m_iNextState == 1 || !f.IsOnScreen() || f.m_iState == 0) StartResumeOn(m_aViews[i], false);
    }

    // Archives.
    virtual void OnViewArchiveLoadRequested(u32, u32 kind, u32, uptr value) {
        const auto* a = PayloadAs<CEventDataHUDGuitarArchive>(kind, value);
        if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
        m_aViews[a->m_iRole].Attach(a->m_iRole, m_pSystem);
    }
    virtual void OnViewArchiveLoaded(u32, u32 kind, u32, uptr value) {
        const auto* a = PayloadAs<CEventDataHUDGuitarArchive>(kind, value);
        if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
        const i32 i = a->m_iRole;
        // Returns at once when no frame is in flight.
        HUDRenderSync::WaitForFrameEnd();
        TView& v = m_aViews[i];
        const auto* data = m_pSystem ? m_pSystem->GetViewAs<CHUDGuitarDataView>(HUD_VIEW_GUITAR_DATA) : nullptr;
        // Without a binding in the guitar data view the load is skipped, but the view-loaded event
        // below is still posted once the event manager is initialised, with player index -1 if the
        // role has no player.
        if (data && data->GetRoleBinding(u32(i))) v.LockedLoad();
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        // This runs on the loading thread: in turn with the game thread's
        // reset of the next song, as the unload's deactivation is.
        if (!p || !p->IsActivated()) v.LockedReset();
        CEventDataCustomGuitarViewLoaded loaded;
        loaded.m_iPlayerIndex = p ? p->GetPlayerIndex() : -1;
        loaded.m_iGuitarIndex = i;
        loaded.m_pszGuitarName.Assign(a->m_szArchiveName.c_str());
        loaded.m_iGuitarID = a->m_iHighwayId;
        loaded.m_tContent = a->m_tContent;
        loaded.m_uViewKind = u32(m_iKind);
        if (EventManager::Instance().IsInitialised())
            EventManager::Instance().Post(CEventName(HighwayOwnerEvents::kViewLoaded), SEventArg::Payload(&loaded, 5));
    }
    virtual void OnViewArchiveUnloadRequested(u32, u32 kind, u32, uptr value) {
        const auto* a = PayloadAs<CEventDataHUDGuitarArchive>(kind, value);
        if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
        // A frame still in flight may be using the view, so the frame has to end before the view
        // is taken down.
        HUDRenderSync::WaitForFrameEnd();
        m_aViews[a->m_iRole].LockedDeactivate();
    }
    virtual void OnViewArchiveUnloaded(u32, u32, u32, uptr) {}

protected:
    // The kind's hook before every enter and resume the owner starts.
    virtual void BeforeEnter(TView&) {}
    // Enters and resumes go through these two helpers so that BeforeEnter runs first; a direct
    // call to StartEnter or StartResume would skip the kind's hook.
    void StartEnterOn(TView& v, bool immediate) {
        BeforeEnter(v);
        v.StartEnter(immediate);
    }
    void StartResumeOn(TView& v, bool immediate) {
        BeforeEnter(v);
        v.StartResume(immediate);
    }
    // True for a fade in state 1, heading for 1, or outside 0 to 5. For example, state 3 with next
    // state 1 qualifies, state 3 with next state 4 does not, and neither does state 0 with next
    // state 0.
    static bool ResumableState(TView& v) {
        const CHUDFadeTimer& f = v.Fade();
        return f.m_iState == 1 || f.m_iNextState == 1 || u32(f.m_iState) > 5u;
    }
    void AttachViews(CHUDSystem* system) {
        m_pSystem = system;
        m_aViews[0].Attach(0, system);
        m_aViews[1].Attach(1, system);
    }

    i32 m_iKind;
    TView m_aViews[2];
    // Per role, whether the highway may appear now. While it is 0, the activation, sleep, wake,
    // pause and unpause handlers start no fade on that role's view.
    u8 m_abAppear[2] = {};
    CHUDSystem* m_pSystem = nullptr;
    // Written by the game thread's activation, read by the loading thread's
    // reload.
    std::atomic<bool> m_bSubscribed{false};

private:
    void ArchiveSubscriptions(bool on) {
        // These are pointers to virtual members, so a kind's override of a handler is called
        // without a table of its own.
        static const SEventHandler<CHUDHighwayOwner> kEvents[] = {
            {HighwayOwnerEvents::kArchiveLoadRequested, &CHUDHighwayOwner::OnViewArchiveLoadRequested},
            {HighwayOwnerEvents::kArchiveLoaded, &CHUDHighwayOwner::OnViewArchiveLoaded},
            {HighwayOwnerEvents::kArchiveUnloadRequested, &CHUDHighwayOwner::OnViewArchiveUnloadRequested},
            {HighwayOwnerEvents::kArchiveUnloaded, &CHUDHighwayOwner::OnViewArchiveUnloaded}};
        EventTable::Subscribe(this, kEvents, on, m_bArchiveEvents);
    }
    void Table(bool on) {
        namespace N = HighwayOwnerEvents;
        static const SEventHandler<CHUDHighwayOwner> kEvents[] = {
            {N::kPlayerActivated, &CHUDHighwayOwner::OnPlayerActivated},
            {N::kPlayerDeactivated, &CHUDHighwayOwner::OnPlayerDeactivated},
            {N::kPlayerSentToSleep, &CHUDHighwayOwner::OnPlayerSentToSleep},
            {N::kPlayerWokenUp, &CHUDHighwayOwner::OnPlayerWokenUp},
            {N::kHideNoteEnter, &CHUDHighwayOwner::OnHideNoteEnter},
            {N::kHideNoteExit, &CHUDHighwayOwner::OnHideNoteExit},
            {N::kAppearEnter, &CHUDHighwayOwner::OnAppearWindowEnter},
            {N::kAppearExit, &CHUDHighwayOwner::OnAppearWindowExit},
            {N::kTutorialIntroduction, &CHUDHighwayOwner::OnTutorialIntroductionEntered},
            {N::kGameplayPaused, &CHUDHighwayOwner::OnGameplayPaused},
            {N::kGameplayUnpaused, &CHUDHighwayOwner::OnGameplayUnpaused},
            {N::kChannelChangeRequested, &CHUDHighwayOwner::OnChannelChangeRequested},
            {N::kChannelChangeCompleted, &CHUDHighwayOwner::OnChannelChangeCompleted},
            {N::kSlotAssigned, &CHUDHighwayOwner::OnRenderSlotsChanged},
            {N::kSlotUnassigned, &CHUDHighwayOwner::OnRenderSlotsChanged},
            {N::kFeatureFade, &CHUDHighwayOwner::OnOnboardingFeatureFade},
            {N::kDormActivated, &CHUDHighwayOwner::OnPlayerDormActivated}};
        EventTable::Subscribe(this, kEvents, on, m_bTableEvents);
    }
    bool m_bArchiveEvents = false, m_bTableEvents = false;
};
