#pragma once
// The licence agreement menus: one a step of the first-run set-up, one
// shown on its own when a newer agreement must be agreed to. Both load the
// agreement string table of the game language while they are entered, show
// its text in the movie's scrolling panel, scroll it with up and down,
// store the agreed version on "Accept" and ask before a decline. The text
// keys and the version come from the menu that leads here (from its
// downloaded agreement document). Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/frontend/eula_document.h"
#include "ui/frontend/onboarding_menu.h"
#include "ui/menus/menu.h"

class CDialogRequest;

// What both agreement menus hold and do.
struct SEulaAgreement {
    static constexpr const char* kTablePathFormat = "UI/EULA/eula_%s.lie";
    static constexpr const char* kDefaultTextKey = "STR_EULA";
    static constexpr u32 kDeclineOk = 0x10000;
    static constexpr u32 kDeclineCancel = 0x20000;

    // The path of the agreement table loaded while the menu is entered.
    CFixedString<128> tablePath;
    // Keys into the leading menu's document, not owned; null text key
    // means "STR_EULA", null extra key none.
    const char* textKey = nullptr;
    const char* extraTextKey = nullptr;
    u32 version = 0;

    // The language code of a game language id ("en" for any other).
    static const char* LanguageCode(u32 languageId);
    // Builds the path for the game language and loads the table.
    void LoadTable();
    void UnloadTable();
    // The agreement text: the text, then "\n\n" and the extra text when set.
    CHeapString ComposeText() const;
};

// The leading menus fill an agreement menu through this.
class CEulaTextSlot : public IEulaTextHolder {
public:
    explicit CEulaTextSlot(SEulaAgreement& agreement) : m_agreement(agreement) {}
    void SetEulaTextKey(const char* key) override { m_agreement.textKey = key; }
    void SetEulaExtraTextKey(const char* key) override { m_agreement.extraTextKey = key; }
    void SetEulaVersion(u32 version) override { m_agreement.version = version; }
    const char* GetEulaTextKey() const override { return m_agreement.textKey; }
    const char* GetEulaExtraTextKey() const override { return m_agreement.extraTextKey; }
    u32 GetEulaVersion() const override { return m_agreement.version; }

private:
    SEulaAgreement& m_agreement;
};

// The set-up step ("OnboardingEULAMenu").
class COnboardingEULAMenu : public COnboardingMenu, public CEulaTextSlot {
    ENGINE_TYPE(COnboardingEULAMenu)
public:
    COnboardingEULAMenu() : CEulaTextSlot(agreement) {}
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void ShowDeclineDialog(i32 player);
    // "STR_OK" goes back one menu; anything else stays.
    void OnDeclineResult(CDialogRequest* request, u32 result);

    SEulaAgreement agreement;
};

// The agreement on its own ("StandaloneEULAMenu").
class CStandaloneEULAMenu : public CMenu, public CEulaTextSlot {
    ENGINE_TYPE(CStandaloneEULAMenu)
public:
    CStandaloneEULAMenu() : CEulaTextSlot(agreement) {}
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void PlayIntro(CMenu* fromMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void ShowDeclineDialog(i32 player);
    // The player stays on the agreement whatever the answer: it is left
    // only through "Accept".
    void OnDeclineResult(CDialogRequest* request, u32 result);

    SEulaAgreement agreement;
};
