#pragma once
// The one object that runs the front end as a whole: it loads and unloads
// the "FrontEnd" menu system, moves between the front-end states
// "Inactive", "Enter", "FrontEnd" and "Exit", keeps the set list or track
// last selected, feeds the front-end
// particle scene's time constants, shows the primary-guitar warning and
// turns network-quality changes into on-screen messages. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "ui/flash/flash_option_click_input.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/frontend/frontend_particles.h"
#include "ui/frontend/ui_state_stack.h"

class CDialogRequest;
class CGame;
class CGameUI;
class CMenuSystem;

// A programme-information record of the front end (the data binders add
// and read them); the controller only destroys them.
class CFrontEndProgrammeRecord {
public:
    virtual ~CFrontEndProgrammeRecord() = default;
};

// Payload of "EVENT_NETWORK_QUALITY_CHANGED".
class CEventDataNetworkQualityChanged : public IObject {
    ENGINE_TYPE(CEventDataNetworkQualityChanged)
public:
    i32 m_iConnectionType = 0;
    i32 m_iSignalQuality = 0;
};

// Payload of "EVENT_PRIMARY_GUITAR_NOTIFICATION_REQUIRED".
class CEventDataPrimaryGuitarNotification : public IObject {
    ENGINE_TYPE(CEventDataPrimaryGuitarNotification)
public:
    i32 m_iReason = 0;
};

class CFrontEndController {
public:
    enum EState : i32 { kInactive = 0, kEnter = 1, kFrontEnd = 2, kExit = 3, kStateCount = 4 };
    static constexpr const char* kStateNames[kStateCount] = {"Inactive", "Enter", "FrontEnd", "Exit"};
    static constexpr const char* kMenuSystemName = "FrontEnd";
    static constexpr u32 kMaxProgrammeRecords = 4;
    static constexpr u32 kWarningPriority = 102;
    static constexpr f32 kParticleFieldOfView = 1.0f;
    static constexpr f32 kParticleNear = 0.1f;
    static constexpr f32 kParticleFar = 500.0f;

    // The one controller: made on first use, gone with Destroy.
    static CFrontEndController& Get();
    static CFrontEndController* Find();
    static void Destroy();

    CFrontEndController();
    virtual ~CFrontEndController();
    CFrontEndController(const CFrontEndController&) = delete;
    CFrontEndController& operator=(const CFrontEndController&) = delete;

    void Initialise();
    void Shutdown();
    void LoadFrontEnd();
    void UnloadFrontEnd();
    void SetState(i32 stateIndex);
    // A menu leaves the front end for play: the screen fades to black and
    // the "Exit" state is requested of the running front end; an exit kind
    // of -1 keeps the one set.
    static void FadeOutAndExit(f32 fadeSeconds, f32 fadeDelay, i32 exitKind);
    void Update(f32 deltaSeconds);
    void Render();
    // The game UI's answer (its dynamic content); false without one.
    bool ShouldShowWallet();
    bool IsEnabled() const { return true; }

    // The front-end definition file for the display in use.
    static const char* ChooseDefinitionFile(bool externalDisplay, i32 idiom);

    bool IsInitialised() const { return m_bInitialised; }
    i32 GetCurrentStateIndex() const { return m_iCurrentState; }
    const CUIStateStack& GetStateStack() const { return m_stack; }
    CMenuSystem* GetMenuSystem() const { return m_pMenuSystem; }
    CFrontEndMenuInput& GetMenuInput() { return m_menuInput; }
    CFlashOptionClickInput* GetOptionClickInput() const { return m_pOptionClick; }
    const char* GetSelectedSetlistName() const { return m_szSetlistName.c_str(); }
    const char* GetSelectedTrackName() const { return m_szTrackName.c_str(); }
    u32 GetSelectedSetlistId() const { return m_uSetlistId; }
    // The channel-mode access check's state word (0 idle, 1 start
    // requested, 2 checking, above: results); a menu asks for a new check.
    void RestartChannelAccessCheck() { m_uChannelAccessCheck = 1; }
    u32 GetChannelAccessCheck() const { return m_uChannelAccessCheck; }
    CFEParticleScene* GetParticleScene() const { return m_pParticles; }
    // The primary-guitar warning's dialog on screen, 0 when none.
    u32 GetWarningDialog() const { return m_warning.dialog; }
    // Taken by the controller, which destroys them; false (destroyed) when
    // four are held.
    bool AddProgrammeRecord(CFrontEndProgrammeRecord* record);
    u32 GetProgrammeRecordCount() const { return m_uProgrammeRecords; }
    CFrontEndProgrammeRecord* GetProgrammeRecord(u32 i) const {
        return i < m_uProgrammeRecords ? m_apProgrammeRecords[i] : nullptr;
    }

    // How the front end is left (3: a set list the set-up started); read by
    // whoever takes over after the "Exit" state.
    void SetExitKind(u32 kind) { m_uExitKind = kind; }
    u32 GetExitKind() const { return m_uExitKind; }

    // The game object whose landing values and game modes the states use:
    // the running game unless a derived controller gives another.
    virtual CGame* Game();
    // The game of the front end's controller, else the running one.
    static CGame* CurrentGame();
    // A key's text for the menus: the translation by that game's tables, else
    // by the string tables (before a game runs, in tests), else the key.
    static const char* Translate(const char* key);

protected:
    // The running game's UI container, which shows the menu system.
    virtual CGameUI* GameUI();
    virtual bool IsExternalDisplayActive();
    virtual i32 GetUserInterfaceIdiom();

private:
    struct SWarning {
        u32 dialog = 0;
        void OnClosed(CDialogRequest* request, u32 result);
    };
    void QueueChange(const char* name);
    void Subscribe(bool on);
    void OnSetlistSelected(u32, u32, u32, uptr);
    void OnTrackSelected(u32, u32, u32, uptr);
    void OnNetworkQualityChanged(u32, u32, u32, uptr);
    void OnPrimaryGuitarNotification(u32, u32, u32, uptr);
    void DestroyStates();

    CUIStateStack m_stack;
    i32 m_iCurrentState = kInactive;
    CMenuSystem* m_pMenuSystem = nullptr;
    CFrontEndMenuInput m_menuInput;
    CFlashOptionClickInput* m_pOptionClick = nullptr;
    CFixedString<32> m_szSetlistName;
    CFixedString<32> m_szTrackName;
    u32 m_uSetlistId = 0;
    u32 m_uChannelAccessCheck = 0;
    CFrontEndProgrammeRecord* m_apProgrammeRecords[kMaxProgrammeRecords] = {};
    u32 m_uProgrammeRecords = 0;
    SWarning m_warning;
    CFrontEndState* m_apStates[kStateCount] = {};
    CFEParticleScene* m_pParticles = nullptr;
    u32 m_uExitKind = 0;
    bool m_bInitialised = false;
    bool m_bSubscribed = false;
    bool m_bRegistered = false;
};
