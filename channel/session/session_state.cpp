/*
 * Keeps the running record of a channel session and steps it once a frame: it connects, waits for
 * a schedule with something to play, then runs, or shows an error. A channel change passes through
 * several calls: a request stores the wanted id and sets a flag, HandOver asks the song state
 * machine for the changing state when it is free, and AdvanceTrack makes the requested id the
 * applied one. The game and the schedule are reached through two replaceable interfaces with
 * built-in defaults. m_lock guards writes to the programme, the ids and the setlist type in
 * several methods, which release it before they post events or call the schedule.
 */
#include "channel/session/session_state.h"

#include "channel/data/channel.h"
#include "channel/data/premium_show_channel.h"

#include "channel/session/song_offer.h"

#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "channel/data/channel_databases.h"
#include "core/type/object_cast.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "game/session/song_state_machine.h"
#include "storage/download/download_queue.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/player_menus.h"
#include "ui/menus/dialog_manager.h"

#include <cstring>

void CQBTVSessionState::SelectEntry(i32 value) {
    // Only the value 0 has an effect, and only while the guide is open.
    if (value != 0 || !m_guide.IsInGuide()) return;
    // Closing posts EVENT_QBTV_MENU_GUIDE_EXITED.
    m_guide.SetGuideVisible(0, -1, nullptr);
}




void CQBTVSessionState::UpdateSchedule() {
    // Looked up each step: the feature may go with the features' shutdown.
    if (CSchedule* schedule = CSchedule::Find())
        if (schedule->IsDataReady()) schedule->Update(0.0f);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The step is counted even when there is no schedule or its data is not ready. The lock covers
    // the counter only, not the schedule's own update.
    ++m_uScheduleSteps;
}



// Called after the programme's lock has been released, so a handler that runs during the post does
// not run under m_lock.
void CQBTVSessionState::Queued() {
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName(kLastTrackSet), EventArgNone);
}

void CQBTVSessionState::QueuePremiumShow(i32 a, i32 b, i32 c, i32 d, i64 offsetMs) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // There is one programme slot, and a new programme replaces the old one entirely. Starting
        // from a blank record keeps numbers or tracks of another kind from staying behind.
        m_programme = SProgramme();
        m_programme.m_iKind = SProgramme::kPremiumShow;
        m_programme.m_aiNumbers[0] = a;
        m_programme.m_aiNumbers[1] = b;
        m_programme.m_aiNumbers[2] = c;
        m_programme.m_aiNumbers[3] = d;
        m_programme.m_iOffsetMs = offsetMs;
    }
    Queued();
}

void CQBTVSessionState::QueueEntryRequirements(i32 a, i32 b, i64 offsetMs) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_programme = SProgramme();
        m_programme.m_iKind = SProgramme::kEntryRequirements;
        m_programme.m_aiNumbers[0] = a;
        m_programme.m_aiNumbers[1] = b;
        m_programme.m_iOffsetMs = offsetMs;
    }
    Queued();
}

void CQBTVSessionState::QueueCustomProgramme(const u32* trackIds, u32 count, i64 offsetMs) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_programme = SProgramme();
        m_programme.m_iKind = SProgramme::kCustom;
        // A null list gives a programme without tracks, and ids beyond kMaxProgrammeTracks are
        // dropped. m_uTracks starts from the blank record and so ends as the number stored.
        for (u32 i = 0; trackIds && i < count && i < kMaxProgrammeTracks; ++i)
            m_programme.m_auTracks[m_programme.m_uTracks++] = trackIds[i];
        m_programme.m_iOffsetMs = offsetMs;
    }
    Queued();
}

// Only the one movie name is tracked, by a flag and not a count: after two loads a single unload
// makes it not loaded. A null name is never loaded.
bool CQBTVSessionState::IsMovieLoaded(const char* movie) {
    return m_bChannelMovie && movie && std::strcmp(movie, "QBTV") == 0;
}
void CQBTVSessionState::LoadMovie(const char* movie) {
    if (movie && std::strcmp(movie, "QBTV") == 0) m_bChannelMovie = true;
}
void CQBTVSessionState::UnloadMovie(const char* movie) {
    if (movie && std::strcmp(movie, "QBTV") == 0) m_bChannelMovie = false;
}



