/*
 * Keeps the favourite song ids in a counted record that one database read fills. Each load swaps
 * in a fresh record and starts the read through the submitter, or directly on the installed
 * database when there is none. The read holds its own reference, so a load that was replaced fills
 * only its old record. Queries lock the current record, since the worker may still be appending to
 * it, and the loading flag is atomic.
 */
#include "channel/session/favourites.h"

#include "channel/session/song_offer.h"
#include "game/rules/inventory.h"
#include "storage/sql/database.h"
#include "storage/sql/sql_statement.h"

#include <atomic>
#include <mutex>

namespace {
CDatabase* g_pPlayerPrefs = nullptr;
std::atomic<PlayerPrefsStore::Submitter> g_submitter{nullptr};
}  // namespace

void PlayerPrefsStore::Install(CDatabase* database) { g_pPlayerPrefs = database; }
CDatabase* PlayerPrefsStore::Get() { return g_pPlayerPrefs; }
void PlayerPrefsStore::InstallSubmitter(Submitter submitter) { g_submitter.store(submitter); }
PlayerPrefsStore::Submitter PlayerPrefsStore::GetSubmitter() { return g_submitter.load(); }

// One load's list: the worker appends, the game thread reads. A load that is
// replaced (or outlives its owner) keeps its record and fills only that.
struct CQBTVFavourites::SLoad : public CRefCounted {
    // Returns true even for a null row or a full list, so the read runs on to its end.
    bool OnRow(SqlStatement* row) {
        if (!row) return true;
        // The statement selects every column, so the id has to stay the table's first one.
        const u32 id = u32(row->GetInt64(0));
        std::lock_guard<std::mutex> hold(lock);
        if (count < kMaxFavourites) ids[count++] = id;
        return true;
    }
    void OnDone(int) {
        loading.store(false);
        // Must stay the last step, as it may drop the final reference and destroy this record.
        Release();  // the worker's hold
    }

    mutable std::mutex lock;
    u32 ids[kMaxFavourites] = {};
    u32 count = 0;
    std::atomic<bool> loading{false};
};

namespace {
// The table's read as a request of the store's queue: rows on the worker,
// the end on the store's thread.
class CFavouritesRead final : public SqlRequest {
public:
    // The request keeps the load referenced for as long as it exists itself.
    explicit CFavouritesRead(CQBTVFavourites::SLoadRef load) : m_pLoad(load) {
        SetText(CQBTVFavourites::kSelectFavourites);
        SetCallbacks(Bind(), Row(this, &CFavouritesRead::OnRow), Done(this, &CFavouritesRead::OnDone));
    }

private:
    u32 OnRow(SqlStatement* row);
    void OnDone();
    CQBTVFavourites::SLoadRef m_pLoad;
};
}  // namespace

CQBTVFavourites::CQBTVFavourites()
    : m_pState(new SLoad()),
      m_inventory(InventoryUpdatedCallback::Handler(this, &CQBTVFavourites::OnInventoryUpdated)) {}

CQBTVFavourites::~CQBTVFavourites() = default;

void CQBTVFavourites::OnInventoryUpdated(u32, u32, u32, uptr) { LoadFavourites(); }

void CQBTVFavourites::LoadFavourites() {
    m_bFavouriteAddPending = false;
    Pointer<SLoad> load(new SLoad());
    // Readers see the empty list from here on, while an older read still running keeps filling the
    // record it holds.
    m_pState = load;
    if (PlayerPrefsStore::Submitter submit = PlayerPrefsStore::GetSubmitter()) {
        // Set before the submit, because the end may arrive on another thread before submit
        // returns and a later store would then leave the flag on for good.
        load->loading.store(true);
        if (!submit(Pointer<SqlRequest>(new CFavouritesRead(load)))) load->loading.store(false);
        return;
    }
    CDatabase* database = PlayerPrefsStore::Get();
    if (!database || !database->IsOpen()) return;
    load->loading.store(true);
    // The callbacks carry a bare pointer, so the worker gets a reference of its own. OnDone
    // releases it, or the failure branch below when the query was not queued.
    load->AddRef();
    if (!database->QueueQuery(kSelectFavourites, SqlCallback(), SqlRowCallback(load.Get(), &SLoad::OnRow),
                              SqlDoneCallback(load.Get(), &SLoad::OnDone))) {
        load->loading.store(false);
        load->Release();
    }
}

bool CQBTVFavourites::IsLoadingFavourites() const { return m_pState->loading.load(); }

bool CQBTVFavourites::IsSongFavourite(u32 songId) const {
    std::lock_guard<std::mutex> hold(m_pState->lock);
    // During a load this covers only the rows read so far.
    for (u32 i = 0; i < m_pState->count; ++i)
        if (m_pState->ids[i] == songId) return true;
    return false;
}

u32 CQBTVFavourites::GetFavouriteCount() const {
    std::lock_guard<std::mutex> hold(m_pState->lock);
    return m_pState->count;
}

u32 CQBTVFavourites::GetFavourite(u32 index) const {
    std::lock_guard<std::mutex> hold(m_pState->lock);
    return index < m_pState->count ? m_pState->ids[index] : 0;
}

bool CQBTVFavourites::IsFavouriteAddPending() const { return m_bFavouriteAddPending; }

void CQBTVFavourites::AddOfferedSongToFavourites(CSongOffer& offer) {
    if (IsLoadingFavourites() || m_bFavouriteAddPending) return;
    offer.AddToFavourites();
    // Stays set until LoadFavourites clears it, so repeated calls add the offered song once.
    m_bFavouriteAddPending = true;
}

u32 CFavouritesRead::OnRow(SqlStatement* row) { return m_pLoad->OnRow(row) ? 1 : 0; }
// The request's own reference goes with it; the load record stays with its
// owner (or goes, when the owner has gone).
void CFavouritesRead::OnDone() { m_pLoad->loading.store(false); }
