/*
 * Feeds a results and rewards movie with shop art, award reveals, song goals, rivals standings,
 * leaderboards and a message panel. Shop data comes from asynchronous SQL: Submit queues an
 * SQuery, Row copies the result out, and OnDone hands it to a record, a totem chain or the award
 * being revealed. Awards are revealed one at a time through a shared index that FinishAward
 * advances. Events set flags and timers, and Update counts the timers down and starts the delayed
 * requests. Outside data goes through a service interface that may be null, and SQL needs the
 * inventory to be ready. Initialise subscribes the events and BindMovie resets the reveal state
 * for a movie.
 */
#include "ui/frontend/channel_nonplaying_model.h"

#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "game/payload/content_location.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/goals/song_goals.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/progression_stores.h"
#include "game/session/song_data.h"
#include "core/service/service_registry.h"
#include "game/rules/inventory.h"
#include "game/util/event_table.h"
#include "storage/localisation.h"
#include "storage/sql/sql_statement.h"
#include "ui/flash/data_binders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Held as a plain pointer and null until SetServices is called, so code here tests it before each
// use.
NonPlayingHooks::IServices* g_services = nullptr;
// May stay null; Translate then uses a wrapper of its own.
CStringTableWrapper* g_strings = nullptr;

// The column order is part of the contract: Row and the Fill methods read by position. Here 12 and
// 13 are the small and medium image revisions, 14 the key and 15 its counter. The text ends at "="
// because Submit appends the parameter's name.
constexpr const char* kCardQuery =
    "SELECT PlayerCard.ShopItemId, PlayerCard.ShopProductId, PlayerCard.ShopVantaCashSkuId, "
    "PlayerCard.ShopCoinsSkuId, PlayerCard.UnlockAtLevel, PlayerCard.VantaCashPrice, PlayerCard.CoinsPrice, "
    "PlayerCard.IsEarlyAccess, PlayerCard.IsPurchasable, PlayerCard.Name, PlayerCard.Description, "
    "PlayerCard.PromoText, PlayerCard.SmallImageRevision, PlayerCard.MediumImageRevision, "
    "PlayerCard.EncryptionKey, PlayerCard.EncryptionCounter FROM PlayerCard WHERE PlayerCard.ShopItemId=";
// Read by position: 9 is the name, 12 the data revision, 14 the medium image revision, 16 and 17
// the key and counter. These 18 columns fill the whole range that Row copies as integers, so a
// further column would not reach m_aiInts.
constexpr const char* kHighwayQuery =
    "SELECT Highway.ShopItemId, Highway.ShopProductId, Highway.ShopVantaCashSkuId, Highway.ShopCoinsSkuId, "
    "Highway.UnlockAtLevel, Highway.VantaCashPrice, Highway.CoinsPrice, Highway.IsEarlyAccess, "
    "Highway.IsPurchasable, Highway.Name, Highway.Description, Highway.PromoText, Highway.DataAssetRevision, "
    "Highway.SmallImageRevision, Highway.MediumImageRevision, Highway.LargeImageRevision, "
    "Highway.EncryptionKey, Highway.EncryptionCounter FROM Highway WHERE Highway.ShopItemId=";
// A reward query carries its parameter name in the text, and Submit appends nothing to it.
// RevealFromRow reads 3 as the game type and 9 as the medium icon revision; Row takes 1 and 2 as
// texts, 4 as a float and 6 and 7 as key and counter.
constexpr const char* kBoosterQuery =
    "SELECT Booster.ShopItemId, Booster.Name, Booster.Type, Booster.GameType, Booster.Value, Booster.Range, "
    "Booster.EncryptionKey, Booster.EncryptionCounter, Booster.SmallIconImageRevision, "
    "Booster.MediumIconImageRevision FROM  Booster WHERE Booster.ShopItemId=@myRewardId ";
// Positions used: 1 and 2 for the texts, 3 and 4 for the key and counter, 5 for the icon revision.
constexpr const char* kVantaPowerQuery =
    "SELECT VantaPower.ShopItemId, VantaPower.Name, VantaPower.Description, VantaPower.EncryptionKey, "
    "VantaPower.EncryptionCounter, VantaPower.IconImageRevision, VantaPower.LargeIconImageRevision FROM  "
    "VantaPower WHERE VantaPower.ShopItemId=@myRewardId ";
// Only column 2 is used, the id of the power inside the pack. It leads to a second query, which
// supplies the texts and the art.
constexpr const char* kVantaPowerPackQuery =
    "SELECT VantaPowerPack.ShopProductId, VantaPowerPack.ShopCoinsSkuId, VantaPowerPack.VantaPowerShopItemId, "
    "VantaPowerPack.Name, VantaPowerPack.Description FROM  VantaPowerPack WHERE "
    "VantaPowerPack.ShopProductId=@myRewardId ";

// Handle kinds and location kinds of the shop's art.
constexpr u32 kCardHandle = 4, kHighwayHandle = 2, kBoosterHandle = 9, kVantaPowerHandle = 1;
// Location kinds choose the sort of file for ContentLocation::Build, while the handle kinds above
// go into the content key. Both must suit the same item for a path to be right.
constexpr u32 kCardMedium = 12, kCardSmall = 13, kHighwayImage = 6, kHighwayData = 4, kBoosterImage = 25,
              kVantaPowerImage = 2;
// Reward kinds.
constexpr u32 kPlays = 0, kVantaPowerPack = 1, kBooster = 5, kVantaPower = 11, kXpBooster = 18;

void Location(CString& out, u32 location, u32 handle, i32 id, u32 revision, bool image) {
    CFixedString<32> key;
    ContentKeyName::Make(key, handle, id);
    CFixedString<260> path;
    ContentLocation::Build(path, location, u32(id), 0, key, revision);
    if (image)
        out.Format("img://%s", path.c_str());
    else
        out.Assign(path.c_str());
}

// The wrapper's answer: the key itself while keys are shown, null when the
// table cannot translate it.
const char* Translate(const char* key) {
    // Stands in while no wrapper has been set, so there is always an object to ask. The result can
    // still be null, which is why callers test it and otherwise keep the text they had.
    static CStringTableWrapper fallback;
    CStringTableWrapper& wrapper = NonPlayingHooks::GetStrings() ? *NonPlayingHooks::GetStrings() : fallback;
    if (wrapper.GetShowKeys()) return key;
    return wrapper.Translate(key);
}
}  // namespace

void NonPlayingHooks::SetServices(IServices* services) { g_services = services; }
NonPlayingHooks::IServices* NonPlayingHooks::GetServices() { return g_services; }
void NonPlayingHooks::SetStrings(CStringTableWrapper* strings) { g_strings = strings; }
CStringTableWrapper* NonPlayingHooks::GetStrings() { return g_strings; }

// ---- the message panel ----

void CNonPlayingMessagePanel::Fill(const NonPlayingHooks::SFeedMessage& message) {
    m_szMainText.Assign(message.m_aszText[0].c_str());
    // The second text goes to one of two fields depending on the message kind. The other field is
    // emptied, or the text of an earlier message of the other kind would stay on the panel.
    if (message.m_uKind == 1) {
        m_szMoreDetails.Assign(message.m_aszText[1].c_str());
        m_szTrackDetails.Assign("");
    } else {
        m_szTrackDetails.Assign(message.m_aszText[1].c_str());
        m_szMoreDetails.Assign("");
    }
    m_szLineText.Assign(message.m_aszText[2].c_str());
    m_szSubText.Assign(message.m_aszText[3].c_str());
    CFixedString<260>* paths[3] = {&m_szBackground, &m_szBanner, &m_szIcon};
    for (u32 i = 0; i < 3; ++i) {
        if (message.m_aszImage[i].IsEmpty())
            paths[i]->Assign("");
        else
            paths[i]->Format("img://%s", message.m_aszImage[i].c_str());
    }
    m_bShowDiamond = message.m_abFlags[0];
    m_bShowLine = message.m_abFlags[1];
    m_bShowSpinner = 0;
}

