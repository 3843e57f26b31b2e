#pragma once
// The server overrides: while the game is online, a small JSON file the
// online service publishes gives an offset of the server's clock. It is kept
// for the matchmaking queries and, with the configured day offset, shifts
// the remote time provider, so the whole game's "now" moves with it. The
// file is read at most once a run and asked for at most three times.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/time/time_value.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "storage/download/download_queue.h"

namespace Json {
class Value;
}

// The first member of a JSON object whose name equals name without regard
// to ASCII letter case, visited in the object's own (ascending) order; null
// when there is none or the value is no object.
void FindMemberNoCase(Json::Value& out, const Json::Value& object, const char* name);

class ServerOverride final : public IRegistered, public IUpdatable, public IServerTimeOffsetSource {
public:
    static const RegistryTypeInfo kKey;  // "ServerOverrideRef_featureTypeInfo"
    static constexpr const char* kFileName = "cvn_server_overrides.config";
    static constexpr const char* kOffsetMember = "server_time_offset_milliseconds";
    static constexpr u8 kAttempts = 3;

    ServerOverride() = default;
    // A download still queued is taken back: its completion would reach a
    // feature that is gone.
    ~ServerOverride() override;
    ServerOverride(const ServerOverride&) = delete;
    ServerOverride& operator=(const ServerOverride&) = delete;

    void Initialise(IAllocPool*) override {}
    // Asks for the file while online, unless the personal schedule is on,
    // a request is out, the offset came or no attempt is left.
    void Update(f32 timeStep = 0.0f) override;
    void Shutdown() override {}

    // status 0: the file arrived, text is its content (zero-ended; null is
    // taken as empty).
    void OnDownloadComplete(u32 status, const char* text);

    CTimeValue GetServerTimeOffset() const override { return m_tServerTimeOffset; }
    bool IsDownloadInFlight() const { return m_bDownloadInFlight; }
    bool IsOffsetReceived() const { return m_bOffsetReceived; }
    u8 GetAttemptsLeft() const { return m_uAttemptsLeft; }

    // The feature in the registry, or null.
    static ServerOverride* Find();

private:
    void OnDownload(u32 result, const SDownloadData& data, const u8* validator);

    CTimeValue m_tServerTimeOffset;
    bool m_bDownloadInFlight = false;
    bool m_bOffsetReceived = false;
    u8 m_uAttemptsLeft = kAttempts;
    CFileDownloadRequest m_tRequest;
    CFileDownloadQueue* m_pQueue = nullptr;
};
