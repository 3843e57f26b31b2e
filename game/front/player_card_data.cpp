/*
 * Fills two player card records, 0 for the local player and 1 for the rival, taking each from
 * requested through querying and loaded to complete. RequestRecord only leaves a request; Update
 * picks it up, submits the card query and, once the card is loaded, fills in the player's values.
 * The query's callbacks exchange the card id and the row through members under m_rowLock, and
 * OnCardDone moves the record on. Rival events decide whose card record 1 shows.
 */
#include "game/front/player_card_data.h"

#include "game/payload/content_location.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/rivals_stats.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/event_table.h"
#include "storage/sql/sql_statement.h"

#include <cstring>

namespace {
// With no source installed, the local card keeps the name it has and FillRival reports no values.
PlayerCardHooks::IProfileSource* g_profiles = nullptr;

void ImagePath(CFixedString<260>& out, u32 assetType, u32 cardId, const CFixedString<32>& key, u32 revision) {
    CFixedString<260> location;
    ContentLocation::Build(location, assetType, cardId, 0, key, revision);
    out.Format("img://%s", location.c_str());
}
}  // namespace

void PlayerCardHooks::SetProfileSource(IProfileSource* source) { g_profiles = source; }
PlayerCardHooks::IProfileSource* PlayerCardHooks::GetProfileSource() { return g_profiles; }

CPlayerCardData::CPlayerCardData() { Subscribe(true); }

CPlayerCardData::~CPlayerCardData() {
    Subscribe(false);
    // The requests carry callbacks bound to this object, so they are cancelled before its members
    // go.
    if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequests(m_pending);
    m_pending.clear();
    m_tContent.Release();
}