// The cleared panel is also the waiting state: everything is blank and the spinner is on until
// Fill turns it off.
void CNonPlayingMessagePanel::Clear() {
    for (CFixedString<128>* t : {&m_szMainText, &m_szSubText, &m_szLineText, &m_szTrackDetails, &m_szMoreDetails})
        t->Assign("");
    for (CFixedString<260>* p : {&m_szBackground, &m_szBanner, &m_szIcon}) p->Assign("");
    m_bShowDiamond = m_bShowLine = 0;
    m_bShowSpinner = 1;
}

void CNonPlayingMessagePanel::Request() {
    Clear();
    m_messages.clear();
    m_bFirstItem = true;
    m_bRequestPending = false;
    if (!g_services) return;
    // Pending before the call: a service may answer at once.
    m_bRequestPending = true;
    // A refused request brings no OnDone, so the pending flag has to be taken back here.
    if (!g_services->RequestMarketingMessage(g_services->GetFeedMessageId(), *this)) m_bRequestPending = false;
}

// Keeps the first item of an answer and drops the rest, because the list is no longer empty when
// they arrive. The first-item flag, set by Request, throws out anything left from an earlier
// answer.
bool CNonPlayingMessagePanel::OnItem(const NonPlayingHooks::SMarketingMessage& item) {
    if (m_bFirstItem) {
        m_messages.clear();
        m_bFirstItem = false;
    }
    if (m_messages.empty()) m_messages.push_back(item);
    return false;
}

// Looks for the wanted message among the items kept by OnItem and queries the catalogue for it. If
// the result is not 1, or the kept item has another id, the tiles are built without a catalogue
// query. Either way the request ends with an empty list and no pending flag.
void CNonPlayingMessagePanel::OnDone(u32 result) {
    const u32 wanted = g_services ? g_services->GetFeedMessageId() : 0;
    bool queried = false;
    if (result == 1 && g_services)
        for (auto it = m_messages.begin(); it != m_messages.end(); ++it)
            if (it->m_uId == wanted) {
                // Copied because the erase below destroys the element; the erase also invalidates
                // the iterator, so the loop must end here.
                const NonPlayingHooks::SMarketingMessage message = *it;
                m_messages.erase(it);
                g_services->QueryCatalog(message);
                queried = true;
                break;
            }
    if (!queried && g_services) g_services->BuildTiles();
    m_messages.clear();
    m_bRequestPending = false;
}

// ---- queries ----

void CQBTVNonPlayingModel::SQuery::Bind(SqlStatement* s) {
    // The index is looked up by name, so m_pszParameter must match the name in the statement
    // exactly. The pointer is kept, not the text, and the callers pass string literals that
    // outlive the query.
    s->BindInt(s->GetParameterIndex(m_pszParameter), m_iParameter);
}

// Copies what the later steps need out of the statement, since OnDone works from the stored row
// and never sees the statement. All columns up to 18 are read as integers, text columns included;
// readers use just the positions that hold numbers.
u32 CQBTVNonPlayingModel::SQuery::Row(SqlStatement* s) {
    SRow row;
    row.m_bFound = true;
    const int columns = s->GetColumnCount();
    for (int c = 0; c < columns && c < 18; ++c) row.m_aiInts[c] = s->GetInt(c);
    auto text = [&](u32 slot, int column) {
        // A missing column and an SQL null both become an empty string.
        const char* t = column < columns ? s->GetText(column) : nullptr;
        row.m_aszTexts[slot].Assign(t ? t : "");
    };
    int keyColumn = -1;
    switch (m_eQuery) {
    case kQueryDefaultCard:
    case kQueryTotemCard:
        keyColumn = 14;
        break;
    case kQueryDefaultHighway:
    case kQueryHighway:
    case kQueryTotemHighway:
        text(0, 9);
        keyColumn = 16;
        break;
    // A power pack matches neither branch: it needs no texts and no key, as the integer in column
    // 2 is enough.
    case kQueryReward:
        if (m_uRewardKind == kBooster) {
            text(0, 1);
            text(1, 2);
            row.m_fValue = s->GetFloat(4);
            keyColumn = 6;
        } else if (m_uRewardKind == kVantaPower) {
            text(0, 1);
            text(1, 2);
            keyColumn = 3;
        }
        break;
    }
    // The counter sits in the column right after the key in each of these statements. Both must
    // hold at least 16 bytes, the length copied below; otherwise the row counts as having no key
    // and the content is set by id alone.
    if (keyColumn >= 0 && s->GetBytes(keyColumn) >= 16 && s->GetBytes(keyColumn + 1) >= 16) {
        row.m_bHasKey = true;
        std::memcpy(row.m_aKey, s->GetBlob(keyColumn), 16);
        std::memcpy(row.m_aCounter, s->GetBlob(keyColumn + 1), 16);
    }
    // OnDone swaps the rows out under the same lock, so Row and OnDone cannot touch the list at
    // the same time.
    std::lock_guard<std::mutex> hold(m_lock);
    m_rows.push_back(row);
    return 0;  // one row is all any of these reads
}

void CQBTVNonPlayingModel::SQuery::Done() { m_pModel->OnDone(this); }

// Queues one query and returns true once the inventory has accepted it. On false nothing was added
// to m_queries or the pending lists, and no OnDone follows, so the caller has to undo its own
// preparations. An inventory that is missing or not ready is the usual reason.
bool CQBTVNonPlayingModel::Submit(EQuery query, const char* text, const char* parameter, i32 value, u32 rewardKind) {
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory || !InventoryCache::IsInventoryReady()) return false;
    std::unique_ptr<SQuery> q(new SQuery());
    q->m_pModel = this;
    q->m_eQuery = query;
    q->m_pszParameter = parameter;
    q->m_iParameter = value;
    q->m_uRewardKind = rewardKind;
    CFixedString<SqlRequest::kTextCapacity> statement;
    // Turns "... ShopItemId=" and "@itemId" into "... ShopItemId=@itemId ". Reward statements
    // already name their parameter.
    const bool named = query != kQueryReward;
    if (named)
        statement.Format("%s%s ", text, parameter);
    else
        statement.Assign(text);
    Pointer<SqlRequest> request(new SqlRequest());
    if (!request->SetText(statement.c_str())) return false;
    // The callbacks hold the record's bare address. The record must therefore outlive the request,
    // which is why it moves into m_queries below.
    request->SetCallbacks(SqlRequest::Bind(q.get(), &SQuery::Bind), SqlRequest::Row(q.get(), &SQuery::Row),
                          SqlRequest::Done(q.get(), &SQuery::Done));
    Pointer<SqlRequest> handle;
    inventory->SubmitRequest(handle, request);
    if (!handle) return false;
    q->m_request = handle;
    // Highway requests have a list of their own so that ClearAwards can cancel the others and let
    // highway loading go on.
    const bool highway = query == kQueryDefaultHighway || query == kQueryHighway || query == kQueryTotemHighway;
    (highway ? m_pendingHighways : m_pending).push_back(handle);
    m_queries.push_back(std::move(q));
    ++m_uQueriesSubmitted;
    return true;
}

// Stops all queries and both totem chains. The requests are cancelled before m_queries is emptied
// because their callbacks point at the records in it. Highway records still waiting in the queue
// are dropped without their completion being run.
void CQBTVNonPlayingModel::CancelPending() {
    if (IInventory* inventory = InventoryCache::GetInventory()) {
        inventory->CancelRequests(m_pending);
        inventory->CancelRequests(m_pendingHighways);
    }
    m_pending.clear();
    m_pendingHighways.clear();
    m_highwayQueue.clear();
    m_queries.clear();
    m_aiChainRow[0] = m_aiChainRow[1] = -1;
}

