#pragma once
// Telemetry sessions: the session record, the session context producers
// hold, the operations that post the session events, and the tracker that
// registers every open session's four meta-data values and hands the data
// events to save storage.
#include "core/base/types.h"
#include "core/containers/pooled_hash_map.h"
#include "core/string/string.h"
#include "storage/save_storage.h"
#include "telemetry/directory/telemetry_values.h"

#include <map>
#include <string>
#include <vector>

class CEventDataSession;

namespace TelemetryNames {
constexpr const char* kSessionUserId = "Meta Data Session UserID";
constexpr const char* kSessionType = "Meta Data Session Type";
constexpr const char* kSessionInstance = "Meta Data Session Instance";
constexpr const char* kCanLoad = "CanLoad";
constexpr const char* kEventSessionSet = "EVENT_SESSION_SET";
constexpr const char* kEventSessionDataSet = "EVENT_SESSION_DATA_SET";
constexpr const char* kEventSessionContextSet = "EVENT_SESSION_CONTEXT_SET";
}  // namespace TelemetryNames

struct TelemetrySessionRecord {
    u32 m_uUserId = 0;
    TelemetryValue<u32> m_userIdValue;
    CFixedString<32> m_szType;
    TelemetryString<32> m_typeValue;
    CFixedString<32> m_szInstance;
    TelemetryString<32> m_instanceValue;
    CFixedString<85> m_szId;
    TelemetryValue<bool> m_openValue;
    u8 m_bNoUserSuffix = 0;

    TelemetrySessionRecord() = default;
    // Names, id, flag and the values' contents; this record's values stay
    // unregistered.
    void CopyFrom(const TelemetrySessionRecord& o);
    void Set(u32 user, const char* type, const char* instance, bool noUserSuffix);
    void FormId();
    // An empty record; its values unregister.
    void Reset();
    void FromPayload(const CEventDataSession& e);
    void ToPayload(CEventDataSession& e, i32 action) const;
};

class TelemetrySessionContext {
public:
    static void Create(TelemetrySessionContext*& out, const CString& type, const CString& instance);
    static void CreateWithId(TelemetrySessionContext*& out, u32 user, const CString& type, const CString& instance);
    static void Release(TelemetrySessionContext*& context);
    static u32 GetOwner(const TelemetrySessionContext* c) { return c->m_record.m_uUserId; }
    static const char* GetId(const TelemetrySessionContext* c) { return c->m_record.m_szId.c_str(); }
    static const char* GetInstance(const TelemetrySessionContext* c) { return c->m_record.m_szInstance.c_str(); }
    static const CFixedString<85>& GetIdString(const TelemetrySessionContext* c) { return c->m_record.m_szId; }

private:
    TelemetrySessionRecord m_record;
};

namespace TelemetrySession {
// The user Post, PostData and Create stand for: the game object's primary
// user (all ones while nobody is), the user set here only without a game.
void SetPrimaryUser(u32 user);
u32 GetPrimaryUser();

void Post(i32 action, const CString& type, const CString& instance);
void PostForUser(i32 action, u32 user, const CString& type, const CString& instance, bool addUserSuffix);
void PostData(i32 action, const CString& type, const CString& instance);
void PostDataForUser(i32 action, u32 user, const CString& type, const CString& instance, bool addUserSuffix);
}  // namespace TelemetrySession

// Stored values of one session: entries {key hash u32, type code u8,
// length u32, bytes}, numbers little-endian.
namespace TelemetrySessionData {
struct SEntry {
    u32 m_uKey;
    u8 m_uType;
    std::string m_bytes;
};
// False (and nothing in out) for a malformed blob.
bool Parse(const u8* data, size_t size, std::vector<SEntry>& out);
void Write(const std::vector<SEntry>& entries, std::string& out);
}  // namespace TelemetrySessionData

// The session-context registry: the open sessions' records by the hash of
// their id, in a pool of 128 records and 128 buckets made once on the heap
// "Telemetry". A record given back unregisters its four values and takes
// their fresh values again.
struct SOpenSessionRecord : public CPooledRecord {
    TelemetrySessionRecord m_record;
    void ResetRecord() override { m_record.Reset(); }
};
class TelemetrySessionRegistry final : public CPooledHashMap<SOpenSessionRecord> {
public:
    static constexpr u32 kRecords = 128;
    static constexpr u32 kBuckets = 128;
    static constexpr const char* kHeapName = "Telemetry";
    TelemetrySessionRegistry();
};

class TelemetrySessionTracker final : public ISessionDirectory {
public:
    static constexpr u32 kMaxSessions = TelemetrySessionRegistry::kRecords;

    TelemetrySessionTracker();
    ~TelemetrySessionTracker() override;
    TelemetrySessionTracker(const TelemetrySessionTracker&) = delete;
    TelemetrySessionTracker& operator=(const TelemetrySessionTracker&) = delete;

    // Subscribes for the calling thread: the handlers run when it pumps the
    // event manager. With a storage, this becomes that storage's session
    // directory and the data events go to it; without, it is installed for
    // every save storage and the data events go to the one there is then.
    void Init(CSaveStorage* storage = nullptr);
    void Shutdown();

    void OnSessionSet(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSessionDataSet(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSessionContextSet(u32 context, u32 kind, u32 reserved, uptr value);

    u32 GetOpenCount() const { return m_registry.Count(); }
    bool IsOpen(const char* id) const;
    const TelemetrySessionRegistry& GetRegistry() const { return m_registry; }

    // Save storage's lookup: the open session whose meta-data values are
    // these three.
    ISessionData* FindSession(u32 user, const char* type, const char* instance) override;
    ISessionData* FindSessionOfType(u32 user, const char* type) override;

private:
    static const CEventDataSession* Payload(u32 kind, uptr value);

    CSaveStorage* Storage() const;

    CSaveStorage* m_pStorage = nullptr;
    bool m_bStarted = false;
    bool m_bInstalled = false;
    TelemetrySessionRegistry m_registry;
    class CSessionValues;
    static ISessionData* Found(u32 group);
};
