#pragma once
// Fills the core's platform hook table with the shell's answers: the user's
// languages, the interface idiom, the external screen, text entry, the native
// file system's readiness and the render system's per-frame hooks.
namespace Platform {
void InstallShellHooks();
void RemoveShellHooks();
}  // namespace Platform
