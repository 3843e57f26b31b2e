#pragma once
// The welcome screen of the channel mode (the menu system "QBTV Welcome"):
// shown once per run, it may lead into the programme guide through a
// promotion menu and tells the player when a customisation was reset to
// its default. One lives in the channel session state, which loads it when
// the channel UI starts and updates it every frame. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/menus/menu.h"

class CGameUI;
class CMenuSystem;
class CQBTVGuideState;

// A promotion of the welcome screen; its guide target (-1 none) and menu
// names make the guide path that closing the welcome screen opens.
class CQBTVPromoMenu : public CMenu {
    ENGINE_TYPE(CQBTVPromoMenu)
public:
    static constexpr u32 kMaxPath = 3;
    i32 GetGuideTarget() const { return m_iGuideTarget; }
    void SetGuideTarget(i32 target) { m_iGuideTarget = target; }
    u32 GetPathLength() const { return m_uPath; }
    const char* GetPathName(u32 i) const { return i < m_uPath ? m_aszPath[i].c_str() : ""; }
    void AddPathName(const char* name);

private:
    i32 m_iGuideTarget = -1;
    CFixedString<64> m_aszPath[kMaxPath];
    u32 m_uPath = 0;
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
