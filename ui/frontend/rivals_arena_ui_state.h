#pragma once
// What the user interface keeps of the rivals arena: whether it runs, the
// current and previous rival, the rival challenge intro of the channel
// movie, and the multiplayer permission check that rival challenges wait
// for, with its failure dialogs. Game-loop thread only.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/rules/inventory.h"
#include "game/rules/rivals_arena_data.h"
#include "storage/asset/asset_manager.h"

#include <mutex>

class CQBTVNonPlayingModel;
class SqlStatement;

// An asynchronous result.
struct SAsyncResult {
    enum EState : u32 { kNone = 0, kPending = 1, kDone = 2, kFailed = 3 };
    i32 m_iValue = 0;
    i32 m_iError = 0;
    u32 m_uState = kNone;
};

namespace RivalsArenaHooks {
// The user-profile side of the permission check; installed by the online
// layer. None installed: no user is known, so no check starts.
class IPermissionSource {
public:
    virtual ~IPermissionSource() = default;
    virtual bool HasUser(u32 user) = 0;
    // Starts the user's permission task.
    virtual void StartPermissionTask(u32 user) = 0;
    // The task's newest result; value 0 means permitted.
    virtual SAsyncResult ReadPermissionTask(u32 user) = 0;
};
void SetPermissionSource(IPermissionSource* source);
IPermissionSource* GetPermissionSource();
// The id of the current rivals season; false when there is none.
using SeasonQuery = bool (*)(i32& seasonId);
void SetSeasonQuery(SeasonQuery query);
}  // namespace RivalsArenaHooks

class CRivalsArenaUIState {
public:
    static constexpr f32 kIntroSeconds = 5.0f;
    static constexpr const char* kIntroPath = "_root.myRivalChallengeIntro";
    // (state of the result, its value or 1 when not done, its error code)
    using Callback = Delegate<void(u32 state, i32 value, i32 error)>;

    // A player reference: the null id is the empty one.
    struct SPlayerRef {
        u64 m_uId = 0;
        i32 m_iIndex = -1;
        bool Empty() const { return m_uId == 0 && m_iIndex < 0; }
    };

    // Subscribes the permission-failure event.
    CRivalsArenaUIState();
    virtual ~CRivalsArenaUIState();
    CRivalsArenaUIState(const CRivalsArenaUIState&) = delete;
    CRivalsArenaUIState& operator=(const CRivalsArenaUIState&) = delete;

    void StartListening();
    void StopListening();
    bool IsListening() const { return m_bListening; }

    // 1 when a check started and still runs; 0 when another one ran or it
    // finished at once.
    u32 StartPermissionCheck(u32 user, const Callback& callbackA, const Callback& callbackB);
    bool IsPermissionCheckBusy() const { return m_iUser >= 0; }
    // 1 once the check completed.
    u32 PollPermissionCheck();
    void ClearPermissionResultA() { m_tResultA = SAsyncResult(); }
    void ResetPermissionCheck();
    // Drops the running check and its first delegate; the second one stays.
    void CancelPermissionCheck();
    bool IsPermissionGranted() const { return m_bPermissionGranted; }

    void SetMovie(u32 movie) { m_uMovie = movie; }
    // The non-playing model whose rival-present flag the rivals events set.
    void SetNonPlayingModel(CQBTVNonPlayingModel* model) { m_pModel = model; }

    bool IsArenaStarted() const { return m_bArenaStarted; }
    bool IsIntroActive() const { return m_bIntroActive; }
    f32 GetIntroTimer() const { return m_fIntroTimer; }
    const SPlayerRef& GetCurrentRival() const { return m_tCurrent; }
    const SPlayerRef& GetPreviousRival() const { return m_tPrevious; }
    bool IsRivalKnown() const { return m_bRivalKnown; }
    bool IsRivalActive() const { return m_bRivalActive; }
    f32 GetRivalFade() const { return m_fRivalFade; }
    const SAsyncResult& GetResultA() const { return m_tResultA; }
    // The last published rivals-arena data.
    const CGameponentRivalsArenaData& GetArenaData() const { return m_arenaData; }