void CQBTVNonPlayingModel::FillCard(SPlayerCardRecord& record, const SRow& row) {
    record.m_iItemId = row.m_aiInts[0];
    if (row.m_bHasKey)
        record.m_tContent.Set(kCardHandle, record.m_iItemId, row.m_aKey, row.m_aCounter);
    else
        record.m_tContent.Set(kCardHandle, record.m_iItemId);
    // Columns 13 and 12 of the card statement are the medium and small image revisions; the
    // revision is part of the path, so swapping them would name the wrong files.
    Location(record.m_szMediumImage, kCardMedium, kCardHandle, record.m_iItemId, u32(row.m_aiInts[13]), true);
    Location(record.m_szSmallImage, kCardSmall, kCardHandle, record.m_iItemId, u32(row.m_aiInts[12]), true);
    record.m_bLoaded = 1;
}

// Totem rows pass false for withDataPath: they get the picture and name but no data file path. The
// other highway queries ask for both.
void CQBTVNonPlayingModel::FillHighway(SHighwayRecord& record, const SRow& row, bool withDataPath) {
    record.m_iItemId = row.m_aiInts[0];
    if (row.m_bHasKey)
        record.m_tContent.Set(kHighwayHandle, record.m_iItemId, row.m_aKey, row.m_aCounter);
    else
        record.m_tContent.Set(kHighwayHandle, record.m_iItemId);
    Location(record.m_szImage, kHighwayImage, kHighwayHandle, record.m_iItemId, u32(row.m_aiInts[14]), true);
    if (withDataPath)
        Location(record.m_szDataPath, kHighwayData, kHighwayHandle, record.m_iItemId, u32(row.m_aiInts[12]), false);
    record.m_szName.Assign(row.m_aszTexts[0].c_str());
    record.m_bLoaded = 1;
}

// Takes the rows out, removes the query from the books and then acts on its kind. The removal
// comes first because several cases submit the next query from here, and that one adds to the same
// lists.
void CQBTVNonPlayingModel::OnDone(SQuery* query) {
    std::vector<SRow> rows;
    {
        std::lock_guard<std::mutex> hold(query->m_lock);
        rows.swap(query->m_rows);
    }
    const EQuery kind = query->m_eQuery;
    const u32 rewardKind = query->m_uRewardKind;
    const bool highway = kind == kQueryDefaultHighway || kind == kQueryHighway || kind == kQueryTotemHighway;
    std::vector<Pointer<SqlRequest>>& pending = highway ? m_pendingHighways : m_pending;
    // The front handle is dropped, which matches this query as long as the requests of one list
    // finish in the order they were submitted.
    if (!pending.empty()) pending.erase(pending.begin());
    // The record goes once this returns: the request's completion is still
    // running on it.
    std::unique_ptr<SQuery> finished;
    for (auto it = m_queries.begin(); it != m_queries.end(); ++it)
        if (it->get() == query) {
            finished = std::move(*it);
            m_queries.erase(it);
            break;
        }
    const SRow* row = rows.empty() ? nullptr : &rows.front();
    switch (kind) {
    // Without a row the default card keeps its old contents, and m_bLoaded stays 0 from the
    // request.
    case kQueryDefaultCard:
        if (row) FillCard(m_defaultCard, *row);
        break;
    case kQueryDefaultHighway:
        if (row) FillHighway(*m_defaultHighway, *row, true);
        break;
    case kQueryHighway: {
        // Queries and waiting records are paired by order: the oldest record belongs to the query
        // that just finished.
        if (m_highwayQueue.empty()) break;
        Pointer<SHighwayRecord> record = m_highwayQueue.front();
        m_highwayQueue.erase(m_highwayQueue.begin());
        if (row) FillHighway(*record, *row, true);
        // Runs with or without a row. A caller tells the two apart by m_bLoaded, which is still 0
        // when the shop had no such item. The local pointer keeps the record alive after it has
        // left the queue.
        if (record->m_completion) record->m_completion();
        break;
    }
    case kQueryTotemCard:
        if (row && m_cards.size() < kTotemRows) {
            m_cards.emplace_back();
            FillCard(m_cards.back(), *row);
        }
        // Must be set before NextTotemRow, which reads it to decide whether this row still needs
        // the default card.
        m_abRowFound[kCardChain] = row != nullptr;
        NextTotemRow(kCardChain);
        break;
    case kQueryTotemHighway:
        if (row && m_highways.size() < kTotemRows) {
            Pointer<SHighwayRecord> record(new SHighwayRecord());
            FillHighway(*record, *row, false);
            m_highways.push_back(record);
        }
        m_abRowFound[kHighwayChain] = row != nullptr;
        NextTotemRow(kHighwayChain);
        break;
    case kQueryReward:
        // A query without a row leaves the entry waiting: the movie asks
        // for the next reveal itself.
        if (row && m_uRevealIndex < m_awards.size()) RevealFromRow(m_awards[m_uRevealIndex], rewardKind, *row);
        break;
    }
}

// ---- totems ----

void CQBTVNonPlayingModel::RequestDefaultPlayerCard(u32 id, SPlayerCardRecord& record) {
    record.m_bLoaded = 0;
    // The query's result is written to m_defaultCard and nowhere else, so for another record a
    // query would be pointless; such a record is just marked as not loaded.
    if (&record != &m_defaultCard) return;
    Submit(kQueryDefaultCard, kCardQuery, "@itemId", i32(id));
}

void CQBTVNonPlayingModel::RequestDefaultHighway(u32 id, SHighwayRecord& record) {
    record.m_bLoaded = 0;
    // Same rule as for the card: kQueryDefaultHighway fills m_defaultHighway alone.
    if (&record != m_defaultHighway.Get()) return;
    Submit(kQueryDefaultHighway, kHighwayQuery, "@myHighwayId", i32(id));
}

void CQBTVNonPlayingModel::RequestHighwayRecord(u32 id, const Pointer<SHighwayRecord>& record) {
    if (!record) return;
    record->m_iItemId = i32(id);
    record->m_bLoaded = 0;
    // Queued before the submit so that the record is already waiting when the answer comes. A
    // refused submit takes it off again, or it would be paired with the next query's answer; its
    // completion is not run in that case.
    m_highwayQueue.push_back(record);
    if (!Submit(kQueryHighway, kHighwayQuery, "@myHighwayId", i32(id))) m_highwayQueue.pop_back();
}

// Restarts one chain: empties its list, works out an item id for each row and asks for the first.
// The ids are fixed here, so award rows that arrive later have no effect until the chain is
// started again.
void CQBTVNonPlayingModel::StartTotems(u32 chain) {
    u32* ids = chain == kCardChain ? m_auCardIds : m_auHighwayIds;
    const u32 fallback = chain == kCardChain ? kDefaultCard : kDefaultHighway;
    if (chain == kCardChain)
        m_cards.clear();
    else
        m_highways.clear();
    // Four rows start at the default; the others at no item, which the
    // shop lacks, so they show the default too.
    for (u32 r = 0; r < kTotemRows; ++r) ids[r] = r < 4 ? fallback : 0;
    // An award row replaces the preset only if its id is not 0. With two award rows holding ids 7
    // and 0, row 0 asks for 7, rows 1 to 3 for the default, and the rest for item 0.
    for (u32 r = 0; r < m_awardRows.size() && r < kTotemRows; ++r) {
        const u32 id = chain == kCardChain ? m_awardRows[r].m_uCardId : m_awardRows[r].m_uHighwayId;
        if (id) ids[r] = id;
    }
    // With -1 NextTotemRow knows there is no earlier row to complete and begins at row 0.
    m_aiChainRow[chain] = -1;
    NextTotemRow(chain);
}

void CQBTVNonPlayingModel::RequestTotemCard() { StartTotems(kCardChain); }
void CQBTVNonPlayingModel::RequestTotemHighway() { StartTotems(kHighwayChain); }

