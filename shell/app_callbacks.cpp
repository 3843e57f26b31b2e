/*
 * Keeps the program's callbacks and launch flag in separate atomics, so threads set and read them
 * without a lock. A getter returns null until its setter has run, so callers test the pointer
 * first.
 */
#include "shell/app_callbacks.h"

#include <atomic>

namespace {
std::atomic<Platform::InitialiseCallback> g_initialise{nullptr};
std::atomic<Platform::StartCallback> g_start{nullptr};
std::atomic<Platform::FinishedCallback> g_finished{nullptr};
std::atomic<Platform::TranslateCallback> g_translate{nullptr};
std::atomic<bool> g_overlapped{false};
}  // namespace

namespace Platform {
void SetInitialiseCallback(InitialiseCallback callback) { g_initialise.store(callback); }
void SetStartCallback(StartCallback callback) { g_start.store(callback); }
void SetFinishedCallback(FinishedCallback callback) { g_finished.store(callback); }
void SetTranslateCallback(TranslateCallback callback) { g_translate.store(callback); }

InitialiseCallback GetInitialiseCallback() { return g_initialise.load(); }
StartCallback GetStartCallback() { return g_start.load(); }
FinishedCallback GetFinishedCallback() { return g_finished.load(); }
TranslateCallback GetTranslateCallback() { return g_translate.load(); }
// Must be set before AppDelegate::BeginEngineLaunch reads it; that launch overlaps only if the
// initialise and start callbacks are set by then too.
void SetOverlappedLaunch(bool overlapped) { g_overlapped.store(overlapped); }
bool IsOverlappedLaunch() { return g_overlapped.load(); }
}  // namespace Platform
