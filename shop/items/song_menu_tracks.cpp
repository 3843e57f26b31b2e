/*
 * Lets the song menus read shop items and the session's favourites without knowing the track class
 * or the session. Questions about a track go through one checked cast and answer with zero or an
 * empty string for any other item, while owned quantity, price and preview time come straight from
 * the base item. Questions about favourites fetch the session anew on each call, so the object
 * holds no state and works before a session exists.
 */
#include "shop/items/song_menu_tracks.h"

#include "channel/session/session_state.h"
#include "core/type/object_cast.h"
#include "game/services/on_demand_play_settings.h"
#include "shop/items/shop_items.h"
#include "ui/menus/song_menu.h"

namespace {

// Null when the item is not a track; the callers below test for that before they read a track
// field.
const CShopItemTrack* TrackOf(const CSqlShopItemBase& item) { return ObjectAs<CShopItemTrack>(&item); }

class CSongMenuTracks final : public ISongMenuTracks {
public:
    bool IsTrack(const CSqlShopItemBase& item) override { return TrackOf(item) != nullptr; }
    // 0 stands for "not a track" here, so a caller that must be sure asks IsTrack first.
    u32 GetTrackId(const CSqlShopItemBase& item) override {
        const CShopItemTrack* t = TrackOf(item);
        return t ? u32(t->GetTrackId()) : 0;
    }
    bool IsOwned(const CSqlShopItemBase& item) override { return item.GetQuantity() > 0; }
    u32 GetShopItemId(const CSqlShopItemBase& item) override { return u32(item.GetShopItemId()); }
    // Gives an empty string, not null, for an item that is not a track, so the result can be used
    // as text unchecked.
    const char* GetArtist(const CSqlShopItemBase& item) override {
        const CShopItemTrack* t = TrackOf(item);
        return t ? t->GetArtist().c_str() : "";
    }
    const char* GetTitle(const CSqlShopItemBase& item) override {
        const CShopItemTrack* t = TrackOf(item);
        return t ? t->GetTitle().c_str() : "";
    }
    u32 GetReleaseYear(const CSqlShopItemBase& item) override {
        const CShopItemTrack* t = TrackOf(item);
        return t ? u32(t->GetReleaseYear()) : 0;
    }
    u32 GetMasterGenreId(const CSqlShopItemBase& item) override {
        const CShopItemTrack* t = TrackOf(item);
        return t ? u32(t->GetMasterGenreId()) : 0;
    }
    i64 GetReleasedToCatalogue(const CSqlShopItemBase& item) override {
        const CShopItemTrack* t = TrackOf(item);
        return t ? t->GetReleasedToCatalogue() : 0;
    }
    // Songs are sold for vanta cash.
    u32 GetPrice(const CSqlShopItemBase& item) override { return u32(item.GetVantaCashPrice()); }
    f64 GetPreviewTime(const CSqlShopItemBase& item) override { return f64(item.GetPreviewStartTime()); }

    bool IsFavourite(u32 trackId) override {
        CQBTVSessionState* state = CQBTVSessionState::Instance();
        return state && state->IsSongFavourite(trackId);
    }
    // False also when there is no session, so it does not prove that the favourites have been
    // loaded.
    bool IsFavouritesQueryRunning() override {
        CQBTVSessionState* state = CQBTVSessionState::Instance();
        return state && state->IsLoadingFavourites();
    }
    u32 GetFavouriteCount() override {
        CQBTVSessionState* state = CQBTVSessionState::Instance();
        return state ? state->GetFavouriteCount() : 0;
    }
    // Read from the on-demand play settings, not from the session, so it has an answer without
    // one.
    bool IsTutorial() override { return COnDemandPlaySettings::Get().m_bTutorial; }
};

CSongMenuTracks g_tracks;

}  // namespace

ISongMenuTracks* SongMenuTracksInstall::Get() { return &g_tracks; }
void SongMenuTracksInstall::Install() { ISongMenuTracks::Install(&g_tracks); }
void SongMenuTracksInstall::Uninstall() {
    if (ISongMenuTracks::Current() == &g_tracks) ISongMenuTracks::Install(nullptr);
}
