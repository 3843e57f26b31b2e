/*
 * Plays one on-demand request as a channel session: a premium show, a list of tracks or entry
 * requirements. BeginLoad queues the archives and IsLoaded polls until the session is ready or has
 * waited too long; Start then builds the gameponents and the song state machine and queues the
 * requested content. Update drives the machine and ends an expired show. The exit events reach
 * OnExitRequested, which resets the schedule and adds the next channel mode; m_bHandedOver keeps
 * Stop from resetting it again. Stop and BeginUnload undo what Start and BeginLoad set, so a
 * change to one side needs its match on the other.
 */
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "game/component/gameponent_set.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/session/game_dialogs.h"
#include "game/payload/payload_cast.h"
#include "game/payload/payload_records.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "game/services/persistent_records.h"
#include "game/session/game_clock.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/channel_mode_host.h"
#include "game/stage/qbtv_game_mode.h"
#include "video/media_player.h"


// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).

namespace {
using namespace ChannelModeEvents;

bool EventsReady() { return EventManager::Instance().IsInitialised(); }
}  // namespace

// Without a request this mode subscribes to no song events and makes no inventory callback.
CGameModeQBTVOnDemand::CGameModeQBTVOnDemand() { m_attributes.m_name.Assign(kChannelMovie); }

CGameModeQBTVOnDemand::CGameModeQBTVOnDemand(const SQBTVOnDemandRequest& request)
    : m_request(request), m_bFromRequest(true) {
    m_attributes.m_name.Assign(kChannelMovie);
    // Start copies this many track ids into an array of kMaxEntries, so a larger count would write
    // past its end.
    if (m_request.m_uEntryCount > SQBTVOnDemandRequest::kMaxEntries)
        m_request.m_uEntryCount = SQBTVOnDemandRequest::kMaxEntries;
    if (EventsReady()) {
        EventManager::Instance().Subscribe(kSongBegin, EventDelegate(this, &CGameModeQBTVOnDemand::OnSongBegin));
        EventManager::Instance().Subscribe(kLeadOutEnter, EventDelegate(this, &CGameModeQBTVOnDemand::OnLeadOut));
    }
    m_pInventory = std::make_unique<InventoryUpdatedCallback>();
}

CGameModeQBTVOnDemand::~CGameModeQBTVOnDemand() {
    Post(kSpinnerHide);
    // The delegates must name the same object and methods as in the constructor, and only a mode
    // made from a request has them to remove.
    if (m_bFromRequest && EventsReady()) {
        EventManager::Instance().Unsubscribe(kSongBegin, EventDelegate(this, &CGameModeQBTVOnDemand::OnSongBegin));
        EventManager::Instance().Unsubscribe(kLeadOutEnter, EventDelegate(this, &CGameModeQBTVOnDemand::OnLeadOut));
    }
    SubscribeExit(false);
    if (m_bParametersListened)
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CGameModeQBTVOnDemand::OnGameParameters));
    m_assetKey.Release();
    m_request.m_uEntryCount = 0;
    m_pInventory.reset();
    // BeginChannelUnload normally destroys the machine and clears the pointer; this covers a mode
    // deleted without that step.
    if (m_pMachine) {
        m_pMachine->Destroy();
        m_pMachine = nullptr;
    }
    // BeginUnload and OnUnloadComplete call Shutdown as well, so it has to bear being run more
    // than once.
    CGameModeBase::Shutdown();
}

void CGameModeQBTVOnDemand::PostModeEvent(const char* name) {
    CEventDataGameModeOnDemand e;
    // Listeners get the gameponent set in this field, whereas the load and unload events carry the
    // mode itself.
    e.m_pGameModeData = GetGameponentSet();
    e.m_szName.Assign(m_request.m_szName.c_str());
    e.m_iContentKind = m_request.m_iKind;
    e.m_iContentId = m_request.m_aiNumbers[0];
    e.m_iContentTier = m_request.m_aiNumbers[1];
    e.m_uEntryCount = m_request.m_uEntryCount;
    // The loop is bounded twice because the request and the payload each have their own capacity.
    for (u32 i = 0; i < m_request.m_uEntryCount && i < CEventDataGameModeOnDemand::kMaxEntries; ++i)
        e.m_aEntries[i].flag = m_request.m_aEntries[i].m_bFree;
    PostPayload(name, &e);
}

