/*
 * Fills a chooser's output with a list of opponents and flags each new list. A trigger turns
 * events into a wish to start, a source fetches the entries through asynchronous requests, and the
 * chooser's Update drives both as a small state machine. Callbacks from events, the database and
 * the multiplayer feature mostly set flags or store data that a later Update acts on. Source and
 * chooser share one list, so a source's Finish has to run before that list is published.
 */
#include "multiplayer/zeruzevuras/zeruzevura_chooser.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/registry_lookup.h"
#include "online/clients/reward_requests.h"
#include "online/corvent_processor.h"
#include "storage/sql/sql_statement.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kSessionConnected = "EVENT_MULTIPLAYER_SESSION_CONNECTED";
constexpr const char* kSessionDisconnected = "EVENT_MULTIPLAYER_SESSION_DISCONNECTED";
constexpr const char* kFailedPermissionCheck = "EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK";
constexpr const char* kChannelChangeRequested = "EVENT_QBTV_CHANNEL_CHANGE_REQUESTED";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSuperstarLevelUp = "EVENT_PLAYER_SUPERSTAR_LEVEL_UP";

// Without a processor the game counts as offline.
bool IsOnline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    return processor && processor->IsOnline();
}

// The list is the source's answer only while the source waits for one.
void AppendEntries(ZeruzevuraChooserList& out, const ZeruzevuraIdList& list, u32 timeStamp) {
    // The capacity bounds the loop whatever count the list carries.
    const u32 n = std::min(list.m_uCount, ZeruzevuraIdList::kCapacity);
    for (u32 i = 0; i < n; ++i) {
        const SZeruzevuraId& e = list.m_aEntries[i];
        CZeruzevuraChooserRecord r;
        r.m_userId = e.m_userId;
        r.m_szName = e.m_szName;
        r.m_fSkill = e.m_fSkill;
        // Entries get consecutive values from the time stamp on: with 1000 and three entries they
        // are 1000, 1001 and 1002.
        r.m_iSlotValue = i32(timeStamp + i);
        r.m_uBuiltIn = e.m_userId.m_uId == CCorventUserID::kInvalid ? 1 : 0;
        out.Add(r);
    }
}

IZeruzevuraChooserLogic* MakeChooser(CGameponentZeruzevuraChooser& chooser, IAllocPool*) {
    return new CZeruzevuraChooser(chooser);
}
}  // namespace

// Replaces the whole list, so an empty answer leaves it empty. A caller that wants to keep the
// former entries has to test the count first.
void ZeruzevuraChooserRecords::Fill(ZeruzevuraChooserList& out, const ZeruzevuraIdList& list, u32 timeStamp) {
    out.Clear();
    AppendEntries(out, list, timeStamp);
}

// --- Triggers ---------------------------------------------------------------

CZeruzevuraSessionTrigger::CZeruzevuraSessionTrigger() {
    EventManager& e = EventManager::Instance();
    for (const char* name : {kSessionConnected, kSessionDisconnected, kFailedPermissionCheck})
        e.Subscribe(name, EventDelegate(this, &CZeruzevuraSessionTrigger::OnChanged));
    e.Subscribe(kChannelChangeRequested, EventDelegate(this, &CZeruzevuraSessionTrigger::OnChannelChange));
    e.Subscribe(kSongBegin, EventDelegate(this, &CZeruzevuraSessionTrigger::OnSongBegin));
}

CZeruzevuraSessionTrigger::~CZeruzevuraSessionTrigger() {
    EventManager& e = EventManager::Instance();
    // Once the event manager is no longer initialised, there is nothing to unsubscribe from.
    if (!e.IsInitialised()) return;
    e.Unsubscribe(kSongBegin, EventDelegate(this, &CZeruzevuraSessionTrigger::OnSongBegin));
    e.Unsubscribe(kChannelChangeRequested, EventDelegate(this, &CZeruzevuraSessionTrigger::OnChannelChange));
    for (const char* name : {kFailedPermissionCheck, kSessionDisconnected, kSessionConnected})
        e.Unsubscribe(name, EventDelegate(this, &CZeruzevuraSessionTrigger::OnChanged));
}

// Reading the wish consumes it, and several changes between two calls give one start. While starts
// are not allowed it returns before clearing m_bChanged, so a change noted during a stage song
// still leads to a start afterwards.
bool CZeruzevuraSessionTrigger::StartWanted() {
    if (!m_bAllowed) return false;
    const bool changed = m_bChanged;
    m_bChanged = false;
    return changed;
}

void CZeruzevuraSessionTrigger::OnChanged(u32, u32, u32, uptr) { m_bChanged = true; }

