/*
 * Brings scheduled Flash content on screen and takes it off again, driven by the schedule's events
 * and by Update each frame. An entry begins in the loaded list, waits in the pending list if its
 * start comes before its movie is ready, and then takes a slot; only movies in slots are advanced
 * and drawn. A call into a movie can come straight back here and end it, so such calls run inside
 * an SCallScope, and retired entries are deleted when the outermost scope closes. Hide requests
 * are counted, and buttons are watched only while that count is zero.
 */
#include "ui/frontend/dynamic_content_manager.h"

#include "core/event/event_manager.h"
#include "game/front/player_setup.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/players.h"
#include "input/feature_set.h"
#include "storage/asset/asset_manager.h"
#include "ui/flash/data_binders.h"

#include <cstring>

namespace {
// Keeps the order of the rest: erasing index 1 of A, B, C moves C down and drops the last place.
// An index past the end does nothing.
template <class T>
void EraseAt(PodArray<T>& a, u32 i) {
    if (i >= a.Count()) return;
    for (u32 k = i + 1; k < a.Count(); ++k) a[k - 1] = a[k];
    a.PopBack();
}

template <class T>
bool Contains(const PodArray<T>& a, const T& v) {
    for (const T& e : a)
        if (e == v) return true;
    return false;
}

// Name and start time must both agree, so two showings of the same asset stay apart. A null entry
// matches nothing, which lets callers pass empty slots.
template <class Record>
bool Matches(const SScheduledContent* e, const Record& r) {
    return e && e->startTime.GetMs() == r.m_tStart.GetMs() &&
           std::strcmp(e->assetName.c_str(), r.m_szAssetFileName.c_str()) == 0;
}

// The record returned lies inside the event's payload, so handlers copy what they want to keep.
// Null means another payload type or another kind of scheduled content.
template <class Payload>
const CScheduledContentRecord* DynamicContentRecord(u32 kind, uptr value) {
    const Payload* e = PayloadAs<Payload>(kind, value);
    if (!e || e->m_tRecord.m_uKind != CDynamicContentManager::kDynamicContentKind) return nullptr;
    return &e->m_tRecord;
}
}  // namespace

// Scopes nest. Only the one that brings the depth back to zero deletes the retired entries, so an
// entry pointer stays usable throughout the scope around it.
CDynamicContentManager::SCallScope::SCallScope(CDynamicContentManager& m) : manager(m) { ++manager.m_uCallDepth; }

CDynamicContentManager::SCallScope::~SCallScope() {
    if (--manager.m_uCallDepth == 0) manager.FinishScope();
}

CDynamicContentManager::~CDynamicContentManager() { Shutdown(); }

void CDynamicContentManager::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Without an event manager the flag stays unchanged, so a later call can still subscribe. The
    // comparison keeps a repeated call from adding the handlers twice.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    static const TEventHandlerRow<CDynamicContentManager> kHandlers[] = {
        {"EVENT_SCHEDULED_ASSET_LOADED", &CDynamicContentManager::OnAssetLoaded},
        {"EVENT_SCHEDULED_ASSET_START", &CDynamicContentManager::OnAssetStart},
        {"EVENT_SCHEDULED_ASSET_STOP", &CDynamicContentManager::OnAssetStop},
        {"EVENT_SCHEDULED_ASSET_UNLOADED", &CDynamicContentManager::OnAssetUnloaded},
        {"EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON", &CDynamicContentManager::OnRegisterButton},
        {"EVENT_UI_DYNAMICCONTENT_UNREGISTER_BUTTON", &CDynamicContentManager::OnUnregisterButton},
    };
    SubscribeRows(events, this, kHandlers, on);
    m_bSubscribed = on;
}

void CDynamicContentManager::Subscribe() { Subscribe(true); }

// Events are cut off first, so that none can add new content while Reset stops the old. A second
// call, such as the destructor's, finds nothing left to do.
void CDynamicContentManager::Shutdown() {
    Subscribe(false);
    Reset();
}

// ------------------------------------------------------------ schedule

