/*
 * Keeps telemetry sessions open while a save game is loaded or a song plays. An open posts the
 * session start, registers a table of items with their defaults under a context's id and then asks
 * for the stored data; a close posts the data, unregisters the items and ends the session.
 * CTelemetrySessionSet drives the calibration, settings and user sessions from the save-game
 * events and remembers the user, so that the close names the one the open did. CTrackDataSession
 * works apart from it, on set-list and song events, and names its session after the track.
 */
#include "progression/sessions/telemetry_sessions.h"

#include "core/event/event_manager.h"
#include "core/string/string.h"
#include "game/config/game_config.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_record.h"

#include <cstring>

// Only unregisters: no session data is posted from here, so an owner that wants the values handed
// over has to run its close first.
CTelemetrySessionItems::~CTelemetrySessionItems() { UnregisterAll(); }

// The name pointer is kept, not copied, so it must outlive the table. Without the telemetry layer
// the entry is added all the same, with no item behind it: Find then succeeds, and callers have to
// test the item before using it.
void CTelemetrySessionItems::AddScalar(const char* name, SAwardValue def, bool loadable) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    SEntry e;
    e.name = name;
    e.value = def;
    if (t) e.scalar.reset(loadable ? t->MakeScalar(def.eType) : t->MakeTelemetryOnlyScalar(def.eType));
    m_entries.push_back(std::move(e));
}

void CTelemetrySessionItems::AddArray(const char* name, SAwardValue def, u32 count, bool loadable) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    SEntry e;
    e.name = name;
    e.value = def;
    e.count = count;
    if (t) e.array.reset(loadable ? t->MakeArray(def.eType, count) : t->MakeTelemetryOnlyArray(def.eType, count));
    m_entries.push_back(std::move(e));
}

void CTelemetrySessionItems::RegisterAll(const char* group) {
    for (SEntry& e : m_entries) {
        // An entry holds a scalar or an array, not both. One with neither, made without the
        // telemetry layer, is passed over.
        if (e.scalar) {
            e.scalar->Register(e.name, group);
            // The default is written again at every registration, so a value from an earlier
            // session does not leak into the next one. A stored value can replace it only after
            // the session's data has been asked for.
            e.scalar->Set(e.value);
        } else if (e.array) {
            e.array->Register(e.name, group);
            e.array->Resize(e.count);
            for (u32 i = 0; i < e.count; ++i) e.array->SetAt(i, e.value);
        }
    }
}

// A normal close and later the destructor both come through here, so an item can see Unregister
// more than once.
void CTelemetrySessionItems::UnregisterAll() {
    for (SEntry& e : m_entries) {
        if (e.scalar) e.scalar->Unregister();
        if (e.array) e.array->Unregister();
    }
}

