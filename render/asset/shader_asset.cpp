/*
 * Loads shader files into CShader objects and finds them by name. The file extension gives the
 * stage and the rest of the path gives the pair key; Load passes both to the shader and stores it
 * in the asset once it has loaded. ShaderAsset::Find answers a shader, while CShaderInstance::Find
 * goes through the asset record and this handler to make a new instance on each successful call.
 */
#include "render/asset/shader_asset.h"

#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "render/asset/asset_lookup.h"
#include "core/thread/lock.h"
#include "render/asset/texture_asset.h"
#include "storage/asset/asset_manager.h"

#include <atomic>
#include <strings.h>

ENGINE_REGISTER_TYPE(CShaderAssetHandler, &CAssetHandler::s_TypeInfo, 1, MakeNothing, nullptr);

namespace {
std::atomic<CShaderAssetHandler*> g_handler{nullptr};
// Stage pairing uses process-wide state: one shader load at a time.
CMutex& LoadLock() {
    // Built on first use, so it is ready even if a load runs during static initialisation.
    static CMutex lock;
    return lock;
}
}  // namespace

CShaderAssetHandler::CShaderAssetHandler() {
    CAssetManager::RegisterHandler(this, 6, "vsl", "psl", "gsl", "hsl", "dsl", "csl");
    g_handler.store(this);
}

CShaderAssetHandler::~CShaderAssetHandler() {
    CShaderAssetHandler* self = this;
    // The exchange succeeds only while the global still names this handler, so a newer handler
    // stays registered.
    g_handler.compare_exchange_strong(self, nullptr);
}

CShaderAssetHandler* CShaderAssetHandler::Get() { return g_handler.load(); }

void CShaderAssetHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset)
        return;
    const char* path = asset->GetPath();
    const std::string ext = TextureAsset::Extension(path);
    const std::string file = AssetLookup::FilePath(path);
    Pointer<CGenericFileContainer> whole = CGenericFileHandler::ReadWholeFile(file.c_str());
    if (!whole) {
        Log::Print(1, "Render", "shader %s: cannot be read", path);
        return;
    }
    // Taken after the file is read, so waiting on the disk does not hold up other shader loads. It
    // is held until Load returns.
    CScopedLock guard(LoadLock());
    Pointer<CShader> shader = RenderResource::Create<CShader>();
    if (!shader)
        return;
    // Set before the shader loads, so the key is in place when its stages are paired.
    shader->m_uPairKey = ShaderAsset::PairKey(path);
    if (!shader->Load(ShaderAsset::StageOf(ext), reinterpret_cast<const u8*>(whole->GetBuffer()),
                      whole->GetSize())) {
        Log::Print(1, "Render", "shader %s: %s", path, shader->GetError().c_str());
        return;
    }
    asset->SetData(Pointer<IResource>(shader.Get()));
    asset->SetTag(kLoaded);
}

namespace ShaderAsset {
i32 StageOf(const std::string& e) {
    // The position in this array is the stage number, so the order must not change: "PSL" matches
    // index 1.
    static const char* const kStages[] = {"vsl", "psl", "gsl", "hsl", "dsl", "csl"};
    for (i32 i = 0; i < 6; ++i)
        if (strcasecmp(e.c_str(), kStages[i]) == 0)
            return i;
    return -1;
}

// Only a dot after the last slash counts as the start of the extension. "fx/sky.v2.vsl" and
// "fx/sky.v2.psl" both hash "fx/sky.v2" and so share a key, while "fx.v2/sky" is hashed whole.
u32 PairKey(const char* path) {
    const std::string p(path ? path : "");
    const size_t slash = p.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return HashName((dir + name).c_str()).Value();
}

Pointer<CShader> AsShader(const Pointer<IResource>& r) {
    if (!r || !r->GetTypeInfo()->IsKindOf(CShader::s_TypeInfo.NameHash()))
        return Pointer<CShader>();
    return Pointer<CShader>(static_cast<CShader*>(r.Get()));
}

Pointer<CShader> Find(const char* name) { return AsShader(AssetLookup::Find(name, false)); }
}  // namespace ShaderAsset

Pointer<CShader> CShader::Find(const char* name) { return ShaderAsset::Find(name); }

Pointer<CShaderInstance> CShaderAssetHandler::CreateInstance(const CAsset* asset) const {
    Pointer<CShader> shader = asset ? ShaderAsset::AsShader(asset->GetData()) : Pointer<CShader>();
    if (!shader) return Pointer<CShaderInstance>();
    Pointer<CShaderInstance> instance = RenderResource::Create<CShaderInstance>();
    if (instance) instance->SetShader(shader.Get());
    return instance;
}

bool CShaderInstance::Find(const char* name, Pointer<CShaderInstance>& result) {
    // Cleared first, so a false return leaves the caller with null and not an earlier instance.
    result = Pointer<CShaderInstance>();
    CShaderAssetHandler* handler = CShaderAssetHandler::Get();
    CAssetManager* manager = CAssetManager::Get();
    if (!handler || !manager || !name) return false;
    // The manager marks a found asset that holds its shader as instanced.
    auto from = [&](const char* path) {
        Pointer<CAsset> record;
        manager->FindAsset(path, false, &record);
        // A record of another handler is passed over. One of this handler without a shader gives a
        // null instance, so this try also answers false.
        if (record && record->GetHandler() == handler) result = handler->CreateInstance(record.Get());
        return bool(result);
    };
    CFixedString<260> prefix;
    manager->GetPathPrefix(prefix);
    if (!prefix.IsEmpty()) {
        std::string joined = std::string(prefix.c_str()) + name;
        for (char& c : joined)
            if (c == '\\') c = '/';
        // A prefixed asset that gives no instance (a failed load, another
        // kind) leaves the plain name to answer.
        if (from(joined.c_str())) return true;
    }
    return from(name);
}
