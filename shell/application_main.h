#pragma once
// The application loop on Linux: builds the window system (SDL2 windows when
// there is a display and headless was not asked for, else the headless one),
// launches the application delegate and ticks its display link once per
// display refresh until the engine has finished.
namespace Platform {
// The process's exit status: 0 once the engine has finished, 1 when a
// callback is missing.
int RunApplicationMain(bool headless);
}  // namespace Platform
