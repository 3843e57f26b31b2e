/*
 * Turns rivals events into rival and intro state, runs a user's permission check, and finds and
 * loads the current season's asset. Two subscriptions last from construction to destruction, the
 * others from StartListening to StopListening. A permission check moves on with each
 * PollPermissionCheck, which also calls the callbacks. A season update submits a query; SeasonRow
 * saves its row, SeasonDone turns that into a path and an asset batch, and SeasonLoaded ends the
 * batch on the loading thread. m_rowLock guards the row, m_batchLock the batch, its generation and
 * the done flag.
 */
#include "ui/frontend/rivals_arena_ui_state.h"

#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/players.h"
#include "game/util/event_table.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/channel_nonplaying_model.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/track/track_loaders.h"
#include "storage/sql/sql_statement.h"
#include "ui/menus/dialog_manager.h"

namespace {
RivalsArenaHooks::IPermissionSource* g_permissions = nullptr;
RivalsArenaHooks::SeasonQuery g_season = nullptr;
constexpr u32 kSeasonHandle = 11;
constexpr i32 kSeasonCategory = 1400;
constexpr i32 kSeasonKind = 3;
constexpr u32 kConfirm = 1;
constexpr u32 kDialogPriority = 100;
}  // namespace

void RivalsArenaHooks::SetPermissionSource(IPermissionSource* source) { g_permissions = source; }
RivalsArenaHooks::IPermissionSource* RivalsArenaHooks::GetPermissionSource() { return g_permissions; }
void RivalsArenaHooks::SetSeasonQuery(SeasonQuery query) { g_season = query; }

CRivalsArenaUIState::CRivalsArenaUIState() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        events.Subscribe("EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK",
                         EventDelegate(this, &CRivalsArenaUIState::OnPermissionFailed));
        events.Subscribe(CGameponentRivalsArenaData::kPublishName,
                         EventDelegate(static_cast<CGameponent_Data*>(&m_arenaData), &CGameponent_Data::Receive));
        // Remembers that both subscriptions were made, so the destructor removes them only in that
        // case. It has to build the same object and method pairs as here, including the cast of
        // m_arenaData to its base.
        m_bPermanent = true;
    }
}

CRivalsArenaUIState::~CRivalsArenaUIState() {
    // The season request and batch carry delegates bound to this object, so they are given up
    // before the members go.
    ResetSeasonAsset();
    ResetPermissionCheck();
    StopListening();
    if (m_bPermanent && EventManager::Instance().IsInitialised())
    {
        EventManager::Instance().Unsubscribe("EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK",
                                             EventDelegate(this, &CRivalsArenaUIState::OnPermissionFailed));
        EventManager::Instance().Unsubscribe(
            CGameponentRivalsArenaData::kPublishName,
            EventDelegate(static_cast<CGameponent_Data*>(&m_arenaData), &CGameponent_Data::Receive));
    }
}

// One table serves both directions, so the events removed are the same ones that were added. A new
// rivals event needs only a new row here.
void CRivalsArenaUIState::Subscribe(bool on) {
    using C = CRivalsArenaUIState;
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_RIVALS_UI_SHOW_INTRO", &C::OnShowIntro},
        {"EVENT_RIVALS_UI_HIDE_INTRO", &C::OnHideIntro},
        {"EVENT_RIVALS_STOP", &C::OnRivalsStop},
        {"EVENT_RIVALS_PLAYER_ACTIVATED", &C::OnPlayerActivated},
        {"EVENT_RIVALS_ZERUZEVURA_JOINED", &C::OnZeruzevuraJoined},
        {"EVENT_RIVALS_PLAYER_LEFT", &C::OnPlayerLeft},
        {"EVENT_RIVALS_NO_PLAYER", &C::OnNoPlayer},
        {"EVENT_RIVALS_ARENA_STARTED", &C::OnArenaStarted},
        {"EVENT_RIVALS_ARENA_STOPPED", &C::OnArenaStopped},
        {"EVENT_RIVALS_ARENA_SEASON_DATA_UPDATED", &C::OnSeasonUpdated},
    };
    EventTable::Subscribe(this, kEvents, on, m_bListening);
}