// The first entry wins if a name was added twice. The result points into the vector, so a later
// AddScalar or AddArray can invalidate it.
CTelemetrySessionItems::SEntry* CTelemetrySessionItems::Find(const char* name) {
    for (SEntry& e : m_entries)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

namespace {
// The common open: start, register with defaults in a context, ask the
// stored values back. fill runs after registration, before the values
// come back.
template <class Fill>
void OpenItems(CTelemetrySessionItems& items, bool& open, u32 user, const char* session, const char* sub,
               bool global, Fill fill) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    // open stays false here, so a later call can still do the full open.
    if (!t) return;
    if (!open) {
        if (global) t->PostGlobalSession(0, user, session);
        else t->PostSession(0, user, session, sub);
        void* context = global ? t->CreateGlobalContext(user, session) : t->CreateContext(user, session, sub);
        // The context is needed only for its id and is released once the data request is out. If
        // none could be made, the items are registered under an empty group name.
        items.RegisterAll(context ? t->GetContextId(context) : "");
        fill();
        if (global) t->PostGlobalSessionData(0, user, session);
        else t->PostSessionData(0, user, session, sub);
        if (context) t->ReleaseContext(context);
        open = true;
        return;
    }
    // Already open: nothing is registered again, which would put the defaults back over the
    // current values. Only the stored data is asked for once more.
    if (global) t->PostGlobalSessionData(0, user, session);
    else t->PostSessionData(0, user, session, sub);
}

void CloseItems(CTelemetrySessionItems& items, bool& open, u32 user, const char* session, const char* sub,
                bool global) {
    if (!open) return;
    if (IAwardTelemetry* t = IAwardTelemetry::Get()) {
        // The data is posted while the items are still registered, since they hold the values; the
        // session itself ends only after they have left.
        if (global) t->PostGlobalSessionData(1, user, session);
        else t->PostSessionData(1, user, session, sub);
        items.UnregisterAll();
        if (global) t->PostGlobalSession(1, user, session);
        else t->PostSession(1, user, session, sub);
    } else {
        // The telemetry layer has gone since the open: nothing can be posted, but the items are
        // still taken out and the flag is cleared.
        items.UnregisterAll();
    }
    open = false;
}

// These three fix the argument type handed to Of, so U(10) passes a u32 although the literal is an
// int.
SAwardValue I(i32 v) { return SAwardValue::Of(v); }
SAwardValue U(u32 v) { return SAwardValue::Of(v); }
SAwardValue B(bool v) { return SAwardValue::Of(v); }
}  // namespace

// ---------------------------------------------------------------------------

CCalibrationSessions::~CCalibrationSessions() { Close(m_uUser); }

void CCalibrationSessions::Open(u32 user) {
    if (!m_pGroup)
        if (CGameData* data = CGameData::Get()) m_pGroup = &data->GetCalibrationTelemetry();
    // A group found above is kept for later opens. With neither a given group nor game data the
    // session stays closed and a later call tries again.
    if (!m_pGroup) return;
    IAwardTelemetry* t = IAwardTelemetry::Get();
    if (!m_bOpen) {
        if (t) t->PostGlobalSession(0, user, kSession);
        void* context = t ? t->CreateGlobalContext(user, kSession) : nullptr;
        // Unlike OpenItems, this goes on without the telemetry layer and registers under an empty
        // group name.
        m_pGroup->RegisterAll(context ? t->GetContextId(context) : "");
        if (t) t->PostGlobalSessionData(0, user, kSession);
        if (context) t->ReleaseContext(context);
        m_bOpen = true;
        // Kept for the destructor, which gets no user and closes with this one.
        m_uUser = user;
        m_pGroup->SetActive(true);
        return;
    }
    if (t) t->PostGlobalSessionData(0, user, kSession);
}

// Undoes Open in reverse: the data goes out while the values are registered, the group turns
// inactive before they leave, and the session ends last. After an explicit close the destructor's
// call returns at the first line.
void CCalibrationSessions::Close(u32 user) {
    if (!m_bOpen) return;
    IAwardTelemetry* t = IAwardTelemetry::Get();
    if (t) t->PostGlobalSessionData(1, user, kSession);
    m_pGroup->SetActive(false);
    m_pGroup->UnregisterAll();
    if (t) t->PostGlobalSession(1, user, kSession);
    m_bOpen = false;
}

// ---------------------------------------------------------------------------

CSettingsSessions::~CSettingsSessions() = default;

