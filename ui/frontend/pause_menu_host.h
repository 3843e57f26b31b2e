#pragma once
// The "GamePause" menu system behind the pause controller: loaded from its
// definition file, fed by the front end's controller input, one stack per
// menu port. The game UI that shows the pushed menu systems is reached
// through the hooks; without one they do nothing.
#include "core/base/types.h"
#include "game/session/pause_controller.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/menus/menu_system.h"

class CGameUI;

class CPauseMenuHost : public IPauseHost {
public:
    static constexpr const char* kSystemName = "GamePause";

    CPauseMenuHost() = default;
    ~CPauseMenuHost() override;
    CPauseMenuHost(const CPauseMenuHost&) = delete;
    CPauseMenuHost& operator=(const CPauseMenuHost&) = delete;

    bool LoadMenuSystem(const char* file) override;
    void UnloadMenuSystem() override;
    const char* GetCurrentMenu(u32 stack) override;
    u32 GetCurrentMenuKind(u32 stack) override;
    bool IsStackIdle(u32 stack) override;
    i32 GetStackOwnerPort(u32 stack) override;
    void SetStackOwnerPort(u32 stack, i32 port) override;
    void CloseStack(i32 port) override;
    void CloseAllMenus() override;
    void UpdateMenus(f32 step) override;
    void PushMenuSystem(u32 stack) override;
    void GoToMenu(u32 stack, const char* menu) override;
    void SetNextMenuByName(u32 stack, const char* menu, i32 port, u32 value) override;
    void SetLeaveRequested(u32 stack) override;
    void GivePauseMenuSetlistData(const char* menu, u32 trackCount) override;
    void ShowDifficultyConfirm(u32 stack) override;
    void RestartChannelGameMode() override;
    // The channel session's, through the song states' view of it.
    i32 GetOnAirState() override;
    // The movies the controller holds are the Flash layer's (a movie it no
    // longer has is left alone); the flag is the game data's.
    void SetHUDMovieFlag(bool on) override;
    bool IsMovieKnown(void* movie) override;
    void SetMoviePaused(void* movie, bool paused) override;
    void InvokeMovie(void* movie, const char* path, i32 argCount, bool arg) override;

    CMenuSystem* GetMenuSystem() const { return m_pSystem; }

protected:
    // The game UI that shows and updates the system: the running game's
    // container unless a derived host gives another.
    virtual CGameUI* GameUI();

private:
    CMenu* Current(u32 stack) const;

    CMenuSystem* m_pSystem = nullptr;
    CFrontEndMenuInput m_input;
};