// Completes the row just answered and submits the next. Rows are asked for one at a time, so the
// list fills in row order. If row 2 finds nothing, OnDone adds no entry, this method appends the
// default as entry 2, and then row 3 is requested.
void CQBTVNonPlayingModel::NextTotemRow(u32 chain) {
    i32& row = m_aiChainRow[chain];
    if (row >= 0 && !m_abRowFound[chain]) {
        if (chain == kCardChain) {
            if (m_cards.size() < kTotemRows) m_cards.push_back(m_defaultCard);
        } else if (m_highways.size() < kTotemRows) {
            // A new record is made instead of sharing the default's pointer, so refilling the
            // default later does not change this row. Just the id, image, name and loaded mark are
            // copied; the content key and data path are not.
            Pointer<SHighwayRecord> copy(new SHighwayRecord());
            copy->m_iItemId = m_defaultHighway->m_iItemId;
            copy->m_szImage = m_defaultHighway->m_szImage;
            copy->m_szName = m_defaultHighway->m_szName;
            copy->m_bLoaded = 1;
            m_highways.push_back(copy);
        }
    }
    for (;;) {
        ++row;
        // After the last row the chain goes back to -1, its idle value.
        if (row >= i32(kTotemRows)) {
            row = -1;
            return;
        }
        // Cleared for each new row; otherwise a row without a result would inherit the "found" of
        // the one before it.
        m_abRowFound[chain] = false;
        const bool submitted =
            chain == kCardChain
                ? Submit(kQueryTotemCard, kCardQuery, "@myTotemCardId", i32(m_auCardIds[row]))
                : Submit(kQueryTotemHighway, kHighwayQuery, "@myTotemHighwayId", i32(m_auHighwayIds[row]));
        if (submitted) return;
        // Without the inventory the chain cannot go on.
        row = -1;
        return;
    }
}

// ---- awards and reveals ----

void CQBTVNonPlayingModel::ClearAwards() {
    m_awards.clear();
    m_prizes.clear();
    m_uRevealIndex = 0;
    // Drops the queries in m_pending, which include the reward and card queries. Highway requests
    // sit in the other list and carry on.
    if (InventoryCache::IsInventoryReady()) {
        if (IInventory* inventory = InventoryCache::GetInventory()) inventory->CancelRequests(m_pending);
        m_pending.clear();
        // Their records go with them, except the highway queries'.
        m_queries.erase(std::remove_if(m_queries.begin(), m_queries.end(),
                                       [](const std::unique_ptr<SQuery>& q) {
                                           return q->m_eQuery != kQueryHighway &&
                                                  q->m_eQuery != kQueryDefaultHighway &&
                                                  q->m_eQuery != kQueryTotemHighway;
                                       }),
                        m_queries.end());
        // The card chain's query was cancelled above, so no answer will move the chain on. The
        // highway chain keeps its row because its query is still running.
        m_aiChainRow[kCardChain] = -1;
    }
}

// Appends an award without starting its reveal. It returns false, and the completion is not kept,
// when the list is full or the kind is 2 or 3.
bool CQBTVNonPlayingModel::AddAward(const SRewardPackRecord& record, const Completion& completion) {
    if (m_awards.size() >= kMaxAwards || record.m_uKind == 2 || record.m_uKind == 3) return false;
    SAwardEntry e;
    e.m_uState = 1;
    e.m_uKind = record.m_uKind;
    e.m_iItemId = record.m_iItemId;
    e.m_completion = completion;
    e.m_szTitle.Assign(record.m_szName.c_str());
    e.m_szText.Assign(record.m_szDescription.c_str());
    e.m_uQuantity = record.m_uQuantity;
    e.m_uValue = record.m_uValue;
    m_awards.push_back(e);
    return true;
}

// Ends the current award, tells its owner and reveals the next. Awards that need no query come
// straight back here through RevealNextReward, so a run of them is finished within one call.
void CQBTVNonPlayingModel::FinishAward() {
    if (m_uRevealIndex >= m_awards.size()) return;
    // The callback may queue or clear awards: take it first.
    Completion done = m_awards[m_uRevealIndex].m_completion;
    // Advanced before the callback, so a callback that looks at the model or clears it sees this
    // award as done. If it clears the list, index and size are both 0 and the check below stops
    // the reveal.
    ++m_uRevealIndex;
    if (done) done();
    if (m_uRevealIndex < m_awards.size()) RevealNextReward();
}

// Starts the reveal of the entry at m_uRevealIndex. Plays and song goals are completed at once;
// packs, boosters and powers wait for a row, and RevealFromRow finishes them.
void CQBTVNonPlayingModel::RevealNextReward() {
    if (m_uRevealIndex >= m_awards.size()) return;
    SAwardEntry& e = m_awards[m_uRevealIndex];
    m_iRevealItem = e.m_iItemId;
    switch (e.m_uKind) {
    case kPlays: {
        // With no translation the entry keeps the description it was given by AddAward.
        if (const char* t = Translate("STR_X_PLAYS_AWARDED")) e.m_szText.Format(t, e.m_uValue);
        e.m_aszImage[0].Assign(kPlaysImage);
        FinishAward();
        return;
    }
    case kVantaPowerPack:
        Submit(kQueryReward, kVantaPowerPackQuery, "@myRewardId", e.m_iItemId, kVantaPowerPack);
        return;
    case kBooster:
        Submit(kQueryReward, kBoosterQuery, "@myRewardId", e.m_iItemId, kBooster);
        return;
    case kVantaPower:
        Submit(kQueryReward, kVantaPowerQuery, "@myRewardId", e.m_iItemId, kVantaPower);
        return;
    case kSongGoalKind: {
        CFixedString<128> base;
        base.Format("img://streamed_data/assets/vip/%s/qbtv/icons/songgoals/", Platform::GetPlatformName());
        // The item id is an index into the medals of the current song. A negative id becomes a
        // huge unsigned number and fails the range check like any other bad index; medal 0 then
        // gives the bronze text and image.
        const u32 goal = u32(e.m_iItemId);
        const u32 medal = goal < m_uGoals ? m_auGoalMedals[goal] : 0;
        const char* key = "STR_BRONZE_ACHIEVED";
        const char* image = "%ssonggoal_bronze.img";
        if (medal == 4) {
            key = "STR_PLATINUM_ACHIEVED";
            image = "%ssonggoal_platinum.img";
        } else if (medal == 3) {
            key = "STR_GOLD_ACHIEVED";
            image = "%ssonggoal_gold.img";
        } else if (medal == 2) {
            key = "STR_SILVER_ACHIEVED";
            image = "%ssonggoal_silver.img";
        }
        if (const char* t = Translate(key)) e.m_szText.Assign(t);
        e.m_aszImage[0].Format(image, base.c_str());
        FinishAward();
        return;
    }
    default:
        return;
    }
}

