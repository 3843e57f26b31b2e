#pragma once
// The channel-mode page of one premium show: its background, either its
// playlist (once the player may enter) or its entry requirements, the show
// option and one option per requirement song. Qualification is worked out
// afresh from the show's record each time it is needed. Game thread only.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "game/session/event_callback.h"
#include "ui/menus/menu.h"

#include <atomic>
#include <cfloat>
#include <chrono>
#include <vector>

class CGameParameters;
class CPremiumShowData;
class CPremiumShowDataManager;
class CDialogRequest;
class CEntryRequirementMenuOption;
class CMenuOption;
class CPlayer;
class IInventory;
class SqlRequest;
class SqlStatement;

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
    // The same as the shop's number; -1 when nothing is unmet or the text
    // is not a number.
    i32 GetSkipSkuId() const;
    // The skips the player owns (never negative).
    u32 GetOwnedSkips() const;

    // ---- the entry and payment flow ----
    static constexpr u32 kBuySkipsOption = 0x10000;
    static constexpr u32 kPlaySongOption = 0x10000;
    static constexpr u32 kSkipItemType = 12;  // the shop's skip items
    static constexpr f32 kProcessingDelay = 0.3f;
    static constexpr i32 kStartWaiting = 2;  // m_ePendingStart
    static constexpr i32 kChangingChannelState = 10;
    enum EPurchaseStep : i32 { kNoPurchase = 0, kAtVantaCashShop = 2, kPurchaseQueued = 3 };
    static constexpr const char* kSkipConsumption =
        "UPDATE Inventory SET Quantity = Quantity - @quantity Where ItemId = @itemId ";

    // The option handlers (stack: the acting player's menu stack).
    void SelectPremiumShow(i32 stack);
    void SelectRequirementSong(i32 optionIndex, CMenuOption* option, i32 stack);
    // Run by Update while the show is ready: the reward request once the
    // show can be entered, and the qualified view once it is answered.
    void RequestPremiumShowReward(i32 stack);
    void ProceedToPremiumShow(i32 stack);
    void PurchaseSkips(i32 playerIndex, u32 price);
    // The game's on-demand start details for the selected option.
    void PrepareOnDemandRequest();
    void ContinuePremiumShow(i32 stack);
    void StartOnDemandPlay();
    void ShowAlreadyQualifiedDialog(i32 stack, bool allMet);
    void ShowPlaySongDialog(i32 stack, IInventory* inventory, CEntryRequirementMenuOption* option);
    void ShowDifficultyDialog(i32 stack);

    // Dialog answers: the answered request and the chosen option id.
    void OnBuySkipsAnswer(CDialogRequest* request, u32 option);
    void OnShopUnavailableAnswer(CDialogRequest* request, u32 option);
    void OnTooManyPlayersAnswer(CDialogRequest* request, u32 option);
    void OnPlaySongAnswer(CDialogRequest* request, u32 option);
    void OnInsufficientTokensAnswer(CDialogRequest* request, u32 option);
    void OnDifficultyAnswer(CDialogRequest* request, u32 option);

    // The skip consumption's statement: bound on the database worker,
    // completed on the game thread.
    void BindSkipConsumption(SqlStatement* statement);
    void OnSkipConsumptionDone();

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
    // The player on the stack's input port, or null.
    CPlayer* StackPlayer(i32 stack) const;
    i32 StackPort(i32 stack) const;
    // Makes the named transition the stack's pending one.
    void StartTransition(const char* name, i32 stack);
    // Shows it and returns its ticket (0 when it was not shown).
    u32 Show(CDialogRequest& request);
    // Closes the dialog shown to the player (the head of its queue) and
    // returns its ticket, 0 when there was none.
    static u32 CloseCurrentDialog(i32 player);
    // The queued purchase's dialogs: the processing one goes when shown,
    // the delay stops.
    void DropProcessingDialog();
    // The time left until the end of the game's selected show, as text.
    static void TimeLeftText(CString& out);
    // Proceeding for a player on its own (2b or 2c of the proceed step).
    void EnterOrContinue(i32 stack);
    // The player plays the prepared start (the shared steps of starting).
    CPlayer* BeginPlay(bool announce);
    // Requirement-progress values below the tier (or never met).
    u32 CountUnmetProgress() const;
    // What the skip consumption binds, published for the database worker.
    void PublishConsumption();
    // The record's requirement count, capped to what it can hold.
    u32 RequirementCount() const;
    bool IsRequirementMet(u32 i) const;
    void CloseOwnDialog(u32& ticket);

    InventoryUpdatedCallback m_inventoryCallback;
    BankBalanceUpdatedCallback m_bankBalanceCallback;
    CPremiumShowData* m_pShowData = nullptr;
    CGameParameters* m_pListeningTo = nullptr;
    bool m_bSkipUnlockSubscribed = false;
    // A balance came back from the vanta cash shop while the show was not
    // ready: the purchase waits for its data.
    bool m_bBalanceDecisionPending = false;
    // Written on the game thread, read by the consumption's bind.
    std::atomic<i32> m_iBindQuantity{0};
    std::atomic<i32> m_iBindItemId{-1};
    // The show's requirement songs when its data was last ready.
    u32 m_uRequirementsSeen = 0;
};
