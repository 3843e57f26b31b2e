#pragma once
// At every song start, one shop track drawn at random from the shop and the
// catalogue is recommended: its artist, title, promotional text and cover
// image path are published for the results screens.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/rules/inventory.h"
#include "game/session/game_mode_base.h"
#include "game/session/pause_controller.h"

#include <vector>

class CGameponentRecommendationData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentRecommendationData)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_RECOMMENDATION";
    // Copies the four texts and the track id from another recommendation.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override { return new CGameponentRecommendationData(*this); }
    // Empties the texts; the track id stays. 0.
    u32 Reset() override;

    CFixedString<128> m_szArtist;
    CFixedString<240> m_szPromoText;
    CFixedString<128> m_szTitle;
    CFixedString<260> m_szImagePath;
    i32 m_iTrackId = -1;
};

class CGameponentRecommendation : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentRecommendation)
public:
    static constexpr u32 kTrackContent = 3;
    static constexpr u32 kCoverContent = 11;
    // Where a track's cover image is streamed from.
    static constexpr const char* kQuery =
        "SELECT ShopTrack.ShopItemId, ShopTrack.ShopProductId, ShopTrack.ShopVantaCashSkuId, ShopTrack.TrackId, "
        "ShopTrack.UnlockAtLevel, ShopTrack.VantaCashPrice, ShopTrack.IsEarlyAccess, ShopTrack.IsPurchasable, "
        "ShopTrack.PromoText, Definitions.Track.Artist, Definitions.Track.Title, Definitions.Track.Intensity, "
        "Definitions.Track.Length, Definitions.Track.EncryptionKey, Definitions.Track.EncryptionCounter, "
        "Definitions.Track.PreviewStartTime, Definitions.Track.AudioRevision, Definitions.Track.VideoRevision, "
        "Definitions.Track.MarkupRevision, Definitions.Track.CoverImageRevision, Definitions.Track.LeaderboardId, "
        "Definitions.Track.ReleaseYear, GROUP_CONCAT(IFNULL(Definitions.TrackToGenreMapping.GenreId, 0)), "
        "Definitions.Track.MasterGenreId, Definitions.Track.ReleasedToCatalogue,Inventory.Quantity FROM ShopTrack "
        "INNER JOIN Definitions.Track ON ShopTrack.TrackId=Definitions.Track.Id LEFT JOIN "
        "Definitions.TrackToGenreMapping ON ShopTrack.TrackId=Definitions.TrackToGenreMapping.TrackId LEFT JOIN "
        "Inventory ON ShopTrack.ShopItemId=Inventory.ItemId WHERE Definitions.Track.ReleasedToCatalogue < @now AND "
        "( ShopTrack.IsPurchasable = 1 OR Inventory.Quantity > 0 ) GROUP BY ShopTrack.TrackId ORDER BY RANDOM() "
        "LIMIT 1;";

    CGameponentRecommendation();
    ~CGameponentRecommendation() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }

    const CGameponentRecommendationData& GetOutput() const { return m_output; }
    u32 GetPendingCount() const { return u32(m_pending.size()); }
    const Pointer<SqlRequest>& GetPending(u32 i) const { return m_pending[i]; }
    const ContentHandle& GetTrackHandle() const { return m_track; }

private:
    void OnSongBegin(u32, u32, u32, uptr);
    void BindQueryParameters(SqlStatement* statement) { BindNowParameter(statement); }
    u32 OnRecommendationRow(SqlStatement* row);
    void OnQueryDone();

    CGameponentRecommendationData m_output;
    InventoryUpdatedCallback m_inventory;
    std::vector<Pointer<SqlRequest>> m_pending;
    ContentHandle m_track;
    // The row arrives on the database's worker: it is kept aside and
    // published at the request's completion, on the game thread.
    std::mutex m_rowLock;
    CGameponentRecommendationData m_row;
    bool m_bRowReady = false;
    u8 m_rowKey[16] = {};
    u8 m_rowCounter[16] = {};
    bool m_bRowHasKey = false;
    bool m_bSubscribed = false;
};
