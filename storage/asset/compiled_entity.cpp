#include "storage/asset/compiled_entity.h"

#include "core/memory/mem.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_stream.h"

#include <strings.h>

#include <cstring>

namespace {

// The loaded entities and the pending requests are shared by the loading
// thread (the entity pass) and the requests' owners on other threads.
CMutex& EntityLock() {
    static CMutex s_lock;
    return s_lock;
}

CCompiledEntity* s_loaded[CCompiledEntity::kMaxLoaded];
u32 s_loadedCount = 0;

CIntrusiveList& PendingRequests() {
    static CIntrusiveList s_list;
    return s_list;
}

template <u32 N>
void CopySlashedText(CFixedString<N>& out, const char* text, u32 limit = N - 1) {
    out.Assign(text ? text : "", limit);
    char* p = out.Buffer();
    for (u32 i = 0; i < out.Length(); ++i)
        if (p[i] == '\\') p[i] = '/';
}

void BuildMatch(const SCompiledEntityNode& node, SCompiledEntityMatch& match) {
    CAssetManager* manager = CAssetManager::Get();
    match.componentCount = u32(node.components.size());
    match.assets.Reserve(match.componentCount);
    match.componentNames.Reserve(match.componentCount);
    match.componentPaths.Reserve(match.componentCount);
    match.childCount = u32(node.children.size());
    match.childSeconds.Reserve(match.childCount);
    match.childThirds.Reserve(match.childCount);
    match.childNames.Reserve(match.childCount);

    for (const SCompiledEntityComponent& c : node.components) {
        const_cast<SCompiledEntityComponent&>(c).owner = &node;
        CFixedString<64> name;
        name.Assign(c.name, 63);
        match.componentNames.PushBack(name);
        CFixedString<260> path;
        if (node.scope[0] != '\0') {
            path.Assign(node.scope);
            path.Append(c.assetPath);
        } else {
            path.Assign(c.assetPath);
        }
        match.componentPaths.PushBack(path);
        Pointer<CAsset> asset = manager ? manager->LookupAsset(path.c_str()) : Pointer<CAsset>();
        if (asset) asset->SetTag(i32(c.tag));
        match.assets.PushBack(asset);
    }
    for (const SCompiledEntityNode& child : node.children) {
        CFixedString<64> second, third;
        second.Assign(child.second, 63);
        third.Assign(child.third, 63);
        match.childSeconds.PushBack(second);
        match.childThirds.PushBack(third);
        CFixedString<260> name;
        name.Assign(child.name, 259);
        match.childNames.PushBack(name);
    }
}

bool MatchNode(SCompiledEntityNode& node, const char* wanted, const CFixedString<260>& prefix,
               SCompiledEntityMatch& match) {
    CFixedString<260> name;
    CopySlashedText(name, node.name);
    if (strcasecmp(name.c_str(), wanted) == 0) {
        // Only an entity loaded under the prefix of the running archive.
        if (strcasecmp(node.scope, prefix.c_str()) != 0) return false;
        BuildMatch(node, match);
        return true;
    }
    for (SCompiledEntityNode& child : node.children) {
        child.SetScope(node.scope);
        if (MatchNode(child, wanted, prefix, match)) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------

Pointer<CCompiledEntity> CCompiledEntity::Create(IAllocPool* heap) {
    return ResourceRegistry::Instance().Create<CCompiledEntity>(heap);
}

CCompiledEntity::~CCompiledEntity() {
    {
        CScopedLock hold(EntityLock());
        for (u32 i = 0; i < s_loadedCount; ++i) {
            if (s_loaded[i] == this) {
                for (u32 j = i; j + 1 < s_loadedCount; ++j) s_loaded[j] = s_loaded[j + 1];
                --s_loadedCount;
                break;
            }
        }
    }
    m_root.Clear();
    if (m_pData) Mem::FreeArray(m_pData);
}

bool CCompiledEntity::Adopt(u8* data, u32 size) {
    if (m_pData) Mem::FreeArray(m_pData);
    m_pData = data;
    m_size = size;
    m_status = Cent::Parse(m_pData, m_size, m_root);
    if (m_status != Cent::EStatus::Ok) return false;
    CScopedLock hold(EntityLock());
    if (s_loadedCount < kMaxLoaded) s_loaded[s_loadedCount++] = this;
    return true;
}

void CCompiledEntity::Load(const char* path) {
    CFileStream stream;
    if (!stream.Open(path, CFileStream::MODE_READ)) return;
    const u64 size = stream.GetSize();
    if (size == 0 || size > 0xFFFFFFFFu) return;
    u8* data = static_cast<u8*>(Mem::AllocArray(size_t(size)));
    if (data == nullptr) return;
    u64 got = 0;
    const u32 status = stream.Read(data, size, &got);
    if (status != FILE_OK || got != size) {
        // Kept, as a file read short would be, but never parsed.
        if (m_pData) Mem::FreeArray(m_pData);
        m_pData = data;
        m_size = u32(size);
        return;
    }
    Adopt(data, u32(size));
}

bool CCompiledEntity::IsEntered() const {
    CScopedLock hold(EntityLock());
    for (u32 i = 0; i < s_loadedCount; ++i)
        if (s_loaded[i] == this) return true;
    return false;
}

u32 CCompiledEntity::GetLoadedCount() {
    CScopedLock hold(EntityLock());
    return s_loadedCount;
}

CCompiledEntity* CCompiledEntity::GetLoaded(u32 index) {
    CScopedLock hold(EntityLock());
    return index < s_loadedCount ? s_loaded[index] : nullptr;
}

// ---------------------------------------------------------------------------

Pointer<CCompiledEntityHandler> CCompiledEntityHandler::Create() {
    return ResourceRegistry::Instance().Create<CCompiledEntityHandler>(nullptr);
}

CCompiledEntityHandler::CCompiledEntityHandler() { CAssetManager::RegisterHandler(this, 1, "cent"); }

void CCompiledEntityHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset) return;
    Pointer<CCompiledEntity> entity = CCompiledEntity::Create();
    if (!entity) return;
    entity->Load(asset->GetPath());
    asset->SetTag(16);
    asset->SetData(Pointer<IResource>(entity.Get()));
}

// ---------------------------------------------------------------------------

const char* SCompiledEntityMatch::FindComponentPath(const char* name) const {
    if (name == nullptr) return nullptr;
    for (u32 i = 0; i < componentNames.Count() && i < componentPaths.Count(); ++i)
        if (strcasecmp(componentNames[i].c_str(), name) == 0) return componentPaths[i].c_str();
    return nullptr;
}

CCompiledEntityRequest::~CCompiledEntityRequest() { Unregister(); }

void CCompiledEntityRequest::Register(const char* name, Callback callback, u32 userValue) {
    CScopedLock hold(EntityLock());
    CopySlashedText(m_name, name);
    m_callback = callback;
    m_userValue = userValue;
    PendingRequests().PushBack(this);
}

void CCompiledEntityRequest::Unregister() {
    CScopedLock hold(EntityLock());
    Unlink();
}

bool CCompiledEntityRequest::IsPending() const {
    CScopedLock hold(EntityLock());
    return IsLinked();
}

u32 CCompiledEntityRequest::GetPendingCount() {
    CScopedLock hold(EntityLock());
    return PendingRequests().Count();
}

bool CCompiledEntityRequest::Match(const CFixedString<260>& prefix, SCompiledEntityMatch& match) const {
    const char* wanted = m_name.c_str();
    if (m_name.Length() > 9 && std::strncmp(wanted, "Entities", 8) == 0) wanted += 9;
    CScopedLock hold(EntityLock());
    for (u32 i = 0; i < s_loadedCount; ++i)
        if (MatchNode(s_loaded[i]->GetRoot(), wanted, prefix, match)) return true;
    return false;
}

void CCompiledEntityRequest::Deliver(SCompiledEntityMatch& match) {
    // Nothing of the request is touched after its own callback: its owner
    // may let go of it there.
    const Callback callback = m_callback;
    const u32 userValue = m_userValue;
    OnResolved(match);
    if (callback) callback(match, userValue);
}

bool CCompiledEntityRequest::Resolve() {
    CFixedString<260> prefix;
    if (CAssetManager* manager = CAssetManager::Get()) manager->GetPathPrefix(prefix);
    SCompiledEntityMatch match;
    if (!Match(prefix, match)) return false;
    Deliver(match);
    return true;
}

void CCompiledEntityRequest::ResolvePending() {
    CFixedString<260> prefix;
    if (CAssetManager* manager = CAssetManager::Get()) manager->GetPathPrefix(prefix);
    static u32 s_pass = 0;
    CScopedLock hold(EntityLock());
    const u32 pass = ++s_pass;
    CIntrusiveList& list = PendingRequests();
    // A resolved request leaves the list before its callbacks, which run
    // outside the lock and may unregister or destroy any request; the walk
    // then starts again, skipping those this pass has tried.
    for (CIntrusiveLink* link = list.First(); link != nullptr;) {
        CCompiledEntityRequest* request = static_cast<CCompiledEntityRequest*>(link);
        if (request->m_uPass == pass) {
            link = list.Next(link);
            continue;
        }
        request->m_uPass = pass;
        SCompiledEntityMatch match;
        if (!request->Match(prefix, match)) {
            link = list.Next(link);
            continue;
        }
        request->Unlink();
        EntityLock().Unlock();
        request->Deliver(match);
        EntityLock().Lock();
        link = list.First();
    }
}
