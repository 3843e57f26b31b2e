/*
 * Turns a model file into one CMSBModel held by its asset and gives out instances of it. Load
 * reads the whole file, finds the model block, builds the model on the current render device and
 * only then stores and tags it. GetData answers a new instance instead of the stored model, which
 * is why the Find functions cast what the asset manager returns to the instance type.
 */
#include "render/asset/model_asset.h"

#include "render/model/model_instance.h"
#include "render/model/msb_model.h"

#include "core/commit/context_table.h"
#include "core/log/log.h"
#include "render/asset/asset_lookup.h"
#include "render/system/render_device.h"
#include "storage/asset/asset_manager.h"
#include "storage/blocks/block_container.h"

#include <atomic>

ENGINE_REGISTER_TYPE(CMSBModelAssetHandler, &CAssetHandler::s_TypeInfo, 1, MakeNothing, nullptr);

namespace {
std::atomic<CMSBModelAssetHandler*> g_handler{nullptr};

Pointer<CMSBModel> AsModel(const Pointer<IResource>& r) {
    // The type check guards the static_cast: null or a resource of another kind gives null.
    if (!r || !r->GetTypeInfo()->IsKindOf(CMSBModel::s_TypeInfo.NameHash())) return Pointer<CMSBModel>();
    return Pointer<CMSBModel>(static_cast<CMSBModel*>(r.Get()));
}

Pointer<CMSBModelInstance> AsInstance(const Pointer<IResource>& r) {
    if (!r || !r->GetTypeInfo()->IsKindOf(CMSBModelInstance::s_TypeInfo.NameHash()))
        return Pointer<CMSBModelInstance>();
    return Pointer<CMSBModelInstance>(static_cast<CMSBModelInstance*>(r.Get()));
}

// The write context of the calling thread: 1 for the owner thread, else
// the newest transaction it holds, else none.
u32 CallingThreadContext() {
    ContextTable* table = ContextTable::Get();
    return table ? table->CurrentIdOfCallingThread() : ContextTable::kOwnerId;
}
}  // namespace

CMSBModelAssetHandler::CMSBModelAssetHandler() {
    CAssetManager::RegisterHandler(this, 1, "msb");
    g_handler.store(this);
}

CMSBModelAssetHandler::~CMSBModelAssetHandler() {
    CMSBModelAssetHandler* self = this;
    // Clears the global pointer only while it still names this handler, so destroying an older
    // handler leaves a newer one in place. The copy in self is needed because a failed exchange
    // overwrites it.
    g_handler.compare_exchange_strong(self, nullptr);
}

CMSBModelAssetHandler* CMSBModelAssetHandler::Get() { return g_handler.load(); }

void CMSBModelAssetHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset) return;
    const char* path = asset->GetPath();
    const std::string file = AssetLookup::FilePath(path);
    // Declared before the container, so the file's buffer outlives the container that reads from
    // it.
    Pointer<CGenericFileContainer> whole = CGenericFileHandler::ReadWholeFile(file.c_str());
    if (!whole) {
        Log::Print(1, "Render", "model %s: cannot be read", path);
        return;
    }
    CBlockContainer container;
    const u8* block = nullptr;
    u32 size = 0;
    if (!container.OpenMemory(reinterpret_cast<const u8*>(whole->GetBuffer()), whole->GetSize(), false) ||
        !container.FindBlock(MsbFormat::kModelBlockKind, block, size)) {
        const std::string why = container.GetError().empty() ? "no model block" : container.GetError();
        Log::Print(1, "Render", "model %s: %s", path, why.c_str());
        return;
    }
    Pointer<CMSBModel> model = RenderResource::Create<CMSBModel>();
    if (!model) return;
    std::string error;
    if (!model->Load(CRenderDevice::Current(), block, size, error, CallingThreadContext())) {
        Log::Print(1, "Render", "model %s: %s", path, error.c_str());
        return;
    }
    asset->SetData(Pointer<IResource>(model.Get()));
    asset->SetTag(kLoaded);
}

Pointer<CMSBModel> CMSBModelAssetHandler::GetModel(const CAsset* asset) {
    return asset ? AsModel(asset->GetData()) : Pointer<CMSBModel>();
}

Pointer<CMSBModelInstance> CMSBModelAssetHandler::CreateInstance(const CAsset* asset) const {
    Pointer<CMSBModel> model = GetModel(asset);
    if (!model) return Pointer<CMSBModelInstance>();
    // The context is taken on each call, so it belongs to the thread asking for the instance, not
    // to the one that loaded the model.
    return CMSBModelInstance::Create(model.Get(), CRenderDevice::Current(), CallingThreadContext());
}

Pointer<IResource> CMSBModelAssetHandler::GetData(const CAsset* asset) const {
    return Pointer<IResource>(CreateInstance(asset).Get());
}

Pointer<CMSBModelInstance> CMSBModelInstance::Find(const char* name, bool prefix) {
    // With create false, a model that has no asset yet is not made here.
    return AsInstance(AssetLookup::Find(name, false, prefix));
}

Pointer<CMSBModelInstance> CMSBModelInstance::FindDirect(const char* name) {
    // Takes the same steps as Find with prefix true, so the prefixed name is tried first here too.
    return AsInstance(AssetLookup::Find(name, false, true));
}
