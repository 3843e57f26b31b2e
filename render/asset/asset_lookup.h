#pragma once
// What the typed lookups of loaded render assets share: the asset
// manager's path prefix joined to the name first (backslashes turned into
// slashes), then the name itself; and the file a path names.
#include "core/resource/resource.h"
#include "storage/asset/asset.h"

#include <string>

namespace AssetLookup {
// The first asset data found; create asks the manager to make (and so load)
// a missing asset.
Pointer<IResource> Find(const char* name, bool create, bool prefix = true);
// The asset record the same steps find (null when none).
Pointer<CAsset> FindRecord(const char* name, bool create, bool prefix = true);
// The path without a query after its extension.
std::string FilePath(const char* path);
}  // namespace AssetLookup

// Registers a double-buffered object with the frame-flip registry for the
// holder's lifetime (when the registry exists).
class CFlipRegistration {
public:
    explicit CFlipRegistration(class ICommitManager* manager);
    ~CFlipRegistration();
    CFlipRegistration(const CFlipRegistration&) = delete;
    CFlipRegistration& operator=(const CFlipRegistration&) = delete;

private:
    class ICommitManager* m_pManager;
    class ContextTable* m_pTable;
};
