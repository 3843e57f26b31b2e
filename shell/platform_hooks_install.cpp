/*
 * Connects the core's platform hooks to the shell by filling a table of function pointers and
 * passing it to SetShell. Some entries point straight at AppDelegate or Platform functions. The
 * others go through small adapters that convert a string type or answer false while the render
 * system or file system manager does not exist.
 */
#include "shell/platform_hooks_install.h"

#include "core/platformhooks/platform_hooks.h"
#include "render/system/render_system.h"
#include "shell/app_delegate.h"
#include "shell/platform_info.h"
#include "shell/platform_queries.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <cstring>
#include <string>

namespace {
// Leaves out untouched when index is past the last language, so a caller can count up from 0 until
// this returns false.
bool PreferredLanguage(CString& out, u32 index) {
    std::string code;
    if (!Platform::GetPreferredLanguageAt(index, code)) return false;
    out.Assign(code.c_str());
    return true;
}

// The first mount with the matching name decides the answer. The cast relies on that name alone,
// so no other filesystem type may report it.
bool NativeFileSystemReady() {
    FileSystemManager* files = FileSystemManager::Get();
    if (!files) return false;
    for (u32 i = 0; i < files->GetMountCount(); ++i) {
        IFilesystem* fs = files->GetMount(i).tFilesystem.Get();
        if (fs && std::strcmp(fs->GetName(), "NativeFileSystem") == 0)
            return static_cast<CNativeFilesystem*>(fs)->IsReady() != 0;
    }
    return false;
}

// The hook the game registers for its scenes: nothing to do per frame here.
struct SRenderHook {
    void Frame() {}
};
// The callback refers to this object by address, so it has static lifetime. Adding and removing
// must name the same object and method.
SRenderHook g_renderHook;

bool AddRenderHook() {
    CRenderSystem* render = CRenderSystem::Get();
    if (!render) return false;
    render->AddFrameCallback(Delegate<void()>(&g_renderHook, &SRenderHook::Frame));
    return true;
}

bool RemoveRenderHook() {
    CRenderSystem* render = CRenderSystem::Get();
    if (!render) return false;
    render->RemoveFrameCallback(Delegate<void()>(&g_renderHook, &SRenderHook::Frame));
    return true;
}
}  // namespace

namespace Platform {
void InstallShellHooks() {
    SPlatformShell shell;
    shell.getPreferredLanguage = &PreferredLanguage;
    shell.getUserInterfaceIdiom = &Platform::GetUserInterfaceIdiom;
    shell.isExternalDisplayActive = &AppDelegate::IsExternalDisplayActive;
    shell.requestTextEntry = &AppDelegate::RequestTextEntry;
    shell.isTextEntryActive = &AppDelegate::IsTextEntryActive;
    shell.isTextEntryValid = &AppDelegate::IsTextEntryValid;
    shell.getTextEntryText = &AppDelegate::GetTextEntryText;
    shell.isNativeFileSystemReady = &NativeFileSystemReady;
    shell.registerRenderHook = &AddRenderHook;
    shell.unregisterRenderHook = &RemoveRenderHook;
    shell.openURL = &Platform::OpenURL;
    shell.isNothingPresented = &AppDelegate::IsNoViewControllerPresented;
    SetShell(shell);
}

// The render hook is unregistered while the shell's table is still installed; the empty table
// replaces it afterwards.
void RemoveShellHooks() {
    UnregisterRenderHook();
    SetShell(SPlatformShell{});
}
}  // namespace Platform