void CRivalsArenaUIState::StartListening() { Subscribe(true); }

void CRivalsArenaUIState::StopListening() {
    Subscribe(false);
    m_bIntroActive = false;
    // -1 marks an intro timer that is not running.
    m_fIntroTimer = -1.0f;
    if (m_uMovie) CScaleformManager::Invoke(&m_uMovie, "_root.myRivalChallengeIntro.Stop", nullptr, 0);
}

// ---- rivals events ----

void CRivalsArenaUIState::OnShowIntro(u32, u32, u32, uptr) {
    // The timer gets its 5 seconds only if a movie is set, the clip is available in it and Start
    // was accepted; if one of these fails it is -1. m_bIntroActive is separate and is raised by
    // OnPlayerActivated.
    const bool shown = m_uMovie && CScaleformManager::IsAvailable(&m_uMovie, kIntroPath) &&
                       CScaleformManager::Invoke(&m_uMovie, "_root.myRivalChallengeIntro.Start", nullptr, 0);
    m_fIntroTimer = shown ? kIntroSeconds : -1.0f;
}

void CRivalsArenaUIState::OnHideIntro(u32, u32, u32, uptr) {
    m_fIntroTimer = -1.0f;
    if (m_uMovie) CScaleformManager::Invoke(&m_uMovie, "_root.myRivalChallengeIntro.Stop", nullptr, 0);
}

void CRivalsArenaUIState::OnRivalsStop(u32, u32 kind, u32, uptr value) {
    // Kind and value matter only for the model's flag; the intro state below is cleared for every
    // stop event.
    if (m_pModel && (kind == 4 || kind == 5) && value) m_pModel->SetRivalPresent(false);
    m_bIntroActive = false;
    m_fIntroTimer = -1.0f;
}

void CRivalsArenaUIState::OnPlayerActivated(u32, u32 kind, u32, uptr value) {
    m_tCurrent = SPlayerRef();
    if (const CEventDataPlayer* p = PayloadAs<CEventDataPlayer>(kind, value)) {
        CPlayer* player = p->m_pPlayer;
        // The payload's own player is preferred and the index lookup is the fallback. If neither
        // gives a player, m_tCurrent stays empty, yet the rival is still marked active and present
        // below.
        if (!player) {
            const CGamePlayers* players = CGamePlayers::Get();
            player = players ? players->GetPlayerAtIndex(p->m_iPlayerIndex) : nullptr;
        }
        if (player) {
            m_tCurrent.m_uId = player->CopyUserID();
            m_tCurrent.m_iIndex = p->m_iPlayerIndex;
        }
    }
    m_tPrevious = SPlayerRef();
    m_bRivalKnown = false;
    m_bIntroActive = true;
    m_bRivalActive = true;
    m_fRivalFade = 1.0f;
    if (m_pModel) m_pModel->SetRivalPresent(true);
}

void CRivalsArenaUIState::OnZeruzevuraJoined(u32, u32 kind, u32, uptr value) {
    m_bRivalKnown = true;
    if (const CEventDataZeruzevuraPlayer* z = PayloadAs<CEventDataZeruzevuraPlayer>(kind, value)) {
        // An invalid id is stored as 0, the null id of SPlayerRef. Together with index -1 this
        // makes Empty() true, although m_bRivalKnown is set.
        m_tCurrent.m_uId = z->m_uRivalID != UserID::kInvalid ? z->m_uRivalID : 0;
        m_tCurrent.m_iIndex = -1;
        m_tPrevious = SPlayerRef();
    }
}