// Completes the current entry from its query row. The entry is a reference into m_awards and the
// completion run by FinishAward may clear or extend that list, so the entry must not be touched
// after that call.
void CQBTVNonPlayingModel::RevealFromRow(SAwardEntry& e, u32 kind, const SRow& row) {
    if (kind == kVantaPowerPack) {
        // The pack turns into the power it holds and the same entry is revealed again. A pack
        // whose row has 7 in column 2 becomes power 7, and the index does not move until that
        // power's own row arrives.
        e.m_uKind = kVantaPower;
        e.m_iItemId = row.m_aiInts[2];
        RevealNextReward();
        return;
    }
    if (kind == kBooster) {
        const i32 gameType = row.m_aiInts[3];
        const bool excluded = std::find(m_excludedBoosterTypes.begin(), m_excludedBoosterTypes.end(),
                                        u8(gameType)) != m_excludedBoosterTypes.end();
        // Just game type 0 goes on to be shown, and only if it is not in the excluded list.
        if (gameType != 0 || excluded) {
            // With the completion gone, FinishAward passes over the entry and moves to the next
            // without telling its owner.
            e.m_completion.Reset();
            FinishAward();
            return;
        }
        if (row.m_bHasKey)
            e.m_tContent.Set(kBoosterHandle, row.m_aiInts[0], row.m_aKey, row.m_aCounter);
        else
            e.m_tContent.Set(kBoosterHandle, row.m_aiInts[0]);
        // Each image slot of the entry gets the same medium icon.
        for (auto& image : e.m_aszImage)
            Location(image, kBoosterImage, kBoosterHandle, row.m_aiInts[0], u32(row.m_aiInts[9]), true);
        // The fraction is cut off, so 1.5 is shown as 1.
        const i32 value = i32(row.m_fValue);
        const char* type = row.m_aszTexts[1].c_str();
        const bool one = e.m_uQuantity == 1;
        const char* title = nullptr;
        const char* text = nullptr;
        if (std::strcmp(type, "Coins") == 0) {
            title = "STR_COIN_BOOSTER";
            text = one ? "STR_COIN_BOOSTER_DESC1" : "STR_COIN_BOOSTER_DESC";
        } else if (std::strcmp(type, "Xp") == 0) {
            title = "STR_XP_BOOSTER";
            text = one ? "STR_XP_BOOSTER_DESC1" : "STR_XP_BOOSTER_DESC";
            e.m_uKind = kXpBooster;
        }
        if (title) {
            if (const char* t = Translate(title)) e.m_szTitle.Assign(t);
            // The value is passed first and the quantity second, for the singular text as well, so
            // every translation has to take its arguments in that order.
            if (const char* t = Translate(text)) e.m_szText.Format(t, value, e.m_uQuantity);
        } else {
            // Any other type shows the name from the row and the type string as it is, without
            // translation.
            e.m_szTitle.Assign(row.m_aszTexts[0].c_str());
            e.m_szText.Assign(type);
        }
        FinishAward();
        return;
    }
    if (kind == kVantaPower) {
        if (row.m_bHasKey)
            e.m_tContent.Set(kVantaPowerHandle, row.m_aiInts[0], row.m_aKey, row.m_aCounter);
        else
            e.m_tContent.Set(kVantaPowerHandle, row.m_aiInts[0]);
        // Column 5 of the power statement is the normal icon's revision.
        Location(e.m_aszImage[0], kVantaPowerImage, kVantaPowerHandle, row.m_aiInts[0], u32(row.m_aiInts[5]), true);
        e.m_szTitle.Assign(row.m_aszTexts[0].c_str());
        e.m_szText.Assign(row.m_aszTexts[1].c_str());
        FinishAward();
    }
}

// ---- song goals ----

void CQBTVNonPlayingModel::SetSongGoals(const u32* medals, u32 count) {
    // Appends to what is already there; ResetSongGoals starts the list anew. Medals beyond
    // kMaxGoals are dropped, and the list counts as received even when count is 0.
    for (u32 i = 0; i < count && m_uGoals < kMaxGoals; ++i) m_auGoalMedals[m_uGoals++] = medals[i];
    m_bGoalsReceived = true;
}

void CQBTVNonPlayingModel::OnSongGoalAchieved(const u32* indices, u32 count) {
    if (!m_bChannelMode || m_uGoals == 0) return;
    for (u32 i = 0; i < count; ++i) {
        // Takes every index, even one past the known goals. The list below accepts just those with
        // a medal entry, and keeps duplicates.
        m_iLastAchieved = i32(indices[i]);
        if (indices[i] < m_uGoals && m_achieved.size() < kMaxAchieved) m_achieved.push_back(indices[i]);
    }
}

void CQBTVNonPlayingModel::ClearAchievedGoals() {
    m_achieved.clear();
    m_iLastAchieved = -1;
}

// ---- rivals standings ----

void CQBTVNonPlayingModel::SetAwardRows(const NonPlayingHooks::SAwardRow* rows, u32 count) {
    m_awardRows.assign(rows, rows + std::min(count, kMaxStandings));
}

void CQBTVNonPlayingModel::SetRivalsResults(const SRivalsResult* a, const SRivalsResult* b) {
    m_bHasA = a != nullptr;
    m_bHasB = b != nullptr;
    m_tRivalsA = a ? *a : SRivalsResult();
    m_tRivalsB = b ? *b : SRivalsResult();
    // The count is used as the limit when reading the rival totals, so it must not exceed
    // kMaxRivals.
    m_tRivalsA.m_uRivalCount = std::min(m_tRivalsA.m_uRivalCount, kMaxRivals);
    m_tRivalsB.m_uRivalCount = std::min(m_tRivalsB.m_uRivalCount, kMaxRivals);
}

// Compares two snapshots of the rivals board, A from early in the song and B from after it. A
// row's points are B minus A, and its movement compares its rank in the two. Both snapshots are
// needed; until then the earlier standings stay as they are.
void CQBTVNonPlayingModel::BuildRivalsStandings() {
    if (!m_bHasA || !m_bHasB) return;
    m_standings.clear();
    const SRivalsResult& a = m_tRivalsA;
    const SRivalsResult& b = m_tRivalsB;
    for (u32 i = 0; i < m_awardRows.size() && m_standings.size() < kMaxStandings; ++i) {
        const NonPlayingHooks::SAwardRow& award = m_awardRows[i];
        SStandingsRow r;
        r.m_bOther = award.m_bOther;
        // The place comes from the award order and is not renumbered when the rows are sorted by
        // total.
        r.m_uPlace = i + 1;
        r.m_szName.Assign(award.m_szName.c_str());
        r.m_iRivalId = award.m_iRivalIndex;
        if (b.m_uRivalCount == 0) {
            // No rivals: all zero.
        } else if (award.m_bLocal) {
            r.m_uTotal = b.m_uOwnTotal;
            r.m_uPreviousTotal = a.m_uOwnTotal;
            // The unsigned difference wraps and the cast brings the sign back: going from 130 to
            // 100 gives -30.
            r.m_iPoints = i32(r.m_uTotal - r.m_uPreviousTotal);
            r.m_iRivalId = i32(kLocalRivalId);
        } else if (award.m_iRivalIndex >= 0 && u32(award.m_iRivalIndex) < b.m_uRivalCount) {
            const u32 index = u32(award.m_iRivalIndex);
            r.m_uTotal = b.m_auRivalTotals[index];
            // If A has rivals but not this one, the previous total is 0. If A has none at all, the
            // previous total equals the current one. With a total of 50 the points are 50 in both
            // cases; only the previous total differs, 0 or 50.
            if (a.m_uRivalCount != 0) {
                r.m_uPreviousTotal = index < a.m_uRivalCount ? a.m_auRivalTotals[index] : 0;
                r.m_iPoints = i32(r.m_uTotal - r.m_uPreviousTotal);
            } else {
                r.m_uPreviousTotal = r.m_uTotal;
                r.m_iPoints = i32(r.m_uTotal);
            }
        }
        m_standings.push_back(r);
    }
    // Highest total first; on a tie, rows not marked as other come first. Rows that are still
    // equal keep the award order, as the sort is stable.
    std::stable_sort(m_standings.begin(), m_standings.end(), [](const SStandingsRow& x, const SStandingsRow& y) {
        if (x.m_uTotal != y.m_uTotal) return x.m_uTotal > y.m_uTotal;
        return !x.m_bOther && y.m_bOther;
    });
    if (b.m_uRivalCount == 0) return;

    struct SRank {
        i32 id;
        u32 total;
    };
    // Ranks the rivals and the local player by total. One place is held back so that the local
    // player always fits in, and being added last they rank below rivals with the same total. If A
    // has no rivals, both rankings use B and nobody moves.
    auto rank = [&](bool previous) {
        std::vector<SRank> out;
        const bool useA = previous && a.m_uRivalCount != 0;
        for (u32 i = 0; i < b.m_uRivalCount && out.size() < kMaxStandings - 1; ++i)
            out.push_back({i32(i), useA ? (i < a.m_uRivalCount ? a.m_auRivalTotals[i] : 0)
                                        : (previous ? b.m_auRivalTotals[i] : b.m_auRivalTotals[i])});
        out.push_back({i32(kLocalRivalId), useA ? a.m_uOwnTotal : b.m_uOwnTotal});
        std::stable_sort(out.begin(), out.end(), [](const SRank& x, const SRank& y) { return x.total > y.total; });
        return out;
    };
    const std::vector<SRank> before = rank(true);
    const std::vector<SRank> now = rank(false);
    for (u32 p = 0; p < now.size(); ++p) {
        u32 q = p;
        for (u32 k = 0; k < before.size(); ++k)
            if (before[k].id == now[p].id) q = k;
        // p is the rank now and q the rank before, both counted from 0: 1 means unchanged, 2 up, 3
        // down. Someone who was at 2 and is now at 0 gets 2. An id missing from the earlier
        // ranking counts as unchanged.
        const u32 movement = q == p ? 1 : (q > p ? 2 : 3);
        for (SStandingsRow& r : m_standings)
            if (r.m_iRivalId == now[p].id) r.m_uMovement = movement;
    }
}