// The kinds and loadable items of the settings group: the per-player arrays
// come from the configuration at every open and are not taken back.
void CSettingsSessions::Build() {
    // The items are built at the first open and reused, so defaults read here, such as the gamma
    // and the default channel, stay those of that first open.
    if (!m_items.Entries().empty()) return;
    m_items.AddArray("TELEMETRY_SETTINGS_DIFFICULTY", I(0), kPlayers, false);
    m_items.AddArray("TELEMETRY_SETTINGS_LEFTY", U(0), kPlayers, false);
    m_items.AddArray("TELEMETRY_SETTINGS_DYNAMIC_DIFFICULTY", U(0), kPlayers, false);
    m_items.AddScalar("TELEMETRY_SETTINGS_SCREEN_GAMMA", SAwardValue::Of(m_fGamma));
    m_items.AddScalar("TELEMETRY_SETTINGS_AUDIO_SYSTEM_SPATIAL_LAYOUT", I(-1));
    m_items.AddScalar("TELEMETRY_SETTINGS_SELECTED_SPEAKERS", U(0));
    m_items.AddScalar("TELEMETRY_SETTINGS_DYNAMIC_RANGE", B(false));
    m_items.AddScalar("TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE", B(true));
    for (const char* n : {"TELEMETRY_SETTINGS_GUITAR_VOLUME", "TELEMETRY_SETTINGS_BAND_VOLUME",
                          "TELEMETRY_SETTINGS_CROWD_VOLUME", "TELEMETRY_SETTINGS_SFX_VOLUME",
                          "TELEMETRY_SETTINGS_MIC_VOLUME"})
        m_items.AddScalar(n, U(10));
    const CGameConfig* c = GameConfig::Get();
    m_items.AddScalar("TELEMETRY_SETTINGS_DEFAULT_QBTV_CHANNEL", I(c ? c->QBTVDefaultChannelID : 0));
    m_items.AddScalar("TELEMETRY_SETTINGS_DEFAULT_VIDEO_LOD_LEVEL", I(0));
    m_items.AddScalar("TELEMETRY_SETTINGS_SHOW_CHANGE_CHANNEL_CONFIRMATION", B(true));
    m_items.AddScalar("TELEMETRY_SETTINGS_QUICK_CHANNEL_CHANGE_ENABLED", B(true));
    m_items.AddScalar("TELEMETRY_SETTINGS_SHOW_PLAYNOW_CLEAR_PLAYLIST_CONFIRMATION", B(true));
    m_items.AddScalar("TELEMETRY_SETTINGS_SHOW_VANTAPOWER_PLAYSONG_CONFIRMATION", B(true));
    m_items.AddScalar("TELEMETRY_SETTINGS_RIVALS_CHALLENGE", B(true));
    m_items.AddScalar("TELEMETRY_SETTINGS_RIVALS_ARENA_ENABLED_NOTIFICATION_SHOWN", B(false));
}

void CSettingsSessions::Open(u32 user) {
    Build();
    // The lambda runs between registration and the data request, so the configured values replace
    // the zeros RegisterAll has just set. A repeated open does not run it and picks up no
    // configuration change.
    OpenItems(m_items, m_bOpen, user, kSession, "", true, [this] {
        const CGameConfig* c = GameConfig::Get();
        if (!c) return;
        const i32 difficulty[kPlayers] = {c->DefaultP1Difficulty, c->DefaultP2Difficulty, c->DefaultP3Difficulty};
        const i32 lefty[kPlayers] = {c->P1LeftyFlip, c->P2LeftyFlip, c->P3LeftyFlip};
        // Build has added these three names, so the entries exist; only the array behind an entry
        // may be missing.
        auto* d = m_items.Find("TELEMETRY_SETTINGS_DIFFICULTY");
        auto* l = m_items.Find("TELEMETRY_SETTINGS_LEFTY");
        auto* dd = m_items.Find("TELEMETRY_SETTINGS_DYNAMIC_DIFFICULTY");
        for (u32 i = 0; i < kPlayers; ++i) {
            if (d->array) d->array->SetAt(i, I(difficulty[i]));
            if (l->array) l->array->SetAt(i, I(lefty[i]));
            // The configuration has one dynamic-difficulty setting, so the three players get the
            // same value.
            if (dd->array) dd->array->SetAt(i, I(c->DynamicDifficulty));
        }
    });
    EventManager& events = EventManager::Instance();
    // Posted after each Open, a repeated one included. It says that the open has run, not that the
    // stored values have arrived, as those were only asked for.
    if (events.IsInitialised()) events.Post(CEventName("EVENT_SETTINGS_LOADED"), EventArgNone);
}

void CSettingsSessions::Close(u32 user) { CloseItems(m_items, m_bOpen, user, kSession, "", true); }

