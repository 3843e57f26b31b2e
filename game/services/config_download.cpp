#include "game/services/config_download.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/thread/make_thread.h"
#include "game/payload/content_location.h"
#include "game/services/game_features.h"
#include "game/services/game_storage.h"
#include "game/services/stream_cache_policy.h"
#include "platform/settings.h"
#include "storage/cache/cache_device.h"
#include "storage/crypt/key_store.h"
#include "storage/fs/deferred_handle.h"
#include "storage/fs/file_system_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

SConfigDownloadDesc SConfigDownloadDesc::GameConfig() {
    SConfigDownloadDesc d;
    d.pszTemplate = "misc/{branch}/config/v{version}/r{revision}/{platform}/config.xml";
    d.uVersion = 1;
    d.uRevision = 1;
    d.uContentKind = 19;
    d.bKeyInStore = false;
    d.bResumeAlways = true;
    d.bFetchOnCacheDevice = true;
    return d;
}

SConfigDownloadDesc SConfigDownloadDesc::OnlineServiceConfig() {
    SConfigDownloadDesc d;
    d.pszTemplate = "misc/{branch}/config/v{version}/r{revision}/{platform}/configcorvent.xml?notoken=true";
    d.uVersion = 1;
    d.uRevision = 3;
    d.uContentKind = 20;
    d.bKeyInStore = true;
    d.bResumeAlways = false;
    return d;
}

namespace {
void Replace(std::string& s, const char* token, const std::string& value) {
    for (size_t at = s.find(token); at != std::string::npos; at = s.find(token, at + value.size()))
        s.replace(at, std::strlen(token), value);
}
}  // namespace

void CConfigDownload::BuildPath(const SConfigDownloadDesc& desc, const char* keyName, CFixedString<260>& out) {
    std::string t = desc.pszTemplate ? desc.pszTemplate : "";
    Replace(t, "{branch}", "live");
    Replace(t, "{platform}", "iOS");
    Replace(t, "{version}", std::to_string(desc.uVersion));
    Replace(t, "{revision}", std::to_string(desc.uRevision));
    // A template with a query of its own takes the key name as one more field.
    const char* joiner = t.find('?') == std::string::npos ? "?keyname=" : "&keyname=";
    out.Format("/streamed_data/%s%s%s", t.c_str(), joiner, keyName);
}

CConfigDownload::CConfigDownload(const SConfigDownloadDesc& desc, FileSystemManager* manager,
                                 EncryptionKeyStore* keys)
    : m_tDesc(desc), m_pManager(manager), m_pKeys(keys) {
    m_tKeyName.Format("%s%u", desc.uContentKind == 20 ? "dc" : "x", desc.uContentIndex);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed =
            events.Subscribe("EVENT_GAME_RESUMED", EventDelegate(this, &CConfigDownload::OnResumedEvent));
}

CConfigDownload::~CConfigDownload() {
    if (m_bSubscribed)
        EventManager::Instance().Unsubscribe("EVENT_GAME_RESUMED",
                                             EventDelegate(this, &CConfigDownload::OnResumedEvent));
    Reset();
    CancelFetch();
    // The key handle's end: the name is registered only while we exist.
    if (m_bKeyRegistered && m_pKeys && !m_tDesc.bKeyInStore) m_pKeys->RemoveKey(m_tKeyName.c_str());
}

void CConfigDownload::JoinLoader() {
    if (m_tLoader.joinable()) m_tLoader.join();
}

void CConfigDownload::Reset() {
    JoinLoader();
    ++m_uGeneration;
    {
        std::lock_guard<std::mutex> hold(m_tLock);
        m_pDocument.reset();
        m_pPending.reset();
    }
    m_uState = STATE_IDLE;
}

void CConfigDownload::OnGameResumed() {
    if (m_tDesc.bResumeAlways || m_uState.load() != STATE_READY) m_uState = STATE_REQUESTED;
}

std::shared_ptr<const XmlDocument> CConfigDownload::GetDocument() const {
    if (!IsReady()) return nullptr;
    std::lock_guard<std::mutex> hold(m_tLock);
    return m_pDocument;
}