// ---- content, movie and frame ----

void CQBTVNonPlayingModel::UpdateContentVisibility() {
    // The movie is left alone until it is bound and the results are shown; m_bContentShown keeps
    // the wanted state in the meantime.
    if (!m_uMovie || !m_bResultsShown) return;
    if (!m_bContentShown) {
        CScaleformManager::Invoke(&m_uMovie, "_root.HideContent", nullptr, 0);
        return;
    }
    CScaleformManager::Invoke(&m_uMovie, "_root.ShowContent", nullptr, 0);
    CEventDataVideoTransitionChangeBlurState blur;
    blur.m_uState = 1;
    blur.m_uValue = 32;
    EventManager::Instance().Post(CEventName("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE"),
                                  SEventArg::Payload(&blur, kEventArgPayload2));
}

void CQBTVNonPlayingModel::OnAssetHide(u32, u32, u32, uptr) {
    // A repeated hide is ignored, so the movie is called on a change of state and not for every
    // event. OnAssetShow does the same.
    if (!m_bContentShown) return;
    m_bContentShown = false;
    UpdateContentVisibility();
}

void CQBTVNonPlayingModel::OnAssetShow(u32, u32, u32, uptr) {
    if (m_bContentShown) return;
    m_bContentShown = true;
    UpdateContentVisibility();
}

void CQBTVNonPlayingModel::OnAwardsDone(u32, u32, u32, uptr) {
    NonPlayingHooks::SAwardRow rows[kMaxStandings];
    // The count returned is limited again below, so the rows read never go past this buffer.
    const u32 n = g_services ? g_services->ReadAwardRows(rows, kMaxStandings) : 0;
    SetAwardRows(rows, std::min(n, kMaxStandings));
    // The totem chains take their ids from the award rows, so they are started by timer after the
    // rows have been stored.
    m_afTimers[kTotemCards] = kTotemCardDelay;
    m_afTimers[kTotemHighways] = kTotemHighwayDelay;
}

// Having no feed message puts the panel back into its waiting state with the spinner.
void CQBTVNonPlayingModel::OnFeedChanged() {
    NonPlayingHooks::SFeedMessage message;
    if (g_services && g_services->ReadFeedMessage(message))
        m_panel.Fill(message);
    else
        m_panel.Clear();
}

void CQBTVNonPlayingModel::Subscribe(bool on) {
    using C = CQBTVNonPlayingModel;
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_SCHEDULED_ASSET_HIDE", &C::OnAssetHide},
        {"EVENT_SCHEDULED_ASSET_SHOW", &C::OnAssetShow},
        {"EVENT_AWARDSMODEL_DONE", &C::OnAwardsDone},
        {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", &C::OnChannelChangeRequested},
        {"EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", &C::OnPremiumShowUnlock},
        {"EVENT_UI_REPLAY_BUTTON_PRESSED", &C::OnReplayPressed},
        {"EVENT_UI_DYNAMICCONTENT_BUTTON_PRESSED", &C::OnButtonPressed},
        {"EVENT_UI_DYNAMICCONTENT_REGISTER_BUTTON", &C::OnRegisterButton},
        {"EVENT_UI_DYNAMICCONTENT_UNREGISTER_BUTTON", &C::OnUnregisterButton},
        {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &C::OnChannelChangeCompleted},
        {"EVENT_SONG_BEGIN", &C::OnSongBegin},
        {"EVENT_SONG_END", &C::OnSongEnd},
        {"EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", &C::OnGoalAchieved},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_SETLIST", &C::OnSetlistPosition},
        {"EVENT_SQL_REWARD_PACK_ITEM_RESULT", &C::OnRewardPackItems},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
    // The favourites events have their own table and flag because they follow button 1, not the
    // model. They must still be dropped here, or the handlers would stay registered after the
    // model is gone.
    if (!on) SubscribeFavourites(false);
}

void CQBTVNonPlayingModel::SubscribeFavourites(bool on) {
    using C = CQBTVNonPlayingModel;
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_SONG_ADDED_TO_FAVOURITES", &C::OnFavouriteAdded},
        {"EVENT_QBTV_MENU_GUIDE_ENTERED", &C::OnGuideEntered},
    };
    EventTable::Subscribe(this, kEvents, on, m_bFavouritesSubscribed);
}

void CQBTVNonPlayingModel::PostLegendDeactivated() {
    CEventUILegendDeactivated legend;
    legend.m_auValues[0] = 3;
    legend.m_auValues[1] = 1;
    EventManager::Instance().Post(CEventName("EVENT_UI_LEGEND_DEACTIVATED"),
                                  SEventArg::Payload(&legend, kEventArgPayload2));
}

void CQBTVNonPlayingModel::OnPremiumShowUnlock(u32, u32 kind, u32, uptr value) {
    const auto* unlock = PayloadAs<CRewardsProcessEventData_PremiumShowUnlock>(kind, value);
    const i32 id = unlock ? i32(unlock->PremiumShowId) : -1;
    // -1 means that no show can be offered: the payload was of another kind, the id was negative,
    // or the service does not have the show. The unlock flag below is set in any case.
    m_iUnlockedShow = id >= 0 && g_services && g_services->HasPremiumShow(u32(id)) ? id : -1;
    m_bPremiumUnlocked = true;
}

void CQBTVNonPlayingModel::OnReplayPressed(u32, u32, u32, uptr) {
    if (m_abButtons[0] && g_services) g_services->OpenSongDialog();
}

void CQBTVNonPlayingModel::OnButtonPressed(u32, u32 kind, u32, uptr value) {
    const auto* press = PayloadAs<CEventUIDynamicContentButtonPressed>(kind, value);
    // Presses by players other than index 0 are ignored. Control 20 works while button 0 is
    // registered, and control 2 while button 1 is.
    if (!press || press->m_iPlayerIndex != 0 || !g_services) return;
    if (press->m_iButton == 20 && m_abButtons[0]) g_services->OpenSongDialog();
    if (press->m_iButton == 2 && m_abButtons[1]) g_services->AddToFavourites();
}

void CQBTVNonPlayingModel::OnRegisterButton(u32, u32 kind, u32, uptr value) {
    const auto* reg = PayloadAs<CEventUIDynamicContentRegisterButton>(kind, value);
    // Ids outside the table and buttons already registered are turned away, so the favourites
    // events are not subscribed twice by a repeated event.
    if (!reg || reg->m_iButtonID < 0 || reg->m_iButtonID >= i32(kButtons) || m_abButtons[reg->m_iButtonID]) return;
    // Without services the availability question is skipped and the events are subscribed. If the
    // service is reported unavailable, the button is still registered, but without the favourites
    // events.
    if (reg->m_iButtonID == 1 && (!g_services || g_services->IsServiceAvailable(20))) SubscribeFavourites(true);
    m_abButtons[reg->m_iButtonID] = true;
}

