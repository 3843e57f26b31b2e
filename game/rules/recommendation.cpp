/*
 * A song-begin event submits one SQL request to the inventory, and the answer comes back in two
 * stages. The row callback decodes the columns into m_row under m_rowLock; the completion
 * callback, under the same lock, copies that row into the published output and points m_track at
 * the recommended track. Request handles wait in m_pending meanwhile, and the destructor cancels
 * whatever is left there because the callbacks are bound to this object.
 */
#include "game/rules/recommendation.h"

#include "game/payload/content_location.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/track/track_loaders.h"
#include "storage/sql/sql_statement.h"

#include <cstring>

// Not creatable by name: the mode set-ups make it.
ENGINE_REGISTER_TYPE(CGameponentRecommendation, &CGameModeGameponentBase::s_TypeInfo, 1, &MakeNothing,
                     &DeclareNoFields);

void CGameponentRecommendationData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentRecommendationData>(kind, payload);
    // When the cast yields nothing the old values stay; a payload that is this very object needs
    // no copy.
    if (!o || o == this) return;
    m_szArtist = o->m_szArtist;
    m_szPromoText = o->m_szPromoText;
    m_szTitle = o->m_szTitle;
    m_szImagePath = o->m_szImagePath;
    // The id travels with its texts: a copy without it named no track.
    m_iTrackId = o->m_iTrackId;
}

u32 CGameponentRecommendationData::Reset() {
    m_szArtist.Assign("");
    m_szPromoText.Assign("");
    m_szTitle.Assign("");
    m_szImagePath.Assign("");
    return 0;
}

CGameponentRecommendation::CGameponentRecommendation() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed =
            events.Subscribe("EVENT_SONG_BEGIN", EventDelegate(this, &CGameponentRecommendation::OnSongBegin));
}

// Unsubscribing comes first so that no further song start can submit a request; the outstanding
// ones are then cancelled while m_pending still lists them, and only after that is the list
// cleared.
CGameponentRecommendation::~CGameponentRecommendation() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe("EVENT_SONG_BEGIN",
                                             EventDelegate(this, &CGameponentRecommendation::OnSongBegin));
    m_bSubscribed = false;
    if (InventoryCache::IsInventoryReady()) InventoryCache::GetInventory()->CancelRequests(m_pending);
    m_pending.clear();
    m_track.Release();
}

u32 CGameponentRecommendation::Initialise(IAllocPool* heap) {
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(CGameponentRecommendationData::kPublishName);
    // The publish name is set even when the base fails, but the output is added to the stream only
    // after a base result of 0.
    if (base != 0) return base;
    return m_pOutput->Add(&m_output);
}

void CGameponentRecommendation::OnSongBegin(u32, u32, u32, uptr) {
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kQuery);
    request->SetCallbacks(SqlRequest::Bind(this, &CGameponentRecommendation::BindQueryParameters),
                          SqlRequest::Row(this, &CGameponentRecommendation::OnRecommendationRow),
                          SqlRequest::Done(this, &CGameponentRecommendation::OnQueryDone));
    Pointer<SqlRequest> handle;
    inventory->SubmitRequest(handle, request);
    if (handle) m_pending.push_back(handle);
}

// Column numbers count from 0 in the order of kQuery's SELECT list: 3 is TrackId, 8 to 10 are
// PromoText, Artist and Title, 13 and 14 are the key and counter, 19 is CoverImageRevision. Adding
// or moving a column there means renumbering here.
u32 CGameponentRecommendation::OnRecommendationRow(SqlStatement* row) {
    CGameponentRecommendationData r;
    r.m_iTrackId = row->GetInt(3);
    const char* promo = row->GetText(8);
    const char* artist = row->GetText(9);
    const char* title = row->GetText(10);
    r.m_szArtist.Assign(artist ? artist : "");
    r.m_szPromoText.Assign(promo ? promo : "");
    r.m_szTitle.Assign(title ? title : "");
    const u32 revision = u32(row->GetInt(19));
    CFixedString<32> keyName;
    ContentKeyName::Make(keyName, kTrackContent, r.m_iTrackId);
    CFixedString<260> location;
    ContentLocation::Build(location, ContentLocation::kTrackCover, u32(r.m_iTrackId), 0, keyName, revision);
    r.m_szImagePath.Format("img://%s", location.c_str());
    u8 key[16] = {}, counter[16] = {};
    // Key and counter count only as a pair of at least 16 bytes each: lengths of 16 and 8 leave
    // both buffers zeroed and hasKey false. Longer blobs are cut to their first 16 bytes.
    const bool hasKey = row->GetBytes(13) >= 16 && row->GetBytes(14) >= 16;
    if (hasKey) {
        std::memcpy(key, row->GetBlob(13), 16);
        std::memcpy(counter, row->GetBlob(14), 16);
    }
    // The row is decoded into locals first, so the lock covers just the copies and OnQueryDone
    // sees texts, key and flags that belong together.
    std::lock_guard<std::mutex> hold(m_rowLock);
    m_row = r;
    m_bRowReady = true;
    std::memcpy(m_rowKey, key, 16);
    std::memcpy(m_rowCounter, counter, 16);
    m_bRowHasKey = hasKey;
    return 0;
}

// With no row waiting, the output and m_track keep the previous recommendation.
void CGameponentRecommendation::OnQueryDone() {
    {
        std::lock_guard<std::mutex> hold(m_rowLock);
        if (m_bRowReady) {
            if (m_bRowHasKey)
                m_track.Set(kTrackContent, m_row.m_iTrackId, m_rowKey, m_rowCounter);
            else
                m_track.Set(kTrackContent, m_row.m_iTrackId);
            m_output.m_szArtist = m_row.m_szArtist;
            m_output.m_szPromoText = m_row.m_szPromoText;
            m_output.m_szTitle = m_row.m_szTitle;
            m_output.m_szImagePath = m_row.m_szImagePath;
            m_output.m_iTrackId = m_row.m_iTrackId;
            // Cleared so that a later query that returns no row does not publish this one again.
            m_bRowReady = false;
        }
    }
    if (!m_pending.empty()) m_pending.erase(m_pending.begin());
}