i32 CSettingsSessions::GetVocalsUserToggle() const {
    // Find is not const; the cast serves the lookup alone and nothing is changed. The fallback of
    // 1 agrees with the item's default of true.
    auto* self = const_cast<CSettingsSessions*>(this);
    auto* e = self->m_items.Find("TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE");
    return e && e->scalar && e->scalar->IsRegistered() ? i32(e->scalar->Get().AsI64()) : 1;
}

// ---------------------------------------------------------------------------

CUserSessions::~CUserSessions() {
    // Gone without a close: the tracks' values leave the directory at least.
    CTrackListing* listing = TrackListing::Get();
    // Tracks are looked up again by name because the listing may have gone or changed since the
    // open; a name it no longer has is passed over.
    for (const CFixedString<32>& name : m_aTrackSessions)
        if (STrackRecord* track = listing ? listing->FindTrack(name.c_str()) : nullptr) track->liveStats.Unregister();
}

void CUserSessions::Build() {
    // Testing the onboarding list is enough for both tables, since the agreement item is added in
    // the same call.
    if (!m_onboarding.Entries().empty()) return;
    m_onboarding.AddScalar("TELEMETRY_LIVE_ONBOARDING_COMPLETE", B(false));
    m_onboarding.AddScalar("TELEMETRY_LIVE_ONBOARDING_MAIN_MENU_TUTORIAL_COMPLETE", B(false));
    m_onboarding.AddScalar("TELEMETRY_LIVE_ONBOARDING_TOUCH_TUTORIAL_COMPLETE", B(false));
    const CGameConfig* c = GameConfig::Get();
    // Until a stored value arrives, the agreed version reads as the configured one, or 0 without a
    // configuration.
    m_eula.AddScalar(kEulaItem, I(c ? c->EULAVersion : 0));
}

i32 CUserSessions::GetAgreedVersion() {
    // The flag is cleared before the comparison, so it runs once after each Open, at the first
    // read.
    if (m_bMarkPending) {
        m_bMarkPending = false;
        MarkOutdated();
    }
    auto* e = m_eula.Find(kEulaItem);
    return e && e->scalar ? i32(e->scalar->Get().AsI64()) : 0;
}

void CUserSessions::OpenTracks(u32 user) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    CTrackListing* listing = TrackListing::Get();
    if (!t || !listing) return;
    const char* session = SLiveTrackStatistics::kSession;
    // m_bOpen still has its value from before this open, because Open sets it only at its end.
    if (!m_bOpen) {
        m_aTrackSessions.clear();
        for (u32 i = 0; i < listing->GetTrackCount(); ++i) {
            STrackRecord* track = listing->GetTrackByIndex(i);
            // The track's name tells its session from the others, so a track without one cannot
            // have a session.
            if (!track || track->parentSetlist.IsEmpty() || track->name.IsEmpty()) continue;
            const char* name = track->name.c_str();
            t->PostSession(0, user, session, name);
            void* context = t->CreateContext(user, session, name);
            track->liveStats.Register(context ? t->GetContextId(context) : "");
            t->PostSessionData(0, user, session, name);
            if (context) t->ReleaseContext(context);
            m_aTrackSessions.emplace_back(name);
        }
        return;
    }
    // Only tracks recorded at the full open are asked for. One added to the listing since then
    // gets its session at the next open after a close.
    for (const CFixedString<32>& name : m_aTrackSessions) t->PostSessionData(0, user, session, name.c_str());
}

void CUserSessions::CloseTracks(u32 user) {
    IAwardTelemetry* t = IAwardTelemetry::Get();
    CTrackListing* listing = TrackListing::Get();
    const char* session = SLiveTrackStatistics::kSession;
    for (const CFixedString<32>& name : m_aTrackSessions) {
        if (t) t->PostSessionData(1, user, session, name.c_str());
        // Unregistered between the two posts: after its data has been handed over and before its
        // session ends.
        if (STrackRecord* track = listing ? listing->FindTrack(name.c_str()) : nullptr) track->liveStats.Unregister();
        if (t) t->PostSession(1, user, session, name.c_str());
    }
    m_aTrackSessions.clear();
}

