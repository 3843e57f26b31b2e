#pragma once
// A menu system: the menus of one flow (front end, pause, results, a
// channel flow) read from one definition file and the menu files it names,
// a menu stack per player, the input sources navigation comes from, and the
// navigation codes that are enabled. The owner calls Update and Render each
// frame on the game thread.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "game/session/menu_system_runner.h"
#include "ui/menus/menu.h"

class CMenuSystem;

// Produces navigation input; derived sources read a device.
class CMenuInputSource {
public:
    CMenuInputSource() = default;
    virtual ~CMenuInputSource() = default;
    // Reads the device for the port and fills the pending record when
    // there is an input.
    virtual void Poll(i32 port, IMenuRenderData* renderData);

    SMenuInput pending;  // code 0 when empty
};

// At most eight sources, in the order they were added.
struct SMenuInputSourceList {
    static constexpr u32 kMax = 8;
    CMenuInputSource* sources[kMax] = {};
    u32 count = 0;
};

// One player's stack of menus.
class CMenuStack {
public:
    enum EState : u32 {
        kIdle = 0,
        kIntro = 1,
        kOutro = 2,
        kEnterPending = 3,
        kCooldown = 4,
        kClosing = 5,
        kSwitching = 6,
        kClosed = 7,
    };
    static constexpr u32 kMaxEntries = 64;
    static constexpr f32 kIntroLimit = 1.0f;
    static constexpr f32 kOutroLimit = 5.0f;
    static constexpr f32 kCooldownTime = 0.1f;
    static constexpr i32 kPortAll = -1;   // ports 0 to 7 in turn
    static constexpr i32 kPortNone = -2;  // nothing is polled

    CMenuStack();
    virtual ~CMenuStack();
    CMenuStack(const CMenuStack&) = delete;
    CMenuStack& operator=(const CMenuStack&) = delete;

    void Update(f32 dt, i32 player);
    bool IsEnterPending() const { return state == kEnterPending; }
    // The menu at the top of the entries, or null.
    CMenu* GetTopEntry() const { return depth ? entries[depth - 1] : nullptr; }

    CMenuSystem* owner = nullptr;
    SMenuReference* target = nullptr;   // owned; reused by GoToMenu and GoToMenuPath
    SMenuReference* pending = nullptr;  // null: a back
    CMenu* current = nullptr;
    u32 state = kIdle;
    i32 port = 0;
    u8 inputDisabled = 0;
    u8 noCooldown = 0;
    f32 cooldownTimer = 0.0f;
    f32 introTimer = 0.0f;
    f32 outroTimer = 0.0f;
    CMenu* entries[kMaxEntries] = {};
    u32 depth = 0;
    // The menu below an overlay that closes with it after GoToMenu emptied
    // the entries; null otherwise.
    CMenu* closingLower = nullptr;

    // Pending := null; with menus to go back to, the current menu leaves
    // for the top entry (outro), with the code as its audio feedback.
    void GoBack(i32 code, i32 player);

private:
    // The lower menu an overlay closes with.
    CMenu* LowerMenu() const;
    // Polls the sources on the stack's port(s); true with a record taken.
    bool TakeInput(SMenuInput& record, i32 player);
    // Turns pointer codes into navigation; true for a touch input.
    bool Translate(SMenuInput& record, i32 player);
    void UpdateIdle(i32 player);
};

// Also the face the menu-system gameponent runs.
class CMenuSystem : public IObject, public IMenuSystemRunner {
    ENGINE_TYPE(CMenuSystem)
public:
    static constexpr u32 kMaxMenus = 64;
    static constexpr u32 kMaxMenuFiles = 64;

    CMenuSystem();
    // Closes every stack, then destroys the menus.
    ~CMenuSystem() override;
    CMenuSystem(const CMenuSystem&) = delete;
    CMenuSystem& operator=(const CMenuSystem&) = delete;

    // The system a definition file describes, with its menus read and
    // bound; null when the file is missing or holds no menu system.
    static CMenuSystem* LoadFromFile(const char* path);

    void Update(f32 dt) override;
    void Render() override;
    void GoToMenu(const char* menuId, i32 player);
    void GoToMenu(HashName menuId, i32 player);
    // path: menu IDs, null-terminated.
    void GoToMenuPath(const char* const* path, i32 player);
    void Back(i32 player);
    void Close(i32 player);
    void CloseAll();
    void SetPendingTransition(const char* transitionName, bool pushFlag, i32 player);
    // Idle, cooling down or closed.
    bool IsStackSettled(i32 player) const;
    void SetInputDisabled(bool disabled);
    void EnableCode(i32 code);
    void EnableAllCodes();
    void DisableAllCodes();
    // The names the movies' input restriction uses.
    void EnableAllInput() { EnableAllCodes(); }
    void DisableAllInput() { DisableAllCodes(); }
    void EnableInputCode(i32 code) { EnableCode(code); }
    bool IsCodeEnabled(u32 code) const { return code < SMenuInput::kCodeCount && enabledCodes[code]; }

    static void AddInputSource(SMenuInputSourceList& list, CMenuInputSource* source);
    static void RemoveInputSource(SMenuInputSourceList& list, CMenuInputSource* source);
    void AddInputSource(CMenuInputSource* source) { AddInputSource(inputSources, source); }
    void RemoveInputSource(CMenuInputSource* source) { RemoveInputSource(inputSources, source); }

    // The first menu whose ID hash is name, or null.
    CMenu* FindMenu(HashName name) const;
    // Takes the menu (its owner becomes this system); false, and the menu
    // is destroyed, when 64 are held.
    bool AddMenu(CMenu* menu);
    u32 GetMenuCount() const { return menuCount; }
    CMenu* GetMenu(u32 index) const { return index < menuCount && index < kMaxMenus ? menus[index] : nullptr; }
    CMenuStack& GetStack(i32 player) { return stacks[player]; }
    const CMenuStack& GetStack(i32 player) const { return stacks[player]; }

    CMenuStack stacks[kMenuPlayers];
    CMenu* menus[kMaxMenus] = {};
    u32 menuCount = 0;
    // "Menus": paths into the parsed definition file, valid while it is read.
    const char* menuFiles[kMaxMenuFiles] = {};
    u32 menuFileCount = 0;
    SMenuInputSourceList inputSources;
    bool enabledCodes[SMenuInput::kCodeCount] = {};
};

// Whether a player has a dialog queued or shown: a stack reads no input for
// that player while either holds. Answered by the dialog manager.
namespace MenuDialogs {
bool HasQueuedDialog(i32 player);
bool HasShownDialog(i32 player);
}  // namespace MenuDialogs