void CQBTVNonPlayingModel::OnUnregisterButton(u32, u32 kind, u32, uptr value) {
    const auto* reg = PayloadAs<CEventUIDynamicContentUnregisterButton>(kind, value);
    if (!reg || reg->m_iButtonID < 0 || reg->m_iButtonID >= i32(kButtons) || !m_abButtons[reg->m_iButtonID]) return;
    if (reg->m_iButtonID == 1) {
        PostLegendDeactivated();
        SubscribeFavourites(false);
    }
    m_abButtons[reg->m_iButtonID] = false;
}

void CQBTVNonPlayingModel::OnFavouriteAdded(u32, u32, u32, uptr) { PostLegendDeactivated(); }

void CQBTVNonPlayingModel::OnGuideEntered(u32, u32, u32, uptr) {
    PostLegendDeactivated();
    if (g_services) g_services->ReloadFavourites();
}

void CQBTVNonPlayingModel::OnChannelChangeCompleted(u32, u32, u32, uptr) {
    // If there is no current track, the old now-playing data stays and neither panel is updated.
    if (!RefreshNowPlaying() || !m_uMovie) return;
    RequestSongLeaderboard(m_tNowPlaying.m_uLeaderboardId);
    // Asks OnSongLeaderboard to redraw the movie's panel when rows arrive. The request made by
    // BindMovie does not set it.
    m_bLeaderboardRefresh = true;
    CScaleformManager::Invoke(&m_uMovie, "_root.updateNonPlayingMessagePanel", nullptr, 0);
}

void CQBTVNonPlayingModel::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const auto* begin = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!begin || !begin->m_bTrackInfo || !begin->m_pScheduledTrack) return;
    // Must come before ResetSongGoals, which asks for the goals of the track stored in
    // m_tNowPlaying.
    RefreshNowPlaying();
    ResetSongGoals();
    // Starts snapshot A of the rivals board, 8 units of Update's step into a song in mode 3.
    // OnSongEnd arms snapshot B in the same way with 15.
    if (m_tNowPlaying.m_uMode == 3 && m_bNowPlaying) m_afTimers[kRivalsA] = 8.0f;
}

void CQBTVNonPlayingModel::OnSongEnd(u32, u32 kind, u32, uptr value) {
    const auto* end = PayloadAs<CEventDataSongEnd>(kind, value);
    // A song that was not scheduled or did not reach its end starts no second snapshot, so it
    // brings no new standings.
    if (!end || !end->m_bScheduledFlag || !end->m_bReachedEnd) return;
    if (m_tNowPlaying.m_uMode == 3 && m_bNowPlaying) m_afTimers[kRivalsB] = 15.0f;
    if (m_iSongQuery >= 0 && g_services) g_services->PrioritiseLeaderboardQuery(m_iSongQuery);
    m_iSongQuery = -1;
    if (g_services) g_services->ReloadFavourites();
}

void CQBTVNonPlayingModel::OnGoalAchieved(u32, u32 kind, u32, uptr value) {
    const auto* goals = PayloadAs<CEventDataSongGoalAchieved>(kind, value);
    // The count in the payload is limited to the size of its own array before the indices are
    // read.
    if (goals) OnSongGoalAchieved(goals->m_auNewGoals, std::min(goals->m_uNewGoalCount, CEventDataSongGoalAchieved::kMaxGoals));
}

void CQBTVNonPlayingModel::OnSetlistPosition(u32, u32 kind, u32, uptr value) {
    if (const auto* setlist = PayloadAs<CGameponentDataSetlist>(kind, value)) m_iSetlistPosition = setlist->m_iCurrentIndex;
}

void CQBTVNonPlayingModel::OnRewardPackItems(u32, u32 kind, u32, uptr value) {
    const auto* result = PayloadAs<CEventDataRewardPackItemResult>(kind, value);
    if (!result || m_uRewardList >= kRewardLists) return;
    // Each result takes the next list, even an empty one, so lists follow the order of arrival.
    // They match the order of the requests in RequestRewardPacks only if the answers come in that
    // order.
    std::vector<SRewardPackRecord>& list = m_rewardLists[m_uRewardList++];
    for (const SRewardPackItem& item : result->m_aItems) {
        if (list.size() >= kRewardsPerList) break;
        SRewardPackRecord r;
        r.m_iPackId = item.m_iRewardPackID;
        r.m_uKind = u32(item.m_iItemType);
        r.m_iItemId = item.m_iItemID;
        r.m_uQuantity = u32(item.m_iItemCount);
        list.push_back(r);
    }
}

void CQBTVNonPlayingModel::RequestRewardPacks() {
    for (auto& list : m_rewardLists) list.clear();
    // Reset before the requests go out, so the first answer lands in list 0; results beyond the
    // last list are ignored.
    m_uRewardList = 0;
    IRewardPackQueries* queries = IRewardPackQueries::Get();
    if (!queries) return;
    static const i32 kTriples[kRewardLists][3] = {{0, 2, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}};
    for (const auto& t : kTriples) queries->RequestPremiumShowPackItems(m_iRewardPackSetting, t[0], t[1], t[2]);
}

// ---- now playing and leaderboards ----

bool CQBTVNonPlayingModel::RefreshNowPlaying() {
    NonPlayingHooks::SCurrentTrack track;
    // On failure the previous track and image stay in place, and the return value is the caller's
    // only sign of it.
    if (!g_services || !g_services->ReadCurrentTrack(track)) return false;
    m_tNowPlaying = track;
    m_bNowPlaying = true;
    CFixedString<260> cover;
    ContentLocation::GetTrackCoverLocation(cover, track.m_uTrackId, track.m_uImageRevision);
    m_szNowPlayingImage.Format("img://%s", cover.c_str());
    return true;
}

void CQBTVNonPlayingModel::RefreshRecommendation() {
    NonPlayingHooks::SCurrentTrack track;
    if (g_services) g_services->ReadCurrentTrack(track);
    m_tRecommendation.m_szTitle = track.m_szTitle;
    m_tRecommendation.m_szArtist = track.m_szArtist;
    CFixedString<260> cover;
    ContentLocation::GetTrackCoverLocation(cover, m_tNowPlaying.m_uTrackId, track.m_uImageRevision);
    m_szRecommendationImage.Format("img://%s", cover.c_str());
}

void CQBTVNonPlayingModel::RequestSongLeaderboard(u32 leaderboardId) {
    // An id of 0xFFFFFFFF means there is no board to ask for.
    if (leaderboardId == 0xFFFFFFFFu || !g_services) return;
    const i32 query = g_services->RequestSongLeaderboard(leaderboardId);
    if (query < 0) return;
    // Emptied once the service has accepted the query; a refused request leaves the earlier rows
    // on show.
    m_songRows.clear();
    m_iSongQuery = query;
}

void CQBTVNonPlayingModel::OnSongLeaderboard(u32 result, const NonPlayingHooks::SLeaderboardRow* rows, u32 count) {
    m_songRows.clear();
    // Any result other than 1 leaves the board empty, and the panel is still redrawn if a refresh
    // was asked for. At most 20 rows are kept.
    if (result == 1 && rows) m_songRows.assign(rows, rows + std::min(count, 20u));
    if (m_bLeaderboardRefresh && m_uMovie) {
        CScaleformManager::Invoke(&m_uMovie, "_root.updateNonPlayingLeaderboardPanel", nullptr, 0);
        m_bLeaderboardRefresh = false;
    }
    if (m_iSongQuery >= 0 && g_services) g_services->PrioritiseLeaderboardQuery(m_iSongQuery);
    // Forgotten once answered, so OnSongEnd does not pass on a query that is already finished.
    m_iSongQuery = -1;
}

