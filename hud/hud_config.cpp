/*
 * Sets up and tears down the HUD's configuration objects, keeps the one batch of archives common
 * to every HUD, and turns a loaded highway archive into a parsed record. For a highway, the path
 * functions build an entity path, RequestEntity registers it with the asset manager, and
 * OnBatchLoaded searches the batch for the configuration file and parses it into m_config, which
 * CopyConfig hands out. Batch, file and record are each guarded by their owner's m_lock, while a
 * separate lock guards creation and deletion of the common-archives singleton.
 */
#include "hud/hud_config.h"

#include "core/device/device.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "game/config/hud_camera_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/config/vocal_hud_config.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace HUDConfigs {

void Load() {
    HUDCommonConfig::Create()->Load(CHUDCommonConfig::kPath);
    // Only created at this point; unlike its neighbours, no load is called on it here.
    HUDGuitarConfig::Create();
    VantaPowerHUDConfig::Create()->LoadVantaPowerHUDs();
    HUDCameraConfig::Create()->LoadHUDCameras();
    VocalHUDTypesConfig::Create()->Load(CVocalHUDTypesConfig::kPath);
    VocalHUDCommonConfig::Create()->Load(CVocalHUDCommonConfig::kPath);
}

// Destroys the same six objects Load() creates, so pointers obtained from them must not be used
// afterwards.
void Release() {
    HUDCameraConfig::Destroy();
    VantaPowerHUDConfig::Destroy();
    HUDGuitarConfig::Destroy();
    HUDCommonConfig::Destroy();
    VocalHUDTypesConfig::Destroy();
    VocalHUDCommonConfig::Destroy();
}

}  // namespace HUDConfigs

// ---------------------------------------------------------------------------

namespace {
CMutex& CommonArchivesLock() {
    // A function-local static is constructed on first use, so the lock exists even for a caller
    // running during static initialisation.
    static CMutex s_lock;
    return s_lock;
}
CHUDCommonArchives* g_pCommonArchives = nullptr;
}  // namespace

CHUDCommonArchives& CHUDCommonArchives::Get() {
    CScopedLock hold(CommonArchivesLock());
    if (!g_pCommonArchives) g_pCommonArchives = new CHUDCommonArchives();
    return *g_pCommonArchives;
}

// References returned earlier by Get() dangle after this; the next Get() makes a new object that
// holds no batch.
void CHUDCommonArchives::DestroyInstance() {
    CScopedLock hold(CommonArchivesLock());
    delete g_pCommonArchives;
    g_pCommonArchives = nullptr;
}

void CHUDCommonArchives::Load() {
    if (!CAssetManager::Exists()) return;
    CBatchPtr batch;
    CAssetManager::NewBatch(batch, nullptr);
    if (!batch) return;
    if (HeapManager* heaps = HeapManager::Instance()) batch->SetHeap(heaps->FindHeap("HUD"));
    for (const char* path : kArchives) batch->AddRequest(CFixedString<260>(path), 0, 0, nullptr);
    {
        CScopedLock hold(m_lock);
        // Stored before submission, so GetState() already reports this batch once loading starts.
        // The lock covers only the assignment, and the submit below uses the local pointer, so a
        // Release() in between cannot empty it.
        m_batch = batch;
    }
    CAssetManager::Get()->SubmitBatch(batch);
}

i32 CHUDCommonArchives::GetState() const {
    CScopedLock hold(m_lock);
    return m_batch ? m_batch->GetState() : -1;
}

bool CHUDCommonArchives::IsLoaded() const { return GetState() == CAssetManager::STATE_LOADED; }

void CHUDCommonArchives::Release() {
    CScopedLock hold(m_lock);
    m_batch.Reset();
}

// ---------------------------------------------------------------------------

CHUDHighwayAssets::CHUDHighwayAssets() = default;

CHUDHighwayAssets::~CHUDHighwayAssets() {
    // The manager was given the address of a member, so the link must be cut before that member
    // dies. At shutdown the manager may already be gone, hence the second test.
    if (m_request.bLinked && CAssetManager::Exists()) CAssetManager::Get()->UnregisterFileRequest(&m_request);
}

namespace {

// "dir/ConfigHUD3X2.xml" names the configuration; letter case is ignored.
bool NamesConfig(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const u32 n = u32(std::strlen(CHUDHighwayAssets::kConfigName));
    // Equality over n characters guarantees that name[n] can be read. Requiring an end or a dot
    // there rejects longer names: "ConfigHUD3X20.xml" matches the prefix but has '0' next.
    return strncasecmp(name, CHUDHighwayAssets::kConfigName, n) == 0 && (name[n] == '\0' || name[n] == '.');
}

struct SConfigSearch {
    CFixedString<260> found;
    void Visit(const Pointer<CAssetArchive>& archive, u32) {
        // The first match wins; archives visited later are skipped.
        if (!found.IsEmpty()) return;
        const u32 count = archive->GetChildCount();
        for (u32 i = 0; i < count; ++i) {
            Pointer<CAsset> child = archive->GetChild(i);
            if (child && NamesConfig(child->GetPath())) {
                // The path is copied because the child reference is dropped on return.
                found.Assign(child->GetPath());
                return;
            }
        }
    }
};

}  // namespace

