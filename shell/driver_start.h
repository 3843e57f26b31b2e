#pragma once
// What the engine's shutdown waits for before its heaps go: the shell's
// launch, which uses them while the engine's start runs beside it.
namespace ShellDriver {
void WaitForStart();
}  // namespace ShellDriver
