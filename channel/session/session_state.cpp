#include "channel/session/session_state.h"

#include "channel/session/song_offer.h"

#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"

#include <cstring>

void CQBTVSessionState::SelectEntry(i32 value) {
    if (value != 0 || !m_guide.IsInGuide()) return;
    // Closing posts EVENT_QBTV_MENU_GUIDE_EXITED.
    m_guide.SetGuideVisible(0, -1, nullptr);
}

CQBTVSessionState& CQBTVSessionState::Get() {
    // The composition root's record when it installed one.
    if (auto* installed = dynamic_cast<CQBTVSessionState*>(IChannelModeHost::Installed())) return *installed;
    static CQBTVSessionState record;
    return record;
}

void CQBTVSessionState::SetSetlistType(i32 type) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (type == m_iSetlistType) return;
    m_iPreviousSetlistType = m_iSetlistType;
    m_iSetlistType = type;
}

void CQBTVSessionState::ResetSchedule() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The kind goes to the previous kind even when it is 0 already: the next
    // channel mode reads the kind the session ended with.
    m_iPreviousSetlistType = m_iSetlistType;
    m_iSetlistType = 0;
    m_programme = SProgramme();
    ChangeChannel(GetCurrentChannelNumber(), 5);
}

void CQBTVSessionState::UpdateSchedule() {
    // Looked up each step: the feature may go with the features' shutdown.
    if (CSchedule* schedule = CSchedule::Find())
        if (schedule->IsDataReady()) schedule->Update(0.0f);
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    ++m_uScheduleSteps;
}

bool CQBTVSessionState::HasCurrentChannel() { return GetCurrentChannelNumber() >= 0; }

i32 CQBTVSessionState::GetCurrentChannelNumber() {
    if (CSchedule* schedule = CSchedule::Find()) {
        u32 channel = 0;
        if (schedule->GetCurrentChannel(channel)) return i32(channel);
    }
    return m_iOwnChannel;
}

void CQBTVSessionState::ChangeChannel(i32 channel, i32 reason) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_iChangeChannel = channel;
    m_iChangeReason = reason;
}

void CQBTVSessionState::Queued() {
    if (EventManager::Instance().IsInitialised())
        EventManager::Instance().Post(CEventName(kLastTrackSet), EventArgNone);
}

void CQBTVSessionState::QueuePremiumShow(i32 a, i32 b, i32 c, i32 d, i64 offsetMs) {
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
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
        for (u32 i = 0; trackIds && i < count && i < kMaxProgrammeTracks; ++i)
            m_programme.m_auTracks[m_programme.m_uTracks++] = trackIds[i];
        m_programme.m_iOffsetMs = offsetMs;
    }
    Queued();
}

bool CQBTVSessionState::IsMovieLoaded(const char* movie) {
    return m_bChannelMovie && movie && std::strcmp(movie, "QBTV") == 0;
}
void CQBTVSessionState::LoadMovie(const char* movie) {
    if (movie && std::strcmp(movie, "QBTV") == 0) m_bChannelMovie = true;
}
void CQBTVSessionState::UnloadMovie(const char* movie) {
    if (movie && std::strcmp(movie, "QBTV") == 0) m_bChannelMovie = false;
}

void CQBTVSessionState::Reset() {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_eState = kConnecting;
    m_szUIVersion.Assign("");
    m_bOnDemand = false;
    m_iSetlistType = m_iPreviousSetlistType = 0;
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

namespace {
IQBTVSessionHost g_quietHost;
IQBTVSessionHost* g_pHost = nullptr;
CQBTVSessionState* g_pInstance = nullptr;
}  // namespace

IQBTVSessionHost& IQBTVSessionHost::Current() { return g_pHost ? *g_pHost : g_quietHost; }
void IQBTVSessionHost::Install(IQBTVSessionHost* host) { g_pHost = host; }

CQBTVSessionState::CQBTVSessionState()
    : m_welcome(&m_guide), m_pSongOffer(std::make_unique<CSongOffer>(&m_Favourites, &m_guide)) {}
CQBTVSessionState::~CQBTVSessionState() {}
CQBTVSessionState* CQBTVSessionState::Create() { return g_pInstance; }
void CQBTVSessionState::Destroy() {}
CQBTVSessionState* CQBTVSessionState::Instance() { return g_pInstance; }
void CQBTVSessionState::ResetForGameMode() { Reset(); }
void CQBTVSessionState::Update(f32) {}
void CQBTVSessionState::RequestChannel(u32, i32, bool) {}
void CQBTVSessionState::StepChannel() {}
void CQBTVSessionState::SetChannel(u32 channelId) { m_uAppliedChannelId = m_uRequestedChannelId = channelId; }
CSchedule* CQBTVSessionState::GetSchedule() { return nullptr; }
void CQBTVSessionState::AdvanceTrack(const SScheduledTrack*, const SScheduledTrack*) {}
bool CQBTVSessionState::IsSongFavourite(u32 songId) const { return m_Favourites.IsSongFavourite(songId); }
u32 CQBTVSessionState::GetFavouriteCount() const { return m_Favourites.GetFavouriteCount(); }
bool CQBTVSessionState::IsLoadingFavourites() const { return m_Favourites.IsLoadingFavourites(); }
void CQBTVSessionState::LoadFavourites() { m_Favourites.LoadFavourites(); }
void CQBTVSessionState::OpenSongDialog() {}
void CQBTVSessionState::AddOfferedSongToFavourites() {}
void CQBTVSessionState::EnterChannelUI(CGameUI*) {}
void CQBTVSessionState::RenderChannelUI() {}
void CQBTVSessionState::LeaveChannelUI() {}
void CQBTVSessionState::RequestRevisionDownload() {}
void CQBTVSessionState::RequestDatabaseRefresh() {}
void CQBTVSessionState::RefreshDatabases() {}
void CQBTVSessionState::ShowChangeChannelDialog() {}
void CQBTVSessionState::ShowRivalsChannelDialog(u32) {}
void CQBTVSessionState::OnChangeChannelConfirmed(CDialogRequest*, u32) {}
void CQBTVSessionState::OnRivalsMenuConfirmed(CDialogRequest*, u32) {}
void CQBTVSessionState::OnNeverShowToggled(CDialogRequest*, u32, u32) {}
void CQBTVSessionState::OnGameModeStarted(u32, u32, u32, uptr) {}
void CQBTVSessionState::OnGameModeUnloadStarted(u32, u32, u32, uptr) {}
void CQBTVSessionState::OnSettingsLoaded(u32, u32, u32, uptr) {}
void CQBTVSessionState::OnChannelChange(u32, u32, u32, uptr) {}
void CQBTVSessionState::OnCustomisationReset(u32, u32, u32, uptr) {}
bool CQBTVSessionState::IsScheduleLoaded() { return HasCurrentChannel(); }