void CHUDHighwayAssets::OnBatchLoaded(CAssetManager::CBatch& batch) {
    SConfigSearch search;
    // The search fills a local object before m_lock is taken, so readers of the record are not
    // held up by the archive walk.
    batch.ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&search, &SConfigSearch::Visit), 0);
    CScopedLock hold(m_lock);
    // A batch without the file leaves none: an earlier highway's file would
    // keep that archive's text alive and be read again.
    m_file.Reset();
    // The reader fills only the keys a file gives: the record starts afresh
    // so that nothing of the highway loaded before stays behind.
    m_config = SGuitarHUDType();
    if (!search.found.IsEmpty() && CAssetManager::Exists())
        m_file = CAssetManager::Get()->FindGenericFile(search.found.c_str());
    if (m_file) ParseGuitarHUDType(m_file->GetBuffer(), m_file->GetSize(), m_config);
    else ParseGuitarHUDType("", 0, m_config);
}

// pair points to an array of two, indexed by role; a null pair or another role does nothing.
void CHUDHighwayAssets::Clear(CHUDHighwayAssets* pair, i32 role) {
    if (pair && (role == 0 || role == 1)) pair[role].Clear();
}

// m_config is left alone: HasConfigFile() turns false, yet CopyConfig() still gives the last
// parsed record until another batch arrives.
void CHUDHighwayAssets::Clear() {
    CScopedLock hold(m_lock);
    m_file.Reset();
    if (m_request.bLinked && CAssetManager::Exists()) CAssetManager::Get()->UnregisterFileRequest(&m_request);
}

// Copies out under the lock, since OnBatchLoaded resets and refills the record under it; a
// reference could show a half-parsed one.
void CHUDHighwayAssets::CopyConfig(SGuitarHUDType& out) {
    CScopedLock hold(m_lock);
    out = m_config;
}

void CHUDHighwayAssets::RequestEntity(const char* path) {
    CScopedLock hold(m_lock);
    if (!CAssetManager::Exists()) return;
    CAssetManager::Get()->UnregisterFileRequest(&m_request);
    // There is one request object, so a new path replaces the previous one, and a null or empty
    // path just withdraws it.
    if (path && *path) CAssetManager::Get()->RegisterFileRequest(&m_request, path, 0, 0);
}

bool CHUDHighwayAssets::HasConfigFile() {
    CScopedLock hold(m_lock);
    return bool(m_file);
}

const char* CHUDHighwayAssets::GetRequestedEntity() {
    CScopedLock hold(m_lock);
    return m_request.bLinked ? m_request.path.c_str() : "";
}

// ---------------------------------------------------------------------------

bool IsSafeHighwayName(const char* name) {
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    // Counted in bytes; a name of exactly kMaxHighwayName passes.
    if (n > kMaxHighwayName) return false;
    // Refused anywhere in the name, so "a..b" fails too. The name becomes both a directory and a
    // file name, and must not lead out of the highways directory.
    if (std::strstr(name, "..")) return false;
    for (size_t i = 0; i < n; ++i) {
        // Where plain char is signed, bytes from 0x80 up would be negative and fail the c < 0x20
        // test; the cast lets UTF-8 names through.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

void FormatDeviceSuffix(CFixedString<16>& out, u32 tier) { out.Assign(tier < 3 ? "IOSLow" : "IOS"); }

void FormatHighwayEntityPath(CString& out, const i32& id) { FormatHighwayEntityPath(out, id, Device::GetTier()); }

void FormatHighwayEntityPath(CString& out, const i32& id, u32 tier) {
    // -1 means no highway: out keeps its previous content, so the caller must clear it beforehand
    // to tell.
    if (id == -1) return;
    CFixedString<16> suffix;
    FormatDeviceSuffix(suffix, tier);
    // Id 42 at tier 3 gives "QBTV/Highways/HW000042/HW000042_ArtIOS.ent"; ids above six digits are
    // printed in full.
    out.Format("QBTV/Highways/HW%06u/HW%06u_Art%s.ent", u32(id), u32(id), suffix.c_str());
}

void FormatNamedHighwayEntityPath(CString& out, const char* name, u32 channelMode) {
    FormatNamedHighwayEntityPath(out, name, channelMode, Device::GetTier());
}

void FormatNamedHighwayEntityPath(CString& out, const char* name, u32 channelMode, u32 tier) {
    if (!name || !*name) return;
    // A refused name, like an empty one, leaves out untouched; the log line shows at most 64
    // characters of it.
    if (!IsSafeHighwayName(name)) {
        Log::Print(1, "HUD", "Highway name \"%.64s\" refused: not a plain name\n", name);
        return;
    }
    CFixedString<16> suffix;
    FormatDeviceSuffix(suffix, tier);
    // "Neon" with channelMode 1 at tier 2 gives "QBTV/Highways/Neon/Neon_ArtIOSLow.ent"; every
    // other mode uses the QBLive root.
    out.Format(channelMode == 1 ? "QBTV/Highways/%s/%s_Art%s.ent" : "QBLive/Highways/%s/%s_Art%s.ent", name, name,
               suffix.c_str());
}