void CUserSessions::Open(u32 user) {
    Build();
    // OpenItems sets the flag it is given, so each table gets its own copy. With m_bOpen passed
    // directly, the first call would make the tracks and the agreement look open already.
    bool onboardingOpen = m_bOpen, eulaOpen = m_bOpen;
    OpenItems(m_onboarding, onboardingOpen, user, kOnboarding, "", false, [] {});
    OpenTracks(user);
    OpenItems(m_eula, eulaOpen, user, kEula, "", false, [] {});
    m_bOpen = true;
    // The stored value comes back when the game loop next pumps, after
    // which it is compared again: checked only now, an outdated stored
    // agreement would overwrite the mark.
    MarkOutdated();
    m_bMarkPending = true;
}

void CUserSessions::MarkOutdated() {
    auto* e = m_eula.Find(kEulaItem);
    if (!e || !e->scalar || !e->scalar->IsRegistered()) return;
    const i32 agreed = i32(e->scalar->Get().AsI64());
    // The sign is the mark and the magnitude keeps what was agreed: with version 5 required, an
    // agreed 3 becomes -3. A second run leaves -3 alone, and a required version still at -1 marks
    // nothing.
    if (m_iRequiredVersion >= 0 && agreed >= 0 && agreed < m_iRequiredVersion) e->scalar->Set(I(-agreed));
}

void CUserSessions::Close(u32 user) {
    bool onboardingOpen = m_bOpen, eulaOpen = m_bOpen;
    CloseItems(m_onboarding, onboardingOpen, user, kOnboarding, "", false);
    // onboardingOpen has been cleared by now, so the member is what still tells whether the tracks
    // were opened.
    if (m_bOpen) CloseTracks(user);
    CloseItems(m_eula, eulaOpen, user, kEula, "", false);
    m_bOpen = false;
    m_bMarkPending = false;
}

bool CUserSessions::CheckAgreementVersion(i32 version) {
    if (!m_bOpen) {
        // Before the session opens the version is only remembered, and the first one given stays.
        // Open compares the agreement with it later.
        if (m_iRequiredVersion < 0) m_iRequiredVersion = version;
        return false;
    }
    const i32 agreed = GetAgreedVersion();
    // With 4 agreed, asking for 4 gives false. Asking for 5 marks the item -4 and gives true;
    // asking for 5 again then gives false, because the agreement is already marked.
    if (agreed < 0 || version <= agreed) return false;
    // Open runs Build before it sets m_bOpen, so the entry exists here.
    auto* e = m_eula.Find(kEulaItem);
    if (e->scalar && e->scalar->IsRegistered()) e->scalar->Set(I(-agreed));
    return true;
}

// Resets only the words and the flag kept in this object; the items of the onboarding session keep
// their values.
void CUserSessions::ResetOnboardingState() {
    m_uOnboarding[0] = m_uOnboarding[1] = 0;
    m_bOnboardingFlag = false;
}

// ---------------------------------------------------------------------------

CTrackDataSession::CTrackDataSession(u32 user) : m_uUser(user) {
    // Both items are made once and serve one song after another: the track name given to the
    // session tells the songs apart.
    m_items.AddScalar(kQuickPlayed, I(0));
    m_items.AddScalar(kFiveStarred, I(0));
}

CTrackDataSession::~CTrackDataSession() {
    // Unsubscribed first, so that no song event reaches the object while Close hands over what is
    // still open.
    Subscribe(false);
    Close();
}