void CConfigDownload::Update(f32 seconds) {
    switch (m_uState.load()) {
        case STATE_FAILED:
            m_fRetryTimer += seconds;
            if (m_fRetryTimer > kRetrySeconds) {
                m_uState = STATE_REQUESTED;
                m_fRetryTimer = 0;
            }
            break;
        case STATE_FETCHING:
            if (m_tFetch) {
                if (!m_tFetch->IsFinished()) return;
                m_tFetch.Reset();
            }
            StartLoad();
            break;
        case STATE_REQUESTED:
            // A retry waits its 60 seconds from this cycle's failure, not
            // from one that a request cut short.
            m_fRetryTimer = 0;
            SetUpKey();
            if (m_bUnconfigured) {
                m_uState = STATE_FAILED;
                break;
            }
            BuildPath(m_tDesc, m_tKeyName.c_str(), m_tPath);
            StartFetch();
            break;
        case STATE_LOADING: {
            // The loader's document is taken over here, on the game loop.
            std::shared_ptr<XmlDocument> old;
            std::lock_guard<std::mutex> hold(m_tLock);
            if (m_pPending) {
                old = std::move(m_pDocument);
                m_pDocument = std::move(m_pPending);
                m_uState = STATE_READY;
            }
            break;
        }
        default:
            break;
    }
}

void CConfigDownload::SetUpKey() {
    if (!m_pKeys) return;
    // A deployment without the download's key has not set it up: nothing
    // could be deciphered, so nothing is fetched, loaded or reported.
    m_bUnconfigured = m_tDesc.tKeyHex.Length() == 0 && m_tDesc.tCounterHex.Length() == 0;
    if (m_bUnconfigured) return;
    u8 key[16], counter[16];
    if (!EncryptionKeyStore::ParseHex16(m_tDesc.tKeyHex.c_str(), key) ||
        !EncryptionKeyStore::ParseHex16(m_tDesc.tCounterHex.c_str(), counter)) {
        if (!m_bKeyReported)
            Log::Print(1, "Game", "Configuration download %s: its key setting is not 32 hexadecimal digits\n",
                       m_tKeyName.c_str());
        m_bKeyReported = true;
        return;
    }
    m_bKeyRegistered = m_pKeys->AddKeyWithCounter(m_tKeyName.c_str(), key, 16, counter, 16,
                                                  m_tDesc.bKeyInStore ? 1u : 0u);
    std::memset(key, 0, sizeof key);
    std::memset(counter, 0, sizeof counter);
}

void CConfigDownload::CancelFetch() {
    if (!m_tFetch) return;
    if (CStreamedContentSystem* system = SS::GetSystem()) {
        system->CancelRequest(m_tFetch.Get());
        SS::ReleaseSystem(system);
    }
    m_tFetch.Reset();
}

void CConfigDownload::StartFetch() {
    // A fetch still in flight from an earlier request is superseded: left
    // running it would hold its place in the system, unseen, to its end.
    CancelFetch();
    m_uState = STATE_FETCHING;
    const u32 id = CGameStreamCachePolicy::GetStreamedDataDevice();
    if (id < 1 || !m_pManager || !m_pManager->GetDevice(id)) return;
    if (m_tDesc.bFetchOnCacheDevice && !CGameStorage::GetCacheDevice(m_pManager)) return;
    const char* mount = CGameStreamCachePolicy::GetStreamedDataMountName();
    const char* path = m_tPath.c_str();
    const char* at = std::strstr(path, mount);
    const char* from = at ? std::strchr(at + std::strlen(mount), '/') : path;
    if (!from) from = path;
    std::string fetch(from);
    fetch = fetch.substr(0, std::min<size_t>(fetch.find('?'), 259));
    while (!fetch.empty() && fetch[0] == '/') fetch.erase(0, 1);
    CStreamedContentSystem* system = SS::GetSystem();
    if (!system) return;
    Pointer<CStreamRequest> request;
    // Without a content server, or not connected (the load then fails
    // before it reads anything), the fetch could only fail: it is not
    // started, and the load is tried all the same.
    if (!system->GetServerBase().empty() && IsSignedIn() &&
        StreamedContent::RequestFile(system, fetch.c_str(), request) == 1)
        m_tFetch = request;
    SS::ReleaseSystem(system);
}

bool CConfigDownload::IsSignedIn() const {
    return m_tSignedIn ? m_tSignedIn() : CGameFeatures::GetLinks().IsPlatformSignedIn();
}