void CZeruzevuraSessionTrigger::OnChannelChange(u32, u32, u32, uptr) {
    // A channel change also lifts the block a stage song has set, without waiting for the next
    // song.
    m_bAllowed = true;
    m_bChanged = true;
}

void CZeruzevuraSessionTrigger::OnSongBegin(u32, u32 kind, u32, uptr payload) {
    // A payload of another kind leaves the permission as it was. A song that is no stage song
    // allows starts again but does not itself ask for one.
    if (const auto* begin = PayloadAs<CEventDataSongBegin>(kind, payload)) m_bAllowed = !begin->m_bStageSong;
}

bool CZeruzevuraOnceTrigger::StartWanted() {
    if (m_bStarted) return false;
    m_bStarted = true;
    return true;
}

CZeruzevuraChannelTrigger::CZeruzevuraChannelTrigger() {
    EventManager& e = EventManager::Instance();
    e.Subscribe(kChannelChangeRequested, EventDelegate(this, &CZeruzevuraChannelTrigger::OnRefresh));
    e.Subscribe(kSuperstarLevelUp, EventDelegate(this, &CZeruzevuraChannelTrigger::OnRefresh));
}

CZeruzevuraChannelTrigger::~CZeruzevuraChannelTrigger() {
    EventManager& e = EventManager::Instance();
    if (!e.IsInitialised()) return;
    e.Unsubscribe(kSuperstarLevelUp, EventDelegate(this, &CZeruzevuraChannelTrigger::OnRefresh));
    e.Unsubscribe(kChannelChangeRequested, EventDelegate(this, &CZeruzevuraChannelTrigger::OnRefresh));
}

// Starting also clears a waiting refresh, because the new selection already serves it. Left set,
// it would make the chooser drop that selection at its next update and start over.
bool CZeruzevuraChannelTrigger::StartWanted() {
    if (m_bStarted) return false;
    m_bRefresh = false;
    m_bStarted = true;
    return true;
}

bool CZeruzevuraChannelTrigger::RefreshWanted() {
    const bool refresh = m_bRefresh;
    m_bRefresh = false;
    return refresh;
}

// Clearing m_bStarted permits another start, and m_bRefresh interrupts a selection already under
// way. One event therefore works in either chooser state.
void CZeruzevuraChannelTrigger::OnRefresh(u32, u32, u32, uptr) {
    m_bStarted = false;
    m_bRefresh = true;
}

// --- Multiplayer source ----------------------------------------------------

CZeruzevuraMultiplayerSource::~CZeruzevuraMultiplayerSource() {
    // The feature may still hold a handler bound to this object, so an open request is withdrawn
    // before the object goes away.
    if (m_bAsked)
        if (MultiplayerZeruzevuras* feature = MultiplayerZeruzevuras::Find()) feature->CancelRequest();
}

void CZeruzevuraMultiplayerSource::Update(f32) {
    // The request stays pending while the feature is absent or refuses, so each update tries again
    // until one is accepted.
    if (!m_bRequestPending) return;
    MultiplayerZeruzevuras* feature = MultiplayerZeruzevuras::Find();
    if (!feature) return;
    const ZeruzevuraListHandler handler(this, &CZeruzevuraMultiplayerSource::OnResult);
    // The handler may be called before the request returns (a list from
    // the host already held): the request counts as asked first.
    m_bAsked = true;
    bool accepted = false;
    // With matchmaking the first attempt sets the second argument; if that is refused, the same
    // update asks again with it cleared.
    if (m_bMatchmaking) accepted = feature->RequestZeruzevuras(handler, true, true);
    if (!accepted) accepted = feature->RequestZeruzevuras(handler, false, true);
    // Acceptance must not set m_bAsked again: if the answer came during the call, OnResult has
    // already cleared it.
    if (accepted)
        m_bRequestPending = false;
    else
        m_bAsked = false;
}

void CZeruzevuraMultiplayerSource::OnResult(const ZeruzevuraIdList& list, u32 timeStamp) {
    m_bAsked = false;
    // An empty answer keeps the list the chooser published last.
    if (list.m_uCount > 0) ZeruzevuraChooserRecords::Fill(m_list, list, timeStamp);
    // Set for an empty answer too, in which case m_list still holds the earlier entries.
    m_bReceived = true;
}

void CZeruzevuraMultiplayerSource::Finish() {
    if (!IsReady() && m_bAsked)
        if (MultiplayerZeruzevuras* feature = MultiplayerZeruzevuras::Find()) feature->CancelRequest();
    m_bAsked = false;
    m_bRequestPending = false;
    m_bReceived = false;
}

