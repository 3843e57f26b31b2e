#pragma once
// The channel-mode page of one premium show: its background, either its
// playlist (once the player may enter) or its entry requirements, the show
// option and one option per requirement song. Qualification is worked out
// afresh from the show's record each time it is needed. Game thread only.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/session/event_callback.h"
#include "ui/menus/menu.h"

#include <cfloat>
#include <chrono>
#include <vector>

class CGameParameters;
class CPremiumShowData;
class CPremiumShowDataManager;
class CDialogRequest;
class SqlRequest;

// Who owns the game's premium-show data and knows the show the player is
// on; installed by the app (the game layer lies below the UI).
class IPremiumShowsOwner {
public:
    virtual ~IPremiumShowsOwner() = default;
    virtual CPremiumShowDataManager* GetPremiumShowDataManager() = 0;
    virtual i32 GetCurrentPremiumShowId() = 0;
    // Null when the game has no parameters.
    virtual CGameParameters* GetGameParameters() = 0;
    // The reward request of a premium start ("StartPremiumShow"), handed
    // to the rewards system; skips < 0 leaves "NumberOfSkips" unset.
    virtual void RequestPremiumShowReward(i32 programmeId, i32 difficulty, i32 tier, i32 skips) {
        (void)programmeId, (void)difficulty, (void)tier, (void)skips;
    }
};

namespace PremiumShowsOwner {
void Install(IPremiumShowsOwner* owner);
IPremiumShowsOwner* Get();
}  // namespace PremiumShowsOwner

// How long a validation has been waiting, against a limit read from a game
// parameter. The largest float as limit: it never fires.
class CValidationTimer {
public:
    static constexpr const char* kParameter = "PremiumShowValidationTimeout";
    using Clock = std::chrono::steady_clock;

    void Stop();
    void Reset();
    void Start();
    // Adds the time since the last reading while running; true (and
    // stopped at 0) when the elapsed time has passed the limit.
    bool Advance();
    // The limit from the parameters; the largest float when missing or not
    // a float.
    void ReadLimit(const CGameParameters* parameters);

    bool IsStopped() const { return m_bStopped; }
    f64 GetElapsed() const { return m_dElapsed; }
    f64 GetLimit() const { return m_dLimit; }
    void SetLimit(f64 seconds) { m_dLimit = seconds; }

private:
    f64 m_dElapsed = 0.0;
    bool m_bStopped = true;
    Clock::time_point m_last = Clock::now();
    f64 m_dLimit = f64(FLT_MAX);
};

class CQBTVPremiumShowsMenu : public CMenu {
    ENGINE_TYPE(CQBTVPremiumShowsMenu)
public:
    static constexpr f32 kNoDelay = FLT_MAX;
    enum EEntryState : i32 {
        kIdle = 0,
        kValidating = 1,
        kAwaitingReward = 2,
        kQualified = 3,
        kQualifiedShown = 4,
        kSkipShort = 6,
    };

    CQBTVPremiumShowsMenu();
    ~CQBTVPremiumShowsMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void CreateRenderMember() override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void RefreshShowState();
    void UpdateRequirementText();
    void ApplyInitialHighlight(i32 player);
    void SetEntryState(i32 state);
    void OnInventoryUpdated();
    void OnBankBalanceUpdated();
    void OnSkipUnlockNotification(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnlineError(u32 context, u32 kind, u32 reserved, uptr value);

    // The show's derived values, from its record now.
    bool IsReady() const;
    u32 CountUnmet() const;
    bool CanPlayMore() const;
    bool IsEnterable() const;
    u32 GetSkipPrice() const;
    // The SKU text of the skip purchase; null when nothing is unmet.
    const char* GetSkipSku() const;

    CPremiumShowData* GetShowData() const { return m_pShowData; }
    // For the entry flow: the processing dialog shows once the delay runs out.
    void SetProcessingDialogDelay(f32 seconds) { m_fProcessingDialogDelay = seconds; }
    void SetValidatingDialog(u32 ticket) { m_uValidatingDialogId = ticket; }
    void SetQuestionDialog(u32 ticket) { m_uQuestionDialogId = ticket; }

    i32 m_ePendingStart = 0;
    i32 m_ePurchaseStep = 0;
    u32 m_uPurchasePrice = 0;
    bool m_bInitialHighlightDone = false;
    u32 m_uProcessingDialogId = 0;  // dialog tickets; 0 none
    u32 m_uValidatingDialogId = 0;
    f32 m_fProcessingDialogDelay = kNoDelay;
    u32 m_uSelectedOption = 0;
    std::vector<Pointer<SqlRequest>> m_PendingStatements;
    u32 m_uQuestionDialogId = 0;
    i32 m_eEntryState = kIdle;
    bool m_bQualified = false;
    CValidationTimer m_ValidationTimer;

private:
    void OnParameters(CGameParameters* parameters);
    // The record's requirement count, capped to what it can hold.
    u32 RequirementCount() const;
    bool IsRequirementMet(u32 i) const;
    void CloseOwnDialog(u32& ticket);

    InventoryUpdatedCallback m_inventoryCallback;
    BankBalanceUpdatedCallback m_bankBalanceCallback;
    CPremiumShowData* m_pShowData = nullptr;
    CGameParameters* m_pListeningTo = nullptr;
    bool m_bSkipUnlockSubscribed = false;
};
