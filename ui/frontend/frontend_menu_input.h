#pragma once
// The front end's menu input sources: the controller source reads the
// polled player's "UIControlMap" (after the touch regions' menu pass), and
// the onboarding source takes the codes the channel-mode onboarding script
// requests by event.
#include "core/base/types.h"
#include "game/services/game_transitions.h"
#include "ui/menus/menu_system.h"

// Also the game's dialog input source: the game makes one for its dialogs.
class CFrontEndMenuInput : public CMenuInputSource, public IDialogInputSource {
public:
    // Control map entries and the codes they give, in the order they are
    // tested; with lefty flip, select, back and the third action are read
    // from the mirrored entries 7, 8 and 9.
    struct SEntry {
        u32 right, lefty, code;
    };
    static constexpr u32 kEntries = 8;
    static const SEntry kEntryCodes[kEntries];

    // The touch regions' menu pass: writes a code into the record when a
    // region of the port's player was touched. Installed by the registry.
    using TouchPassFn = void (*)(SMenuInput& record, IMenuRenderData* renderData, i32 port);
    static void SetTouchPass(TouchPassFn pass);

    CFrontEndMenuInput() = default;
    ~CFrontEndMenuInput() override = default;

    void Poll(i32 port, IMenuRenderData* renderData) override;

    // Makes the game's dialog input source one of these.
    static void InstallAsDialogInputSource();
};

// Driven by script: EVENT_ONBOARDING_UI_INPUT_REQUESTED leaves its code
// pending; polling reads no device.
class COnboardingMenuInput : public CMenuInputSource {
public:
    COnboardingMenuInput();
    ~COnboardingMenuInput() override;
    COnboardingMenuInput(const COnboardingMenuInput&) = delete;
    COnboardingMenuInput& operator=(const COnboardingMenuInput&) = delete;

    void Poll(i32 port, IMenuRenderData* renderData) override;

private:
    void OnInputRequested(u32 context, u32 kind, u32 reserved, uptr payload);
    bool m_bSubscribed = false;
};
// The channel tour hands this source to the guide's and the dialogs' menus.
using COnboardingInputSource = COnboardingMenuInput;