void CRivalsArenaUIState::OnPlayerLeft(u32, u32, u32, uptr) {
    // The copy must come before the reset, or the player who left would be lost. A second such
    // event with nobody activated in between moves an empty reference into m_tPrevious.
    m_tPrevious = m_tCurrent;
    m_tCurrent = SPlayerRef();
    m_bRivalActive = false;
    m_fRivalFade = -1.0f;
}

void CRivalsArenaUIState::OnNoPlayer(u32, u32, u32, uptr) {
    m_tCurrent = SPlayerRef();
    m_tPrevious = SPlayerRef();
    m_bRivalKnown = false;
    if (m_pModel) m_pModel->SetRivalPresent(false);
}

// ---- permission check ----

u32 CRivalsArenaUIState::StartPermissionCheck(u32 user, const Callback& callbackA, const Callback& callbackB) {
    // m_iUser is the busy mark: a non-negative user blocks another check until a poll, a cancel or
    // a reset sets it back to -1.
    if (IsPermissionCheckBusy()) return 0;
    RivalsArenaHooks::IPermissionSource* source = g_permissions;
    if (!source || !source->HasUser(user)) return 0;
    m_iUser = i32(user);
    source->StartPermissionTask(user);
    // Read once here because PollPermissionCheck refreshes result A only when its state is not
    // kNone. The callbacks must be stored before the poll below, which may already call them.
    m_tResultA = source->ReadPermissionTask(user);
    m_tResultB = SAsyncResult();
    m_callbackA = callbackA;
    m_callbackB = callbackB;
    return PollPermissionCheck() ? 0 : 1;
}

// Result A comes from the permission source, while B is filled here when A is refused. Granted:
// callbackA gets (2, 0, error) and 1 is returned. Refused with value 7: callbackA gets (2, 7,
// error), then callbackB gets (2, 1, 0) after a dialog. Failed with error 5: a dialog, then
// callbackA gets (3, 1, 5), and B stays untouched.
u32 CRivalsArenaUIState::PollPermissionCheck() {
    bool complete = false;
    if (m_iUser >= 0 && g_permissions && m_tResultA.m_uState != SAsyncResult::kNone)
        m_tResultA = g_permissions->ReadPermissionTask(u32(m_iUser));
    if (m_tResultA.m_uState == SAsyncResult::kFailed) {
        // Errors 0 and 2 raise no dialog, but the callback below still receives them.
        if (m_tResultA.m_iError != 0 && m_tResultA.m_iError != 2)
            ShowErrorDialog(m_tResultA.m_iError, "STR_CONNECTIONERROR_TITLE",
                            "STR_DIALOGDESCRIPTION_DO_NOT_HAVE_PERMISSION");
    } else if (m_tResultA.m_uState == SAsyncResult::kDone) {
        if (m_tResultA.m_iValue == 0) {
            complete = true;
        } else {
            m_tResultB.m_uState = SAsyncResult::kDone;
            m_tResultB.m_iValue = 1;
        }
    }
    if (m_tResultA.m_uState != SAsyncResult::kPending && m_tResultA.m_uState != SAsyncResult::kNone) {
        const SAsyncResult a = m_tResultA;
        m_bPermissionGranted = a.m_uState == SAsyncResult::kDone && a.m_iValue == 0;
        // Result, user and callback are copied and cleared before the call, so the callback finds
        // the check no longer busy and can start a new one without its state being wiped
        // afterwards.
        const Callback callback = m_callbackA;
        m_tResultA = SAsyncResult();
        m_iUser = -1;
        m_callbackA.Reset();
        if (callback) callback(a.m_uState, a.m_uState == SAsyncResult::kDone ? a.m_iValue : 1, a.m_iError);
    }
    if (m_tResultB.m_uState == SAsyncResult::kDone) {
        if (m_tResultB.m_iValue != 0)
            ShowErrorDialog(m_tResultB.m_iValue, "STR_ESHOP_AUTH_TITLE", "PLT_STR_RIVAL_CHALLENGES");
        else
            complete = true;
    } else if (m_tResultB.m_uState == SAsyncResult::kFailed && m_tResultB.m_iError != 0 &&
               m_tResultB.m_iError != 2) {
        ShowErrorDialog(m_tResultB.m_iError, "STR_CONNECTIONERROR_TITLE",
                        "STR_DIALOGDESCRIPTION_DO_NOT_HAVE_PERMISSION");
    }
    // Same order as for A: clear first, then call. On a refusal this sets m_bPermissionGranted to
    // false a second time.
    if (m_tResultB.m_uState != SAsyncResult::kPending && m_tResultB.m_uState != SAsyncResult::kNone) {
        const SAsyncResult b = m_tResultB;
        m_bPermissionGranted = b.m_uState == SAsyncResult::kDone && b.m_iValue == 0;
        const Callback callback = m_callbackB;
        m_tResultB = SAsyncResult();
        m_callbackB.Reset();
        if (callback) callback(b.m_uState, b.m_uState == SAsyncResult::kDone ? b.m_iValue : 1, b.m_iError);
    }
    return complete ? 1 : 0;
}