void CDynamicContentManager::OnAssetLoaded(u32, u32 kind, u32, uptr value) {
    const CScheduledContentRecord* r = DynamicContentRecord<CEventScheduledAssetLoaded>(kind, value);
    if (!r) return;
    CFixedString<260> path;
    if (!DynamicContent::MakeDefinitionPath(r->m_szAssetPath.c_str(), path)) return;
    if (!CAssetManager::Exists()) return;
    Pointer<CGenericFileContainer> file = CAssetManager::Get()->FindGenericFileDirect(path.c_str());
    if (!file || !file->GetBuffer()) return;
    CDynamicContentMovie* movie = DynamicContent::ReadDefinition(file->GetBuffer(), file->GetSize(), path.c_str());
    // The definition has been read into objects of its own by now, so the file is not needed any
    // longer.
    file.Reset();
    if (!movie) return;
    auto* entry = new SScheduledContent();
    entry->movie = movie;
    entry->assetName.Assign(r->m_szAssetFileName.c_str());
    entry->startTime = r->m_tStart;
    entry->state = SScheduledContent::kLoading;
    DynamicContent::MakeContentName(entry->assetName.c_str(), entry->contentName);
    // The entry must be in the list before the movie starts, because OnMovieLoaded finds it there
    // by its movie pointer.
    if (!m_apLoaded.PushBack(entry)) {
        DeleteEntry(entry);
        return;
    }
    movie->Start(CDynamicContentMovie::Callback(this, &CDynamicContentManager::OnMovieLoaded),
                 CDynamicContentMovie::Callback(this, &CDynamicContentManager::OnMovieEnded));
}

// Takes the first matching entry out of the loaded list. If its movie is ready it starts at once;
// otherwise it goes to the pending list, and Update starts it once the load is done.
void CDynamicContentManager::OnAssetStart(u32, u32 kind, u32, uptr value) {
    const CScheduledContentRecord* r = DynamicContentRecord<CEventScheduledAssetStart>(kind, value);
    if (!r) return;
    for (u32 i = 0; i < m_apLoaded.Count(); ++i) {
        SScheduledContent* e = m_apLoaded[i];
        if (!Matches(e, *r)) continue;
        EraseAt(m_apLoaded, i);
        if (e->state == SScheduledContent::kLoaded)
            StartContent(e);
        else if (!m_apPending.PushBack(e))
            Retire(e);
        return;
    }
}

// Looks only at the slot filled last. The entry keeps its slot after the stop and is still
// advanced and drawn, so the movie can play out until it calls "MovieEnded".
void CDynamicContentManager::OnAssetStop(u32, u32 kind, u32, uptr value) {
    const CScheduledContentRecord* r = DynamicContentRecord<CEventScheduledAssetStop>(kind, value);
    SScheduledContent* e = m_apSlots[m_uLastSlot];
    if (!r || !Matches(e, *r)) return;
    SCallScope scope(*this);
    e->state = SScheduledContent::kStopped;
    CallRoot(e, "_root.StopContent");
}

// Stops running content whose asset goes away, in whichever slot it is. Content that has already
// been told to stop is not told again.
void CDynamicContentManager::OnAssetUnloaded(u32, u32 kind, u32, uptr value) {
    const CScheduledContentRecord* r = DynamicContentRecord<CEventScheduledAssetUnloaded>(kind, value);
    if (!r) return;
    for (SScheduledContent* e : m_apSlots) {
        if (!Matches(e, *r) || e->state != SScheduledContent::kRunning) continue;
        SCallScope scope(*this);
        StopIfRunning(e);
        return;
    }
}

// Starts alternate between slots 0 and 1, so the previous content can play out beside the new one.
// If A went into slot 1 and B into slot 0, C goes into slot 1 and A is dropped.
void CDynamicContentManager::StartContent(SScheduledContent* entry) {
    if (!entry) return;
    SCallScope scope(*this);
    m_uLastSlot ^= 1u;
    const u32 slot = m_uLastSlot;
    if (SScheduledContent* older = m_apSlots[slot]) {
        // The slot is emptied before the stop call: if the old movie ends itself in that call,
        // OnMovieEnded does not find it, and it is retired only here.
        m_apSlots[slot] = nullptr;
        StopIfRunning(older);
        Retire(older);
    }
    m_apSlots[slot] = entry;
    entry->state = SScheduledContent::kRunning;
    CallRoot(entry, "_root.StartContent");
    // Content that ended (or was reset) in its own start is hidden no more.
    if (m_uHideCount != 0 && m_apSlots[slot] == entry) CallRoot(entry, "_root.HideContent");
}

// Reached from PollLoad, and so from Update. The entry may be in either list, depending on whether
// its start has come yet; only the state changes here, and Update starts the pending ones
// afterwards.
void CDynamicContentManager::OnMovieLoaded(CDynamicContentMovie* movie) {
    SScheduledContent* found = nullptr;
    for (SScheduledContent* e : m_apLoaded)
        if (!found && e && e->movie == movie) found = e;
    for (SScheduledContent* e : m_apPending)
        if (!found && e && e->movie == movie) found = e;
    if (!found) return;
    found->state = SScheduledContent::kLoaded;
    CEventDataUIDynamicContentMovieLoaded loaded;
    loaded.m_szMovie.Assign(found->contentName.c_str());
    loaded.m_szName.Assign(found->assetName.c_str());
    loaded.m_tTime = found->startTime;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Post(CEventName(kLoadedEvent), SEventArg::Payload(&loaded, kEventArgPayload2));
}

