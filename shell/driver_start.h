#pragma once
// What the engine's shutdown waits for before its heaps go: the GL driver's
// start-up thread, which uses them while the launch runs beside it.
namespace ShellDriver {
void WaitForStart();
}  // namespace ShellDriver
