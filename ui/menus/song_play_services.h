#pragma once
// What the song menus' playlist, details and purchase need of the layers
// above the menus: the content and shop facts of a song's shop item, the
// marketplace's purchase queue, and the channel session's favourites
// reload, on-demand state and guide. The app installs the real services;
// without them a song has no facts, nothing is bought, the favourites are
// not reloaded and no on-demand song counts as in progress. Game thread.
#include "core/base/types.h"

class CSqlShopItemBase;

// What the dialogs and the purchase read of a track item beyond the list's
// accessors. Ids are unsigned; 0xFFFFFFFF is none.
struct SSongShopFacts {
    static constexpr u32 kNone = 0xFFFFFFFFu;
    u32 shopItemId = kNone;
    // The SKU the song is bought with (vanta cash) and the item's shop type.
    u32 skuId = kNone;
    u32 itemType = kNone;
    u32 price = kNone;
    // Revisions of the song's cover image and of its chart archive.
    u32 imageRevision = 0;
    u32 contentRevision = 0;
    // The song's board; -1 for none.
    i32 leaderboardId = -1;
};

class ISongPlayServices {
public:
    virtual ~ISongPlayServices() = default;
    static ISongPlayServices* Current();
    // Not owned; null removes.
    static void Install(ISongPlayServices* services);

    // False (out reset) when the item is not a track item.
    virtual bool DescribeSong(const CSqlShopItemBase& song, SSongShopFacts& out) = 0;
    // Queues the purchase with the marketplace; false without a queue.
    virtual bool QueuePurchase(i32 player, const SSongShopFacts& song, u32 quantity) = 0;
    // The channel session's favourites are read again.
    virtual void ReloadFavourites() = 0;
    // The on-demand songs the channel session has in progress.
    virtual u32 CountOnDemandSongsInProgress() = 0;
    // Selects a guide entry; 0 leaves the guide.
    virtual void SelectGuideEntry(i32 entry) = 0;
};

namespace SongPlayServices {
// The song's facts; the defaults without services or item.
SSongShopFacts Describe(const CSqlShopItemBase* song);
}  // namespace SongPlayServices
