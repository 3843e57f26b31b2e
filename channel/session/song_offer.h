#pragma once
// The song on the channel right now, offered to the player: added to the
// favourites, or played again on demand from the song dialog (or, without a
// play pass and without play tokens, from the song catalogue opened on it).
// The channel session record (CQBTVSessionState) owns one, made with the
// record, and forwards OpenSongDialog to OpenDialog. Game thread only.
#include "channel/session/store.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/session/event_callback.h"

class CDialogRequest;
class CMenu;
class CQBTVFavourites;
class CQBTVGuideState;
struct SQBTVOnDemandRequest;

namespace SongOffer {
constexpr const char* kAddedToFavourites = "EVENT_SONG_ADDED_TO_FAVOURITES";
constexpr const char* kSongSelected = "EVENT_QBTV_SONG_SELECTED";
constexpr const char* kDialogName = "SongDialog";
constexpr const char* kPlayNow = "STR_PLAY_NOW";
constexpr const char* kMainMenu = "QBTVMainMenu";
constexpr const char* kCatalogueTouchMenu = "SongCatalogueTouchMenu";
constexpr const char* kCatalogueMenu = "SongCatalogueMenu";
constexpr u32 kDialogPriority = 10;
constexpr u32 kShopTracks = 10;
}  // namespace SongOffer

// What the offer needs of the game that lies outside the channel layer: the
// playing song, the external screen, the online service, the song state
// machine, the on-demand game mode and the players. The app installs it;
// without one there is no playing song and nothing can start.
class ISongOfferHost {
public:
    virtual ~ISongOfferHost() = default;
    static ISongOfferHost* Current();
    static void Install(ISongOfferHost* host);

    struct SPlayingSong {
        u32 m_uTrackId = u32(-1);
        CFixedString<260> m_szArtist;
        CFixedString<260> m_szTitle;
        u32 m_uCoverRevision = 0;
    };
    // The current player entry of the playing content, when there is one
    // whose content state is not 2.
    virtual bool GetPlayingSong(SPlayingSong& out) = 0;
    virtual bool IsExternalDisplayActive() = 0;
    // The online-service processor is online and the song state machine idle.
    virtual bool CanStartOnDemand() = 0;
    // Makes the on-demand channel game mode from the start details and lets
    // the game replace its current mode with it.
    virtual void StartOnDemand(const SQBTVOnDemandRequest& request) = 0;
    // The player of input port 0 when it holds role 1, else the player in
    // slot 0.
    virtual void ActivatePlayer() = 0;
};

class CSongOffer {
public:
    static constexpr u32 kNoTrack = u32(-1);
    static constexpr u32 kNoShopValue = u32(-1);

    // The favourites tell what is a favourite already; the guide opens the
    // catalogue and closes on a choice. Either may be null.
    CSongOffer(const CQBTVFavourites* favourites, CQBTVGuideState* guide);
    ~CSongOffer();
    CSongOffer(const CSongOffer&) = delete;
    CSongOffer& operator=(const CSongOffer&) = delete;

    // Empties the offer, then copies the playing song into it.
    void RefreshFromPlayingTrack();
    // Refreshes; posts EVENT_SONG_ADDED_TO_FAVOURITES for a track that is
    // not a favourite yet.
    void AddToFavourites();
    // The shown song dialog's id, or the catalogue menu opened on the song,
    // as the result says; null/0 when neither is shown.
    struct SOpened {
        u32 m_uDialogId = 0;
        CMenu* m_pMenu = nullptr;
    };
    SOpened OpenDialog();
    void OnShopItemsReady(i32 result, CQBTVShopItemCollection* collection);
    void OnDialogChoice(CDialogRequest* dialog, u32 choice);

    u32 GetTrackId() const { return m_uTrackId; }
    const char* GetArtist() const { return m_szArtist.c_str(); }
    const char* GetTitle() const { return m_szTitle.c_str(); }
    u32 GetCoverRevision() const { return m_uCoverRevision; }
    u32 GetShopValue() const { return m_uShopValue; }
    u32 GetDialogId() const { return m_uDialogId; }
    CQBTVShopItemCollection& GetShopItems() { return m_ShopItems; }

private:
    InventoryUpdatedCallback m_inventory;
    CFixedString<128> m_szArtist;
    CFixedString<256> m_szTitle;
    u32 m_uTrackId = kNoTrack;
    u32 m_uCoverRevision = 0;
    u32 m_uShopValue = kNoShopValue;
    u8 m_bFlag = 0;
    CQBTVShopItemCollection m_ShopItems;
    u32 m_uDialogId = 0;
    const CQBTVFavourites* m_pFavourites = nullptr;
    CQBTVGuideState* m_pGuide = nullptr;
};
