#pragma once
// The welcome screen of the channel mode (the menu system "QBTV Welcome"):
// shown once per run, it may lead into the programme guide through a
// promotion menu and tells the player when a customisation was reset to
// its default. One lives in the channel session state, which loads it when
// the channel UI starts and updates it every frame. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_records.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/menus/menu.h"

class CGameUI;
class CMenuSystem;
class CQBTVGuideState;
class SqlStatement;

// At most 12 shows, each with the distinct artists of its tracks.
struct SPremiumShowList {
    // A premium show on now, as the promotion lists it. (The channel's
    // premium-show entries are programme records of another shape.)
    struct SPremiumShowEntry {
        static constexpr u32 kMaxArtists = 3;
        CFixedString<128> m_szTitle;
        i32 m_iShowId = -1;
        i64 m_iStart = 0;     // ms
        i64 m_iDuration = 0;  // ms
        i32 m_iLeaderboardId = 0;
        CFixedString<128> m_szSecondText;
        CFixedString<200> m_szThirdText;
        CFixedString<128> m_aszArtists[kMaxArtists];
        u32 m_uArtistCount = 0;
        ContentHandle m_tImage;
    };

    static constexpr u32 kMaxShows = 12;
    SPremiumShowEntry m_aEntries[kMaxShows];
    u32 m_uCount = 0;

    // False (nothing added) when 12 are held.
    bool AppendShow(const char* title, i32 showId, i64 start, i64 duration, i32 leaderboardId);
    // To the first entry of the show with room; an empty artist, or one the
    // show already lists, adds nothing.
    void AddArtist(i32 showId, const char* artist);
    const SPremiumShowEntry* Find(i32 showId) const;
    void Clear();
};

// A marketing item of the promotion's feeds: the feed it is for, its display
// data and its content.
struct SPromoMarketingItem {
    i32 m_iFeedId = -1;
    SCrmData m_tDisplay;
    ContentHandle m_tContent;
};

// One of the promotion's two overview feeds, as the online layer (above the
// channel) gives it.
class IPromoOverviewFeed {
public:
    virtual ~IPromoOverviewFeed() = default;
    virtual i32 GetFeedId() const = 0;
    // The catalogue queries of the feed's marketing item.
    virtual void QueryCatalog(const SPromoMarketingItem& item) = 0;
    // The tiles from what the feed holds, without marketing data.
    virtual void BuildTiles() = 0;
};

// A promotion of the welcome screen; its guide target (-1 none) and menu
// names make the guide path that closing the welcome screen opens. It shows
// two overview feeds and the premium shows on now.
class CQBTVPromoMenu : public CMenu {
    ENGINE_TYPE(CQBTVPromoMenu)
public:
    static constexpr u32 kMaxPath = 3;
    static constexpr u32 kMaxCrmItems = 2;
    static constexpr u32 kFeeds = 2;
    i32 GetGuideTarget() const { return m_iGuideTarget; }
    void SetGuideTarget(i32 target) { m_iGuideTarget = target; }
    u32 GetPathLength() const { return m_uPath; }
    const char* GetPathName(u32 i) const { return i < m_uPath ? m_aszPath[i].c_str() : ""; }
    void AddPathName(const char* name);

    void SetFeeds(IPromoOverviewFeed* first, IPromoOverviewFeed* second) {
        m_apFeeds[0] = first;
        m_apFeeds[1] = second;
    }
    // Each item the marketing request delivers: 1 while there is room for
    // another, 0 once the list is full (nothing kept when it already was).
    u32 OnCrmItem(const SPromoMarketingItem& item);
    // Once, when the marketing request ends (success 1).
    void OnCrmComplete(u32 success);
    // Each row of the premium-show query; always 1 (read on).
    u32 OnPremiumShowRow(SqlStatement* row, SPremiumShowList& list);
    // Once all rows are in: the menu's list becomes a copy of the request's.
    void OnPremiumShowsComplete(const SPremiumShowList& list);

    u32 GetCrmItemCount() const { return m_uCrmItems; }
    const SPromoMarketingItem& GetCrmItem(u32 i) const { return m_aCrmItems[i < kMaxCrmItems ? i : 0]; }
    const SPremiumShowList& GetPremiumShows() const { return m_shows; }

private:
    i32 m_iGuideTarget = -1;
    CFixedString<64> m_aszPath[kMaxPath];
    u32 m_uPath = 0;
    SPromoMarketingItem m_aCrmItems[kMaxCrmItems];
    u32 m_uCrmItems = 0;
    IPromoOverviewFeed* m_apFeeds[kFeeds] = {};
    SPremiumShowList m_shows;
};

class CQBTVWelcomeState : public CFrontEndMenuInput {
public:
    static constexpr const char* kMenuSystemName = "QBTV Welcome";
    static constexpr const char* kMenuFile = "QBTV/Welcome/QBTVWelcome.xml";
    enum EAction : i32 { kNone = 0, kWelcome = 1, kPromotion = 2, kVantaPower = 4, kClosing = 5 };
    enum EResetKind : u32 { kHighway = 0, kPlayerCard = 1, kResetKinds = 2 };
    static constexpr u32 kMaxPath = 3;

    // The guide the closing welcome screen opens (may be null).
    explicit CQBTVWelcomeState(CQBTVGuideState* guide);
    ~CQBTVWelcomeState() override;
    CQBTVWelcomeState(const CQBTVWelcomeState&) = delete;
    CQBTVWelcomeState& operator=(const CQBTVWelcomeState&) = delete;

    void Load(CGameUI* ui);
    // Deletes the menu system and unregisters it (what leaving the channel
    // UI does); the object stays for the next Load.
    void Unload();
    // Pushes the welcome screen once per run of the program.
    void Show();
    void Update(f32 dt);
    bool IsActive() const { return m_eAction != kNone; }
    bool IsLoaded() const { return m_pMenuSystem != nullptr; }
    void Render();

    void OnCustomisationResetToDefault(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnGameplayHasPaused(u32 context, u32 kind, u32 reserved, uptr payload);
    void ShowCustomisationResetDialog(u32 kind);

    // Set by the welcome menus.
    void SetAction(i32 action) { m_eAction = action; }
    i32 GetAction() const { return m_eAction; }
    bool IsResetPending(u32 kind) const { return kind < kResetKinds && m_abResetPending[kind]; }
    i32 GetGuidePlayer() const { return m_iGuidePlayer; }
    u32 GetGuidePathLength() const { return m_uGuidePath; }
    const char* GetGuidePath(u32 i) const { return i < m_uGuidePath ? m_aszGuidePath[i].c_str() : ""; }
    CMenuSystem* GetMenuSystem() const { return m_pMenuSystem; }

    // The once-per-run flag, for a new run in tests.
    static void ResetShownOnce();
    static bool WasShown();
    // Counts as shown for this run without being pushed (the channel tour).
    static void MarkShown();

private:
    CMenuSystem* m_pMenuSystem = nullptr;
    i32 m_eAction = kNone;
    u8 m_abResetPending[kResetKinds] = {};
    i32 m_iGuidePlayer = -1;
    CFixedString<64> m_aszGuidePath[kMaxPath];
    u32 m_uGuidePath = 0;

    CGameUI* m_pGameUI = nullptr;
    CQBTVGuideState* m_pGuide = nullptr;
    bool m_bPausedListened = false;
};