void CGameModeQBTVOnDemand::OnGameParameters(CGameParameters* parameters) {
    if (parameters) m_assetKey.Read(*parameters);
}

void CGameModeQBTVOnDemand::PrepareLoad() { PrepareVideoAndRoles(); }

void CGameModeQBTVOnDemand::BeginLoad() {
    PrepareLoad();
    if (CGameData* data = CGameData::Get()) {
        // The flag makes a repeated load add no second listener, and tells BeginUnload and the
        // destructor whether there is one to remove.
        if (!m_bParametersListened) {
            m_bParametersListened = true;
            data->GetParameters().AddListener(CGameParameters::Listener(this, &CGameModeQBTVOnDemand::OnGameParameters));
        }
    }
    PostLoadStarted(kOnDemandLoadStarted);
    CGameModeBase::Initialise();
    IChannelModeHost& host = IChannelModeHost::Current();
    QueueCommonArchive(kCommonArchive);
    const CGameConfig* config = GameConfig::Get();
    // With a local SWF no UI archive is queued and the state is not set to kLocal, so
    // CheckUIArchive has nothing to judge.
    if (!(config && config->UseLocalQBTVSWF)) {
        const i32 idiom = host.GetUserInterfaceIdiom();
        // An external display wins over the idiom: a phone (idiom 0) with one active loads the
        // second-screen archive. An idiom other than 0 or 1 falls back to the general one.
        QueueArchive(host.IsExternalDisplayActive() ? "Flash/Output/QBTV_Secondscreen.FAR"
                     : idiom == 0                   ? "Flash/Output/QBTV_Phone.FAR"
                     : idiom == 1                   ? "Flash/Output/QBTV_Tablet.FAR"
                                                    : "QBTV/Flash/Output/QBTV.FAR",
                     0);
        m_iUIArchiveState = kLocal;
    }
    RequestCustomGuitars(true);
    UnloadFrontEndMovies();
    host.SetChannelModeKind(3);
    StartLoadClock();
}

u32 CGameModeQBTVOnDemand::IsLoaded() {
    // This comes first so that a batch that has just failed counts in the same poll: the range
    // below runs up to kFailed, and a failed archive lets the mode go on to Start, which reports
    // it.
    CheckUIArchive();
    const bool ready = IsSessionReadyToStart() && m_iUIArchiveState >= kLoaded && m_iUIArchiveState <= kFailed &&
                       IChannelModeHost::Current().IsScheduleLoaded();
    // Readiness is tested before the clock, so a load that completes on the very poll where the
    // limit passes starts without the time-out error.
    if (ready) return 1;
    return HasLoadWaitedTooLong() ? 1u : 0u;
}

void CGameModeQBTVOnDemand::OnLoadComplete() { Post(kOnDemandLoaded); }

// For a track list the count decides: three entries give 8, while one entry, or none, gives 7.
u32 CGameModeQBTVOnDemand::FrontEndTargetFor(const SQBTVOnDemandRequest& request) {
    switch (request.m_iKind) {
        case EQBTVOnDemandType_PremiumShow: return 6;
        case EQBTVOnDemandType_Tracks: return request.m_uEntryCount > 1 ? 8 : 7;
        case EQBTVOnDemandType_PremiumEntryRequirements: return 7;
        default: return 0;
    }
}

// Start calls this with (false, true) and Stop with (true, false). Start therefore activates the
// first guitarist and deactivates the others it reaches, and Stop restores the drop-in and
// drop-out switches without touching who is active.
void CGameModeQBTVOnDemand::SetDropInOut(bool enabled, bool activate) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    // The mode (requester 2) switches the player's drop-in or drop-out.
    auto post = [enabled](const char* name, CPlayer* player) {
        CEventDataSetDropInDropOutEnabled e;
        e.m_iPlayerIndex = -1;
        e.m_pPlayer = player;
        e.m_bEnabled = enabled;
        e.m_uRequester = 2;
        PostPayload(name, &e, kEventArgPayload2);
    };
    if (CPlayer* first = players->GetPlayerForRole(kRoleGuitar, 0)) {
        if (activate) first->Activate();
        post(kDropOutEnabled, first);
    }
    // A track list changes the first guitarist alone; the other kinds go on to slots 1 and 2 and
    // pass over a vocalist.
    if (m_request.m_iKind == EQBTVOnDemandType_Tracks) return;
    for (i32 slot = 1; slot <= 2; ++slot) {
        CPlayer* p = players->GetPlayerAtIndex(slot);
        if (!p || p->HasRole(kRoleVocals)) continue;
        if (activate) p->Deactivate();
        post(kDropInEnabled, p);
        post(kDropOutEnabled, p);
    }
}