namespace {
IQBTVSessionHost* g_pHost = nullptr;
IQBTVSessionSchedule* g_pSchedule = nullptr;
CQBTVSessionState* g_pInstance = nullptr;

bool EventsReady() { return EventManager::Instance().IsInitialised(); }
void PostPlain(const char* name) {
    if (EventsReady()) EventManager::Instance().Post(CEventName(name), EventArgNone);
}
// Sets or clears the given block bits, and does nothing while there is no game data.
void SetBlock(u32 bits, bool on) {
    if (CGameData* data = CGameData::Get()) data->SetBlockBits(on ? 1 : 0, bits, 0);
}
CGamePauseController* PauseController() {
    CSongStateMachine* machine = CSongStateMachine::Get();
    // Gives null when there is no state machine or when its controller is of another type, so each
    // caller has to test the result.
    return machine ? dynamic_cast<CGamePauseController*>(machine->GetPauseController()) : nullptr;
}
bool IsInState(const CSongStateMachine& machine, const char* name) {
    const i32 index = CSongStateMachine::FindStateIndex(name);
    // An unknown state name has a negative index and matches nothing, even if the machine's
    // current index is negative too.
    return index >= 0 && machine.GetCurrentIndex() == index;
}
// Busy: a state change is still queued.
bool IsBusyOrPaused(const CSongStateMachine& machine) { return machine.HasPendingRequests() || machine.IsPaused(); }
void Request(CSongStateMachine& machine, const char* name) {
    const i32 index = CSongStateMachine::FindStateIndex(name);
    if (index >= 0) machine.RequestState(index);
}
// The game's two channel-change settings; false when there is no record.
bool ReadSetting(u32 setting, bool& on) {
    const SPlayerMenuHooks& hooks = PlayerMenus::GetHooks();
    // The return value says whether the setting could be read, and on carries its value. Code that
    // writes a setting back tests the return value first; SettingOn treats an unreadable setting
    // as off.
    return hooks.pGetChannelChangeSetting && hooks.pGetChannelChangeSetting(setting, on);
}
bool SettingOn(u32 setting) {
    bool on = false;
    return ReadSetting(setting, on) && on;
}
void WriteSetting(u32 setting, bool on) {
    const SPlayerMenuHooks& hooks = PlayerMenus::GetHooks();
    if (hooks.pSetChannelChangeSetting) hooks.pSetChannelChangeSetting(setting, on);
}
void PausePlayerZero() {
    if (CGamePauseController* pause = PauseController()) pause->Pause(0, false, true, 0, 0, false);
}
void ClosePlayerZeroPauseMenu() {
    if (CGamePauseController* pause = PauseController()) pause->ClosePauseMenu(0, true);
}
}  // namespace

IQBTVSessionHost& IQBTVSessionHost::Current() {
    static IQBTVSessionHost quiet;
    // There is always a host to call: without an installed one the base class answers. The pointer
    // is not owned, so a host must be replaced or removed with Install before it is destroyed.
    return g_pHost ? *g_pHost : quiet;
}
void IQBTVSessionHost::Install(IQBTVSessionHost* host) { g_pHost = host; }

IQBTVSessionSchedule& IQBTVSessionSchedule::Current() {
    static IQBTVSessionSchedule plain;
    return g_pSchedule ? *g_pSchedule : plain;
}
void IQBTVSessionSchedule::Install(IQBTVSessionSchedule* schedule) { g_pSchedule = schedule; }

// These default answers look the schedule up on each call and keep no pointer to it, so they still
// work after the schedule has gone. They then answer 0, -1 or false.
bool IQBTVSessionSchedule::IsLoaded() {
    CSchedule* schedule = CSchedule::Find();
    return schedule && schedule->IsLoaded();
}
u32 IQBTVSessionSchedule::GetChannelCount() {
    CSchedule* schedule = CSchedule::Find();
    return schedule ? schedule->GetChannelCount() : 0;
}
i32 IQBTVSessionSchedule::GetCurrentChannelIndex() {
    CSchedule* schedule = CSchedule::Find();
    return schedule ? schedule->GetCurrentChannelIndex() : -1;
}
bool IQBTVSessionSchedule::GetChannelAt(u32 index, SChannel& out) {
    CSchedule* schedule = CSchedule::Find();
    const CQBTVChannel* channel = schedule ? schedule->GetChannelAt(index) : nullptr;
    if (!channel) return false;
    out.m_uId = channel->GetChannelId();
    out.m_bTutorial = channel->IsTutorial();
    out.m_uQueuedTracks = channel->GetQueuedTrackCount();
    out.m_uProgrammes = channel->GetProgrammeCount();
    return true;
}
i32 IQBTVSessionSchedule::GetCurrentChannelId() {
    CSchedule* schedule = CSchedule::Find();
    if (!schedule) return -1;
    // The channel object is asked first. Without one, the plain number that ChangeChannel stored
    // before the list was loaded is used, and -1 means that there is neither.
    if (schedule->GetCurrentChannelObject()) return schedule->GetCurrentChannelId();
    u32 channel = 0;
    return schedule->GetCurrentChannel(channel) ? i32(channel) : -1;
}
i32 IQBTVSessionSchedule::GetPreviousChannelId() {
    CSchedule* schedule = CSchedule::Find();
    return schedule ? schedule->GetPreviousChannelId() : -1;
}
bool IQBTVSessionSchedule::GetCurrentChannel(SChannel& out) {
    const i32 index = GetCurrentChannelIndex();
    // The index is tested before the cast, since -1 would turn into a very large unsigned index.
    return index >= 0 && GetChannelAt(u32(index), out);
}
void IQBTVSessionSchedule::ClearPremiumSetlist() {
    CSchedule* schedule = CSchedule::Find();
    if (CQBTVPremiumShowChannel* premium = schedule ? schedule->GetPremiumShowChannel() : nullptr) premium->ClearSetlist();
}
bool IQBTVSessionSchedule::ChangeChannel(i32 channelId, i32 reason) {
    CSchedule* schedule = CSchedule::Find();
    if (!schedule) return false;
    // With a loaded list the schedule makes the change itself. Before that only the number is
    // stored, and negative ids are refused because the stored number is unsigned.
    if (schedule->IsListLoaded()) return schedule->ChangeChannel(channelId, u32(reason));
    if (channelId < 0) return false;
    schedule->SetCurrentChannel(u32(channelId));
    return true;
}
bool IQBTVSessionSchedule::SelectFirstAvailableChannel() {
    CSchedule* schedule = CSchedule::Find();
    return schedule && schedule->SelectFirstAvailableChannel();
}
void IQBTVSessionSchedule::RenewDatabaseListeners(CChannelDatabases& databases) {
    CSchedule* schedule = CSchedule::Find();
    if (!schedule) return;
    databases.AddDatabasesReadyListener(CChannelDatabases::ReadyListener(schedule, &CSchedule::SetDatabase));
    databases.AddDatabasesChangedListener(CChannelDatabases::ChangedListener(schedule, &CSchedule::OnDatabasesChanged));
}
i32 IQBTVSessionSchedule::GetInitialOnboardingChannelId() {
    const CGameData* data = CGameData::Get();
    return data ? data->GetOnboardingChannelId() : -1;
}

