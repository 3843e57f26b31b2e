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
#include "game/rules/inventory.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/menus/menu.h"

#include <memory>

class CGameUI;
class CMenuSystem;
class CQBTVGuideState;
class SqlStatement;
class SqlRequest;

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

// A promotion of the welcome screen: an on-now entry for the selected
// channel, two marketing entries fed by overview feeds (premium shows and
// new songs), and the premium shows on now. Picking a marketing entry or
// pressing the guide control records a navigation (the player, -1 none,
// and up to three menu names) that the welcome state takes into the guide
// once the promotion has closed.
class CQBTVPromoMenu : public CMenu {
    ENGINE_TYPE(CQBTVPromoMenu)
public:
    static constexpr u32 kMaxPath = 3;
    static constexpr u32 kMaxCrmItems = 2;
    static constexpr u32 kFeeds = 2;
    // Feed i's tile descriptor: placement, slot, kind.
    static constexpr u32 kFeedPlacements[kFeeds] = {5, 2};
    static constexpr u32 kFeedKinds[kFeeds] = {1, 0};
    static constexpr u32 kGuideRole = 1;
    static constexpr const char* kPremiumShowQuery =
        "SELECT DISTINCT PremiumShow.Title, PremiumShow.Id, PremiumShow.StartTimeStamp, PremiumShow.ValidForDuration, "
        "PremiumShow.LeaderboardId, Definitions.Track.Artist, PremiumShow.SquareImageRevision, "
        "PremiumShow.EncryptionKey, PremiumShow.EncryptionCounter, PremiumShow.Description FROM PremiumShow INNER "
        "JOIN PremiumShowTrack INNER JOIN Definitions.Track ON PremiumShow.Id=PremiumShowTrack.PremiumShowId AND "
        "PremiumShowTrack.TrackId=Definitions.Track.Id WHERE ( ( PremiumShow.StartTimeStamp + "
        "PremiumShow.ValidForDuration ) > @currentTimeInMs ) AND ( PremiumShow.StartTimeStamp <= @currentTimeInMs );";

    // Subscribes the premium-show expiry; makes and configures its two
    // feeds when the overview services are installed.
    CQBTVPromoMenu();
    ~CQBTVPromoMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    // The pending navigation.
    i32 GetGuideTarget() const { return m_iGuideTarget; }
    void SetGuideTarget(i32 target) { m_iGuideTarget = target; }
    u32 GetPathLength() const { return m_uPath; }
    const char* GetPathName(u32 i) const { return i < m_uPath ? m_aszPath[i].c_str() : ""; }
    // A null or empty name adds nothing.
    void AddPathName(const char* name);

    // Feeds of the caller's, in place of the services' own (not owned).
    void SetFeeds(IOverviewFeed* first, IOverviewFeed* second) {
        m_apFeeds[0] = first;
        m_apFeeds[1] = second;
    }
    IOverviewFeed* GetFeed(u32 i) const { return i < kFeeds ? m_apFeeds[i] : nullptr; }

    // Once: the marketing request for both feeds (nothing while one is held).
    void RequestCrmData();
    // Drops the request, the feeds' items and the items received.
    void ReleaseCrmData();
    void RefreshCrmData(u32 context, u32 kind, u32 reserved, uptr value);
    // The premium-show query, once per menu object.
    void QueryPremiumShows();
    void OnPremiumShowExpired(u32 context, u32 kind, u32 reserved, uptr value);
    void CheckGuideInput();
    void UpdateOnNowOption();
    void UpdateCrmOptions();

    // Each item the marketing request delivers: 1 while there is room for
    // another, 0 once the list is full (nothing kept when it already was).
    u32 OnCrmItem(const SOverviewCrmItem& item);
    // Once, when the marketing request ends (success 1).
    void OnCrmComplete(u32 success);
    // Each row of the premium-show query; always 1 (read on).
    u32 OnPremiumShowRow(SqlStatement* row, SPremiumShowList& list);
    // Once all rows are in: the menu's list becomes a copy of the request's.
    void OnPremiumShowsComplete(const SPremiumShowList& list);

    u32 GetCrmItemCount() const { return m_uCrmItems; }
    const SOverviewCrmItem& GetCrmItem(u32 i) const { return m_aCrmItems[i < kMaxCrmItems ? i : 0]; }
    const SPremiumShowList& GetPremiumShows() const { return m_shows; }
    bool HasCrmRequest() const { return bool(m_pCrmRequest); }
    bool HasShowQuery() const { return bool(m_pShowQuery); }

private:
    class CShowQuery;
    bool OnServiceCrmItem(const SOverviewCrmItem& item) { return OnCrmItem(item) != 0; }
    void OnServiceCrmDone(bool success) { OnCrmComplete(success ? 1u : 0u); }
    void Listen(bool on);

    i32 m_iGuideTarget = -1;
    CFixedString<64> m_aszPath[kMaxPath];
    u32 m_uPath = 0;
    SOverviewCrmItem m_aCrmItems[kMaxCrmItems];
    u32 m_uCrmItems = 0;
    Pointer<CRefCounted> m_pCrmRequest;
    std::unique_ptr<IOverviewFeed> m_apOwnedFeeds[kFeeds];
    IOverviewFeed* m_apFeeds[kFeeds] = {};
    SPremiumShowList m_shows;
    Pointer<SqlRequest> m_pShowQuery;
    bool m_bExpiryListened = false;
    bool m_bStatsListened = false;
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