void CGameModeQBTVOnDemand::Start() {
    IChannelModeHost& host = IChannelModeHost::Current();
    CGameData* data = CGameData::Get();
    CGameponentSet::SetCurrent(GetGameponentSet());
    // Must come before the time offset is worked out below, as it makes m_pDateTime, and before an
    // error is posted, as it makes the gameponent that listens for kOnlineError.
    CreateGameponents();
    CGame* game = CGame::GetInstance();
    m_channel.primaryUser = game ? u32(game->GetPrimaryUser()) : 0;
    // A time-out is reported in preference to a failed UI archive when both hold.
    const char* error = m_bLoadTimedOut ? kLoadTimedOut : m_iUIArchiveState == kFailed ? kUIArchiveError : nullptr;
    LogStart(error);
    // On an error no content is queued and StartSession is not called. The machine is still made,
    // so Stop and BeginUnload go through their usual steps, and the error is posted last, once the
    // mode is subscribed and active.
    if (error) {
        m_pMachine = CSongStateMachine::Create();
        ChannelSubscribe();
        CommonActivate();
        PostOnlineError(error);
        return;
    }
    const i32 kind = m_request.m_iKind;
    if (kind == EQBTVOnDemandType_PremiumShow && data) data->SetBlockBits(1, kPremiumBlockBit, kPremiumBlockMask);
    host.ChangeChannel(-2, 6);
    m_pMachine = CSongStateMachine::Create();
    if (CPersistentGameData* persistent = data ? data->GetGameDataBlock() : nullptr) {
        CGameplayData& gameplay = persistent->GetGameplay();
        // BeginUnload makes the same test before it puts the type back to invalid and the channel
        // mode to false.
        if (gameplay.m_bRegistered) {
            gameplay.SetOnDemandType(kind);
            persistent->SetChannelMode(true);
        }
    }
    host.SetSessionState(1);
    // The milliseconds since the request was made: a request stamped 60000 that starts at 65000
    // gives 5000. The date-time gameponent is preferred, with the host's clock used when there is
    // none.
    const i64 offset = (m_pDateTime ? m_pDateTime->GetCurrent() : host.GetTimeMs()) - m_request.m_iRequestTimeMs;
    const i32* n = m_request.m_aiNumbers;
    // Each kind queues its own content and then sets the channel mode kind. A kind that matches
    // none of these queues nothing and keeps the 3 that BeginLoad set.
    if (kind == EQBTVOnDemandType_PremiumShow) {
        host.QueuePremiumShow(n[0], n[1], n[3], m_request.m_iFifthNumber, offset);
        host.SetChannelModeKind(3);
    } else if (kind == EQBTVOnDemandType_PremiumEntryRequirements) {
        host.QueueEntryRequirements(n[0], n[2], offset);
        host.SetChannelModeKind(2);
    } else if (kind == EQBTVOnDemandType_Tracks) {
        u32 ids[SQBTVOnDemandRequest::kMaxEntries];
        const u32 count = m_request.m_uEntryCount;
        for (u32 i = 0; i < count; ++i) ids[i] = m_request.m_aEntries[i].m_uTrackId;
        host.QueueCustomProgramme(ids, count, offset);
        host.SetChannelModeKind(1);
    }
    m_pMachine->StartSession(1);
    SetDropInOut(false, true);
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Release();
    SubscribeExit(true);
    const CGameConfig* config = GameConfig::Get();
    if (data && data->GetChannelFlags().m_bLiveCalibration && config && config->AllowLiveCalibration)
        Post(kLiveCalibration);
    if (game) game->SetFrontEndTarget(FrontEndTargetFor(m_request));
    host.SetOnDemand(true);
    m_channel.resuming = m_channel.resumed = m_channel.suspended = 0;
    ChannelSubscribe();
    CommonActivate();
    PostModeEvent(kOnDemandStarted);
    // The channel was changed earlier in this method, so its assets are announced again here,
    // after the mode has subscribed and become active.
    if (host.HasCurrentChannel()) {
        CEventScheduledAssetChannelChanged changed;
        changed.m_iChannel = host.GetCurrentChannelNumber();
        changed.m_pChannelData = host.GetCurrentChannelAssets();
        PostPayload(kAssetChannelChanged, &changed);
        host.StopMultiplayer();
    }
}

