#pragma once
// The application callback table: set once by the program entry, read by
// the application loop (and later by the shell and the input subsystem).
#include "core/base/types.h"

namespace Platform {
using InitialiseCallback = void (*)();
using StartCallback = void (*)();
using FinishedCallback = u32 (*)();  // 1 once the engine has finished
using TranslateCallback = const char* (*)(const char* key);

void SetInitialiseCallback(InitialiseCallback callback);
void SetStartCallback(StartCallback callback);
void SetFinishedCallback(FinishedCallback callback);
void SetTranslateCallback(TranslateCallback callback);

InitialiseCallback GetInitialiseCallback();
StartCallback GetStartCallback();
FinishedCallback GetFinishedCallback();
TranslateCallback GetTranslateCallback();

// When set, the launch runs the initialise and start callbacks on a thread
// of their own while the shell makes its windows and GL contexts, instead
// of in the first tick; the engine's threads wait for the contexts
// (AppDelegate::WaitForGLContexts). The program sets it.
void SetOverlappedLaunch(bool overlapped);
bool IsOverlappedLaunch();
}  // namespace Platform