void CRivalsArenaUIState::ResetPermissionCheck() {
    m_tResultA = SAsyncResult();
    m_tResultB = SAsyncResult();
    m_iUser = -1;
    m_callbackA.Reset();
    m_callbackB.Reset();
}

void CRivalsArenaUIState::CancelPermissionCheck() {
    m_tResultA = SAsyncResult();
    m_iUser = -1;
    m_callbackA.Reset();
}

// The title and text arguments are string ids. The error code travels in the request's word, and
// the single option is also the default.
void CRivalsArenaUIState::ShowErrorDialog(i32 code, const char* title, const char* text) {
    CDialogRequest request;
    request.panel.Assign("GenericDialog");
    request.title.Assign(title);
    request.message.Assign(text);
    request.AddOptionById(kConfirm);
    request.defaultOption = kConfirm;
    request.priority = kDialogPriority;
    request.word = u32(code);
    CDialogManager::Get().ShowDialog(request);
}

// ---- season asset ----

void CRivalsArenaUIState::ResetSeasonAsset() {
    // m_bQueryBusy is cleared along with the request it belongs to.
    if (m_request) {
        if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequest(m_request);
        m_request->Reset();
        m_request.Reset();
        m_bQueryBusy = false;
    }
    Pointer<CAssetManager::CBatch> batch;
    {
        std::lock_guard<std::mutex> hold(m_batchLock);
        // A new generation makes SeasonLoaded ignore a late call from the old batch. The batch is
        // moved to a local so that SetCallback and Cancel run without m_batchLock: SeasonLoaded
        // takes the same non-recursive mutex and would deadlock if called from inside Cancel.
        ++m_uBatchGeneration;
        batch = m_batch;
        m_batch.Reset();
        m_bLoadDone = false;
    }
    if (batch) {
        batch->SetCallback({}, 0);
        batch->Cancel();
    }
}

void CRivalsArenaUIState::LoadSeasonAsset() {
    ResetSeasonAsset();
    if (m_bQueryBusy) return;
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    {
        std::lock_guard<std::mutex> hold(m_rowLock);
        // Cleared before the query is submitted, so a row left by an earlier query is not taken
        // for this one's answer.
        m_bRowFound = false;
    }
    Pointer<SqlRequest> request(new SqlRequest());
    if (!request->SetText(kSeasonQuery)) return;
    request->SetCallbacks(SqlRequest::Bind(this, &CRivalsArenaUIState::BindSeason),
                          SqlRequest::Row(this, &CRivalsArenaUIState::SeasonRow),
                          SqlRequest::Done(this, &CRivalsArenaUIState::SeasonDone));
    Pointer<SqlRequest> handle;
    inventory->SubmitRequest(handle, request);
    // An empty handle means nothing was submitted, so the query is not marked busy.
    if (!handle) return;
    m_request = handle;
    m_bQueryBusy = true;
}