void CTrackDataSession::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Asking for the present state does nothing, so no handler is subscribed twice. While the
    // event manager is not up the flag stays as it was, and the call can be repeated.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    // One table serves both directions, so whatever was subscribed is also what gets unsubscribed.
    const std::pair<const char*, EventDelegate> all[] = {
        {SongDataEvents::kSetlist, EventDelegate(this, &CTrackDataSession::OnSetlist)},
        {"EVENT_SONG_BEGIN", EventDelegate(this, &CTrackDataSession::OnSongBegin)},
        {"EVENT_SONG_END", EventDelegate(this, &CTrackDataSession::OnSongEnd)}};
    for (const auto& [name, d] : all) {
        if (on) events.Subscribe(name, d);
        else events.Unsubscribe(name, d);
    }
    m_bSubscribed = on;
}

void CTrackDataSession::OnSetlist(u32, u32 kind, u32, uptr value) {
    // A copy is kept because the song end, a later event, reads it. A payload of another kind
    // leaves the last set list in place.
    if (const auto* from = PayloadAs<CGameponentDataSetlist>(kind, value)) {
        if (!m_pSetlist) m_pSetlist = std::make_unique<CGameponentDataSetlist>();
        *m_pSetlist = *from;
    }
}

void CTrackDataSession::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!begin) return;
    // A channel-mode song carries its scheduled programme item.
    m_bConcertSong = begin->m_pScheduledTrack == nullptr;
    if (!m_bConcertSong) return;
    // Set before the open because it names the session; Close reads it again for its own posts.
    m_szTrack = begin->m_szTrackName.c_str();
    bool open = m_bOpen;
    OpenItems(m_items, open, m_uUser, kSession, m_szTrack.c_str(), false, [] {});
    m_bOpen = open;
}

void CTrackDataSession::OnSongEnd(u32, u32 kind, u32, uptr value) {
    const auto* end = PayloadAs<CEventDataSongEnd>(kind, value);
    if (!end) return;
    // Runs before Close because it still sets item values, which Close then posts and unregisters.
    if (end->m_bStageSong) SongEndStep(*end);
    if (m_bConcertSong) Close();
}

void CTrackDataSession::Close() {
    bool open = m_bOpen;
    CloseItems(m_items, open, m_uUser, kSession, m_szTrack.c_str(), false);
    m_bOpen = open;
}

void CTrackDataSession::SongEndStep(const CEventDataSongEnd& end) {
    // Without a published set list the song is no quick-play song.
    const CSetlistRecord* setlist = m_pSetlist ? m_pSetlist->m_pSetlist : nullptr;
    const bool quickPlay = setlist && setlist->m_uType == kQuickPlaySetlistType && !end.m_bScheduledFlag;
    IAwardScalarItem* quick = m_items.Find(kQuickPlayed)->scalar.get();
    IAwardScalarItem* five = m_items.Find(kFiveStarred)->scalar.get();
    // Goes from 0 to 1 only, and only while registered, so a channel-mode song that opened no
    // session writes nothing.
    if (quickPlay && quick && quick->IsRegistered() && quick->Get().AsI64() == 0) quick->Set(I(1));
    bool firstFiveStars = false;
    // A first five-star finish finds the item at 0, reports 1 below and sets the item; on a replay
    // the stored 1, once back, makes it report 0. The base class answers false and 0 for the
    // player, so this branch needs a subclass that knows the role and the stars.
    if (IsLocalGuitarist() && m_bConcertSong && GetLocalStars() == 5 && five && five->Get().AsI64() == 0) {
        firstFiveStars = true;
        if (five->IsRegistered()) five->Set(I(1));
    }
    CEventDataSongEndAchievementData data;
    // The position in this table is the flag's number: m_bStageSong is 0 and m_bReachedEnd is 5.
    // Reordering it changes what the listeners read.
    const bool flags[CEventDataSongEndAchievementData::kSongEndFlags] = {
        end.m_bStageSong, end.m_bTimeout, end.m_bNotKind2, end.m_bMediaFinished, end.m_bScheduledFlag,
        end.m_bReachedEnd};
    for (u32 i = 0; i < CEventDataSongEndAchievementData::kSongEndFlags; ++i) data.SetSongEndFlag(i, flags[i]);
    data.m_uValueC = quickPlay ? 1 : 0;
    data.m_uValueD = firstFiveStars ? 1 : 0;
    EventManager& events = EventManager::Instance();
    // The payload points at a local, so that pointer must not be used after this function returns.
    if (events.IsInitialised())
        events.Post(CEventName("EVENT_ACHIEVEMENT_DATA_UPDATED_SONG_END"),
                    SEventArg::Payload(&data, kEventArgPayload2));
}

