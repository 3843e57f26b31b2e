/*
 * Resolves an asset name in up to two tries, prefixed and then as given, and answers null without
 * a manager or a name. One lookup yields the asset record, the other the resource. The
 * registration holder queues an add when built and a remove when destroyed.
 */
#include "render/asset/asset_lookup.h"

#include "core/commit/context_table.h"
#include "storage/asset/asset_manager.h"

namespace AssetLookup {
Pointer<CAsset> FindRecord(const char* name, bool create, bool prefix) {
    CAssetManager* m = CAssetManager::Get();
    if (!m || !name) return Pointer<CAsset>();
    Pointer<CAsset> record;
    if (prefix) {
        CFixedString<260> path;
        m->GetPathPrefix(path);
        if (!path.IsEmpty()) {
            std::string joined = std::string(path.c_str()) + name;
            for (char& c : joined)
                if (c == '\\') c = '/';
            if (m->FindAsset(joined.c_str(), create, &record)) return record;
            // Drops whatever the failed prefixed try left, so the plain lookup starts from null.
            record = Pointer<CAsset>();
        }
    }
    m->FindAsset(name, create, &record);
    return record;
}

Pointer<IResource> Find(const char* name, bool create, bool prefix) {
    CAssetManager* m = CAssetManager::Get();
    if (!m || !name) return Pointer<IResource>();
    if (prefix) {
        CFixedString<260> path;
        m->GetPathPrefix(path);
        if (!path.IsEmpty()) {
            std::string joined = std::string(path.c_str()) + name;
            for (char& c : joined)
                if (c == '\\') c = '/';
            if (Pointer<IResource> r = m->FindAsset(joined.c_str(), create)) return r;
        }
    }
    return m->FindAsset(name, create);
}

std::string FilePath(const char* path) {
    std::string file(path ? path : "");
    const size_t dot = file.rfind('.');
    // The search starts at the last dot, so an earlier '?' stays: "a?b/c.msb?x" becomes
    // "a?b/c.msb".
    const size_t query = file.find('?', dot == std::string::npos ? 0 : dot);
    if (query != std::string::npos)
        file.resize(query);
    return file;
}
}  // namespace AssetLookup

// The table is looked up once and kept, so the remove goes to the table that took the add.
CFlipRegistration::CFlipRegistration(ICommitManager* manager) : m_pManager(manager), m_pTable(ContextTable::Get()) {
    if (m_pTable)
        m_pTable->QueueAdd(m_pManager);
}

CFlipRegistration::~CFlipRegistration() {
    if (m_pTable)
        m_pTable->QueueRemove(m_pManager);
}
