/*
 * Keeps copies of two directory paths; null is stored as empty, and a returned pointer holds until
 * that path is set again.
 */
#include "core/app/paths_shim.h"

namespace {
std::string g_bundle;
std::string g_documents;
}  // namespace

namespace Platform {
void SetBundleDirectory(const char* path) { g_bundle = path ? path : ""; }
void SetDocumentsDirectory(const char* path) { g_documents = path ? path : ""; }
const char* GetBundleDirectory() { return g_bundle.c_str(); }
const char* GetDocumentsDirectory() { return g_documents.c_str(); }
}  // namespace Platform