// --- Premium-show source ---------------------------------------------------

CZeruzevuraPremiumShowSource::~CZeruzevuraPremiumShowSource() {
    if (m_bAsked)
        if (MultiplayerZeruzevuras* feature = MultiplayerZeruzevuras::Find()) feature->CancelRequest();
    // The query's callbacks are bound to this object as well, so they are detached before its rows
    // and flags are destroyed.
    ReleaseQuery();
}

void CZeruzevuraPremiumShowSource::ReleaseQuery() {
    // Cancelling empties the request's callbacks: a row the worker still
    // reads reaches this source no more.
    if (m_request) {
        if (IInventory* inventory = InventoryCache::GetInventory())
            inventory->CancelRequest(m_query ? m_query : m_request);
        m_request->Reset();
    }
    m_request = Pointer<SqlRequest>();
    m_query = Pointer<SqlRequest>();
}

void CZeruzevuraPremiumShowSource::Start() {
    // The old query is detached before the counters are reset; otherwise one of its late rows
    // could be counted among the new ones.
    ReleaseQuery();
    m_uRowCount = 0;
    m_bQueryDone = false;
    m_request = Pointer<SqlRequest>(new SqlRequest());
    m_request->SetText(kQuery);
    m_request->SetCallbacks(SqlRequest::Bind(this, &CZeruzevuraPremiumShowSource::OnBind),
                            SqlRequest::Row(this, &CZeruzevuraPremiumShowSource::OnRow),
                            SqlRequest::Done(this, &CZeruzevuraPremiumShowSource::OnDone));
    if (IInventory* inventory = InventoryCache::GetInventory()) inventory->SubmitRequest(m_query, m_request);
    m_uState = kQuerying;
}

void CZeruzevuraPremiumShowSource::OnBind(SqlStatement* statement) {
    statement->BindInt(statement->GetParameterIndex("@premiumShowId"), i32(m_uShowId));
    statement->BindInt(statement->GetParameterIndex("@premiumShowTier"), i32(m_uTier));
}

u32 CZeruzevuraPremiumShowSource::OnRow(SqlStatement* statement) {
    // Rows beyond kMaxRows are not stored, which keeps the write below inside m_aRows.
    if (m_uRowCount >= kMaxRows) return 0;
    SPremiumShowZeruzevuraRow row;
    // The column numbers follow the order of the select list in kQuery, so a change there has to
    // be matched here.
    row.m_iId = statement->GetInt(0);
    row.m_fSkillModifierPercentage = statement->GetFloat(1);
    // A null name keeps "NotSet".
    if (const char* name = statement->GetText(2)) {
        char text[64] = {};
        // Copying at most 63 characters into a zeroed buffer of 64 keeps the text terminated; a
        // name of 70 characters loses its last 7.
        std::strncpy(text, name, 63);
        row.m_szName.Assign(text);
    }
    // Anything below -1 becomes -1, for example -5, while 0 and above pass unchanged.
    row.m_iPlayerCardId = std::max(statement->GetInt(3), -1);
    row.m_iHighwayId = std::max(statement->GetInt(4), -1);
    m_aRows[m_uRowCount++] = row;
    return 1;
}

void CZeruzevuraPremiumShowSource::OnDone() { m_bQueryDone = true; }

void CZeruzevuraPremiumShowSource::Update(f32) {
    // Rows are used only after the query has reported its end. The early returns below keep both
    // state and flag, so a missing rating or feature just delays the request to a later update.
    if (m_uState != kQuerying || !m_bQueryDone) return;
    const PlayerRating* rating = MultiplayerRegistry::Service<PlayerRating>();
    if (!rating || !rating->IsRatingAvailable()) return;
    MultiplayerZeruzevuras* feature = MultiplayerZeruzevuras::Find();
    if (!feature) return;
    const f32 r = rating->GetRating();
    f32 skills[kMaxRows] = {};
    const u32 n = std::min(m_uRowCount, kMaxRows);
    // Each row scales the player's rating, limited to 0 to 1: a rating of 0.8 gives 0.4 with a
    // modifier of 0.5, and 1 rather than 1.2 with 1.5.
    for (u32 i = 0; i < n; ++i) skills[i] = std::clamp(r * m_aRows[i].m_fSkillModifierPercentage, 0.0f, 1.0f);
    m_bAsked = true;
    const ZeruzevuraListHandler handler(this, &CZeruzevuraPremiumShowSource::OnResult);
    if (!feature->RequestZeruzevurasForRatings(handler, m_bMatchmaking, false, skills, n)) {
        m_bAsked = false;
        return;
    }
    m_bQueryDone = false;
    m_uState = kMatching;
}