void CRivalsArenaUIState::BindSeason(SqlStatement* s) {
    i32 season = 0;
    // Without a current season "@Id" stays unbound and nothing matches.
    if (g_season && g_season(season)) s->BindInt(s->GetParameterIndex("@Id"), season);
    s->BindInt(s->GetParameterIndex("@Category"), kSeasonCategory);
    s->BindInt(s->GetParameterIndex("@Kind"), kSeasonKind);
}

u32 CRivalsArenaUIState::SeasonRow(SqlStatement* s) {
    // The column numbers follow the SELECT list of kSeasonQuery: 0 is the id, 2 the revision, 6
    // the version, 9 the path pattern. Reordering that list means changing them here. Each call
    // overwrites the same fields, so of several rows the last one delivered counts.
    const char* pattern = s->GetText(9);
    std::lock_guard<std::mutex> hold(m_rowLock);
    m_bRowFound = true;
    m_iSeasonId = s->GetInt(0);
    m_uRevision = u32(s->GetInt(2));
    m_uVersion = u32(s->GetInt(6));
    m_szPattern.Assign(pattern ? pattern : "", 259);
    return 0;
}

void CRivalsArenaUIState::SeasonDone() {
    // Done before the early returns below, so a query without a usable row does not leave the
    // state busy.
    m_request.Reset();
    m_bQueryBusy = false;
    bool found;
    i32 id;
    u32 revision, version;
    CFixedString<260> pattern;
    {
        // The row is copied out under the lock, so the path is built and the batch created without
        // holding it.
        std::lock_guard<std::mutex> hold(m_rowLock);
        found = m_bRowFound;
        id = m_iSeasonId;
        revision = m_uRevision;
        version = m_uVersion;
        pattern = m_szPattern;
    }
    if (!found) return;
    CFixedString<32> key;
    ContentKeyName::Make(key, kSeasonHandle, id);
    CFixedString<260> path;
    if (!TrackLoading::BuildStreamedAssetPath(path, pattern.c_str(), u32(id), version, revision, key.c_str())) return;
    // Kept before OpenedPath rewrites path. When no row is found, the earlier season's path
    // remains.
    m_szSeasonPath = path;
    // Opened deciphered with the season's key; the location stays as built.
    if (!ContentLocation::OpenedPath(path, path.c_str())) return;
    CAssetManager* manager = CAssetManager::Get();
    if (!manager) return;
    Pointer<CAssetManager::CBatch> batch;
    CAssetManager::CreateBatch2(batch, 0);
    if (!batch) return;
    batch->AddLoose(path.c_str());
    {
        std::lock_guard<std::mutex> hold(m_batchLock);
        // Callback, generation and m_batch are set before SubmitBatch, so a load that ends at once
        // finds them in place. If a reset left the generation at 4, this batch carries 5; the next
        // reset makes it 6, and a call still carrying 5 is dropped.
        batch->SetCallback(CAssetManager::BatchCallback(this, &CRivalsArenaUIState::SeasonLoaded), ++m_uBatchGeneration);
        m_batch = batch;
    }
    manager->SubmitBatch(batch);
}

// Loading thread.
void CRivalsArenaUIState::SeasonLoaded(bool success, u32 generation) {
    // Declared outside the lock's scope, so if this is the last reference the batch is destroyed
    // after m_batchLock is released.
    Pointer<CAssetManager::CBatch> ended;
    {
        std::lock_guard<std::mutex> hold(m_batchLock);
        if (generation != m_uBatchGeneration) return;
        // A failed load leaves this false while the batch is still dropped, so it is then neither
        // pending nor done.
        m_bLoadDone = success;
        ended = m_batch;
        m_batch.Reset();
    }
}
