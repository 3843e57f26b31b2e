/*
 * Turns one CRM record into a displayable marketing tile through a small state machine that Update
 * advances. SetRecord clears the old work, copies the record and issues catalog queries; the
 * picture queries, the texture batch and the final text pass follow, with the states running from
 * kPictures over kLoading and kWaiting to kFinish. Row handlers write into the shared record and
 * work items while the game loop holds back until the completion counter reaches the number of
 * issued requests. A failure sets kFailed, which Update answers with one built-in record sent down
 * the same path. PerformAction reads the finished record and prepares the target menu.
 */
#include "online/clients/overview_feed.h"

#include "core/hash/hash_name.h"
#include "game/rules/inventory.h"
#include "game/rules/vanta/stored_statements.h"
#include "game/services/game_parameters.h"
#include "game/track/track_loaders.h"
#include "render/resources/texture.h"
#include "storage/sql/sql_statement.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"

#include <cmath>
#include <cstring>

namespace {
// The catalog statements. Columns the row handlers read: the shop track's 3
// (track id), 9 and 10 (artist, title), 13 and 14 (key, counter); the
// premium show's 0 (name), 1 (id), 7 and 8 (key, counter).
const char kTrackStatement[] =
    "SELECT ShopTrack.ShopItemId, ShopTrack.ShopProductId, ShopTrack.ShopVantaCashSkuId, ShopTrack.TrackId, "
    "ShopTrack.UnlockAtLevel, ShopTrack.VantaCashPrice, ShopTrack.IsEarlyAccess, ShopTrack.IsPurchasable, "
    "ShopTrack.PromoText, Definitions.Track.Artist, Definitions.Track.Title, Definitions.Track.Intensity, "
    "Definitions.Track.Length, Definitions.Track.EncryptionKey, Definitions.Track.EncryptionCounter, "
    "Definitions.Track.ReleasedToCatalogue, Inventory.Quantity FROM ShopTrack "
    "INNER JOIN Definitions.Track ON ShopTrack.TrackId=Definitions.Track.Id LEFT JOIN "
    "Definitions.TrackToGenreMapping ON ShopTrack.TrackId=Definitions.TrackToGenreMapping.TrackId LEFT JOIN "
    "Inventory ON ShopTrack.ShopItemId=Inventory.ItemId WHERE Definitions.Track.ReleasedToCatalogue < @now AND "
    "( ShopTrack.IsPurchasable = 1 OR Inventory.Quantity > 0 ) GROUP BY ShopTrack.TrackId ORDER BY "
    "ShopTrack.TrackId;";
// A show is on offer from its start up to, but not including, start plus validity: with a start of
// 1000 and a validity of 500 it is found at 1000 and 1499 but not at 1500.
const char kPremiumShowStatement[] =
    "SELECT PremiumShow.Name, PremiumShow.Id, PremiumShow.StartTime, PremiumShow.Validity, "
    "PremiumShowTrack.TrackId, Definitions.Track.Artist, Definitions.Track.Title, PremiumShow.EncryptionKey, "
    "PremiumShow.EncryptionCounter FROM PremiumShow INNER JOIN PremiumShowTrack ON "
    "PremiumShowTrack.PremiumShowId=PremiumShow.Id INNER JOIN Definitions.Track ON "
    "PremiumShowTrack.TrackId=Definitions.Track.Id WHERE PremiumShow.StartTime <= @currentTimeInMs AND "
    "PremiumShow.StartTime + PremiumShow.Validity > @currentTimeInMs GROUP BY PremiumShow.Id;";
// These two are names, not SQL: PrepareCatalogRequests looks their text up in the query
// repository. The column numbers for their rows are fixed in OnCatalogRow, so a changed stored
// statement must keep that order.
const char kHighwaysQuery[] = "ShopGetAllHighways";
const char kPlayerCardsQuery[] = "ShopGetAllPlayerCardsAvailable";
// The pictures: 0 AssetRevision.Id, 1 AssetRevision.Type, 2 Revision, 3
// AssetTypeMetadata.Type, 4 Category, 5 Kind, 6 Version, 7 Width, 8 Height,
// 9 PathPattern.
#define PICTURE_COLUMNS                                                                                          \
    "SELECT AssetRevision.Id, AssetRevision.Type, AssetRevision.Revision, AssetTypeMetadata.Type, "             \
    "AssetTypeMetadata.Category, AssetTypeMetadata.Kind, AssetTypeMetadata.Version, AssetTypeMetadata.Width, " \
    "AssetTypeMetadata.Height, AssetTypeMetadata.PathPattern FROM AssetRevision INNER JOIN AssetTypeMetadata ON " \
    "AssetRevision.Type=AssetTypeMetadata.Type WHERE AssetTypeMetadata.Kind=@Kind AND "                         \
    "AssetTypeMetadata.Category=@Category AND "
// Used for an entry without a target id, where the action's target type and the tile's slot choose
// the picture; the other statement serves entries that name an item.
const char kPictureByType[] = PICTURE_COLUMNS "AssetTypeMetadata.Type=@Type;";
const char kPictureById[] = PICTURE_COLUMNS "AssetRevision.Id=@Id;";
#undef PICTURE_COLUMNS

constexpr i32 kPictureKind = 4;
// Takes the place of PictureCategory's value when a picture is looked up by type instead of by
// item id.
constexpr i32 kTypeCategory = 100;
constexpr const char* kDefaultKeyParameter = "DefaultAssetsEncryptionKey";
constexpr const char* kDefaultCounterParameter = "DefaultAssetsEncryptionCounter";

// Relies on the target enumerators being consecutive from track to player card, as does the loop
// in PrepareCatalogRequests.
bool IsTarget(i32 type) { return type >= CRM_TARGET_TRACK && type <= CRM_TARGET_PLAYER_CARD; }

// The content kind of a target type's items.
u32 ContentKind(i32 type) {
    // OnCatalogRow files an item's key under this kind and OnPictureDone builds the key name from
    // it, so both must get the same number for the same type.
    switch (type) {
        case CRM_TARGET_TRACK: return 3;
        case CRM_TARGET_PREMIUM_SHOW: return 7;
        case CRM_TARGET_HIGHWAY: return 2;
        case CRM_TARGET_PLAYER_CARD: return 4;
        default: return ContentHandle::kKindNone;
    }
}

// The picture category of a target type's items.
i32 PictureCategory(i32 type) {
    switch (type) {
        case CRM_TARGET_TRACK: return 200;
        case CRM_TARGET_PREMIUM_SHOW: return 400;
        case CRM_TARGET_HIGHWAY: return 700;
        case CRM_TARGET_PLAYER_CARD: return 800;
        default: return -1;
    }
}

// An index of 0 means the statement has no parameter of that name, and then nothing is bound.
void BindNamed(SqlStatement* s, const char* name, i64 value) {
    if (const int index = s->GetParameterIndex(name)) s->BindInt64(index, value);
}

// 16 bytes from 32 hexadecimal digits (byte i from digits 2i and 2i + 1);
// bytes the text does not cover, and digits that are not hexadecimal, are 0.
void ReadHexBytes(const char* text, u8 (&out)[16]) {
    std::memset(out, 0, sizeof out);
    auto nibble = [](char c) -> u8 {
        if (c >= '0' && c <= '9') return u8(c - '0');
        if (c >= 'a' && c <= 'f') return u8(c - 'a' + 10);
        if (c >= 'A' && c <= 'F') return u8(c - 'A' + 10);
        return 0;
    };
    const size_t length = text ? std::strlen(text) : 0;
    // A last digit without a partner is dropped: "1F2" has length 3, so byte 0 becomes 0x1F and
    // the loop ends at i = 1 because 3 < 3 is false.
    for (u32 i = 0; i < 16 && 2 * i + 1 < length; ++i)
        out[i] = u8(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
}

bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

void Trim(CFixedString<256>& text) {
    const char* start = text.c_str();
    size_t length = std::strlen(start);
    // Moving the start also shortens the length, so the second loop still measures from the new
    // start and an all-blank text ends at length 0 without reading before it.
    while (length && IsTrimmed(*start)) {
        ++start;
        --length;
    }
    while (length && IsTrimmed(start[length - 1])) --length;
    // The start pointer lies inside the text's own buffer, so the result is built in a second
    // string before the text is overwritten.
    CFixedString<256> trimmed;
    trimmed.Assign(start, u32(length));
    text = trimmed;
}

// An id of -1 marks an entry that points at no particular item; such an entry needs no catalog
// check.
bool HasTargetId(const SCrmContentEntry& e) { return e.m_iTargetID != -1; }
}  // namespace

COverviewFeed::COverviewFeed(CGameParameters* parameters) : m_pParameters(parameters) {
    // Query i serves work item i for the feed's whole life. The back pointers stay valid because
    // the feed can't be copied.
    for (u32 i = 0; i < kMaxWorkItems; ++i) {
        m_aQueries[i].pFeed = this;
        m_aQueries[i].uItem = i;
    }
    m_tRecord.Reset();
    if (m_pParameters)
        m_pParameters->AddListener(CGameParameters::Listener(this, &COverviewFeed::OnGameParameters));
}

COverviewFeed::~COverviewFeed() {
    // Runs first because the outstanding requests hold callbacks into this object; they are
    // cancelled while its members still exist.
    Clear();
    if (m_pParameters)
        m_pParameters->RemoveListener(CGameParameters::Listener(this, &COverviewFeed::OnGameParameters));
    m_tDefaultAssets.Release();
}

// Reads both parameters afresh on each notification and replaces the default-asset key as a whole.
// A parameter that is absent or not of text type leaves its string empty.
void COverviewFeed::OnGameParameters(CGameParameters* parameters) {
    if (!parameters) return;
    auto text = [parameters](const char* name, CFixedString<128>& out) {
        out.Assign("");
        std::shared_ptr<const CGameParameter> p = parameters->Find(name);
        if (p && p->GetType() == CGameParameter::kText) out.Assign(p->GetText());
    };
    CFixedString<128> keyText, counterText;
    text(kDefaultKeyParameter, keyText);
    text(kDefaultCounterParameter, counterText);
    u8 key[16], counter[16];
    ReadHexBytes(keyText.c_str(), key);
    ReadHexBytes(counterText.c_str(), counter);
    // Kind kDefaultAssetKind with id 0 is the same pair OnPictureDone names for pictures found by
    // type, which is how those pictures are tied to this key.
    m_tDefaultAssets.Set(kDefaultAssetKind, 0, key, counter);
}

// The slot indexes kSlotSizes without further checks in the row handlers, so the range test here
// keeps those reads inside the table. The tile number needs no limit, as it is only compared in
// MakeFallback. Pictures already chosen are not chosen again for a new slot.
void COverviewFeed::ConfigureTile(u32 tile, u32 slot, u32 kind) {
    m_uTile = tile;
    if (slot < kSlots) m_uSlot = slot;
    if (kind < kKinds) m_uKind = kind;
}

// Reads the high byte of the word that Finish fills from text 1; the low byte answers for text 2.
// Before Finish has run, the word is whatever the record brought along.
bool COverviewFeed::IsText1Present() const { return (m_tRecord.m_tDisplay.m_uWord & 0xFF00u) != 0; }
bool COverviewFeed::IsText2Present() const { return (m_tRecord.m_tDisplay.m_uWord & 0x00FFu) != 0; }

// Drops the handles without cancelling anything, so callers use it after completion or after their
// own cancel calls. Both counters return to 0 together, otherwise RequestsDone would compare the
// next round with the old one.
void COverviewFeed::ReleaseRequests() {
    for (u32 i = 0; i < m_uIssued; ++i) m_apRequests[i].Reset();
    m_uIssued = 0;
    m_uCompleted.store(0);
}

// Returns the feed to idle from any state. Work in flight is stopped before the record and the
// work items are reset, because the request callbacks write to both.
void COverviewFeed::Clear() {
    if (m_pBatch) {
        // A batch still waiting for the loader is abandoned by it.
        if (m_pBatch->GetState() == CAssetManager::STATE_SUBMITTED) m_pBatch->Cancel();
        m_pBatch.Reset();
    }
    IInventory* inventory = InventoryCache::IsInventoryReady() ? InventoryCache::GetInventory() : nullptr;
    for (u32 i = 0; i < m_uIssued; ++i)
        if (inventory && m_apRequests[i]) inventory->CancelRequest(m_apRequests[i]);
    ReleaseRequests();
    m_tRecord.Reset();
    for (SWorkItem& item : m_aWork) item = SWorkItem();
    m_uWorkCount = 0;
    // Raised together with the loss of validity, so that a screen polling the flag also notices
    // that the tile has become empty.
    m_bChanged = 1;
    m_bValid = 0;
    m_uState.store(kIdle);
    // A new record gets its own chance at the fallback.
    m_bFallbackUsed = 0;
}

// Hands the requests over as a set: either all are accepted, or those already accepted are
// cancelled and the feed holds none.
bool COverviewFeed::Submit(Pointer<SqlRequest>* requests, u32 count) {
    IInventory* inventory = InventoryCache::IsInventoryReady() ? InventoryCache::GetInventory() : nullptr;
    ReleaseRequests();
    for (u32 i = 0; i < count; ++i) {
        Pointer<SqlRequest> handle;
        if (inventory) inventory->SubmitRequest(handle, requests[i]);
        // An inventory that is not ready leaves the handle null as well, and so counts as a
        // refusal.
        if (!handle) {
            for (u32 k = 0; k < m_uIssued; ++k)
                if (inventory) inventory->CancelRequest(m_apRequests[k]);
            ReleaseRequests();
            return false;
        }
        // Handles are stored in the order of the requests, so index i here is also work item i;
        // SPictureQuery::Done depends on that.
        m_apRequests[m_uIssued++] = handle;
    }
    return true;
}

// The argument must not be this feed's own record, since Clear resets that before the copy is
// made.
void COverviewFeed::SetRecord(const CCRMItem& record) {
    Clear();
    m_tRecord = record;
    SCrmData& display = m_tRecord.m_tDisplay;
    // With a path already filled in, StepPictures makes no query for this entry and the logo goes
    // straight into the texture batch.
    if (m_tRecord.m_iActionTargetType == CRM_TARGET_PREMIUM_SHOW && display.m_aEntries[2].m_szImagePath.IsEmpty())
        display.m_aEntries[2].m_szImagePath.Assign(kPremiumLogo);
    PrepareCatalogRequests();
}

// Issues at most one query per target type, however many entries share it. A track action with an
// id plus an entry aimed at a highway gives two requests; a record without ids gives none and
// still moves on to kPictures, where zero issued requests count as done.
void COverviewFeed::PrepareCatalogRequests() {
    const SCrmData& display = m_tRecord.m_tDisplay;
    const bool actionId = m_tRecord.m_uActionTargetIdCount > 0;
    Pointer<SqlRequest> prepared[kMaxRequests];
    u32 count = 0;
    bool refused = false;
    for (i32 t = CRM_TARGET_TRACK; t <= CRM_TARGET_PLAYER_CARD && count < kMaxRequests; ++t) {
        bool wanted = actionId && m_tRecord.m_iActionTargetType == t;
        for (const SCrmContentEntry& e : display.m_aEntries) wanted |= HasTargetId(e) && e.m_iTargetType == t;
        if (!wanted) continue;
        Pointer<SqlRequest> request(new SqlRequest);
        bool made = false;
        switch (t) {
            case CRM_TARGET_TRACK:
                made = request->SetText(kTrackStatement);
                request->SetCallbacks(SqlRequest::Bind(this, &COverviewFeed::BindTrack),
                                      SqlRequest::Row(this, &COverviewFeed::OnTrackRow),
                                      SqlRequest::Done(this, &COverviewFeed::OnRequestDone));
                break;
            case CRM_TARGET_PREMIUM_SHOW:
                made = request->SetText(kPremiumShowStatement);
                request->SetCallbacks(SqlRequest::Bind(this, &COverviewFeed::BindPremiumShow),
                                      SqlRequest::Row(this, &COverviewFeed::OnPremiumShowRow),
                                      SqlRequest::Done(this, &COverviewFeed::OnRequestDone));
                break;
            default: {
                StoredStatements::Text text;
                CSqlQueryRepository* repository = CSqlQueryRepository::Get();
                const char* name = t == CRM_TARGET_HIGHWAY ? kHighwaysQuery : kPlayerCardsQuery;
                // The repository may be absent or lack the name; either way the request is not
                // made and the record fails below.
                made = repository && repository->Find(name, text) && request->SetText(text.c_str());
                request->SetCallbacks(SqlRequest::Bind(this, &COverviewFeed::BindStored),
                                      t == CRM_TARGET_HIGHWAY ? SqlRequest::Row(this, &COverviewFeed::OnHighwayRow)
                                                              : SqlRequest::Row(this, &COverviewFeed::OnPlayerCardRow),
                                      SqlRequest::Done(this, &COverviewFeed::OnRequestDone));
                break;
            }
        }
        if (!made) {
            refused = true;
            break;
        }
        prepared[count++] = request;
    }
    // Nothing has been submitted yet when a request could not be made, so there is nothing to
    // cancel. A count of 0 skips Submit and therefore needs no inventory.
    if (refused || (count && !Submit(prepared, count))) {
        m_uState.store(kFailed);
        return;
    }
    m_uState.store(kPictures);
}

void COverviewFeed::BindTrack(SqlStatement* s) { BindNowParameter(s); }
// StartTime and Validity are compared with this value, so all three must be in milliseconds.
void COverviewFeed::BindPremiumShow(SqlStatement* s) { BindNamed(s, "@currentTimeInMs", InventoryClock::NowMs()); }
void COverviewFeed::BindStored(SqlStatement* s) { BindNowParameter(s); }

u32 COverviewFeed::OnTrackRow(SqlStatement* s) { return OnCatalogRow(s, CRM_TARGET_TRACK); }
u32 COverviewFeed::OnPremiumShowRow(SqlStatement* s) { return OnCatalogRow(s, CRM_TARGET_PREMIUM_SHOW); }
u32 COverviewFeed::OnHighwayRow(SqlStatement* s) { return OnCatalogRow(s, CRM_TARGET_HIGHWAY); }
u32 COverviewFeed::OnPlayerCardRow(SqlStatement* s) { return OnCatalogRow(s, CRM_TARGET_PLAYER_CARD); }

// The statements are not narrowed to the record's ids, so rows for unrelated items arrive here too
// and are skipped by the comparison. A match marks the entry available, which StepPictures later
// requires.
u32 COverviewFeed::OnCatalogRow(SqlStatement* s, i32 targetType) {
    struct SColumns {
        int id, key, counter;
    };
    // Positions of the id, key and counter in each statement's select list. They must change
    // together with the statements.
    SColumns c{};
    switch (targetType) {
        case CRM_TARGET_TRACK: c = {3, 13, 14}; break;
        case CRM_TARGET_PREMIUM_SHOW: c = {1, 7, 8}; break;
        case CRM_TARGET_HIGHWAY: c = {0, 15, 16}; break;
        default: c = {0, 14, 15}; break;
    }
    const i32 id = s->GetInt(c.id);
    SCrmData& display = m_tRecord.m_tDisplay;
    for (SCrmContentEntry& e : display.m_aEntries) {
        if (!HasTargetId(e) || e.m_iTargetID != id) continue;
        e.m_bAvailable = 1;
        // Each blob must hold at least 16 bytes, the size OnGameParameters also passes to Set. If
        // either is shorter, the item is entered without key and counter.
        const u8* key = s->GetBytes(c.key) >= 16 ? static_cast<const u8*>(s->GetBlob(c.key)) : nullptr;
        const u8* counter = s->GetBytes(c.counter) >= 16 ? static_cast<const u8*>(s->GetBlob(c.counter)) : nullptr;
        if (key && counter)
            m_tRecord.m_tContent.Set(ContentKind(targetType), id, key, counter);
        else
            m_tRecord.m_tContent.Set(ContentKind(targetType), id);
        break;
    }
    // Text 2 is taken from the catalog only if the record left it empty and this row is the
    // action's first id. A track with artist "A" and title "B" gives "A // B"; null columns count
    // as empty text.
    CFixedString<256>& title = display.m_aszTexts[2];
    if (title.IsEmpty() && m_tRecord.m_uActionTargetIdCount > 0 && u32(id) == m_tRecord.m_auActionTargetId[0]) {
        const char* first = s->GetText(targetType == CRM_TARGET_PREMIUM_SHOW ? 0 : 9);
        if (targetType == CRM_TARGET_TRACK) {
            const char* second = s->GetText(10);
            title.Format("%s // %s", first ? first : "", second ? second : "");
        } else {
            title.Assign(first ? first : "");
        }
    }
    // A nonzero result keeps the scan going, since later rows may match other entries.
    return 1;
}

void COverviewFeed::OnRequestDone() {
    for (u32 i = 0; i < m_uIssued; ++i)
        if (m_apRequests[i] && m_apRequests[i]->IsDone() && m_apRequests[i]->GetResult() != 0) m_uState.store(kFailed);
    // Counted after the failure check, so once the game loop sees the full count it also sees a
    // kFailed stored above.
    m_uCompleted.fetch_add(1);
}

// Covers only the pairs in the table and leaves the output untouched for others. A track in slot 2
// gives 103; a highway in slot 0 gives false, its query then finds no picture, and the record
// fails.
bool COverviewFeed::PictureType(i32 targetType, u32 slot, i32& type) {
    struct SPair {
        i32 target;
        u32 slot;
        i32 type;
    };
    static constexpr SPair kPairs[] = {
        {CRM_TARGET_TRACK, 0, 102},        {CRM_TARGET_TRACK, 2, 103},   {CRM_TARGET_TRACK, 6, 101},
        {CRM_TARGET_PREMIUM_SHOW, 1, 105}, {CRM_TARGET_PREMIUM_SHOW, 0, 104}, {CRM_TARGET_HIGHWAY, 3, 107},
        {CRM_TARGET_HIGHWAY, 5, 106},      {CRM_TARGET_PLAYER_CARD, 4, 108},
    };
    for (const SPair& p : kPairs)
        if (p.target == targetType && p.slot == slot) {
            type = p.type;
            return true;
        }
    return false;
}

// Waits for the catalog queries, then creates one picture query for each entry that still needs a
// path. Work items are packed by count, not by entry number, so uEntry remembers where the result
// belongs.
void COverviewFeed::StepPictures() {
    if (!RequestsDone()) return;
    ReleaseRequests();
    if (m_uState.load() == kFailed) return;  // a catalog check failed
    const SCrmData& display = m_tRecord.m_tDisplay;
    m_uWorkCount = 0;
    Pointer<SqlRequest> prepared[kMaxWorkItems];
    u32 count = 0;
    bool failed = false;
    for (u32 k = 0; k < SCrmData::kMaxEntries && !failed; ++k) {
        const SCrmContentEntry& e = display.m_aEntries[k];
        if (!e.m_szImagePath.IsEmpty()) continue;
        SWorkItem item;
        item.uEntry = k;
        const char* text = nullptr;
        if (HasTargetId(e)) {
            // No catalog row matched this id, so the item is not on offer. That fails the whole
            // record, not just this picture.
            if (!e.m_bAvailable) {
                failed = true;
                break;
            }
            item.iTargetId = e.m_iTargetID;
            item.iTargetType = e.m_iTargetType;
            text = kPictureById;
        } else if (k == 0) {
            // Only the first entry falls back to a picture chosen by type, because StepLoading
            // insists on a path for entry 0. Later entries without an id may stay without a
            // picture.
            item.iTargetType = m_tRecord.m_iActionTargetType;
            text = kPictureByType;
        } else {
            continue;
        }
        if (count >= kMaxWorkItems) break;
        Pointer<SqlRequest> request(new SqlRequest);
        if (!request->SetText(text)) {
            failed = true;
            break;
        }
        SPictureQuery& q = m_aQueries[count];
        request->SetCallbacks(SqlRequest::Bind(&q, &SPictureQuery::Bind), SqlRequest::Row(&q, &SPictureQuery::Row),
                              SqlRequest::Done(&q, &SPictureQuery::Done));
        // Filled before Submit, because the bind and row handlers read the item as soon as the
        // query runs.
        m_aWork[count] = item;
        prepared[count++] = request;
    }
    if (failed) {
        m_uWorkCount = 0;
        m_uState.store(kFailed);
        return;
    }
    m_uWorkCount = count;
    if (count && !Submit(prepared, count)) {
        m_uWorkCount = 0;
        m_uState.store(kFailed);
        return;
    }
    // Also reached with no queries at all, when the entries' own paths suffice; Update then goes
    // on to StepLoading in the same call.
    m_uState.store(kLoading);
}

// An item id of -1 selects the parameter set of the by-type statement. This must agree with the
// statement StepPictures chose for the same item.
void COverviewFeed::SPictureQuery::Bind(SqlStatement* s) {
    const SWorkItem& item = pFeed->m_aWork[uItem];
    BindNamed(s, "@Kind", kPictureKind);
    if (item.iTargetId == -1) {
        BindNamed(s, "@Category", kTypeCategory);
        i32 type = 0;
        // A pair without a picture type binds none: the query finds nothing.
        if (PictureType(item.iTargetType, pFeed->m_uSlot, type)) BindNamed(s, "@Type", type);
    } else {
        BindNamed(s, "@Category", PictureCategory(item.iTargetType));
        BindNamed(s, "@Id", item.iTargetId);
    }
}

u32 COverviewFeed::SPictureQuery::Row(SqlStatement* s) {
    SWorkItem& item = pFeed->m_aWork[uItem];
    pFeed->OnPictureRow(item, s);
    // The scan ends at the first picture of the slot's own size.
    const SSlotSize& slot = kSlotSizes[pFeed->m_uSlot];
    // Returning 0 stops the scan; any other size keeps it running in case a closer one follows.
    return item.bCandidateFound && item.uWidth == slot.uWidth && item.uHeight == slot.uHeight ? 0 : 1;
}

// Looks at its own request only, by the shared index, so one failed query is not blamed on
// another. A missing request counts as failed.
void COverviewFeed::SPictureQuery::Done() {
    const Pointer<SqlRequest>& request = pFeed->m_apRequests[uItem];
    pFeed->OnPictureDone(pFeed->m_aWork[uItem], !request || request->GetResult() != 0);
}

// Prefers the exact size, then the closest aspect ratio. For slot 1 (560 by 508, about 1.10) a 300
// by 300 row is off by 0.10 and replaces a 508 by 248 candidate, which is off by 0.95. On a tie
// the later row wins.
bool COverviewFeed::TakesRow(u32 slot, bool found, u32 cw, u32 ch, u32 w, u32 h) {
    if (slot >= kSlots) return false;
    const SSlotSize& s = kSlotSizes[slot];
    if (w == s.uWidth && h == s.uHeight) return true;
    if (!found) return true;
    // Avoids dividing by a zero height on either side; the present candidate stays, and only a row
    // of the exact size can still replace one without height.
    if (!h || !ch) return false;
    const f32 aspect = f32(s.uWidth) / f32(s.uHeight);
    return std::fabs(aspect - f32(w) / f32(h)) <= std::fabs(aspect - f32(cw) / f32(ch));
}

void COverviewFeed::OnPictureRow(SWorkItem& item, SqlStatement* s) {
    const SSlotSize& slot = kSlotSizes[m_uSlot];
    // A candidate of the slot's own size stays.
    if (item.bCandidateFound && item.uWidth == slot.uWidth && item.uHeight == slot.uHeight) return;
    const i32 w = s->GetInt(7), h = s->GetInt(8);
    // Negative sizes are dropped before the casts below, which would turn them into huge unsigned
    // values.
    if (w < 0 || h < 0) return;
    if (!TakesRow(m_uSlot, item.bCandidateFound != 0, item.uWidth, item.uHeight, u32(w), u32(h))) return;
    // Size, revision, version and pattern are replaced together, because the path is later built
    // from them as one row's description.
    item.uWidth = u32(w);
    item.uHeight = u32(h);
    item.iRevision = s->GetInt(2);
    item.iVersion = s->GetInt(6);
    const char* pattern = s->GetText(9);
    item.szPathPattern.Assign(pattern ? pattern : "");
    item.bCandidateFound = 1;
}

// Turns the chosen row into the entry's image path. No candidate, a failed query, an unknown
// target type or a path that can't be built each fail the record.
void COverviewFeed::OnPictureDone(SWorkItem& item, bool failed) {
    SCrmData& display = m_tRecord.m_tDisplay;
    if (!failed && item.bCandidateFound && IsTarget(item.iTargetType) && item.uEntry < SCrmData::kMaxEntries) {
        // The display part gets its own copy of the content keys gathered by the catalog rows,
        // which are complete by the time picture queries run.
        display.m_tContent = m_tRecord.m_tContent;
        CFixedString<32> keyName;
        if (item.iTargetId != -1)
            ContentKeyName::Make(keyName, ContentKind(item.iTargetType), item.iTargetId);
        else
            ContentKeyName::Make(keyName, kDefaultAssetKind, 0);
        CFixedString<260> path;
        if (TrackLoading::BuildStreamedAssetPath(path, item.szPathPattern.c_str(), u32(item.iTargetId),
                                                 u32(item.iVersion), u32(item.iRevision), keyName.c_str()))
            display.m_aEntries[item.uEntry].m_szImagePath.Assign(path.c_str());
        else
            m_uState.store(kFailed);
    } else {
        m_uState.store(kFailed);
    }
    // Counted on failure as well; otherwise RequestsDone would stay false and the feed would wait
    // in kLoading.
    m_uCompleted.fetch_add(1);
}

void COverviewFeed::StepLoading() {
    if (!RequestsDone()) return;
    ReleaseRequests();
    m_uWorkCount = 0;
    if (m_uState.load() == kFailed) return;
    const SCrmData& display = m_tRecord.m_tDisplay;
    // Entry 0 is the one picture a tile can't do without.
    if (display.m_aEntries[0].m_szImagePath.IsEmpty()) {
        m_uState.store(kFailed);
        return;
    }
    CAssetManager::CreateBatch2(m_pBatch, 0);
    if (!m_pBatch) {
        m_uState.store(kFailed);
        return;
    }
    for (const SCrmContentEntry& e : display.m_aEntries)
        if (!e.m_szImagePath.IsEmpty()) m_pBatch->AddLoose(e.m_szImagePath.c_str());
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    // With no loader to take it, the batch is completed as failed here, so StepWaiting ends it
    // like any other failed load.
    if (!assets || CAssetManager::IsStopping())
        m_pBatch->Complete(false);
    else
        assets->SubmitBatch(m_pBatch);
    m_uState.store(kWaiting);
}

void COverviewFeed::StepWaiting() {
    if (!m_pBatch) {
        m_uState.store(kFailed);
        return;
    }
    if (!m_pBatch->IsFinished()) return;
    // The state is read before the pointer is dropped, as the batch may not outlive it.
    const bool loaded = m_pBatch->GetState() == CAssetManager::STATE_LOADED;
    m_pBatch.Reset();
    if (!loaded) {
        m_uState.store(kFailed);
        return;
    }
    for (const SCrmContentEntry& e : m_tRecord.m_tDisplay.m_aEntries) {
        if (e.m_szImagePath.IsEmpty()) continue;
        // A loaded batch alone is not enough: each path must also be found as a texture before the
        // tile may call itself valid.
        if (!CTexture::FindDirect(e.m_szImagePath.c_str())) {
            m_uState.store(kFailed);
            return;
        }
    }
    m_uState.store(kFinish);
}

// Trims first, so that a text of blanks counts as absent. The new-music fallback has
// "STR_NEW_MUSIC" as text 1 and " " as text 2, which gives the word 0x0100: text 1 present, text 2
// not.
void COverviewFeed::Finish() {
    SCrmData& display = m_tRecord.m_tDisplay;
    for (CFixedString<256>& text : display.m_aszTexts) Trim(text);
    display.m_uWord = u16((display.m_aszTexts[1].IsEmpty() ? 0 : 0x0100u) | (display.m_aszTexts[2].IsEmpty() ? 0 : 0x0001u));
    m_bChanged = 1;
    m_bValid = 1;
    m_uState.store(kIdle);
}

// Sets no target ids, so the record needs no catalog query and its first picture is found by type
// and slot. Kinds outside the switch get the new-music content.
void COverviewFeed::MakeFallback(u32 kind, u32 tile, CCRMItem& out) {
    out.Reset();
    out.m_iMessageType = CRM_TYPE_CUSTOM_ITEM;
    out.m_uOperation = CRM_OPERATION_VIEW;
    // The tile number matters for new music only, since the other kinds replace text 3. The array
    // must have at least SCrmData::kMaxTexts elements for the copy loop below.
    const char* texts[4] = {"STR_CHECK_OUT", "STR_NEW_MUSIC", " ",
                            tile == 4 ? "STR_AVAILABLE_IN_THE_CATALOG" : "STR_VIEW_ALL_NEW_SONGS"};
    i32 target = CRM_TARGET_TRACK;
    switch (kind) {
        case kPremiumShows:
            texts[1] = "STR_PREMIUMSHOWS";
            texts[3] = "STR_PLAY_PREMIUM_SHOWS";
            target = CRM_TARGET_PREMIUM_SHOW;
            break;
        case kHighways:
            texts[1] = "STR_HIGHWAYS";
            texts[3] = "STR_BUY_HIGHWAYS";
            target = CRM_TARGET_HIGHWAY;
            break;
        case kPlayerCards:
            texts[1] = "PLT_STR_PLAYER_CARDS";
            texts[3] = "STR_BUY_PLAYERCARDS";
            target = CRM_TARGET_PLAYER_CARD;
            break;
        default: break;
    }
    for (u32 i = 0; i < SCrmData::kMaxTexts; ++i) out.m_tDisplay.m_aszTexts[i].Assign(texts[i]);
    out.m_iActionTargetType = target;
}

void COverviewFeed::ApplyFallback() {
    if (m_bFallbackUsed) return;
    CCRMItem fallback;
    MakeFallback(m_uKind, m_uTile, fallback);
    SetRecord(fallback);
    // Set after SetRecord, whose Clear resets the flag. Without it a failing fallback would be
    // started again on each update; with it the feed rests in kFailed.
    m_bFallbackUsed = 1;
}

// The state is read again before each step, so one call can pass through several. A record with
// ready paths and no ids goes from kPictures to kWaiting at once, while a fallback applied here
// starts moving on the next call.
void COverviewFeed::Update() {
    if (m_uState.load() == kPictures) StepPictures();
    if (m_uState.load() == kLoading) StepLoading();
    if (m_uState.load() == kWaiting) StepWaiting();
    if (m_uState.load() == kFinish)
        Finish();
    else if (m_uState.load() == kFailed)
        ApplyFallback();
}

// Gives the screen names in opening order, parent first, and sets up the target menu on the way. A
// menu that is not found is left alone, but its name is still returned.
SOverviewScreenPath COverviewFeed::PerformAction(u32 pushParent) {
    SOverviewScreenPath path;
    if (!m_bValid || m_tRecord.m_uOperation == CRM_OPERATION_NONE) return path;
    const bool hasId = m_tRecord.m_uActionTargetIdCount > 0;
    const u32 id = m_tRecord.m_auActionTargetId[0];
    auto screen = [this](const char* name, const CTypeInfo& type) -> CMenu* {
        CMenu* menu = m_pMenus ? m_pMenus->FindMenu(HashName(name)) : nullptr;
        // The type check is what permits the static_cast at the call sites; a menu of another type
        // under the same name is treated as not found.
        return menu && menu->GetTypeInfo()->IsKindOf(type.NameHash()) ? menu : nullptr;
    };
    switch (m_tRecord.m_iActionTargetType) {
        case CRM_TARGET_TRACK:
            if (auto* m = static_cast<CSongCatalogueMenu*>(screen("SongCatalogueMenu", CSongCatalogueMenu::s_TypeInfo))) {
                m->ResetSelection();
                m->m_iFirstSetting = 0;
                // Without an id the catalogue opens in mode 2 with no track chosen; with one, mode
                // 0 is paired with the track to open.
                if (!hasId) {
                    m->m_uOpeningMode = 2;
                    m->m_iSecondSetting = 1;
                } else {
                    m->m_uOpeningMode = 0;
                    m->m_iSecondSetting = 0;
                    m->m_uTrackToOpen = id;
                }
            }
            if (pushParent == 1) path.Add("DiscoverMenu");
            path.Add("SongCatalogueMenu");
            break;
        case CRM_TARGET_PREMIUM_SHOW:
            // This target has no parent screen, so pushParent makes no difference here.
            if (auto* m = static_cast<CPremiumShowsOverviewMenu*>(
                    screen("PremiumShowsOverview", CPremiumShowsOverviewMenu::s_TypeInfo)))
                if (hasId) m->SetPremiumShowToShow(id);
            path.Add("PremiumShowsOverview");
            break;
        case CRM_TARGET_HIGHWAY:
            if (auto* m = static_cast<CQBTVShopItemsMenu*>(screen("QBTVShopHighwaysMenu", CQBTVShopHighwaysMenu::s_TypeInfo)))
                if (hasId) m->SetItemToShow(id);
            if (pushParent == 1) path.Add("ShopOverviewMenu");
            path.Add("QBTVShopHighwaysMenu");
            break;
        case CRM_TARGET_PLAYER_CARD:
            if (auto* m = static_cast<CQBTVShopItemsMenu*>(
                    screen("QBTVShopPlayerCardsMenu", CQBTVShopPlayercardsMenu::s_TypeInfo)))
                if (hasId) m->SetItemToShow(id);
            if (pushParent == 1) path.Add("ShopOverviewMenu");
            path.Add("QBTVShopPlayerCardsMenu");
            break;
        default: break;
    }
    return path;
}