// ---- lifetime ----

CQBTVSessionState::CQBTVSessionState()
    : m_welcome(&m_guide), m_pSongOffer(std::make_unique<CSongOffer>(&m_Favourites, &m_guide)) {
    // The record is set to its start values before events are subscribed, so no handler meets a
    // half-set record.
    Reset();
    Subscribe(true);
}

CQBTVSessionState::~CQBTVSessionState() {
    // The order matters. Events stop first, then the download is cancelled, because the queue
    // works on m_RevisionRequest inside this object. The song offer goes while the favourites and
    // the guide it points to still exist. The mode host is removed only when it is this object, so
    // another installed one stays.
    Subscribe(false);
    if (m_RevisionRequest.uState.load() == DOWNLOAD_LIVE)
        if (FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find()) queue->Cancel(&m_RevisionRequest);
    m_pSongOffer.reset();
    LeaveChannelUI();
    if (IChannelModeHost::Installed() == this) IChannelModeHost::Install(nullptr);
}

CQBTVSessionState* CQBTVSessionState::Create() {
    if (!g_pInstance) g_pInstance = new CQBTVSessionState();
    return g_pInstance;
}

void CQBTVSessionState::Destroy() {
    CQBTVSessionState* instance = g_pInstance;
    // The global is cleared before the delete, so Instance answers null while the destructor runs.
    g_pInstance = nullptr;
    delete instance;
}

CQBTVSessionState* CQBTVSessionState::Instance() { return g_pInstance; }

CQBTVSessionState& CQBTVSessionState::Get() {
    // The composition root's record when it installed one.
    if (auto* installed = dynamic_cast<CQBTVSessionState*>(IChannelModeHost::Installed())) return *installed;
    if (g_pInstance) return *g_pInstance;
    // A stand-by record for callers before boot; it hears no events, so it
    // never answers them beside the process's instance.
    static CQBTVSessionState record;
    // A static initialiser runs once, so the events are switched off at the first call that gets
    // here and not again. The stand-by record is an object of its own: what is written to it does
    // not reach an instance created later.
    static const bool quiet = (record.ListenToEvents(false), true);
    (void)quiet;
    return record;
}

void CQBTVSessionState::Subscribe(bool on) {
    // Repeated calls with the same value do nothing. Before the event manager is initialised the
    // flag stays as it was, so a later call can still subscribe.
    if (on == m_bSubscribed || !EventsReady()) return;
    EventManager& events = EventManager::Instance();
    static const TEventHandlerRow<CQBTVSessionState> kRows[] = {
        {"EVENT_GAMEMODE_QBTV_STARTED", &CQBTVSessionState::OnGameModeStarted},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", &CQBTVSessionState::OnGameModeStarted},
        {"EVENT_GAMEMODE_QBTV_UNLOAD_STARTED", &CQBTVSessionState::OnGameModeUnloadStarted},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED", &CQBTVSessionState::OnGameModeUnloadStarted},
        {"EVENT_SETTINGS_LOADED", &CQBTVSessionState::OnSettingsLoaded},
        {QBTVSession::kChannelChange, &CQBTVSessionState::OnChannelChange},
        {QBTVSession::kCustomisationReset, &CQBTVSessionState::OnCustomisationReset},
    };
    // The favourites reload on EVENT_QBTV_INVENTORY_UPDATED themselves.
    SubscribeRows(events, this, kRows, on);
    m_bSubscribed = on;
}

void CQBTVSessionState::Reset() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_eState = kConnecting;
    // Equal ids mean that no change is outstanding, and with kNoChannel applied the next request
    // is accepted whatever the requested id is.
    m_uAppliedChannelId = m_uRequestedChannelId = QBTVSession::kNoChannel;
    m_eChangeReason = kReasonNone;
    m_CurrentTrack = SScheduledTrack();
    m_PreviousTrack = SScheduledTrack();
    m_NextTrack = SScheduledTrack();
    m_fScheduleErrorTimer = 0.0f;
    m_iSetlistType = m_iPreviousSetlistType = 0;
    // The channel modes' answers start again with the session.
    m_szUIVersion.Assign("");
    m_bOnDemand = false;
    m_guide.Reset();
    m_iOwnChannel = -1;
    m_iCursor = -1;
    m_iChangeChannel = m_iChangeReason = -1;
    m_programme = SProgramme();
    m_uScheduleSteps = 0;
    m_uGuideDialogPreparations = 0;
    m_bChannelLoadActive = false;
    m_bChannelMovie = false;
}

