#pragma once
// The player's favourite songs as the channel session sees them: the ids
// read from the FavouriteSongs table of the player-preferences database
// ("UserPrefs.db"), reloaded whenever the inventory is published again, and
// the one-shot add of the offered song.
//
// The channel session record (CQBTVSessionState) holds one CQBTVFavourites
// and forwards its LoadFavourites, IsLoadingFavourites, IsSongFavourite,
// GetFavouriteCount and AddOfferedSongToFavourites to it (the last with the
// record's CSongOffer). Game thread, except the row handler (SQL worker).
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/session/event_callback.h"

class CDatabase;
class CSongOffer;

class SqlRequest;

// The player-preferences database. Its owner (the favourite-songs store)
// installs the way requests reach it: a submitter that queues a request
// behind the store's own, run while the database is open. A database
// installed directly takes the statements itself. Null: none.
namespace PlayerPrefsStore {
constexpr const char* kFileName = "UserPrefs.db";
// True when the request was queued; its completion then comes on the
// thread that runs the store.
using Submitter = bool (*)(const Pointer<SqlRequest>& request);
void InstallSubmitter(Submitter submitter);
Submitter GetSubmitter();
void Install(CDatabase* database);
CDatabase* Get();
}  // namespace PlayerPrefsStore

class CQBTVFavourites {
public:
    static constexpr u32 kMaxFavourites = 256;
    static constexpr const char* kSelectFavourites = "SELECT * FROM FavouriteSongs;";

    // Subscribes the reload to EVENT_QBTV_INVENTORY_UPDATED.
    CQBTVFavourites();
    // A load still running finishes into nothing.
    ~CQBTVFavourites();
    CQBTVFavourites(const CQBTVFavourites&) = delete;
    CQBTVFavourites& operator=(const CQBTVFavourites&) = delete;

    // Clears the pending add, empties the list and reads the table again
    // (through the store's submitter when one is installed); without a
    // player-preferences database (or with its queue full) the list stays
    // empty and nothing is loading.
    void LoadFavourites();
    bool IsLoadingFavourites() const;
    bool IsSongFavourite(u32 songId) const;
    u32 GetFavouriteCount() const;
    // The id at a position of the list in the database's order (0 past it).
    u32 GetFavourite(u32 index) const;
    bool IsFavouriteAddPending() const;
    // Neither loading nor already pending: the offer's AddToFavourites,
    // then the add is pending until the next load.
    void AddOfferedSongToFavourites(CSongOffer& offer);

    // One load's list, kept alive by the read that fills it.
    struct SLoad;
    using SLoadRef = Pointer<SLoad>;

private:
    void OnInventoryUpdated(u32 context, u32 kind, u32 reserved, uptr value);

    // The ids and flags live in a counted record that a running load keeps
    // alive, so a load that outlives its owner writes into nothing.
    Pointer<SLoad> m_pState;
    bool m_bFavouriteAddPending = false;
    InventoryUpdatedCallback m_inventory;
};
