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
}  // namespace Platform