// Called from inside the movie's own "MovieEnded". If no other scope is open, the movie is deleted
// when this one closes, so the caller must not touch it afterwards.
void CDynamicContentManager::OnMovieEnded(CDynamicContentMovie* movie) {
    if (!movie) return;
    for (u32 s = 0; s < kSlots; ++s) {
        SScheduledContent* e = m_apSlots[s];
        if (!e || e->movie != movie) continue;
        m_apSlots[s] = nullptr;
        SCallScope scope(*this);
        StopIfRunning(e);
        Retire(e);
        return;
    }
}

void CDynamicContentManager::Retire(SScheduledContent* entry) {
    if (!entry) return;
    // Inside a scope the entry is queued, and one that is queued already is not added again, so it
    // is deleted once. Outside any scope it is deleted right away.
    if (m_uCallDepth != 0 && (Contains(m_apRetired, entry) || m_apRetired.PushBack(entry))) return;
    DeleteEntry(entry);
}

void CDynamicContentManager::FinishScope() {
    // The entry leaves the list before it is deleted, and the count is read anew each time, so the
    // loop also handles entries retired meanwhile.
    while (m_uCallDepth == 0 && m_apRetired.Count() != 0) {
        SScheduledContent* e = m_apRetired.Back();
        m_apRetired.PopBack();
        DeleteEntry(e);
    }
}

void CDynamicContentManager::CallRoot(SScheduledContent* entry, const char* path) {
    if (!entry || !entry->movie || !entry->movie->IsLoaded()) return;
    SCallScope scope(*this);
    CScaleformManager::InvokeIfAvailable(entry->movie->GetMovieIdRef(), path);
}

void CDynamicContentManager::StopIfRunning(SScheduledContent* entry) {
    if (!entry || entry->state != SScheduledContent::kRunning) return;
    // The state changes before the call, so a call that comes back here for the same entry does
    // not stop it twice.
    entry->state = SScheduledContent::kStopped;
    CallRoot(entry, "_root.StopContent");
}

void CDynamicContentManager::DeleteEntry(SScheduledContent* entry) {
    if (!entry) return;
    // Deleting a movie that is still loading waits for its worker thread, so this can block for
    // the rest of the load.
    delete entry->movie;
    delete entry;
}

// ------------------------------------------------------------ frame

void CDynamicContentManager::Update(f32 deltaSeconds) {
    // Held for the whole frame: whatever ends during polling, starting or advancing is deleted
    // only when Update returns.
    SCallScope scope(*this);
    // Loading may call back into the lists (the loaded callback), so each
    // list is walked by index and an entry is not used after its poll.
    for (u32 i = 0; i < m_apLoaded.Count(); ++i)
        if (m_apLoaded[i]->state == SScheduledContent::kLoading) m_apLoaded[i]->movie->PollLoad();
    for (u32 i = 0; i < m_apPending.Count(); ++i)
        if (m_apPending[i]->state == SScheduledContent::kLoading) m_apPending[i]->movie->PollLoad();
    for (u32 i = 0; i < m_apPending.Count();) {
        SScheduledContent* e = m_apPending[i];
        if (e->state != SScheduledContent::kLoaded) {
            ++i;
            continue;
        }
        // The index stays where it is after an erase, because the next entry has moved into this
        // place.
        EraseAt(m_apPending, i);
        StartContent(e);
    }
    WatchButtons();
    for (u32 s = 0; s < kSlots; ++s) {
        SScheduledContent* e = m_apSlots[s];
        if (e && e->movie && e->movie->IsLoaded())
            CScaleformManager::AdvanceMovie(deltaSeconds, e->movie->GetMovieId());
    }
}

void CDynamicContentManager::Render() {
    // Content that was stopped but has not ended is still drawn. The render order comes from each
    // movie's definition.
    for (SScheduledContent* e : m_apSlots)
        if (e && e->movie && e->movie->IsLoaded())
            CScaleformManager::QueueMovieRender(e->movie->GetMovieId(), e->movie->renderOrder, 0);
}

// The movies are told only when the count leaves or reaches zero. Hide, hide, show gives 1, 2, 1:
// one HideContent call, and ShowContent only after a second show. A show at zero changes nothing.
void CDynamicContentManager::SetShown(bool shown) {
    const bool before = m_uHideCount != 0;
    if (shown) {
        if (m_uHideCount != 0) --m_uHideCount;
    } else {
        ++m_uHideCount;
    }
    const bool after = m_uHideCount != 0;
    if (before == after) return;
    SCallScope scope(*this);
    for (u32 s = 0; s < kSlots; ++s) CallRoot(m_apSlots[s], after ? "_root.HideContent" : "_root.ShowContent");
}

