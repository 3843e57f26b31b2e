#pragma once
// The screen that waits for a Bluetooth guitar ("SearchForGuitars"). Before
// the player goes on it makes sure that the player is signed in to the
// platform and that this build is still accepted online (else it ends only
// by sending the player to the store page), that the player is online with
// the save game loaded, and that the current licence agreement is agreed
// to, fetching the agreement document and opening the stand-alone
// agreement first when it is not. Selecting an option (the touch screen,
// without a guitar) counts as a found guitar. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/frontend/eula_document.h"
#include "ui/frontend/sign_in_prompt.h"
#include "ui/menus/menu.h"

class CDialogRequest;
class CGame;

// What the menu needs of the layers above it (the online layer, the channel
// mode and the shell), installed by the composition root. Without it the
// player is never signed in, so the menu waits behind its no-network dialog.
class ISearchForGuitarsServices {
public:
    virtual ~ISearchForGuitarsServices() = default;
    // The platform processor reports a signed-in player.
    virtual bool IsPlatformSignedIn() = 0;
    // The channel availability check's reason (10: a newer game is needed).
    virtual u32 GetChannelAvailabilityReason() = 0;
    // Asks the system to open the game's store page.
    virtual void OpenStorePage() = 0;
};

namespace SearchForGuitarsMenus {
void Install(ISearchForGuitarsServices* services);
ISearchForGuitarsServices* Get();
}  // namespace SearchForGuitarsMenus

// The sign-in and version check run before anything else of the menu.
struct SOnlineVersionCheck {
    enum EState : u32 {
        kStart = 0,
        kWaitingForNetwork = 1,
        kCheckingVersion = 2,
        kUpdateRequired = 3,
        kStorePageOpened = 5,
        kPassed = 6,
    };
    static constexpr u32 kReasonUpdateRequired = 10;
    static constexpr u32 kUpdateOption = 1;

    u32 state = kStart;
    // The ticket of the dialog the check shows; 0 when none.
    u32 dialog = 0;
    CFixedString<128> extraText;
    CFixedString<128> secondText;
};

class CSearchForGuitarsMenu : public CMenu {
    ENGINE_TYPE(CSearchForGuitarsMenu)
public:
    enum EAgreementPhase : u32 { kAgreementStart = 0, kAgreementFallback = 1, kDownloading = 2, kDownloaded = 3 };
    static constexpr const char* kDefaultNextMenu = "GuitarPairingMenu";
    static constexpr const char* kAgreementMenu = "StandaloneEULAMenu";
    // The version the agreement menu stores when no document could be had.
    static constexpr u32 kFallbackVersion = 2;
    static constexpr u32 kFrontEndTarget = 15;

    CSearchForGuitarsMenu();
    ~CSearchForGuitarsMenu() override;

    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    // Does what a found guitar does; the base selection is not run.
    void OnOptionSelected(i32 index, i32 player) override;

    void OnGuitarFound(u32 context, u32 kind, u32 reserved, uptr value);
    // One step of the online and version check.
    void CheckOnlineAndVersion(SOnlineVersionCheck& check, i32 player);
    // The update dialog's answer, whatever it is: the store page opens and
    // the menu never moves on again.
    void OpenStorePage(CDialogRequest* request, u32 chosen);

    u32 GetFoundState() const { return m_uFound; }
    const SOnlineVersionCheck& GetCheck() const { return m_tCheck; }
    u32 GetAgreementPhase() const { return m_uAgreementPhase; }
    bool IsAgreementPending() const { return m_bAgreementPending; }
    CSignInPrompt& GetSignInPrompt() { return m_tSignIn; }
    CEulaDocument& GetAgreementDocument() { return m_tAgreement; }

    // The transition taken once everything is done (not owned).
    const char* nextMenuName = kDefaultNextMenu;

protected:
    // The game whose save game, users and settings the menu uses: the front
    // end's game.
    virtual CGame* Game();

private:
    void RunAgreementPhase(i32 player);
    // The registered stand-alone agreement menu, or null.
    CMenu* FindAgreementMenu() const;
    void StartTransition(i32 player, const char* name, bool push);
    void Listen(bool on);

    u32 m_uFound = 0;
    CSignInPrompt m_tSignIn;
    SOnlineVersionCheck m_tCheck;
    CEulaDocument m_tAgreement;
    u32 m_uAgreementPhase = kAgreementStart;
    bool m_bAgreementPending = false;
    bool m_bListening = false;
    // The player the guitar-found event acts for: the one who entered.
    i32 m_iPlayer = 0;
};
