#pragma once
// The two directories the engine's files lie under: the application bundle
// (shipped data, read-only) and the documents directory (everything written).
// Recorded once at launch, before any engine thread runs.

namespace Platform {
constexpr unsigned kMaxDirectoryPath = 512;  // terminator included

// Each keeps at most 511 characters; a trailing slash is dropped. Null clears.
void SetBundlePath(const char* dir);
void SetDocumentsPath(const char* dir);
// Empty texts until set.
const char* GetBundlePath();
const char* GetDocumentsPath();
}  // namespace Platform