const char* CDynamicContentManager::GetActiveContentName() const {
    // Stopped content still counts as active until its slot is emptied. The pointer returned
    // belongs to the entry and is valid only as long as the entry is.
    const SScheduledContent* e = m_apSlots[m_uLastSlot];
    return e ? e->contentName.c_str() : "";
}

CDynamicContentMovie* CDynamicContentManager::GetActiveMovie() const {
    const SScheduledContent* e = m_apSlots[m_uLastSlot];
    return e ? e->movie : nullptr;
}

bool CDynamicContentManager::InvokeOnActiveMovie(const char* function) {
    CDynamicContentMovie* movie = GetActiveMovie();
    if (!movie) return false;
    // The function may end the movie; the scope keeps its member values alive until the walk over
    // them is done.
    SCallScope scope(*this);
    return movie->InvokeOnMembers(function);
}

// ------------------------------------------------------------ buttons

u32 CDynamicContentManager::GetButtonCount(u32 button) const {
    auto it = m_buttons.find(button);
    return it == m_buttons.end() ? 0 : it->second;
}

// Registrations are counted per button, so a button stays watched until its count is back at zero.
void CDynamicContentManager::OnRegisterButton(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventUIDynamicContentRegisterButton>(kind, value);
    if (!e) return;
    ++m_buttons[u32(e->m_iButtonID)];
}

void CDynamicContentManager::OnUnregisterButton(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventUIDynamicContentUnregisterButton>(kind, value);
    if (!e) return;
    const u32 id = u32(e->m_iButtonID);
    // Releases wait for the next WatchButtons. The same id is noted once, so several releases of
    // one button between two frames take off a single count.
    if (!Contains(m_auRelease, id)) m_auRelease.PushBack(id);
}

void CDynamicContentManager::WatchButtons() {
    // Releases are applied before any press is looked at and even while content is hidden, so a
    // button let go since the last frame is no longer reported.
    for (u32 id : m_auRelease) {
        auto it = m_buttons.find(id);
        if (it == m_buttons.end()) continue;
        if (--it->second == 0) m_buttons.erase(it);
    }
    m_auRelease.Release();
    if (m_buttons.empty() || m_uHideCount != 0) return;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayerSetupState* setup = CPlayerSetupState::Get();
    if (!players || !setup) return;
    EventManager& events = EventManager::Instance();
    for (i32 slot = players->First(); slot < CGamePlayers::kEnd; slot = players->Next(slot)) {
        CPlayer* player = players->GetPlayerChecked(slot);
        if (!player) continue;
        const i32 index = player->GetPlayerIndex();
        const CFeatureSet* map = index >= 0 ? setup->GetGameControlMap(u32(index)) : nullptr;
        if (!map) continue;
        // Every player slot is checked for every watched button, so two players pressing the same
        // one give two events, each with its own player index.
        for (const auto& [id, count] : m_buttons) {
            const SButton* button = map->m_aButtons.Get(id);
            if (!button || !(button->m_uFlags & BUTTON_PRESSED)) continue;
            CEventUIDynamicContentButtonPressed pressed;
            pressed.m_iPlayerIndex = index;
            pressed.m_iButton = i32(id);
            if (events.IsInitialised())
                events.Post(CEventName(kButtonPressedEvent), SEventArg::Payload(&pressed));
        }
    }
}

// ------------------------------------------------------------ reset

void CDynamicContentManager::Reset() {
    // Subscriptions, the hide count and the last slot used are kept, so content started after a
    // reset is still hidden if a hide is in force.
    SCallScope scope(*this);
    // All entries are gathered and the lists emptied before any movie is called, so a call that
    // comes back here finds no entry that is about to go.
    PodArray<SScheduledContent*> all;
    for (u32 s = 0; s < kSlots; ++s) {
        if (m_apSlots[s]) all.PushBack(m_apSlots[s]);
        m_apSlots[s] = nullptr;
    }
    for (SScheduledContent* e : m_apLoaded) all.PushBack(e);
    for (SScheduledContent* e : m_apPending) all.PushBack(e);
    m_apLoaded.Release();
    m_apPending.Release();
    m_buttons.clear();
    m_auRelease.Release();
    // Deleted when the scope closes: a reset asked for from inside a
    // movie's call leaves that movie to finish the call first.
    for (SScheduledContent* e : all) {
        StopIfRunning(e);
        Retire(e);
    }
}