void CGameModeQBTVOnDemand::Update(f32 step) {
    // False marks a nested call, where the session must not be updated a second time.
    if (!RunCommonUpdate(step)) return;
    UpdateSession(step);
    // An expired premium show ends through the game's dialog, once.
    if (m_request.m_iKind == EQBTVOnDemandType_PremiumShow && !m_bExitRequested &&
        IChannelModeHost::Current().GetTimeMs() > m_request.m_iEndTimeMs) {
        // Set before any dialog is shown, so the following frames do not ask again.
        m_bExitRequested = true;
        CGame* game = CGame::GetInstance();
        // This path leaves the exit request to the game's dialog. Without transitions, the mode
        // shows its own dialog if there is a queue and posts the exit event itself either way.
        if (CGameTransitions* transitions = game ? game->GetTransitions() : nullptr) {
            // The game's own ending: its expiry dialog, then the exit request.
            transitions->ShowPremiumShowEndDialog(1);
            return;
        }
        if (IGameDialogQueue* q = IGameDialogQueue::Get()) {
            SSessionDialog d;
            d.title.Assign("STR_PREMIUM_SHOW_EXPIRED_TITLE");
            d.message.Assign("STR_PREMIUM_SHOW_EXPIRED_MESSAGE");
            d.AddOption(1);
            q->Show(d);
        }
        Post(kCustomSetlistExit);
    }
}

// Picks the royalty mode of a song from the request's kind, its free entries and the play access.
// If track 42 is listed and marked free, access 0 gives kRoyaltyNone; unmarked or not listed, it
// gives kRoyaltyPaid and sets bankRequest. Access 1 gives kRoyaltyOwned whether or not the entry
// is free.
CGameModeQBTVOnDemand::ERoyaltyMode CGameModeQBTVOnDemand::RoyaltyModeFor(u32 trackId, i32 access,
                                                                          bool* bankRequest) const {
    if (bankRequest) *bankRequest = false;
    const i32 kind = m_request.m_iKind;
    if (kind == EQBTVOnDemandType_PremiumShow) return kRoyaltyPremiumShow;
    if (kind != EQBTVOnDemandType_Tracks && kind != EQBTVOnDemandType_PremiumEntryRequirements) return kRoyaltyNone;
    bool mustPay = true;
    // One free entry is enough: a track listed twice, once free and once not, is not charged.
    for (u32 i = 0; i < m_request.m_uEntryCount; ++i)
        if (m_request.m_aEntries[i].m_uTrackId == trackId && m_request.m_aEntries[i].m_bFree) mustPay = false;
    if (access == 1) return kRoyaltyOwned;
    if (access == 0 && mustPay) {
        if (bankRequest) *bankRequest = true;
        return kRoyaltyPaid;
    }
    return kRoyaltyNone;
}

void CGameModeQBTVOnDemand::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!begin || !begin->m_bStageSong) return;
    IChannelModeHost& host = IChannelModeHost::Current();
    // A song without a scheduled track is looked up as track 0.
    const u32 trackId = begin->m_pScheduledTrack ? begin->m_pScheduledTrack->m_uTrackId : 0u;
    const i32 k = m_request.m_iKind;
    // Other kinds skip the host query, as RoyaltyModeFor returns for them before it looks at the
    // access.
    const i32 access = k == EQBTVOnDemandType_Tracks || k == EQBTVOnDemandType_PremiumEntryRequirements
                           ? host.QueryPlayAccess(trackId)
                           : 0;
    bool bank = false;
    CEventData_RoyaltyMode royalty;
    royalty.m_uMode = RoyaltyModeFor(trackId, access, &bank);
    if (bank) host.QueueBankRequest(1);
    PostPayload(kRoyaltyMode, &royalty);
    if (begin->m_iTrackValueB == -1) Post(kSpinnerHide);
}