void CQBTVSessionState::ResetForGameMode() {
    IQBTVSessionSchedule& schedule = IQBTVSessionSchedule::Current();
    // The premium setlist belongs to the schedule and Reset does not touch it, so it is cleared
    // separately and first.
    if (schedule.IsCurrentPremiumShow()) schedule.ClearPremiumSetlist();
    Reset();
}

// ---- channels ----

bool CQBTVSessionState::TakeRequest(u32 channelId, i32 reason) {
    // Another change is outstanding while the applied id is set and differs.
    if (m_uAppliedChannelId != QBTVSession::kNoChannel && m_uAppliedChannelId != m_uRequestedChannelId) return false;
    // With channel 3 applied and 5 requested, a request for 7 has been refused above. Once
    // AdvanceTrack has applied 5, it would be taken. While no channel is applied, a new request
    // simply replaces the older one.
    SetBlock(QBTVSession::kBlockChannelRequest, true);
    m_uRequestedChannelId = channelId;
    m_eChangeReason = reason;
    // The id and the reason are stored before the event, so that its listeners can read them. The
    // flag set next is what HandOver acts on.
    PostPlain(QBTVSession::kRequestedChannelIdSet);
    m_bChannelChangePending = 1;
    return true;
}

void CQBTVSessionState::RequestChannel(u32 channelId, i32 reason, bool force) {
    // Asking for the applied channel again is ignored, unless it is forced or an on-demand setlist
    // (type 1 or more) is playing, where the same channel still means a change. A request that
    // TakeRequest refuses is not kept for later.
    if (m_iSetlistType < 1 && channelId == m_uAppliedChannelId && !force) return;
    TakeRequest(channelId, reason);
}

void CQBTVSessionState::StepChannel() {
    IQBTVSessionSchedule& schedule = IQBTVSessionSchedule::Current();
    const u32 n = schedule.GetChannelCount();
    const i32 c = schedule.GetCurrentChannelIndex();
    if (n == 0 || c < 0 || u32(c) >= n) return;
    IQBTVSessionSchedule::SChannel current;
    const bool tutorial = schedule.GetChannelAt(u32(c), current) && current.m_bTutorial;
    const i32 onboarding = schedule.GetInitialOnboardingChannelId();
    i32 step = 0;
    if (m_bStepForward)
        step = 1;
    else if (m_bStepBack)
        step = -1;
    if (step == 0) return;
    // Walks the ring from the neighbour until it is back at the current channel. Adding n keeps
    // the index from going negative: with four channels, c = 0 and step -1, the order is 3, 2, 1
    // and then the loop ends.
    for (i32 i = (c + step + i32(n)) % i32(n); i != c; i = (i + step + i32(n)) % i32(n)) {
        IQBTVSessionSchedule::SChannel candidate;
        if (!schedule.GetChannelAt(u32(i), candidate)) continue;
        if (onboarding != -1 && candidate.m_uId == u32(onboarding)) continue;
        // Channels with nothing queued are passed over, and a tutorial channel leads only to
        // tutorial channels and a normal one only to normal ones. The first channel that fits ends
        // the search, even when it is the applied one and no request is made.
        if (candidate.m_uQueuedTracks == 0 || candidate.m_bTutorial != tutorial) continue;
        if (candidate.m_uId != m_uAppliedChannelId || m_iSetlistType >= 1) TakeRequest(candidate.m_uId, kReasonStep);
        return;
    }
}

void CQBTVSessionState::SetRequestedChannelId(u32 channelId) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Changes only the requested id. If a different channel is applied, TakeRequest refuses
    // further requests until the two agree again.
    m_uRequestedChannelId = channelId;
}

void CQBTVSessionState::SetChannel(u32 channelId) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Sets both ids, so the channel counts as applied and no change is outstanding.
    m_uAppliedChannelId = m_uRequestedChannelId = channelId;
}

CSchedule* CQBTVSessionState::GetSchedule() { return CSchedule::Find(); }

void CQBTVSessionState::ResetSchedule() {
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_iPreviousSetlistType = m_iSetlistType;
        m_iSetlistType = 0;
        m_programme = SProgramme();
    }
    IQBTVSessionSchedule& schedule = IQBTVSessionSchedule::Current();
    i32 target = schedule.GetPreviousChannelId();
    // Both -1 and -2 count as no previous channel, and the first channel of the list is taken
    // instead, if there is one.
    if (target == -1 || target == -2) {
        IQBTVSessionSchedule::SChannel first;
        target = schedule.GetChannelCount() != 0 && schedule.GetChannelAt(0, first) ? i32(first.m_uId) : -1;
    }
    // Without a schedule list the channel the record follows stays.
    if (target == -1) target = GetCurrentChannelNumber();
    ChangeChannel(target, kReasonSchedule);
}

bool CQBTVSessionState::HasCurrentChannel() { return GetCurrentChannelNumber() >= 0; }

i32 CQBTVSessionState::GetCurrentChannelNumber() {
    const i32 current = IQBTVSessionSchedule::Current().GetCurrentChannelId();
    // The schedule's answer comes first, and the record's own number is used only when the
    // schedule has no current channel.
    return current != -1 ? current : m_iOwnChannel;
}

