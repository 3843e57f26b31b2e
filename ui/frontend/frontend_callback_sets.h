#pragma once
// The callback sets of the front-end movies (the quick-play menus) and of
// the channel-mode movies, named by class in the UI definition file. Each
// installs the common set first. The channel mode's data (rivals panel,
// player cards, song catalogue, guitar modifiers) belongs to the layers
// above, reached through IChannelCallbackServices; without it the
// functions give their empty answers.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/frontend/game_ui.h"

struct SChannelPlayerCard {
    u32 readyState = 0;  // 0 none, 1 image only, 2 complete
    CFixedString<64> gamerTag;
    u32 levelKind = 0;  // 0: the first level word, 1: the second
    u32 levels[2] = {};
    u32 tier = 0;
    bool zeruzevura = false;
    CFixedString<128> title;
    CFixedString<256> imageUrls[2];
    u32 totalWins = 0;
};

// The current premium show and, when the show data holds its record, the
// reward display the player's leaderboard entry chooses.
struct SChannelPremiumShow {
    CFixedString<128> title;
    CFixedString<256> description;
    CFixedString<64> artists[3];
    u32 artistCount = 0;
    u64 startMs = 0;
    u64 lengthMs = 0;
    u64 nowMs = 0;  // the time provider's
    bool hasRecord = false;
    u32 selector = 0;  // 1 chooses the second display
    struct SDisplay {
        CFixedString<256> imageUrl;
        i32 itemType = 0;
        CFixedString<128> text;
    } displays[2];
};


class IChannelCallbackServices {
public:
    virtual ~IChannelCallbackServices() = default;
    // The rivals panel draws into this movie from now on.
    virtual void SetRivalsMovie(u32 movieId) = 0;
    // False without a rivals panel.
    virtual bool HasRivalsPanel() = 0;
    virtual bool IsInRivalsMode() = 0;
    virtual bool IsRivalsArenaActive() = 0;
    // False without the player-card panel; a slot above 1 has ready state 0.
    virtual bool GetPlayerCard(i32 slot, SChannelPlayerCard* out) = 0;
    virtual void RequestPlayerCard(i32 slot, i32 value) = 0;
    // The inventory's four guitar-modifier counts; false without one.
    virtual bool GetGuitarModifierCounts(u32 counts[4]) = 0;
    // False when no premium show is current.
    virtual bool GetPremiumShow(SChannelPremiumShow* out) = 0;
    // The song catalogue's touch menu for the primary player.
    virtual void StartHighlightedSong() = 0;
    virtual void BuyPartyPass() = 0;
};

namespace ChannelCallbacks {
void Install(IChannelCallbackServices* services);
IChannelCallbackServices* Get();
}  // namespace ChannelCallbacks

class CFrontEndScaleformCallbacks : public CCommonScaleformCallbacks {
    ENGINE_TYPE(CFrontEndScaleformCallbacks)
public:
    static constexpr const char* kClass = "tdg.frontend.callbacks.FrontEndCallbacks";
    static constexpr u32 kCount = 6;
    static const char* GetName(u32 index);
    void Install(CGameUIMovie& movie) override;
    void Uninstall(CGameUIMovie& movie) override { (void)movie; }
};

class CQBTVScaleformCallbacks : public CCommonScaleformCallbacks {
    ENGINE_TYPE(CQBTVScaleformCallbacks)
public:
    static constexpr const char* kClass = "tdg.qbtv.callbacks.Callbacks";
    static constexpr u32 kCount = 11;
    static const char* GetName(u32 index);
    void Install(CGameUIMovie& movie) override;
    void Uninstall(CGameUIMovie& movie) override { (void)movie; }
};
