#pragma once

// libcurl's process-wide set-up, shared by every HTTP user in storage.
namespace CurlGlobal {
// Safe to call from any thread, any number of times.
void EnsureReady();
}  // namespace CurlGlobal