const void* CQBTVSessionState::GetCurrentChannelAssets() {
    CSchedule* schedule = GetSchedule();
    CQBTVChannel* channel = schedule ? schedule->GetCurrentChannelObject() : nullptr;
    return channel ? &channel->GetAssetRing() : nullptr;
}

// True when a current channel is known, which may be the record's own number. It does not ask the
// schedule whether its list is loaded.
bool CQBTVSessionState::IsScheduleLoaded() { return HasCurrentChannel(); }

void CQBTVSessionState::ChangeChannel(i32 channel, i32 reason) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_iChangeChannel = channel;
        m_iChangeReason = reason;
    }
    // The request is recorded even for -1, but then the schedule is not called. The call is made
    // after the lock has been released.
    if (channel != -1) IQBTVSessionSchedule::Current().ChangeChannel(channel, reason);
}

void CQBTVSessionState::AdvanceTrack(const SScheduledTrack* current, const SScheduledTrack* next) {
    CSongStateMachine* machine = CSongStateMachine::Get();
    if (!machine) return;
    if (IsBusyOrPaused(*machine)) {
        m_bAdvanceDeferred = 1;
        // The tracks are copied, since the caller's pointers need not last until the machine is
        // free. Only one advance is kept, so a later one replaces it, and HandOver repeats it.
        m_DeferredCurrent = current ? *current : SScheduledTrack();
        m_DeferredNext = next ? *next : SScheduledTrack();
        return;
    }
    m_bAdvanceDeferred = 0;
    // Here a requested channel becomes the applied one, which lets TakeRequest accept the next
    // change. The current track has to move to the previous one before it is overwritten.
    m_uAppliedChannelId = m_uRequestedChannelId;
    m_PreviousTrack = m_CurrentTrack;
    m_CurrentTrack = current ? *current : SScheduledTrack();
    m_NextTrack = next ? *next : SScheduledTrack();
    Request(*machine, m_CurrentTrack.m_ePlayable == SScheduledTrack::PLAYABLE_YES ? "Gameplay_LeadIn" : "QBTV_NonePlaying");
}

void CQBTVSessionState::SetSetlistType(i32 type) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Setting the same type again must not touch the previous type. After going from 0 to 2 the
    // previous type is 0, and a second call with 2 leaves it 0.
    if (type == m_iSetlistType) return;
    m_iPreviousSetlistType = m_iSetlistType;
    m_iSetlistType = type;
}

// ---- the frame ----

void CQBTVSessionState::HandOver() {
    CSongStateMachine* machine = CSongStateMachine::Get();
    if (!machine) {
        // Without a state machine there is nothing to hand over to, so both waiting flags are
        // dropped rather than carried into a later machine.
        m_bChannelChangePending = 0;
        m_bAdvanceDeferred = 0;
        return;
    }
    if ((m_bChannelChangePending || m_bAdvanceDeferred) && !IsBusyOrPaused(*machine)) {
        // One step is handed over per frame, the channel change first. A deferred advance that
        // waits beside it keeps its flag and is tried again in a later frame when the machine is
        // free.
        if (m_bChannelChangePending) {
            Request(*machine, "QBTV_ChangingChannel");
            m_bChannelChangePending = 0;
        } else {
            // Copied to locals because AdvanceTrack writes the deferred members itself when it has
            // to wait again, and its arguments should not point at them.
            const SScheduledTrack current = m_DeferredCurrent;
            const SScheduledTrack next = m_DeferredNext;
            AdvanceTrack(&current, &next);
        }
    }
    const bool changing = IsInState(*machine, "QBTV_ChangingChannel") || m_bChannelChangePending;
    SetBlock(QBTVSession::kBlockChangingChannel, changing);
}

void CQBTVSessionState::Update(f32 dt) {
    HandOver();
    // HandOver returns early without a machine, before it reaches its own update of this bit, so
    // the bit is cleared here.
    if (!CSongStateMachine::Get()) SetBlock(QBTVSession::kBlockChangingChannel, false);
    StepState(dt);
    UpdateHeartbeat();
}