// ---------------------------------------------------------------------------

namespace {
// The same value CTelemetrySessionSet starts m_uUser with, so comparing against it tells whether
// any session was opened.
constexpr u32 kNoUser = 0xFFFFFFFFu;
// If there is game data it decides alone: a negative primary user there means none, and the game
// object is not asked.
u32 LocalUser() {
    // The game keeps its primary user in the game data as well.
    if (const CGameData* data = CGameData::Get()) return data->GetPrimaryUser() < 0 ? kNoUser : u32(data->GetPrimaryUser());
    const CGame* game = CGame::GetInstance();
    return game && game->HasPrimaryUser() ? game->GetPrimaryUserHandle() : kNoUser;
}
}  // namespace

namespace {
// With no game data yet the calibration group is null, and CCalibrationSessions looks for it when
// it opens.
IGameTelemetrySessions* MakeSessionSet() {
    CGameData* data = CGameData::Get();
    return new CTelemetrySessionSet(1.0f, data ? &data->GetCalibrationTelemetry() : nullptr);
}
}  // namespace

void CTelemetrySessionSet::Install(bool on) { CGameData::SetTelemetrySessionsMaker(on ? &MakeSessionSet : nullptr); }

CTelemetrySessionSet::CTelemetrySessionSet(f32 gamma, CCalibrationTelemetryGroup* calibration)
    : m_calibration(calibration), m_settings(gamma) {
    EventManager& events = EventManager::Instance();
    // There is no later attempt to subscribe: such a set opens its sessions only if
    // OnSaveGameLoaded is called directly.
    if (!events.IsInitialised()) return;
    events.Subscribe("EVENT_SAVEGAME_LOADED", EventDelegate(this, &CTelemetrySessionSet::OnSaveGameLoaded));
    events.Subscribe("EVENT_SAVEGAME_UNLOADED", EventDelegate(this, &CTelemetrySessionSet::OnSaveGameUnloaded));
    m_bSubscribed = true;
}

CTelemetrySessionSet::~CTelemetrySessionSet() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe("EVENT_SAVEGAME_LOADED", EventDelegate(this, &CTelemetrySessionSet::OnSaveGameLoaded));
        events.Unsubscribe("EVENT_SAVEGAME_UNLOADED",
                           EventDelegate(this, &CTelemetrySessionSet::OnSaveGameUnloaded));
    }
    // Closes what is still open while the members are alive, so the values are posted before the
    // item tables go.
    OnSaveGameUnloaded(0, 0, 0, 0);
}

void CTelemetrySessionSet::OnSaveGameLoaded(u32, u32, u32, uptr) {
    const u32 user = LocalUser();
    if (user == kNoUser) return;
    // Another user's save: the first one's values go to storage first.
    if (m_uUser != kNoUser && m_uUser != user) OnSaveGameUnloaded(0, 0, 0, 0);
    m_uUser = user;
    // The same user's save loaded again also comes here; the sessions are then open already and
    // just ask for their data again.
    m_calibration.Open(user);
    m_settings.Open(user);
    m_users.Open(user);
}

void CTelemetrySessionSet::OnSaveGameUnloaded(u32, u32, u32, uptr) {
    // Makes an unload without a load, or a second one in a row, do nothing. The destructor relies
    // on it.
    if (m_uUser == kNoUser) return;
    // Closed in the reverse order of opening, under the remembered user, since the primary user
    // may be another by now.
    m_users.Close(m_uUser);
    m_settings.Close(m_uUser);
    m_calibration.Close(m_uUser);
    m_uUser = kNoUser;
}
