/*
 * Chooses a quality level from the measured download figure, and opens streamed videos whose
 * chunks are tracked by cache key. Open derives the area name and the key from the path, starts
 * the loader's stream and registers it only for the streamed-data area. The stored and released
 * callbacks act only while that registration stands; Withdraw ends it before a new Open, on Close
 * and on destruction. The path resolver and file system are shared by all sources and used only by
 * IsChunkCached.
 */
#include "online/clients/video_quality.h"

#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "storage/fs/deferred_handle.h"
#include "storage/fs/file_system_manager.h"
#include "storage/stream/streamed_content.h"
#include "video/video_loader.h"
#include "video/video_lod.h"

#include <atomic>
#include <strings.h>

VideoQuality* VideoQuality::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<VideoQuality*>(r->GetFeature(kKey)) : nullptr;
}

i32 VideoQuality::LevelFor(f32 measured, u32 count) {
    f32 best = -1.0f;
    i32 level = 1;
    for (u32 i = 0; i < count && i < kThresholdCount; ++i) {
        const SThreshold& t = kThresholds[i];
        // Tracking the best threshold makes the result independent of table order. For 1.2, the
        // entry 0.574 gives level 1, 1.022 replaces it with 2 and 1.557 is not below, so the
        // result is 2; exactly 1.022 stays at 1.
        if (t.fThreshold < measured && t.fThreshold > best) {
            level = t.iLevel;
            best = t.fThreshold;
        }
    }
    return level;
}

void VideoQuality::Update(f32) {
    const CGameConfig* config = GameConfig::Get();
    if (config && config->VideoQuality != 0) return;
    CStreamCache* cache = SS::GetStreamCache();
    if (!cache) return;
    const f32 measured = cache->averageDownload * m_fScale;
    const i32 level = LevelFor(measured, m_uThresholdCount);
    // m_iCurrentLevel starts at -1, which no table entry holds, so the first measurement posts the
    // event even for level 1. The level is stored before the post, so a handler run from it reads
    // the new one.
    if (level != m_iCurrentLevel) {
        m_iCurrentLevel = level;
        EventManager::Instance().Post(CEventName(kChangedEvent), EventArgNone);
    }
    SS::ReleaseStreamCache(cache);
}

namespace {
std::atomic<IContentPathResolver*> g_resolver{nullptr};
std::atomic<FileSystemManager*> g_fileSystem{nullptr};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsEncryptedComponent(const char* start, size_t length) {
    // The component is not terminated inside the path, so its length is compared first; this also
    // keeps a longer name such as "encrypted2" from matching.
    return (length == 9 && strncasecmp(start, "encrypted", 9) == 0) ||
           (length == 14 && strncasecmp(start, "encrypted_fast", 14) == 0);
}

// The first occurrence of the area name in the path, or null.
const char* FindArea(const char* path, const char* area) {
    // strstr finds an empty text at the start of the path, which would turn the whole path into a
    // key.
    if (!path || !area || !*area) return nullptr;
    return std::strstr(path, area);
}
}  // namespace

void CStreamedVideoSource::SetContentPathResolver(IContentPathResolver* resolver) { g_resolver.store(resolver); }
void CStreamedVideoSource::SetFileSystem(FileSystemManager* fs) { g_fileSystem.store(fs); }

CStreamedVideoSource::~CStreamedVideoSource() { Withdraw(); }

void CStreamedVideoSource::Withdraw() {
    if (m_bRegistered) {
        if (CVideoLod* lod = CVideoLod::Find()) lod->Unregister(m_pStream);
        m_pStream = nullptr;
        m_bRegistered = 0;
    }
}

void CStreamedVideoSource::MakeCacheKey(const char* path, const char* area, CFixedString<260>& out) {
    // For "/encrypted/streamed_data/a/b.mp4?x=1" and the area "streamed_data" the key becomes
    // "a/b.mp4".
    out.Assign("");
    const char* at = FindArea(path, area);
    if (!at) return;
    at += std::strlen(area);
    while (IsSeparator(*at)) ++at;
    const char* query = std::strchr(at, '?');
    const size_t length = query ? size_t(query - at) : std::strlen(at);
    out.Assign(at, u32(length < 259 ? length : 259));
}