void CQBTVSessionState::StepState(f32 dt) {
    IQBTVSessionHost& host = IQBTVSessionHost::Current();
    IQBTVSessionSchedule& schedule = IQBTVSessionSchedule::Current();
    // Each case returns, so the state moves on by at most one step per frame.
    switch (m_eState) {
        case kConnecting:
            if (host.IsOffline() || host.IsRemoteTimeSyncOutstanding() || !host.IsServiceOnline()) return;
            // An on-demand setlist does not depend on the live schedule and starts running at
            // once. Live play waits for the schedule first.
            m_eState = m_iSetlistType >= 1 ? kRunning : kWaitingForSchedule;
            host.RefreshRivalsArena();
            return;
        case kWaitingForSchedule: {
            if (!schedule.IsLoaded() || schedule.GetCurrentChannelId() == -1) return;
            if (m_iSetlistType < 1) {
                IQBTVSessionSchedule::SChannel current;
                // Asked twice: for the current channel, and again after the schedule has been told
                // to select the first available one. It reads the channel afresh each time and
                // needs both queued tracks and programmes.
                auto playable = [&] {
                    return schedule.GetChannelCount() != 0 && schedule.GetCurrentChannel(current) &&
                           current.m_uQueuedTracks != 0 && current.m_uProgrammes != 0;
                };
                if (!playable()) {
                    schedule.SelectFirstAvailableChannel();
                    if (!playable()) {
                        // The state changes before the event is posted, so the error is raised
                        // once and the next frame only counts the timer.
                        m_eState = kScheduleError;
                        CEventDataOnlineError e;
                        e.m_iSource = 1;
                        e.m_iCode = 0;
                        e.m_iValueC = 3;
                        e.m_iValueD = 2;
                        e.m_szOptionKey.Assign("STR_CONNECTIONERROR_TITLE");
                        e.m_szDescriptionKey.Assign("STR_CONNECTIONERROR_SCHEDULE_MESSAGE");
                        if (EventsReady())
                            EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&e, 5));
                        return;
                    }
                }
            }
            // Only the requested id follows the schedule here. The applied id is set by the first
            // AdvanceTrack that is not deferred.
            m_uRequestedChannelId = u32(schedule.GetCurrentChannelId());
            m_eState = kRunning;
            return;
        }
        case kRunning:
            if (host.IsOffline()) return;
            CheckChannelControls(dt);
            m_guide.Update(dt);
            if (m_welcome.IsLoaded()) m_welcome.Update(dt);
            return;
        case kScheduleError:
            // A negative timer marks that the guide has already been opened, so this happens once
            // per error. Reset puts the timer back to 0.
            if (m_fScheduleErrorTimer < 0.0f) return;
            m_fScheduleErrorTimer += dt;
            if (m_fScheduleErrorTimer >= QBTVSession::kScheduleErrorSeconds) {
                IGuideHost::Current().OpenGuide(1);
                m_fScheduleErrorTimer = -1.0f;
            }
            return;
        default: return;
    }
}

void CQBTVSessionState::CheckChannelControls(f32 dt) {
    // The time counts on even when one of the tests below ends the call, so a wait is not made
    // longer by a pause or an open guide.
    m_fChannelControlTimer += dt;
    IQBTVSessionHost& host = IQBTVSessionHost::Current();
    if (m_guide.IsIdle(true) == false) return;
    if (m_iSetlistType >= 1 || !m_bChannelControlsEnabled) return;
    CSongStateMachine* machine = CSongStateMachine::Get();
    CGamePauseController* pause = PauseController();
    if (!machine || !pause) return;
    // Without a global pause, each of the three players must be in pause state 0 or 6. One player
    // in another state is enough to ignore the controls.
    if (!pause->IsGlobalPause())
        for (u32 p = 0; p < 3; ++p) {
            const i32 s = pause->GetPlayerPauseState(p);
            if (s != 0 && s != 6) return;
        }
    IGuideHost& game = IGuideHost::Current();
    if (!game.HasGame() || game.GetBlockMask(1) != 0) return;
    const f32 interval = m_fChannelCheckInterval;
    if (m_fChannelControlTimer < interval) return;
    // The timer is held at the interval rather than left to grow. With an interval of 1 second,
    // the controls are read each frame once 1 second has passed, and a change sets the timer to 0
    // and closes them for another second.
    m_fChannelControlTimer = interval;
    const IQBTVSessionHost::SChannelControls controls = host.ReadChannelControls();
    const bool rivals = host.IsRivalsPlay();
    if (controls.m_bChange) {
        m_fChannelControlTimer = 0.0f;
        // The direction is kept in members because StepChannel may run much later, when a dialog
        // has been answered.
        m_bStepForward = controls.m_bForward ? 1 : 0;
        m_bStepBack = controls.m_bBack ? 1 : 0;
        // Rivals play always asks. Otherwise the confirm setting decides whether to ask, and with
        // it off the second setting, which holds the last answer, decides whether to step at once.
        // With both off the press does nothing.
        if (rivals) {
            PausePlayerZero();
            ShowRivalsChannelDialog(1);
        } else if (SettingOn(kChannelChangeConfirm)) {
            PausePlayerZero();
            ShowChangeChannelDialog();
        } else if (SettingOn(kChannelChangeSecond)) {
            StepChannel();
        }
        return;
    }
    if (rivals && controls.m_bMenu) {
        PausePlayerZero();
        ShowRivalsChannelDialog(0);
    }
}

void CQBTVSessionState::UpdateHeartbeat() {
    // The heartbeat's own clock runs only while a channel game mode does.
    if (!m_Heartbeat.m_bRunning) return;
    IQBTVSessionHost& host = IQBTVSessionHost::Current();
    const i64 now = host.GetMonotonicMs();
    // The first tick has no earlier time to compare with, and a clock that did not move forward
    // adds nothing. The new time is stored in either case.
    if (m_Heartbeat.m_iLastTickMs >= 0 && now > m_Heartbeat.m_iLastTickMs)
        m_Heartbeat.m_fSeconds += f64(now - m_Heartbeat.m_iLastTickMs) / 1000.0;
    m_Heartbeat.m_iLastTickMs = now;
    // An interval of 5 minutes gives a limit of 300 seconds, and 0 or less turns the repeat off.
    // The count restarts from 0 after sending, so time beyond the limit is not carried over.
    const f64 limit = f64(host.GetLogInIntervalMinutes()) * 60.0;
    if (limit > 0.0 && m_Heartbeat.m_fSeconds >= limit) {
        host.SendLogInAward("LogIn", host.GetRemoteTimeMs() / 1000);
        m_Heartbeat.m_fSeconds = 0.0;
    }
}

