#pragma once
// A configuration document fetched enciphered from the content servers
// through "/streamed_data", read back deciphered through "/encrypted",
// checked (text ending in ">", strict UTF-8, root element "Config") and
// kept for its readers. A failure is retried every 60 seconds.
//
// The file is read on a loading thread of its own. The parsed document is
// handed to the game loop under a lock and taken over in Update, so a
// document a reader holds is never freed under it.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/xml/xml_memory_parse.h"
#include "storage/stream/streamed_content.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class EncryptionKeyStore;
class FileSystemManager;

struct SConfigDownloadDesc {
    const char* pszTemplate = "";
    u32 uVersion = 1;
    u32 uRevision = 1;
    // Content kind and index name the key: kind 19 is "x", kind 20 "dc".
    u32 uContentKind = 19;
    u32 uContentIndex = 0;
    // Also registered directly in the key store (flag 1), kept there.
    bool bKeyInStore = false;
    // On EVENT_GAME_RESUMED: request again always, or only when never ready.
    bool bResumeAlways = true;
    // The fetch runs on the game's cache device (else on the streamed-data
    // device alone): without that device no fetch starts.
    bool bFetchOnCacheDevice = false;
    // Build settings, 32 hexadecimal digits each.
    CFixedString<33> tKeyHex;
    CFixedString<33> tCounterHex;

    static SConfigDownloadDesc GameConfig();
    static SConfigDownloadDesc OnlineServiceConfig();
};

class CConfigDownload {
public:
    enum EState : u32 { STATE_IDLE = 0, STATE_REQUESTED = 1, STATE_FETCHING = 2, STATE_LOADING = 3, STATE_READY = 4,
                        STATE_FAILED = 5 };
    static constexpr f32 kRetrySeconds = 60.0f;
    static constexpr u32 kMaxFileBytes = 16u << 20;

    CConfigDownload(const SConfigDownloadDesc& desc, FileSystemManager* manager, EncryptionKeyStore* keys);
    ~CConfigDownload();
    CConfigDownload(const CConfigDownload&) = delete;
    CConfigDownload& operator=(const CConfigDownload&) = delete;

    void Reset();
    void Request() { m_uState = STATE_REQUESTED; }
    bool IsReady() const { return m_uState.load() == STATE_READY; }
    u32 GetState() const { return m_uState.load(); }
    void OnGameResumed();
    // Game loop, once a frame.
    void Update(f32 seconds);

    void SetUpKey();
    void StartFetch();
    void StartLoad();
    // The loading thread's end: result 1 with the file's bytes, else a failure.
    void OnFileLoaded(u32 result, std::vector<u8>& bytes, u32 generation);

    // Whether the player is connected to the online service; without one
    // the platform's sign-in is asked.
    void SetSignedInQuery(std::function<bool()> query) { m_tSignedIn = std::move(query); }
    bool IsSignedIn() const;

    // The document while ready (its root is "Config"), else null.
    std::shared_ptr<const XmlDocument> GetDocument() const;
    const char* GetPath() const { return m_tPath.c_str(); }
    const char* GetKeyName() const { return m_tKeyName.c_str(); }
    f32 GetRetryTimer() const { return m_fRetryTimer; }
    // A streamed-data fetch is in flight.
    bool HasFetch() const { return m_tFetch.Get() != nullptr; }

    // Text that ends in ">" after trailing blanks, no control bytes but tab,
    // line feed and carriage return, and well-formed UTF-8.
    static bool IsPlausibleXml(const u8* bytes, size_t size);
    // The checked and parsed document of a file's bytes, or null.
    static std::shared_ptr<XmlDocument> ParseChecked(std::vector<u8>& bytes);
    // "/streamed_data/" + the template filled in, then the key name.
    static void BuildPath(const SConfigDownloadDesc& desc, const char* keyName, CFixedString<260>& out);

private:
    void OnResumedEvent(u32, u32, u32, uptr) { OnGameResumed(); }
    void JoinLoader();
    void CancelFetch();

    SConfigDownloadDesc m_tDesc;
    FileSystemManager* m_pManager;
    EncryptionKeyStore* m_pKeys;
    std::atomic<u32> m_uState{STATE_IDLE};
    mutable std::mutex m_tLock;
    std::shared_ptr<XmlDocument> m_pDocument;  // the game loop's
    std::shared_ptr<XmlDocument> m_pPending;   // handed over by the loader
    CFixedString<260> m_tPath;
    CFixedString<16> m_tKeyName;
    f32 m_fRetryTimer = 0;
    bool m_bKeyRegistered = false;
    Pointer<CStreamRequest> m_tFetch;
    std::thread m_tLoader;
    std::atomic<u32> m_uGeneration{0};
    std::function<bool()> m_tSignedIn;
    bool m_bSubscribed = false;
    // A key setting that is not a key is said once, not at every retry.
    bool m_bKeyReported = false;
    bool m_bUnconfigured = false;
};

// The game's two downloads: made at the boot, requested by its
// configuration step, updated every frame and deleted with the game. Their
// keys and counters are deployment settings of 32 hexadecimal digits each;
// without them the downloads stay quiet: requested, they fail at once and
// wait their retry.
class CGameConfigDownloads {
public:
    static constexpr const char* kGameKeySetting = "ENGINE_CONFIG_KEY";
    static constexpr const char* kGameCounterSetting = "ENGINE_CONFIG_COUNTER";
    static constexpr const char* kOnlineKeySetting = "ENGINE_ONLINE_CONFIG_KEY";
    static constexpr const char* kOnlineCounterSetting = "ENGINE_ONLINE_CONFIG_COUNTER";

    CGameConfigDownloads(FileSystemManager* manager, EncryptionKeyStore* keys);

    // The game configuration document first, then the online-service one.
    void RequestAll();
    void Update(f32 seconds);
    CConfigDownload& GetGameConfig() { return m_tGame; }
    CConfigDownload& GetOnlineServiceConfig() { return m_tOnline; }

    // A description with the keys of its two settings filled in.
    static SConfigDownloadDesc WithSettings(SConfigDownloadDesc desc, const char* keySetting,
                                            const char* counterSetting);

private:
    CConfigDownload m_tGame;
    CConfigDownload m_tOnline;
};