void CPlayerCardData::Subscribe(bool on) {
    using C = CPlayerCardData;
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_RIVALS_PLAYER_ACTIVATED", &C::OnRivalActivated},
        {"EVENT_RIVALS_ZERUZEVURA_JOINED", &C::OnZeruzevuraJoined},
        {"EVENT_RIVALS_PLAYER_LEFT", &C::OnRivalLeft},
        {"EVENT_RIVALS_NO_PLAYER", &C::OnNoRival},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

// Type 1 is the arena card with rank and tokens, type 0 the card with level and experience.
// Without game data the answer is 0.
u32 CPlayerCardData::GetNeededPlayerCardType() {
    const CGameData* data = CGameData::Get();
    return data && data->IsRivalsArenaActive() ? 1 : 0;
}

void CPlayerCardData::RequestRecord(u32 record, u32 type) {
    // A record or type above 1 is ignored. A second request before the next update replaces the
    // first.
    if (record <= 1 && type <= 1) m_auRequested[record] = type;
}

void CPlayerCardData::ClearRecord(u32 i) {
    m_aRecords[i] = SRecord();
    m_aTimers[i] = STimer();
}

void CPlayerCardData::Update(f32 step) {
    for (u32 i = 0; i < 2; ++i) UpdateRecord(i, step);
}

void CPlayerCardData::UpdateRecord(u32 i, f32 step) {
    SRecord& r = m_aRecords[i];
    STimer& t = m_aTimers[i];
    // A new request restarts the record from any state, even in the middle of a query. Resetting
    // the timer keeps the old wait from counting against it.
    if (m_auRequested[i] != kNoRequest) {
        r.m_uType = m_auRequested[i];
        r.m_uState = STATE_REQUESTED;
        r.m_uProgress = PROGRESS_NONE;
        m_auRequested[i] = kNoRequest;
        t = STimer();
    }
    bool expired = false;
    // A negative time means the timer is not running. One that reaches exactly 0 counts as
    // expired.
    if (r.m_uState >= STATE_REQUESTED && r.m_uState <= STATE_LOADED && t.m_fLeft >= 0.0f) {
        t.m_fLeft -= step;
        if (t.m_fLeft <= 0.0f) {
            t.m_fLeft = 0.0f;
            expired = true;
        }
    }
    if (r.m_uState == STATE_LOADED) {
        r.m_uProgress = PROGRESS_FILLING;
        // Filling is tried on each update until it succeeds or the wait runs out. On expiry the
        // record completes with the values it has, so absent statistics can't hold the card back
        // for good.
        const bool filled = i == 0 ? FillLocal(r.m_uType) : FillRival(r.m_uType);
        if (filled || expired) {
            r.m_uState = STATE_COMPLETE;
            r.m_uProgress = PROGRESS_READY;
            t = STimer();
        } else if (!(t.m_fLeft > 0.0f && t.m_uState == STATE_LOADED)) {
            // Starts the wait once: the marked state and the time left keep later updates from
            // starting it over.
            t.m_fLeft = kFillWait;
            t.m_uState = STATE_LOADED;
        }
    } else if (r.m_uState == STATE_REQUESTED) {
        // The rival's card id has to be known before the query. Until then the record stays
        // requested and asks again on the next update.
        if (i == 1 && !ReadRivalCardChoice()) return;
        if (RequestCard(r.m_uCardId, i)) r.m_uState = STATE_QUERYING;
    }
}

bool CPlayerCardData::ReadRivalCardChoice() {
    if (!m_uRival) return false;
    SRecord& r = m_aRecords[1];
    if (r.m_bActive && r.m_uCardId) return true;
    PlayerCardHooks::IProfileSource* source = g_profiles;
    u32 card = 0;
    if (!source || !source->ReadRivalCard(m_uRival, card)) return false;
    // A source that answers with card 0 gets the default card; one that returns false has no
    // answer yet, and the record keeps waiting.
    r.m_uCardId = card ? card : kDefaultCard;
    return true;
}

bool CPlayerCardData::RequestCard(u32 cardId, u32 record) {
    IInventory* inventory = InventoryCache::GetInventory();
    // One query runs at a time, because the row, the queried card id and the record index each
    // have room for one. The other record is refused here and tries again on its next update.
    if (!InventoryCache::IsInventoryReady() || !inventory || !m_pending.empty()) return false;
    // The local player's card comes from the shop's own choice until the
    // profile names one: the default card.
    if (!cardId) cardId = kDefaultCard;
    Pointer<SqlRequest> request(new SqlRequest());
    if (!request->SetText(kCardQuery)) return false;
    request->SetCallbacks(SqlRequest::Bind(this, &CPlayerCardData::BindCard),
                          SqlRequest::Row(this, &CPlayerCardData::OnCardRow),
                          SqlRequest::Done(this, &CPlayerCardData::OnCardDone));
    {
        // Emptied before submission, so a query that finds no row can't hand over the previous
        // card.
        std::lock_guard<std::mutex> hold(m_rowLock);
        m_row = SRow();
        m_uQueryCard = cardId;
    }
    Pointer<SqlRequest> handle;
    inventory->SubmitRequest(handle, request);
    // Without a handle nothing is pending, and the record stays requested for another try.
    if (!handle) return false;
    m_iQueryRecord = i32(record);
    m_pending.push_back(handle);
    return true;
}

void CPlayerCardData::BindCard(SqlStatement* s) {
    u32 card;
    {
        // The id is copied out so that the lock isn't held during the statement calls.
        std::lock_guard<std::mutex> hold(m_rowLock);
        card = m_uQueryCard;
    }
    s->BindInt(s->GetParameterIndex("@itemId"), i32(card));
}

u32 CPlayerCardData::OnCardRow(SqlStatement* s) {
    SRow row;
    row.m_bFound = true;
    row.m_uCardId = u32(s->GetInt(0));
    const char* name = s->GetText(9);
    row.m_szName.Assign(name ? name : "");
    row.m_uSmallRevision = u32(s->GetInt(12));
    row.m_uLargeRevision = u32(s->GetInt(13));
    // Both blobs must hold at least 16 bytes, since 16 are copied from each: with lengths of 16
    // and 12 nothing is copied and the card goes without a key.
    row.m_bHasKey = s->GetBytes(14) >= 16 && s->GetBytes(15) >= 16;
    if (row.m_bHasKey) {
        std::memcpy(row.m_aKey, s->GetBlob(14), 16);
        std::memcpy(row.m_aCounter, s->GetBlob(15), 16);
    }
    // The row is built locally and published whole, so the lock covers just the assignment.
    std::lock_guard<std::mutex> hold(m_rowLock);
    m_row = row;
    return 0;
}

void CPlayerCardData::OnCardDone() {
    SRow row;
    {
        std::lock_guard<std::mutex> hold(m_rowLock);
        row = m_row;
        m_row = SRow();
    }
    // RequestCard allows a single pending request, so the first entry is the one that finished.
    // Erasing it lets the next query start.
    if (!m_pending.empty()) m_pending.erase(m_pending.begin());
    const i32 i = m_iQueryRecord;
    m_iQueryRecord = -1;
    if (i < 0 || i > 1) return;
    SRecord& r = m_aRecords[i];
    // A record asked for again meanwhile waits for its own query.
    if (r.m_uState != STATE_QUERYING) return;
    // A card the shop does not know still completes, without its art:
    // left querying, the record would never be ready.
    r.m_uState = STATE_LOADED;
    if (!row.m_bFound) return;
    CFixedString<32> key;
    ContentKeyName::Make(key, kCardContent, i32(row.m_uCardId));
    ImagePath(r.m_szLargeImage, kLargeImage, row.m_uCardId, key, row.m_uLargeRevision);
    ImagePath(r.m_szSmallImage, kSmallImage, row.m_uCardId, key, row.m_uSmallRevision);
    r.m_uCardId = row.m_uCardId;
    r.m_szCardName = row.m_szName;
    if (row.m_bHasKey)
        m_tContent.Set(kCardContent, i32(row.m_uCardId), row.m_aKey, row.m_aCounter);
    else
        m_tContent.Set(kCardContent, i32(row.m_uCardId));
}

const CPlayerStatistics* CPlayerCardData::LocalStatistics() {
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    const CGamePlayers* players = CGamePlayers::Get();
    if (!players || user == CPlayerServices::kNoUser) return nullptr;
    // Finds the slot whose player carries the primary user's id. A null result leaves FillLocal
    // without values, and the record then waits for its timer.
    for (i32 i = 0; i < i32(CGamePlayers::kSlots); ++i) {
        CPlayer* p = players->GetPlayerAtIndex(i);
        if (p && p->GetUserID() == user) return CPlayerStatistics::Of(p);
    }
    return nullptr;
}

// The result depends on the statistics alone: a name that can't be read doesn't delay completion.
bool CPlayerCardData::FillLocal(u32 type) {
    PlayerCardHooks::IProfileSource* source = g_profiles;
    const u32 user = CPlayerServices::Get().GetPrimaryUser();
    const CPlayerStatistics* stats = LocalStatistics();
    SPlayerCardValues& v = m_aRecords[0].m_tValues;
    bool found = false;
    if (type == 1) {
        // The standing the arena object hands its readers: its rank, and
        // the tokens gathered towards the next.
        const CRivalsArenaStats* arena = stats ? stats->GetRivalsArena() : nullptr;
        SRivalsArenaRecord record;
        found = arena && arena->FillRecord(record);
        const i32 rank = found ? i32(record.season.m_uRivalRank) : 0;
        // Rank 0 stands for no rank. This is written on failed attempts too, so a card completed
        // by expiry shows the unknown rank.
        v.m_iRank = rank != 0 ? rank : i32(kUnknownRank);
        if (found) v.m_uExtra = record.season.m_uTokenTotal;
    } else {
        // The level and experience the superstar row gave the user's player.
        const CSuperstarStats* star = stats ? stats->GetSuperstarStats() : nullptr;
        found = star && star->IsReady();
        if (found) {
            v.m_uLevel = star->GetStatus();
            v.m_uExtra = star->GetXpTotal();
        }
    }
    CFixedString<64> name;
    if (source && source->ReadLocalName(user, name)) v.m_szName = name;
    return found;
}

bool CPlayerCardData::FillRival(u32 type) {
    PlayerCardHooks::IProfileSource* source = g_profiles;
    SRecord& r = m_aRecords[1];
    // The source writes into a local copy, so a failed read leaves the record's values as they
    // were.
    SPlayerCardValues v;
    if (!m_uRival || !source || !source->ReadRival(m_uRival, type, v)) {
        // An arena card whose rank never came shows the unknown rank, not 0.
        if (type == 1 && r.m_tValues.m_iRank == 0) r.m_tValues.m_iRank = i32(kUnknownRank);
        return false;
    }
    if (type == 1 && v.m_iRank == 0) v.m_iRank = i32(kUnknownRank);
    r.m_tValues = v;
    return true;
}

void CPlayerCardData::OnRivalActivated(u32, u32 kind, u32, uptr value) {
    // The former rival is dropped first, so a payload that yields no player leaves none set. The
    // payload's player pointer is preferred, and its index is the fallback.
    m_uRival = 0;
    const CEventDataPlayer* p = PayloadAs<CEventDataPlayer>(kind, value);
    if (!p) return;
    CPlayer* player = p->m_pPlayer;
    if (!player) {
        const CGamePlayers* players = CGamePlayers::Get();
        player = players ? players->GetPlayerAtIndex(p->m_iPlayerIndex) : nullptr;
    }
    if (player) m_uRival = player->CopyUserID();
}

void CPlayerCardData::OnZeruzevuraJoined(u32, u32 kind, u32, uptr value) {
    const CEventDataZeruzevuraPlayer* p = PayloadAs<CEventDataZeruzevuraPlayer>(kind, value);
    if (!p) return;
    m_uRival = p->m_uRivalID != UserID::kInvalid ? p->m_uRivalID : 0;
    const u32 type = GetNeededPlayerCardType();
    SRecord& r = m_aRecords[1];
    // Replacing the whole record removes the former rival's card and values. The flags, type and
    // unknown rank must follow it, or they would be wiped; the request then takes effect on the
    // next update.
    r = SRecord();
    r.m_bActive = 1;
    r.m_bZeruzevura = 1;
    r.m_uType = type;
    if (type == 1) r.m_tValues.m_iRank = i32(kUnknownRank);
    RequestRecord(1, type);
}

void CPlayerCardData::OnNoRival(u32, u32, u32, uptr) {
    // With the id at 0, ReadRivalCardChoice and FillRival both refuse until another rival is set.
    m_uRival = 0;
    if (m_aRecords[1].m_bActive) ClearRecord(1);
}