CVideoLoaderStream* CStreamedVideoSource::Open(CVideoLoader& loader, const char* path, u32 kind, u32 startArgument,
                                               i32 initialLevel) {
    // The old registration has to go while m_pStream still names the stream it was made with.
    Withdraw();
    m_szCacheKey.Assign("");
    m_szAreaName.Assign("");

    CFixedString<260> full;
    if (!path) path = "";
    if (!IsSeparator(path[0]))
        full.Format("/%s", path);
    else
        full.Assign(path);

    // The area is the first component that is not one of the leading
    // encrypted ones.
    const char* p = full.c_str();
    while (IsSeparator(*p)) ++p;
    // For "/encrypted/streamed_data/a.mp4" the first pass takes "encrypted" and clears it, and the
    // second stops at "streamed_data". A path of encrypted components alone leaves the area empty,
    // and with it the key.
    while (*p) {
        const char* end = p;
        while (*end && !IsSeparator(*end)) ++end;
        m_szAreaName.Assign(p, u32(end - p));
        if (!IsEncryptedComponent(p, size_t(end - p))) break;
        m_szAreaName.Assign("");
        p = *end ? end + 1 : end;
    }
    MakeCacheKey(full.c_str(), m_szAreaName.c_str(), m_szCacheKey);

    // This loader holds a stream while its cache check answers false, so the
    // check "is the chunk cached" would stall every chunk not yet cached: it
    // stays a query of its own (IsChunkCached).
    m_pStream = loader.Open(full.c_str(), kind, 0, VideoLoadFinished(this, &CStreamedVideoSource::OnStreamFinished),
                            VideoChunkStored(this, &CStreamedVideoSource::OnChunkStored),
                            VideoChunkReleased(this, &CStreamedVideoSource::OnChunkReleased), VideoCacheCheck());
    if (m_pStream) m_pStream->Start(startArgument);
    m_bOpen = 1;
    if (m_pStream && strcasecmp(m_szAreaName.c_str(), kStreamedArea) == 0) {
        CVideoLod* lod = CVideoLod::Find();
        // Without the level-of-detail service, or when it refuses, the stream is still returned
        // but its chunks are not linked.
        m_bRegistered = lod && lod->Register(m_pStream, m_szCacheKey.c_str(), m_uSlotValue, initialLevel) ? 1 : 0;
    }
    return m_pStream;
}

void CStreamedVideoSource::Close() {
    Withdraw();
    m_pStream = nullptr;
    m_szCacheKey.Assign("");
    m_szAreaName.Assign("");
}

void CStreamedVideoSource::SetSlotValue(u32 value) {
    // The value is kept even without a registration, because the next Open passes it to Register.
    m_uSlotValue = value;
    if (!m_bRegistered) return;
    if (CVideoLod* lod = CVideoLod::Find()) lod->Update(m_szCacheKey.c_str(), value);
}

void CStreamedVideoSource::OnStreamFinished(CVideoLoaderStream*, bool) { m_bOpen = 0; }

void CStreamedVideoSource::OnChunkStored(CVideoLoaderStream* stream, u32 chunk, u64, u32) {
    if (!m_bRegistered || !stream) return;
    CFixedString<260> key;
    MakeCacheKey(stream->GetPath(), m_szAreaName.c_str(), key);
    if (CStreamedContentSystem* system = SS::GetSystem()) {
        // The chunk's key comes from the stream's own path and is linked under the key of the path
        // given to Open.
        SS::LinkStreamChunk(system, m_szCacheKey.c_str(), key.c_str(), chunk);
        SS::ReleaseSystem(system);
    }
}

void CStreamedVideoSource::OnChunkReleased(CVideoLoaderStream* stream, u32) {
    if (!m_bRegistered || !stream) return;
    CFixedString<260> key;
    MakeCacheKey(stream->GetPath(), m_szAreaName.c_str(), key);
    if (CStreamedContentSystem* system = SS::GetSystem()) {
        SS::UnlinkStreamChunk(system, key.c_str());
        SS::ReleaseSystem(system);
    }
}

bool CStreamedVideoSource::IsChunkCached(CVideoLoaderStream* stream, u32, u64, u32) {
    if (!stream) return false;
    CFixedString<260> key;
    MakeCacheKey(stream->GetPath(), m_szAreaName.c_str(), key);
    IContentPathResolver* resolver = g_resolver.load();
    CFixedString<260> resolved;
    if (!resolver || !resolver->ResolveContentPath(key.c_str(), resolved)) return false;
    CFixedString<260> header;
    // The parts are joined without a separator: a resolved path "/a/b" gives
    // "streamcache/a/b.header".
    header.Format("%s%s%s", "streamcache", resolved.c_str(), ".header");
    FileSystemManager* fs = g_fileSystem.load();
    if (!fs) fs = FileSystemManager::Get();
    if (!fs) return false;
    Pointer<IFileHandle> handle;
    fs->OpenFile(handle, header.c_str(), 0);
    if (!handle) return false;
    // A deferred handle may not have its open result yet, so the status is read only after the
    // wait; this call can therefore block.
    if (auto* deferred = dynamic_cast<CDeferredFileHandle*>(handle.Get())) deferred->WaitForOpen();
    const bool ok = handle->GetOpenStatus() == FILE_OK;
    handle.Reset();
    return ok;
}