void CConfigDownload::StartLoad() {
    if (!IsSignedIn()) {
        m_uState = STATE_FAILED;
        return;
    }
    JoinLoader();
    m_uState = STATE_LOADING;
    u32 generation;
    {
        // A document an earlier load handed over after a new request came
        // in is not this load's.
        std::lock_guard<std::mutex> hold(m_tLock);
        m_pPending.reset();
        generation = ++m_uGeneration;
    }
    // Deciphered through the enciphered mount, over the streamed-data one;
    // a path too long for it opens nothing and fails as a load.
    CFixedString<260> opened;
    ContentLocation::OpenedPath(opened, m_tPath.c_str());
    std::string path = opened.c_str();
    FileSystemManager* manager = m_pManager;
    const int error = MakeThread(m_tLoader, [this, manager, path, generation] {
        std::vector<u8> bytes;
        u32 result = 0;
        Pointer<IFileHandle> h;
        if (manager) manager->ResolveOpen(CDeferredFileHandle::MODE_READ, h, path.c_str(), 0);
        if (h) {
            bytes.resize(kMaxFileBytes + 1);
            Pointer<IFileRequest> r;
            h->Read(r, SFileBuffer{bytes.data(), bytes.size()}, 0, 0, bytes.size());
            r->Wait();
            if (r->GetStatus() == FILE_OK && r->GetTransferred() <= kMaxFileBytes) {
                bytes.resize(size_t(r->GetTransferred()));
                result = 1;
            }
        }
        OnFileLoaded(result, bytes, generation);
    });
    if (error) {
        // Without its loader the file is not read: this load fails.
        Log::Print(1, "CloudConfig", "The loader thread could not be created (%s)\n", std::strerror(error));
        std::vector<u8> none;
        OnFileLoaded(0, none, generation);
    }
}

void CConfigDownload::OnFileLoaded(u32 result, std::vector<u8>& bytes, u32 generation) {
    if (generation != m_uGeneration.load()) return;  // a later request took over
    std::shared_ptr<XmlDocument> document = result == 1 ? ParseChecked(bytes) : nullptr;
    if (!document) {
        // Only the load fails: a request or resume that came in meanwhile
        // stands and starts the next cycle at once.
        u32 loading = STATE_LOADING;
        m_uState.compare_exchange_strong(loading, STATE_FAILED);
        return;
    }
    std::lock_guard<std::mutex> hold(m_tLock);
    if (generation != m_uGeneration.load()) return;
    m_pPending = std::move(document);
}

std::shared_ptr<XmlDocument> CConfigDownload::ParseChecked(std::vector<u8>& bytes) {
    if (!IsPlausibleXml(bytes.data(), bytes.size())) return nullptr;
    auto document = std::make_shared<XmlDocument>();
    bytes.push_back(0);
    const bool parsed =
        ParseXmlFromMemory(*document, reinterpret_cast<char*>(bytes.data()), u32(bytes.size() - 1)) == 1;
    bytes.pop_back();
    const rapidxml::xml_node<char>* root = parsed ? document->first_node() : nullptr;
    if (!root || std::strcmp(root->name(), "Config") != 0) return nullptr;
    return document;
}

bool CConfigDownload::IsPlausibleXml(const u8* b, size_t size) {
    if (!b || size == 0) return false;
    size_t end = size;
    while (end > 0 && (b[end - 1] == ' ' || b[end - 1] == '\t' || b[end - 1] == '\n' || b[end - 1] == '\r')) --end;
    if (end == 0 || b[end - 1] != '>') return false;
    for (size_t i = 0; i < size;) {
        const u8 c = b[i];
        if (c < 0x80) {
            if (c < 32 && c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
            continue;
        }
        // Strict UTF-8: no stray continuation byte, no over-long form, no
        // surrogate, nothing past U+10FFFF.
        u32 extra;
        u8 lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (size - i <= extra) return false;
        if (b[i + 1] < lo || b[i + 1] > hi) return false;
        for (u32 k = 2; k <= extra; ++k)
            if ((b[i + k] & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

SConfigDownloadDesc CGameConfigDownloads::WithSettings(SConfigDownloadDesc desc, const char* keySetting,
                                                       const char* counterSetting) {
    std::string text;
    // A text longer than a key is refused whole: cut, it would read as another key.
    if (Platform::GetSetting(keySetting, text) && text.size() < desc.tKeyHex.Capacity())
        desc.tKeyHex.Assign(text.c_str());
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
    if (Platform::GetSetting(counterSetting, text) && text.size() < desc.tCounterHex.Capacity())
        desc.tCounterHex.Assign(text.c_str());
    std::fill(text.begin(), text.end(), '\0');
    return desc;
}

CGameConfigDownloads::CGameConfigDownloads(FileSystemManager* manager, EncryptionKeyStore* keys)
    : m_tGame(WithSettings(SConfigDownloadDesc::GameConfig(), kGameKeySetting, kGameCounterSetting), manager, keys),
      m_tOnline(WithSettings(SConfigDownloadDesc::OnlineServiceConfig(), kOnlineKeySetting, kOnlineCounterSetting),
                manager, keys) {}

void CGameConfigDownloads::RequestAll() {
    m_tGame.Request();
    m_tOnline.Request();
}

void CGameConfigDownloads::Update(f32 seconds) {
    m_tGame.Update(seconds);
    m_tOnline.Update(seconds);
}