    static constexpr const char* kSeasonQuery =
        "SELECT AssetRevision.Id, AssetRevision.Type, AssetRevision.Revision, AssetTypeMetadata.Type, "
        "AssetTypeMetadata.Category, AssetTypeMetadata.Kind, AssetTypeMetadata.Version, AssetTypeMetadata.Width, "
        "AssetTypeMetadata.Height, AssetTypeMetadata.PathPattern FROM AssetRevision INNER JOIN AssetTypeMetadata ON "
        "AssetRevision.Type=AssetTypeMetadata.Type WHERE AssetTypeMetadata.Kind=@Kind AND "
        "AssetTypeMetadata.Category=@Category AND AssetRevision.Id=@Id;";
    // The current season's asset: asked for again on every season update.
    void LoadSeasonAsset();
    void ResetSeasonAsset();
    bool IsSeasonQueryBusy() const { return m_bQueryBusy; }
    bool IsSeasonLoadDone() const {
        std::lock_guard<std::mutex> hold(m_batchLock);
        return m_bLoadDone;
    }
    // The path of the last season asset queued for loading ("" none).
    const char* GetSeasonAssetPath() const { return m_szSeasonPath.c_str(); }
    bool IsSeasonBatchPending() const {
        std::lock_guard<std::mutex> hold(m_batchLock);
        return bool(m_batch);
    }
    const SAsyncResult& GetResultB() const { return m_tResultB; }

private:
    void ShowErrorDialog(i32 code, const char* title, const char* text);
    void Subscribe(bool on);
    void OnPermissionFailed(u32, u32, u32, uptr) { m_bPermissionGranted = false; }
    void OnShowIntro(u32, u32, u32, uptr);
    void OnHideIntro(u32, u32, u32, uptr);
    void OnRivalsStop(u32, u32, u32, uptr);
    void OnPlayerActivated(u32, u32, u32, uptr);
    void OnZeruzevuraJoined(u32, u32, u32, uptr);
    void OnPlayerLeft(u32, u32, u32, uptr);
    void OnNoPlayer(u32, u32, u32, uptr);
    void OnArenaStarted(u32, u32, u32, uptr) { m_bArenaStarted = true; }
    void OnArenaStopped(u32, u32, u32, uptr) { m_bArenaStarted = false; }
    void OnSeasonUpdated(u32, u32, u32, uptr) { LoadSeasonAsset(); }
    void BindSeason(SqlStatement* s);
    u32 SeasonRow(SqlStatement* s);
    void SeasonDone();
    void SeasonLoaded(bool success, u32 userValue);

    bool m_bPermanent = false;
    CGameponentRivalsArenaData m_arenaData;
    bool m_bListening = false;
    bool m_bArenaStarted = false;
    bool m_bIntroActive = false;
    u32 m_uMovie = 0;
    f32 m_fIntroTimer = -1.0f;
    SPlayerRef m_tCurrent, m_tPrevious;
    bool m_bRivalKnown = false;
    bool m_bRivalActive = false;
    f32 m_fRivalFade = 0.0f;
    SAsyncResult m_tResultA, m_tResultB;
    i32 m_iUser = -1;
    Callback m_callbackA, m_callbackB;
    bool m_bPermissionGranted = false;
    CQBTVNonPlayingModel* m_pModel = nullptr;

    bool m_bQueryBusy = false;
    Pointer<SqlRequest> m_request;
    // The loading thread ends the batch: what it writes is held by the lock,
    // and the call of a batch given up since (another generation) is dropped.
    mutable std::mutex m_batchLock;
    bool m_bLoadDone = false;
    Pointer<CAssetManager::CBatch> m_batch;
    u32 m_uBatchGeneration = 0;
    std::mutex m_rowLock;  // the worker writes the row
    bool m_bRowFound = false;
    i32 m_iSeasonId = 0;
    u32 m_uRevision = 0, m_uVersion = 0;
    CFixedString<260> m_szPattern;
    CFixedString<260> m_szSeasonPath;
};