void CQBTVNonPlayingModel::SetFriendsRows(const NonPlayingHooks::SLeaderboardRow* rows, u32 count) {
    m_uFriendsRows = rows ? std::min(count, kMaxFriendsRows) : 0;
    // Slots past the new count are reset, so no row of a longer earlier list remains.
    for (u32 i = 0; i < kMaxFriendsRows; ++i)
        m_aFriendsRows[i] = i < m_uFriendsRows ? rows[i] : NonPlayingHooks::SLeaderboardRow();
}

const NonPlayingHooks::SLeaderboardRow& CQBTVNonPlayingModel::GetFriendsRow(u32 index) const {
    // An index out of range gets this shared empty row, so the returned reference is valid for any
    // index.
    static const NonPlayingHooks::SLeaderboardRow kEmpty;
    return index < m_uFriendsRows ? m_aFriendsRows[index] : kEmpty;
}

void CQBTVNonPlayingModel::RequestRivalsLeaderboardA() {
    if (!g_services) return;
    const bool hadRows = m_bHasA;
    // Cleared before the call, so that an answer given during the call is not wiped afterwards.
    // The old totals in m_tRivalsA stay until a new first row replaces them.
    m_bHasA = false;
    m_uRowsA = 0;
    if (!g_services->RequestRivalsLeaderboard(0)) {
        m_bHasA = hadRows;
        // A refused request brings the old snapshot back into use. 1 is enough for the count,
        // because it just has to show that a first row is already held.
        m_uRowsA = hadRows ? 1 : 0;
    }
}

// Works like RequestRivalsLeaderboardA for the other snapshot, with its own flag and row count.
void CQBTVNonPlayingModel::RequestRivalsLeaderboardB() {
    if (!g_services) return;
    const bool hadRows = m_bHasB;
    m_bHasB = false;
    m_uRowsB = 0;
    if (!g_services->RequestRivalsLeaderboard(1)) {
        m_bHasB = hadRows;
        m_uRowsB = hadRows ? 1 : 0;
    }
}

void CQBTVNonPlayingModel::OnRivalsLeaderboard(u32 which, u32 result, const SRivalsResult& row) {
    if (result != 1) return;
    u32& rows = which == 0 ? m_uRowsA : m_uRowsB;
    if (rows >= 20) return;
    // The standings read the first row.
    if (rows++ == 0) {
        SRivalsResult& held = which == 0 ? m_tRivalsA : m_tRivalsB;
        held = row;
        held.m_uRivalCount = std::min(held.m_uRivalCount, kMaxRivals);
        (which == 0 ? m_bHasA : m_bHasB) = true;
    }
}

bool CQBTVNonPlayingModel::CopyScheduleSlots() const {
    const u32 slots = g_services ? g_services->GetScheduleSlotCount() : 0;
    // True when the setlist stands at the slot before the last: with 10 slots, at index 8. The
    // 64-bit sums keep slots - 2 from wrapping, so no slots gives -2 and not a huge number.
    return i64(m_iSetlistPosition) == i64(slots) - 2;
}

// Forgets the medals of the last song and asks for those of the current track; the answer comes in
// OnSongGoals. The list of achieved goals is not touched. Without the feature or a current track
// nothing is requested, and m_bGoalsReceived stays false.
void CQBTVNonPlayingModel::ResetSongGoals() {
    m_uGoals = 0;
    m_iLastAchieved = -1;
    m_bGoalsReceived = false;
    ServiceRegistry* registry = ServiceRegistry::Instance();
    auto* goals = registry ? dynamic_cast<SongGoals*>(registry->GetFeature(SongGoals::kKey)) : nullptr;
    if (goals && m_bNowPlaying)
        goals->RequestSongGoals(m_tNowPlaying.m_uTrackId,
                                CSongGoalTracker::Callback(this, &CQBTVNonPlayingModel::OnSongGoals));
}

void CQBTVNonPlayingModel::OnSongGoals(CSongGoalTracker* tracker) {
    // A null tracker still counts as an answer, with no goals; OnSongGoalAchieved then ignores
    // what it is told. The tiers stored here are the medals that RevealNextReward turns into texts
    // and images.
    if (tracker)
        for (u32 i = 0; i < tracker->GetGoalCount() && m_uGoals < kMaxGoals; ++i)
            m_auGoalMedals[m_uGoals++] = tracker->GetGoal(i).m_uTier;
    m_bGoalsReceived = true;
}

void CQBTVNonPlayingModel::Initialise() {
    if (m_bInitialised) return;
    m_bInitialised = true;
    m_panel = CNonPlayingMessagePanel();
    m_iLastAchieved = -1;
    m_excludedBoosterTypes = {3, 1, 2};
    // 1 means waiting for the inventory; Update changes it to 2 once the inventory is ready, and
    // the timers run from then on.
    m_uInventoryWait = 1;
    // Comes last, so that handlers find the state above already set.
    Subscribe(true);
}

CQBTVNonPlayingModel::~CQBTVNonPlayingModel() {
    if (!m_bInitialised) return;
    // Events go first, so that none reaches the model while its queries and lists are taken down.
    Subscribe(false);
    CancelPending();
    m_awards.clear();
    m_prizes.clear();
}

void CQBTVNonPlayingModel::BindMovie(u32 movie) {
    m_uMovie = movie;
    m_awards.clear();
    m_prizes.clear();
    m_uRevealIndex = 0;
    // Also stops totem chains begun for the previous movie. Queries exist only once the inventory
    // has been ready, as Submit refuses them before that.
    if (InventoryCache::IsInventoryReady()) CancelPending();
    // The default card and highway are requested by Update, since the inventory may not be ready
    // at this point.
    m_bRevealDefaults = true;
    // The leaderboard and goal requests below read the track stored by this call. Mode 3 skips the
    // song board here; it is the mode for which the song events take rivals snapshots.
    RefreshNowPlaying();
    if (m_tNowPlaying.m_uMode != 3) RequestSongLeaderboard(m_tNowPlaying.m_uLeaderboardId);
    ResetSongGoals();
}

void CQBTVNonPlayingModel::Update(f32 step) {
    // The reward-pack queries are the game's, made once the inventory is
    // ready; the model waits for the same moment.
    if (m_uInventoryWait == 1 && InventoryCache::IsInventoryReady()) m_uInventoryWait = 2;
    // Until the inventory is ready and the game type is active the timers stand still and keep the
    // time they have left.
    if (m_uInventoryWait == 2 && g_services && g_services->IsGameTypeActive()) {
        for (u32 t = 0; t < 4; ++t) {
            if (m_afTimers[t] <= 0.0f) continue;
            m_afTimers[t] -= step;
            if (m_afTimers[t] >= 0.0f) continue;
            m_afTimers[t] = 0.0f;
            if (t == kTotemCards) RequestTotemCard();
            if (t == kTotemHighways) RequestTotemHighway();
            if (t == kRivalsA) RequestRivalsLeaderboardA();
            if (t == kRivalsB) RequestRivalsLeaderboardB();
        }
    }
    // Done once for each BindMovie. Waiting matters because Submit would refuse both queries and
    // the flag would already be spent.
    if (m_bRevealDefaults && InventoryCache::IsInventoryReady()) {
        m_bRevealDefaults = false;
        RequestDefaultPlayerCard(kDefaultCard, m_defaultCard);
        RequestDefaultHighway(kDefaultHighway, *m_defaultHighway);
        m_panel.Request();
    }
    if (!g_services) return;
    // The feed moves on before it is asked for a change, so a change made in this step reaches the
    // panel in the same frame.
    g_services->UpdateFeed(step);
    if (g_services->TakeFeedChange()) OnFeedChanged();
}