// ---- dialogs ----

namespace {
CDialogRequest BaseDialog(CQBTVSessionState* session, const char* title, const char* message) {
    CDialogRequest d;
    d.panel.Assign("GenericDialog");
    d.title.Assign(title);
    d.message.Assign(message);
    d.port = 0;
    d.priority = 0;
    auto* confirm = new CDialogOption(QBTVSession::kOptionConfirm);
    confirm->SetText("%s", "STR_CONFIRM");
    d.AddOption(confirm);
    // The confirm option was added first and has index 0, so cancel is index 1, the one
    // highlighted at the start. An option inserted before it would shift that.
    d.AddOptionById(QBTVSession::kOptionCancel);
    // The option without text is the one selected first.
    d.highlight = 1;
    // Bound to the session itself, so the session must outlive the dialog. Callers may replace the
    // result callback, as the rivals menu dialog does.
    d.resultCallback = DialogResultFn(session, &CQBTVSessionState::OnChangeChannelConfirmed);
    d.inputCallback = DialogInputFn(session, &CQBTVSessionState::OnDialogInput);
    return d;
}
}  // namespace

void CQBTVSessionState::ShowChangeChannelDialog() {
    const bool live = m_iSetlistType == 0;
    CDialogRequest d = BaseDialog(this, live ? "STR_WARNING" : "STR_QUIT_ONDEMAND_TITLE",
                                  live ? "STR_CONFIRM_CHANNEL_CHANGE" : "STR_QUIT_ONDEMAND_MESSAGE");
    auto* never = new CCheckBoxDialogOption(QBTVSession::kOptionNeverShow);
    never->SetText("%s", "STR_NEVER_SHOW");
    // The box says the opposite of the setting: it is ticked when confirmation is off.
    never->SetChecked(!SettingOn(kChannelChangeConfirm));
    d.AddOption(never);
    d.userWords[0] = 1;
    CDialogManager::Get().ShowDialog(d);
}

void CQBTVSessionState::ShowRivalsChannelDialog(u32 change) {
    CDialogRequest d = BaseDialog(this, "STR_WARNING",
                                  change ? "STR_CONFIRM_RIVALS_CHANNEL_CHANGE" : "STR_CONFIRM_RIVALS_INTO_MENU");
    if (!change) d.resultCallback = DialogResultFn(this, &CQBTVSessionState::OnRivalsMenuConfirmed);
    CDialogManager::Get().ShowDialog(d);
}

void CQBTVSessionState::OnChangeChannelConfirmed(CDialogRequest*, u32 choice) {
    ClosePlayerZeroPauseMenu();
    bool remembered = false;
    // The answer is remembered for the time when confirmation is switched off, when
    // CheckChannelControls steps or ignores the press according to it. It is written only if the
    // setting can be read.
    if (ReadSetting(kChannelChangeSecond, remembered)) WriteSetting(kChannelChangeSecond, choice == QBTVSession::kOptionConfirm);
    // Steps in the direction stored when the control was pressed. The rivals channel-change dialog
    // ends here too.
    if (choice == QBTVSession::kOptionConfirm) StepChannel();
}

void CQBTVSessionState::OnRivalsMenuConfirmed(CDialogRequest*, u32 choice) {
    ClosePlayerZeroPauseMenu();
    if (choice == QBTVSession::kOptionConfirm) m_guide.SetGuideVisible(true, 0, true, nullptr);
}

void CQBTVSessionState::OnDialogInput(CDialogRequest* dialog, u32 code) {
    // A select on the highlighted check box changes it rather than closing.
    if (!dialog || code != SMenuInput::kSelect || dialog->highlight >= dialog->optionCount) return;
    // The highlight has been checked against optionCount before it is used as an index.
    CDialogOption* option = dialog->options[dialog->highlight];
    if (!ObjectAs<CCheckBoxDialogOption>(option)) return;
    OnNeverShowToggled(dialog, kOptionChangeToggle, option->id);
}

void CQBTVSessionState::OnNeverShowToggled(CDialogRequest* dialog, u32 changeKind, u32 option) {
    if (changeKind != kOptionChangeToggle || !dialog) return;
    auto* box = ObjectAs<CCheckBoxDialogOption>(dialog->FindOptionById(option));
    if (!box) return;
    bool before = false;
    // The stored value is flipped, not taken from the box. If confirmation was on, it is switched
    // off and the box becomes ticked; the next toggle reverses both. If the setting cannot be
    // read, nothing is written and the box is unticked.
    if (ReadSetting(kChannelChangeConfirm, before)) WriteSetting(kChannelChangeConfirm, !before);
    // Ticked exactly when the setting was on before the flip.
    box->SetChecked(before);
    if (CDialogManager::Exists()) CDialogManager::Get().UpdateDialog(dialog, *dialog);
}

// ---- favourites and the song offer ----