void CGameModeQBTVOnDemand::SubscribeExit(bool on) {
    // Repeated calls with the same value do nothing, which lets Stop and the destructor both ask
    // to unsubscribe. If events are not ready the flag keeps its value, so a later call can still
    // do the work.
    if (on == m_bExitSubscribed || !EventsReady()) return;
    EventManager& e = EventManager::Instance();
    const EventDelegate d(this, &CGameModeQBTVOnDemand::OnExitRequested);
    for (const char* n : {kSetlistFinished, kCustomSetlistExit}) {
        if (on)
            e.Subscribe(n, d);
        else
            e.Unsubscribe(n, d);
    }
    m_bExitSubscribed = on;
}

void CGameModeQBTVOnDemand::OnExitRequested(u32, u32, u32, uptr) {
    // The session hands over once: the set list finishing as the show
    // expires asks twice, and a second reset would make the previous kind 0
    // (the next channel mode's return menu) and a second mode be built.
    if (m_bHandedOver) return;
    m_bHandedOver = true;
    IChannelModeHost::Current().ResetSchedule();
    SQBTVModeOptions options;
    CGameData* data = CGameData::Get();
    options.m_bOpenGuideOnFirstChannelChange = data && data->GetChannelFlags().m_bInFrontEnd ? 0 : 1;
    CGame* game = CGame::GetInstance();
    if (!game) return;
    // The flagging goes first so that the mode added next is not among those marked for
    // destruction.
    game->FlagGameModesForDestroy(0);
    game->AddGameMode(new CGameModeQBTV(options));
}

void CGameModeQBTVOnDemand::Stop() {
    IChannelModeHost& host = IChannelModeHost::Current();
    CGameData* data = CGameData::Get();
    // After the exit handler's hand-over the schedule is reset already:
    // resetting it again would lose the kind the next channel mode returns to.
    if (!m_bHandedOver) {
        // Missing game data is treated as being outside the front end, so the schedule is reset.
        if (!(data && data->GetChannelFlags().m_bInFrontEnd))
            host.ResetSchedule();
        else if (host.GetChannelModeKind() != 0)
            host.ClearChannelModeKind();
    }
    if (m_request.m_iKind == EQBTVOnDemandType_PremiumShow && data)
        data->SetBlockBits(0, kPremiumBlockBit, kPremiumBlockMask);
    if (CMediaPlayer* media = CMediaPlayer::Get()) media->Stop();
    SetDropInOut(true, false);
    host.StopMultiplayer();
    // The session is aborted here but the machine lives on until BeginChannelUnload, which still
    // uses it to reset the session view.
    if (m_pMachine) m_pMachine->Abort();
    SubscribeExit(false);
    PostModeEvent(kOnDemandEnded);
    ChannelDeactivate();
}

void CGameModeQBTVOnDemand::BeginUnload() {
    BeginChannelUnload(kOnDemandUnloadStarted);
    if (m_bParametersListened) {
        if (CGameData* data = CGameData::Get())
            data->GetParameters().RemoveListener(CGameParameters::Listener(this, &CGameModeQBTVOnDemand::OnGameParameters));
        m_bParametersListened = false;
    }
    // Another mode may have made its own set current by now, and that one must stay.
    if (CGameponentSet::GetCurrent() == GetGameponentSet()) CGameponentSet::SetCurrent(nullptr);
    // The date-time belongs to the gameponents made by CreateGameponents, so this pointer is
    // dropped before Shutdown.
    m_pDateTime = nullptr;
    CGameModeBase::Shutdown();
    CGameData* data = CGameData::Get();
    if (CPersistentGameData* persistent = data ? data->GetGameDataBlock() : nullptr) {
        CGameplayData& gameplay = persistent->GetGameplay();
        if (gameplay.m_bRegistered) {
            gameplay.SetOnDemandType(EQBTVOnDemandType_Invalid);
            persistent->SetChannelMode(false);
        }
    }
}

void CGameModeQBTVOnDemand::OnUnloadComplete() {
    Post(kOnDemandUnloaded);
    CGameModeBase::Shutdown();
}

void CGameModeQBTVOnDemand::ResetGameponents() {
    CGameModeBase::ResetGameponents();
    // The old video is stopped and released before the machine restarts the song.
    if (CMediaPlayer* media = CMediaPlayer::Get()) {
        media->Stop();
        media->Release();
    }
    if (m_pMachine) m_pMachine->RestartSong();
}
