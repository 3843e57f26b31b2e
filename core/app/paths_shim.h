#pragma once
// Stand-in for the platform's data directories until the platform paths land.
#include <string>

namespace Platform {
void SetBundleDirectory(const char* path);
void SetDocumentsDirectory(const char* path);
const char* GetBundleDirectory();
const char* GetDocumentsDirectory();
}  // namespace Platform