void CZeruzevuraPremiumShowSource::OnResult(const ZeruzevuraIdList& list, u32 timeStamp) {
    m_bAsked = false;
    // Here an empty answer does clear the list, which makes the chooser start the source again.
    ZeruzevuraChooserRecords::Fill(m_list, list, timeStamp);
    m_bMatched = true;
}

void CZeruzevuraPremiumShowSource::Finish() {
    if (!IsReady()) {
        if (m_bAsked)
            if (MultiplayerZeruzevuras* feature = MultiplayerZeruzevuras::Find()) feature->CancelRequest();
    } else {
        // The show's own names and looks replace the matched players'.
        for (u32 i = 0; i < m_uRowCount && i < m_list.Count(); ++i) {
            CZeruzevuraChooserRecord& r = m_list[i];
            r.m_szName = m_aRows[i].m_szName;
            r.m_iPlayerCardId = m_aRows[i].m_iPlayerCardId;
            r.m_iHighwayId = m_aRows[i].m_iHighwayId;
        }
    }
    m_bAsked = false;
    // The row count and the matched flag are reset only now, since the steps above still depend on
    // them.
    m_uRowCount = 0;
    m_bMatched = false;
    ReleaseQuery();
    m_uState = kIdle;
}

// --- Chooser ---------------------------------------------------------------

CZeruzevuraChooser::CZeruzevuraChooser(CGameponentZeruzevuraChooser& chooser) : m_data(chooser.m_output) {
    // Publishes the address of the list the source also writes to, so entries change in place and
    // the pointer stays the same.
    m_data.m_pList = &m_data.m_list;
    switch (chooser.GetRefreshMode()) {
    case CGameponentZeruzevuraChooser::kFollowSessions: m_pTrigger = std::make_unique<CZeruzevuraSessionTrigger>(); break;
    case CGameponentZeruzevuraChooser::kChannelChange: m_pTrigger = std::make_unique<CZeruzevuraChannelTrigger>(); break;
    // Any other refresh mode gets a single start.
    default: m_pTrigger = std::make_unique<CZeruzevuraOnceTrigger>(); break;
    }
    if (chooser.GetSource() == CGameponentZeruzevuraChooser::kPremiumShowSource)
        m_pSource = std::make_unique<CZeruzevuraPremiumShowSource>(chooser.GetPremiumShowId(), chooser.GetPremiumShowTier(),
                                                                   m_data.m_list, chooser.GetMatchmakingFlag());
    else
        m_pSource = std::make_unique<CZeruzevuraMultiplayerSource>(m_data.m_list, chooser.GetMatchmakingFlag());
}

CZeruzevuraChooser::~CZeruzevuraChooser() {
    m_data.m_list.Clear();
    m_pTrigger.reset();
    // Finish withdraws an open request before the source is freed. The list is already empty here,
    // so no names or looks are written into it.
    if (m_pSource) m_pSource->Finish();
    m_pSource.reset();
}

void CZeruzevuraChooser::Update(f32 frameTime) {
    switch (m_uState) {
    case kWaitOnline:
        // Going online is awaited once; no later state leads back here.
        if (IsOnline()) m_uState = kWaitStart;
        break;
    case kWaitStart:
        // The service is tested first because StartWanted consumes the wish: asked while the
        // service is unavailable, it would lose that start.
        if (RewardRequests::IsServiceAvailable(kZeruzevurasService) && m_pTrigger->StartWanted()) {
            m_pSource->Start();
            m_uState = kSelecting;
        }
        break;
    case kSelecting:
        m_pSource->Update(frameTime);
        // A refresh is tested before readiness, so an answer that arrived in the meantime is not
        // announced as an update, and the trigger can start a new round.
        if (m_pTrigger->RefreshWanted()) {
            m_pSource->Finish();
            m_uState = kWaitStart;
        } else if (m_pSource->IsReady()) {
            // Finish comes before the list is announced, because the premium-show source writes
            // its own names and looks there.
            m_pSource->Finish();
            if (m_data.m_list.Count() == 0) {
                // An empty list restarts the source directly. Going through the trigger could end
                // the search, since the one-time trigger grants no second start.
                m_pSource->Start();
            } else {
                m_data.m_bUpdated = true;
                m_uState = kWaitStart;
            }
        }
        break;
    default: break;
    }
}

void CZeruzevuraChooser::Install(bool on) { ZeruzevuraChooserHooks::SetFactory(on ? &MakeChooser : nullptr); }
