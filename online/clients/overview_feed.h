#pragma once
// One marketing tile of the channel mode's overview screens. It takes one
// CRM record, checks on the database worker that the catalog items the
// record points at are on offer, picks the picture of each content entry
// whose size best fits the tile's slot, loads the pictures and then reports
// itself valid. When anything fails it shows its kind's built-in content
// once instead. Selecting the tile gives the screens the menu opens.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "online/clients/marketing_messages.h"
#include "storage/asset/asset_manager.h"

#include <atomic>

class CGameParameters;
class IInventory;
class CMenuSystem;
class SqlRequest;
class SqlStatement;

// The screens a tile's action opens: at most three names, in order.
struct SOverviewScreenPath {
    static constexpr u32 kMaxScreens = 3;
    const char* m_aszScreens[kMaxScreens] = {};
    u32 m_uCount = 0;
    void Add(const char* screen) {
        if (m_uCount < kMaxScreens) m_aszScreens[m_uCount++] = screen;
    }
};

class COverviewFeed {
public:
    static constexpr u32 kSlots = 7;
    static constexpr u32 kKinds = 4;
    static constexpr u32 kMaxWorkItems = 7;
    static constexpr u32 kMaxRequests = 7;
    enum EKind : u32 { kNewMusic = 0, kPremiumShows = 1, kHighways = 2, kPlayerCards = 3 };
    enum EState : u32 { kIdle = 0, kPictures = 1, kLoading = 2, kWaiting = 3, kFinish = 4, kFailed = 5 };
    static constexpr const char* kPremiumLogo = "/art/ui/images/QBTV/QBTVPremiumLogo.img";
    static constexpr u32 kDefaultAssetKind = 15;

    struct SSlotSize {
        u32 uWidth;
        u32 uHeight;
    };
    static constexpr SSlotSize kSlotSizes[kSlots] = {{508, 508}, {560, 508}, {560, 248}, {508, 248},
                                                     {508, 352}, {508, 404}, {300, 300}};

    // One pending picture query.
    struct SWorkItem {
        u32 uEntry = 0;
        i32 iTargetId = -1;
        i32 iTargetType = -1;
        u8 bCandidateFound = 0;
        u32 uWidth = 0;
        u32 uHeight = 0;
        i32 iRevision = 0;
        i32 iVersion = 0;
        CFixedString<260> szPathPattern;
    };

    // Parameters: the game-parameter store the default-asset key comes from
    // (none: the game's own, when it exists).
    explicit COverviewFeed(CGameParameters* parameters = nullptr);
    ~COverviewFeed();
    COverviewFeed(const COverviewFeed&) = delete;
    COverviewFeed& operator=(const COverviewFeed&) = delete;

    // The tile number is always taken; a slot of 7 or more and a kind of 4
    // or more leave the old value.
    void ConfigureTile(u32 tile, u32 slot, u32 kind);
    void SetRecord(const CCRMItem& record);
    // Once per frame on the game loop.
    void Update();
    // Empty unless valid with an operation other than None.
    SOverviewScreenPath PerformAction(u32 pushParent);
    void Clear();

    // The menu system the action's screens are found in (default: the
    // channel-mode session's).
    void SetMenuSystem(CMenuSystem* menus) { m_pMenus = menus; }

    u32 GetTile() const { return m_uTile; }
    u32 GetSlot() const { return m_uSlot; }
    u32 GetKind() const { return m_uKind; }
    u32 GetState() const { return m_uState.load(); }
    bool IsChanged() const { return m_bChanged != 0; }
    void ClearChanged() { m_bChanged = 0; }
    bool IsValid() const { return m_bValid != 0; }
    bool IsFallbackUsed() const { return m_bFallbackUsed != 0; }
    const CCRMItem& GetRecord() const { return m_tRecord; }
    bool IsText1Present() const;
    bool IsText2Present() const;
    u32 GetWorkItemCount() const { return m_uWorkCount; }
    const ContentHandle& GetDefaultAssetHandle() const { return m_tDefaultAssets; }

    // The picture type bound for a target type and slot; false when the pair
    // has none.
    static bool PictureType(i32 targetType, u32 slot, i32& type);
    // Whether a row of (w, h) becomes the candidate over (cw, ch) for the slot.
    static bool TakesRow(u32 slot, bool found, u32 cw, u32 ch, u32 w, u32 h);
    // The fallback record of a tile kind and number.
    static void MakeFallback(u32 kind, u32 tile, CCRMItem& out);

private:
    // The handlers of one picture query: its own work item, since this
    // inventory runs the completions on the game thread after the worker
    // may already be on the next query.
    struct SPictureQuery {
        COverviewFeed* pFeed = nullptr;
        u32 uItem = 0;
        void Bind(SqlStatement* s);
        u32 Row(SqlStatement* s);
        void Done();
    };

    void OnGameParameters(CGameParameters* parameters);
    void PrepareCatalogRequests();
    void StepPictures();
    void StepLoading();
    void StepWaiting();
    void Finish();
    void ApplyFallback();
    void ReleaseRequests();
    bool RequestsDone() const { return m_uCompleted.load() >= m_uIssued; }
    // Submits the prepared requests in order; false (none kept) when one is refused.
    bool Submit(Pointer<SqlRequest>* requests, u32 count);

    // The catalog checks, one per target type.
    void BindTrack(SqlStatement* s);
    void BindPremiumShow(SqlStatement* s);
    void BindStored(SqlStatement* s);
    u32 OnTrackRow(SqlStatement* s);
    u32 OnPremiumShowRow(SqlStatement* s);
    u32 OnHighwayRow(SqlStatement* s);
    u32 OnPlayerCardRow(SqlStatement* s);
    u32 OnCatalogRow(SqlStatement* s, i32 targetType);
    void OnRequestDone();
    void OnPictureRow(SWorkItem& item, SqlStatement* s);
    void OnPictureDone(SWorkItem& item, bool failed);

    u32 m_uTile = 0xFFFFFFFFu;
    u32 m_uSlot = 0;
    u32 m_uKind = 0;
    std::atomic<u32> m_uState{kIdle};
    u8 m_bChanged = 1;
    u8 m_bValid = 0;
    u8 m_bFallbackUsed = 0;
    CCRMItem m_tRecord;
    SWorkItem m_aWork[kMaxWorkItems];
    u32 m_uWorkCount = 0;
    SPictureQuery m_aQueries[kMaxWorkItems];
    Pointer<SqlRequest> m_apRequests[kMaxRequests];
    u32 m_uIssued = 0;
    std::atomic<u32> m_uCompleted{0};
    Pointer<CAssetManager::CBatch> m_pBatch;
    ContentHandle m_tDefaultAssets;
    CGameParameters* m_pParameters = nullptr;
    CMenuSystem* m_pMenus = nullptr;
};