bool CQBTVSessionState::IsSongFavourite(u32 songId) const { return m_Favourites.IsSongFavourite(songId); }
u32 CQBTVSessionState::GetFavouriteCount() const { return m_Favourites.GetFavouriteCount(); }
bool CQBTVSessionState::IsLoadingFavourites() const { return m_Favourites.IsLoadingFavourites(); }
void CQBTVSessionState::LoadFavourites() { m_Favourites.LoadFavourites(); }
void CQBTVSessionState::OpenSongDialog() {
    if (m_pSongOffer) m_pSongOffer->OpenDialog();
}
void CQBTVSessionState::AddOfferedSongToFavourites() {
    if (m_pSongOffer) m_Favourites.AddOfferedSongToFavourites(*m_pSongOffer);
}

// ---- the channel UI ----

void CQBTVSessionState::EnterChannelUI(CGameUI* ui) {
    // The guide is loaded first, since the welcome state was built with a pointer to it.
    m_guide.Load(ui);
    m_welcome.Load(ui);
    m_bChannelUI = true;
}

void CQBTVSessionState::RenderChannelUI() {
    if (m_welcome.IsLoaded()) m_welcome.Render();
    m_guide.RenderBackground();
}

void CQBTVSessionState::LeaveChannelUI() {
    SetBlock(QBTVSession::kBlockWelcome, false);
    m_welcome.Unload();
    // The guide is unloaded only if EnterChannelUI loaded it. The destructor also calls this
    // method, so it has to cope with a UI that was never entered or has already been left.
    if (m_bChannelUI) m_guide.Unload();
    m_bChannelUI = false;
}

// ---- the channel databases ----

void CQBTVSessionState::RequestRevisionDownload() {
    CChannelDatabases* databases = CChannelDatabases::Find();
    FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find();
    if (!databases || !queue) return;
    // One request at a time: the queue keeps it until its completion.
    if (m_RevisionRequest.uState.load() == DOWNLOAD_LIVE) return;
    // Gives the revision file's name with the prefix "001_".
    m_RevisionRequest.tPath.Format("%03d_%s", 1, QBTVSession::kRevisionFile);
    m_RevisionRequest.uTag = 0;
    m_RevisionRequest.uCategory = 0;
    // The validator of the databases' present revision goes with the request. The size comes from
    // the destination array, so both arrays must stay equally long.
    std::memcpy(m_RevisionRequest.aValidator, databases->GetRevisionValidator().aBytes,
                sizeof m_RevisionRequest.aValidator);
    // The completion goes to the databases object, not to the session, and has to be set before
    // the request is queued.
    m_RevisionRequest.tCompletion = DownloadCompletion(databases, &CChannelDatabases::OnRevisionDownloaded);
    queue->Enqueue(&m_RevisionRequest);
}

void CQBTVSessionState::RequestDatabaseRefresh() {
    CChannelDatabases* databases = CChannelDatabases::Find();
    if (!databases) return;
    databases->ResetDownloads();
    const CChannelDatabases::RefreshDelegate refresh(this, &CQBTVSessionState::RefreshDatabases);
    databases->SetRefreshHandler(refresh);
    // An idle connection will not be closed again, so waiting for a close would never start the
    // refresh. In that case it runs right here.
    if (databases->IsMainConnectionIdle()) {
        RefreshDatabases();
        return;
    }
    // The close the reset asked for runs it.
    databases->GetMainConnection().m_tOnClosed = refresh;
}

void CQBTVSessionState::RefreshDatabases() {
    // Looked up again, because this may run later from the connection's close, when the databases
    // found earlier could be gone.
    CChannelDatabases* databases = CChannelDatabases::Find();
    if (!databases) return;
    RequestRevisionDownload();
    databases->RebuildDownloadList();
    databases->StartDownloads();
    IQBTVSessionSchedule::Current().RenewDatabaseListeners(*databases);
}

// ---- events ----

void CQBTVSessionState::OnGameModeStarted(u32, u32, u32, uptr) {
    m_bPublishers = true;
    // The log-in heartbeat sends at each channel mode start, then on its interval.
    IQBTVSessionHost& host = IQBTVSessionHost::Current();
    host.SendLogInAward("LogIn", host.GetRemoteTimeMs() / 1000);
    m_Heartbeat.m_fSeconds = 0.0;
    // The clock starts from now, so the time between two channel modes is not counted into the
    // first interval.
    m_Heartbeat.m_iLastTickMs = host.GetMonotonicMs();
    m_Heartbeat.m_bRunning = true;
}

void CQBTVSessionState::OnGameModeUnloadStarted(u32, u32, u32, uptr) {
    m_bPublishers = false;
    // Stops the clock only. The seconds collected so far stay until the next mode start sets them
    // to 0.
    m_Heartbeat.m_bRunning = false;
}

void CQBTVSessionState::OnSettingsLoaded(u32, u32, u32, uptr) { IQBTVSessionHost::Current().ApplyStoredVideoQuality(); }

void CQBTVSessionState::OnChannelChange(u32, u32 kind, u32, uptr value) {
    // An event with another payload kind is ignored. The payload's flag is passed on as force,
    // which lets the applied channel be requested again.
    if (const auto* change = PayloadAs<CEventDataChannelChange>(kind, value))
        RequestChannel(u32(change->m_iChannel), kReasonEvent, change->m_bFlagA);
}

void CQBTVSessionState::OnCustomisationReset(u32 context, u32 kind, u32 reserved, uptr value) {
    m_welcome.OnCustomisationResetToDefault(context, kind, reserved, value);
}
