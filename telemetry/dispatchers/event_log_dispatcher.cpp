/*
 * Turns telemetry into JSON records and sends them in batches to the online event log, or lists
 * them in a local diagnostics document. LoadSettings fills a map of definitions keyed by name
 * hash, and PostSession uses one to build a record from live providers and queue it. Update runs
 * the countdown and, once nothing holds it back, has GatherBatch drain the queue and the collected
 * payloads into one buffer that goes out as a single task. The definitions, the queue and the
 * countdown have a lock each; where two are needed, settings comes before queue.
 */
#include "telemetry/dispatchers/event_log_dispatcher.h"

#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "core/user/user_profile_registry.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_service_records.h"
#include "online/users/online_user_service.h"
#include "telemetry/directory/telemetry_values.h"

#include <json/value.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>

const RegistryTypeInfo CEventLogDispatcher::kKey{"CEventLogDispatcherRef_serviceTypeInfo"};

namespace {
constexpr const char* kGameTitle = "Rhythm Engine";
constexpr const char* kStreamLabel = "main";

// The two texts every dispatcher shares for the run of the program.
std::mutex g_sharedTextLock;
CFixedString<14> g_multiplayerSessionId;

// Eight random 16-bit values give the 8-4-4-4-12 grouping of a GUID. A value of 0x1f prints as
// "001f".
CFixedString<64> MakeGuidString() {
    // The clock and the random device are mixed, so the seed still varies between runs if one of
    // them repeats.
    std::mt19937 twister(u32(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         std::random_device{}());
    u32 g[8];
    // The mask matters because the precision in "%.04x" is a minimum: a value above 0xFFFF would
    // print more than four digits and break the layout.
    for (u32& v : g) v = twister() & 0xFFFFu;
    CFixedString<64> out;
    out.Format("%.04x%.04x-%.04x-%.04x-%.04x-%.04x%.04x%.04x", g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
    return out;
}

// The static is built on the first call, once even if several threads arrive together, and is not
// changed afterwards. That is why GetSessionId can hand out a bare pointer to its text.
const CFixedString<64>& SessionId() {
    static const CFixedString<64> id = MakeGuidString();
    return id;
}

const char* Attribute(const XmlElement* node, const char* name) { return XmlNode::GetAttributeValue(node, name); }

// Every "Element" with both names non-empty, in document order.
std::vector<EventLogElementMapping> ReadMappings(const XmlElement* parent) {
    std::vector<EventLogElementMapping> out;
    for (const XmlElement* e = parent->first_node("Element"); e; e = e->next_sibling("Element")) {
        const char* name = Attribute(e, "Name");
        const char* dispatch = Attribute(e, "DispatchName");
        // Both pointers are tested before they are dereferenced. A skipped element does not stop
        // the ones after it from being read.
        if (!name || !dispatch || !*name || !*dispatch) continue;
        EventLogElementMapping m;
        m.m_szName.Assign(name);
        m.m_szDispatchName.Assign(dispatch);
        out.push_back(m);
    }
    return out;
}

// False means the item has no name or carries neither id attribute, and LoadSettings then skips
// it. Only the presence of the attributes counts here, not their values.
bool ReadDefinition(const XmlElement* item, EventLogDefinition& d) {
    const char* name = Attribute(item, "Name");
    const XmlBase* corventId = item->first_attribute("CorventId");
    const char* diagnostics = Attribute(item, "OnlineDiagnosticsId");
    if (!name || (!corventId && !diagnostics)) return false;
    d.m_szName.Assign(name);
    d.m_szOnlineDiagnosticsId.Assign(diagnostics ? diagnostics : "");
    if (corventId) {
        XmlValue::GetUInt(corventId, d.m_uCorventId);
        // Compression is looked at only beside an event-log id, since the local document stores
        // plain JSON and has no use for the flag.
        if (const XmlBase* compression = item->first_attribute("CorventCompression")) {
            XmlValue::GetBool(compression, d.m_bCompression);
        }
    }
    // An item with an empty name, or with id 0 and no diagnostics id, is still accepted but keeps
    // no sources. PostSession can find such a definition, yet FillRecord gets no value from it and
    // returns false.
    if (d.m_szName.IsEmpty() || (d.m_uCorventId == 0 && d.m_szOnlineDiagnosticsId.IsEmpty())) return true;
    for (const XmlElement* s = item->first_node("Session"); s; s = s->next_sibling("Session")) {
        const char* source = Attribute(s, "Name");
        if (!source) continue;
        EventLogSessionSource src;
        src.m_szName.Assign(source);
        if (src.m_szName.IsEmpty()) continue;
        src.m_mappings = ReadMappings(s);
        if (!src.m_mappings.empty()) d.m_sources.push_back(std::move(src));
    }
    for (const XmlElement* s = item->first_node("SessionSearch"); s; s = s->next_sibling("SessionSearch")) {
        const char* element = Attribute(s, "ElementName");
        const char* contents = Attribute(s, "ElementContents");
        const char* dispatch = Attribute(s, "DispatchName");
        if (!element || !contents || !dispatch) continue;
        EventLogSessionSearch search;
        search.m_szElementName.Assign(element);
        search.m_szElementContents.Assign(contents);
        search.m_szDispatchName.Assign(dispatch);
        // With an empty element name or contents the mappings stay unread, so the test below drops
        // the search. An empty dispatch name is not a reason to drop it.
        if (!search.m_szElementName.IsEmpty() && !search.m_szElementContents.IsEmpty()) {
            search.m_mappings = ReadMappings(s);
        }
        if (!search.m_mappings.empty()) d.m_searches.push_back(std::move(search));
    }
    return true;
}

// A scalar of a telemetry type code as JSON; false for other codes.
bool ScalarJson(u32 type, const void* p, Json::Value& out) {
    switch (type) {
        case 1: out = *static_cast<const bool*>(p); return true;
        case 2: out = Json::Int(*static_cast<const i32*>(p)); return true;
        case 3: out = Json::UInt(*static_cast<const u32*>(p)); return true;
        case 4: out = Json::Int64(*static_cast<const i64*>(p)); return true;
        case 5: out = Json::UInt64(*static_cast<const u64*>(p)); return true;
        case 6: out = double(*static_cast<const f32*>(p)); return true;
        case 7: out = static_cast<const char*>(p); return true;
        default: return false;
    }
}

// Without a processor the answer is offline, so callers need no null test of their own.
bool IsOnline() {
    const CorventProcessor* p = CorventProcessor::Find();
    return p && p->IsOnline();
}
}  // namespace

// The session id is asked for here so that it exists from the first dispatcher on, not from the
// first document.
CEventLogDispatcher::CEventLogDispatcher() : CSectionStandIn("CEventLogDispatcher") {
    m_szEndPoint.Assign(kDefaultEndPoint);
    (void)SessionId();
}

// The queued payloads are raw pointers that the records do not free themselves, so the queue has
// to be released by hand.
CEventLogDispatcher::~CEventLogDispatcher() {
    ReleaseQueue();
    m_upload = nullptr;
}

CEventLogDispatcher* CEventLogDispatcher::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CEventLogDispatcher*>(r->GetService(kKey)) : nullptr;
}

void CEventLogDispatcher::LoadSettings(const XmlElement* element) {
    // The section's text, as the game's feature table reports it.
    OnCloudConfigChanged(element);
    // Held from the clearing to the last insert, so a PostSession on another thread meets the old
    // set or the complete new one, not a half-filled map.
    CScopedLock settings(m_settingsLock);
    // Cleared before the element is checked: a null or differently named element leaves no
    // definitions, while the interval and the end point keep their values.
    m_definitions.clear();
    if (!element || !XmlNode::NameEquals(element, "EventLogDispatcher")) return;
    for (const XmlElement* item = element->first_node("TelemetryItem"); item;
         item = item->next_sibling("TelemetryItem")) {
        EventLogDefinition d;
        if (!ReadDefinition(item, d)) continue;
        // Of 70 items with distinct names the first 64 are kept. Repeated names do not use up
        // room, because the map holds one entry per hash.
        if (m_definitions.size() >= kMaxDefinitions) continue;
        // The first definition of a name (hash) wins.
        m_definitions.emplace(Telemetry::HashName(d.m_szName.c_str()), std::move(d));
    }
    if (const XmlElement* s = element->first_node("Settings")) {
        if (const XmlBase* interval = s->first_attribute("MinimumInterval")) {
            XmlValue::GetFloat(interval, m_fMinimumInterval);
        }
        if (const XmlBase* endpoint = s->first_attribute("LocalDiagnosticsEndPoint")) {
            XmlValue::GetString(endpoint, m_szEndPoint);
        }
    }
}

bool CEventLogDispatcher::PostSession(const char* name) {
    if (!name) return false;
    // Stays locked to the end because the iterator points into the map, which LoadSettings may
    // clear. The queue lock is taken inside it; taking the two in the opposite order elsewhere
    // could deadlock.
    CScopedLock settings(m_settingsLock);
    auto it = m_definitions.find(Telemetry::HashName(name));
    if (it == m_definitions.end()) return false;
    auto payload = std::make_unique<Json::Value>();
    if (!FillRecord(it->second, *payload)) return false;
    CScopedLock queue(m_queueLock);
    if (m_uRecordCount >= kMaxRecords) return true;  // the record is lost
    EventLogRecord& r = m_records[m_uRecordCount++];
    r.m_uCorventId = it->second.m_uCorventId;
    r.m_szOnlineDiagnosticsId = it->second.m_szOnlineDiagnosticsId;
    r.m_bCompression = it->second.m_bCompression;
    // Until this point the unique_ptr frees the payload on an early return. Now the record owns
    // it, and GatherBatch or ReleaseQueue deletes it.
    r.m_pPayload = payload.release();
    return true;
}

// Adds to whatever the value already holds, so it serves both an empty record and a serialised
// payload. A provider that is not found leaves its member out, and two mappings with the same
// dispatch name leave the later value.
bool CEventLogDispatcher::FillRecord(const EventLogDefinition& definition, Json::Value& value) {
    bool found = false;
    TelemetryDirectory* dir = TelemetryDirectory::Find();
    if (!dir) return false;
    for (const EventLogSessionSource& source : definition.m_sources) {
        if (source.m_szName.IsEmpty()) continue;
        for (const EventLogElementMapping& m : source.m_mappings) {
            if (TelemetryProvider* p = dir->GetProvider(m.m_szName.c_str(), source.m_szName.c_str())) {
                WriteProviderValue(p, value, m.m_szDispatchName.c_str());
                // Set once the provider exists, even if its type is one that WriteProviderValue
                // leaves out.
                found = true;
            }
        }
    }
    for (const EventLogSessionSearch& search : definition.m_searches) {
        if (search.m_szElementName.IsEmpty()) continue;
        Json::Value results;
        // The match lives on this stack frame and the delegate carries its address. The visits
        // fill results and the flag, which are read straight after the call.
        SSearchMatch match{&search, &results, false};
        dir->ForEachProviderNamed(search.m_szElementName.c_str(),
                                  TelemetryDirectory::ProviderDelegate(&match, &SSearchMatch::OnSearchMatch));
        if (match.matched) {
            value[search.m_szDispatchName.c_str()] = results;
            found = true;
        }
    }
    return found;
}

// Called for a provider with the searched name. If its text equals the wanted contents, the mapped
// values are taken from the group it belongs to, not from the provider itself. Two groups that
// match therefore give an array of two objects.
void CEventLogDispatcher::SSearchMatch::OnSearchMatch(TelemetryProvider* provider) {
    if (!provider || provider->GetType() != 7) return;
    const char* text = provider->GetAsText();
    if (!text || std::strcmp(text, search->m_szElementContents.c_str()) != 0) return;
    TelemetryGroup* group = provider->GetGroup();
    if (!group) return;
    Json::Value object;
    for (const EventLogElementMapping& m : search->m_mappings) {
        if (TelemetryProvider* p = group->Find(Telemetry::HashName(m.m_szName.c_str()))) {
            matched = true;
            WriteProviderValue(p, object, m.m_szDispatchName.c_str());
        }
    }
    // The first append turns the null value into an array. If the mapped providers were found but
    // none could be written, nothing is appended and the member ends up null.
    if (!object.empty()) results->append(object);
}

// BeginRead supplies the type code that selects the getter, and EndRead closes the read. The cases
// leave by break, not return, so that EndRead is reached. An unhandled code adds no member.
void CEventLogDispatcher::WriteProviderValue(TelemetryProvider* provider, Json::Value& object, const char* member) {
    u32 type = 0;
    bool changed = false;
    provider->BeginRead(type, Telemetry::kSinkEventLog, changed);
    switch (type) {
        case 1: object[member] = provider->GetAsBool(); break;
        case 2: object[member] = Json::Int(provider->GetAsInt32()); break;
        case 3: object[member] = Json::UInt(provider->GetAsUInt32()); break;
        case 4: object[member] = Json::Int64(provider->GetAsInt64()); break;
        case 5: object[member] = Json::UInt64(provider->GetAsUInt64()); break;
        // The float widened, not its shortest decimal.
        case 6: object[member] = double(provider->GetAsFloat()); break;
        case 7: object[member] = provider->GetAsText() ? provider->GetAsText() : ""; break;
        case 11: {
            void* iface = nullptr;
            // The interface arrives as a void pointer, so the cast below must name the same
            // interface as the id passed here.
            if (provider->IsA(&ITelemetryCleverEnum_Id, iface) && iface) {
                if (const char* name = static_cast<ITelemetryCleverEnum*>(iface)->GetName()) object[member] = name;
            }
            break;
        }
        case 12: {
            void* iface = nullptr;
            if (provider->IsA(&ITelemetryArray_Id, iface) && iface) {
                const auto* array = static_cast<ITelemetryArray*>(iface);
                u32 elementType = 0;
                const u32 count = array->GetCount(elementType);
                Json::Value list;
                for (u32 i = 0; i < count; ++i) {
                    Json::Value element;
                    // One type code covers the whole array, so either all elements convert or none
                    // do.
                    if (ScalarJson(elementType, array->GetAt(i), element)) list.append(element);
                }
                object[member] = list;  // null when no element was converted
            }
            break;
        }
        default:
            break;
    }
    provider->EndRead(Telemetry::kSinkEventLog);
}

// Resetting the slots and the count makes a second call harmless, which matters because Shutdown
// and the destructor both come through here.
void CEventLogDispatcher::ReleaseQueue() {
    CScopedLock queue(m_queueLock);
    for (u32 i = 0; i < m_uRecordCount; ++i) {
        delete m_records[i].m_pPayload;
        m_records[i] = EventLogRecord();
    }
    m_uRecordCount = 0;
}

// The checks run in a fixed order: suspension, the upload in flight, the local upload, then the
// countdown. A frame stopped by one of them leaves the queue for a later frame, except under
// suspension, which empties it.
void CEventLogDispatcher::Update(f32 timeStep) {
    CSectionStandIn::Update(timeStep);
    {
        CScopedLock countdown(m_countdownLock);
        // Runs down during suspension and uploads too, and may fall below zero. Readers only
        // compare it with zero, and DelayDispatch lifts it again.
        m_fCountdown -= timeStep;
    }
    TelemetryDirectory* dir = TelemetryDirectory::Find();
    if (m_bSuspended) {
        if (dir) {
            PodArray<IObject*> collected;
            // Collected and acknowledged without being sent, so that payloads from the suspended
            // time do not go out on resuming.
            dir->Collect(Telemetry::kSinkEventLog, collected);
            dir->Acknowledge(Telemetry::kSinkEventLog);
        }
        ReleaseQueue();
        return;
    }
    if (m_upload) {
        // Nothing else happens while the last batch is in flight.
        if (m_upload->getStatus() == LK_PENDING) return;
        // The task is let go whatever its final status. Its records left the queue when they were
        // gathered, so a failed batch is not sent again.
        m_upload = nullptr;
    }
    if (!m_bLocalIdle) return;
    // Enough pending data cuts the wait short: with 8 seconds left, a batch still goes ahead if
    // the directory reports the threshold as reached. Without a directory only the countdown
    // decides.
    if (GetCountdown() > 0.0f && !(dir && dir->HasPending(Telemetry::kSinkEventLog, kPendingThreshold))) return;

    // Made once and kept: a try comes every few frames, offline ones too.
    if (m_batchBuffer.size() != kBatchBytes) m_batchBuffer.resize(kBatchBytes);
    if (m_batchEntries.size() != kMaxEvents) m_batchEntries.resize(kMaxEvents);
    std::vector<lkEventInfo>& entries = m_batchEntries;
    u32 count = 0;
    u32 offset = 0;
    GatherBatch(count, entries.data(), m_batchBuffer.data(), offset);
    if (count > 0 && IsOnline()) {
        lkLobbyService* lobby = GetLobbyService();
        if (lkEventLog* log = lobby ? lobby->getEventLog(false) : nullptr) {
            // The task copies the entries' data before it returns.
            m_upload = log->recordEvents(entries.data(), count, nullptr);
            if (m_upload) m_upload->setTimeout(m_fMinimumInterval);
        }
        // The hold applies even if no log or task was available, so a failed start is not repeated
        // on the next frame.
        DelayDispatch(m_fMinimumInterval);
    }
}

// Wraps the record in an object of its own, {id: record}, so several records with the same id can
// stand side by side in the array.
void CEventLogDispatcher::AddLocal(Json::Value& local, const char* id, const Json::Value& record) {
    Json::Value entry;
    entry[id] = record;
    local.append(entry);
}

// Expects count and offset to start at zero, room for kMaxEvents entries and a buffer of
// kBatchBytes. Queued records go first and so get the space before collected payloads. A record
// may go to the online batch, the local list or both, each with its own limit.
void CEventLogDispatcher::GatherBatch(u32& count, lkEventInfo* entries, u8* buffer, u32& offset) {
    Json::Value local;
    bool anyLocal = false;
    // Both states are read once, so the whole batch is judged by the same answer.
    const bool online = IsOnline();
    const bool signedIn = PlatformProcessor::IsSignedIn();
    const auto encode = [&](u32 id, bool compression, const Json::Value& value) {
        lkEventInfo& e = entries[count];
        e.m_data = buffer + offset;
        u32 size = 0;
        // An event that does not fit leaves offset and count alone, and the next one reuses its
        // slot. At offset 65000 there are 536 bytes left: a 600-byte event is dropped, but a later
        // one of 200 bytes still goes in.
        if (EncodeEvent(id, compression, value, kBatchBytes - offset, size, e)) {
            offset += size;
            ++count;
        }
    };
    {
        CScopedLock queue(m_queueLock);
        for (u32 i = 0; i < m_uRecordCount; ++i) {
            EventLogRecord& r = m_records[i];
            if (r.m_uCorventId != 0 && online && count < kMaxEvents) encode(r.m_uCorventId, r.m_bCompression, *r.m_pPayload);
            if (!r.m_szOnlineDiagnosticsId.IsEmpty() && signedIn && local.size() < kMaxEvents) {
                AddLocal(local, r.m_szOnlineDiagnosticsId.c_str(), *r.m_pPayload);
                anyLocal = true;
            }
            // Freed whether or not it was sent, so a record drained while offline is not kept for
            // a later batch.
            delete r.m_pPayload;
            r = EventLogRecord();
        }
        m_uRecordCount = 0;
    }
    if (TelemetryDirectory* dir = TelemetryDirectory::Find()) {
        PodArray<IObject*> collected;
        dir->Collect(Telemetry::kSinkEventLog, collected);
        for (u32 i = 0; i < collected.Count(); ++i) {
            if (count == kMaxEvents && local.size() >= kMaxEvents) break;
            IObject* payload = collected[i];
            if (!payload || !payload->GetTypeInfo()) continue;
            // Guards d, a reference into the map, until this payload is finished. By now the queue
            // lock has been given up, which keeps the lock order of PostSession.
            CScopedLock settings(m_settingsLock);
            auto it = m_definitions.find(Telemetry::HashName(payload->GetTypeInfo()->Name()));
            if (it == m_definitions.end()) continue;
            const EventLogDefinition& d = it->second;
            const bool toOnline = d.m_uCorventId != 0 && count < kMaxEvents;
            const bool toLocal = !d.m_szOnlineDiagnosticsId.IsEmpty() && local.size() < kMaxEvents;
            // Asked before serialising, to save that work for a payload that has nowhere to go.
            if (!toOnline && !toLocal) continue;
            Json::Value json;
            // The object test must come before getMemberNames, which does not accept arrays or
            // scalars.
            if (!PropertySerialiser::WriteJson(payload, nullptr, json, true) || !json.isObject()) continue;
            // Each top-level member becomes an event of its own under the same definition. The
            // names are a copy, so changing the values inside the loop does not disturb it.
            for (const std::string& name : json.getMemberNames()) {
                Json::Value& m = json[name];
                // The result is ignored because the payload has data of its own and goes out even
                // if no source adds to it.
                if (!d.m_sources.empty() || !d.m_searches.empty()) FillRecord(d, m);
                // The limits are tested again because one payload can produce several events and
                // fill the batch halfway through.
                if (d.m_uCorventId != 0 && online && count < kMaxEvents) encode(d.m_uCorventId, d.m_bCompression, m);
                if (!d.m_szOnlineDiagnosticsId.IsEmpty() && signedIn && local.size() < kMaxEvents) {
                    AddLocal(local, d.m_szOnlineDiagnosticsId.c_str(), m);
                    anyLocal = true;
                }
            }
        }
        // Every collected payload leaves this sink, sent or not.
        dir->Acknowledge(Telemetry::kSinkEventLog);
    }
    if (anyLocal && signedIn) {
        BuildLocalDocument(local);
        m_localBody.clear();
        m_uLocalBodySize = 0;
        m_bLocalIdle = true;
        // Holds the next try back even when nothing was sent online, so a signed-in but offline
        // player does not get a new document every frame.
        DelayDispatch(m_fMinimumInterval);
    }
}

void CEventLogDispatcher::BuildLocalDocument(Json::Value& local) {
    Json::Value doc;
    doc["build"]["game"] = kGameTitle;
    doc["build"]["stream"] = kStreamLabel;
    // The first entry with this name wins. If there is none, the document has no dataChangelist
    // member.
    for (auto it = MiddlewareVersionsBegin(); it != MiddlewareVersionsEnd(); ++it) {
        const SMiddlewareVersion v = *it;
        if (v.name && std::strcmp(v.name, "Data CL") == 0) {
            doc["build"]["dataChangelist"] = v.version ? v.version : "";
            break;
        }
    }
    Json::Value& diag = doc["diagnostics"];
    diag["versionMajor"] = 0;
    diag["versionMinor"] = 2;
    diag["platform"] = "iOS";
    // "Unknown" stands when there is no active user. With an active user whose name cannot be
    // read, the text is empty instead.
    std::string gamertag = "Unknown";
    PodArray<u32> users;
    UserProfileRegistry::Get().GetActiveUsers(users);
    if (users.Count() > 0) {
        gamertag.clear();
        CFixedString<64> name;
        if (const OnlineUserService* service = OnlineUserService::Find()) {
            if (service->GetUserName(users[0], name)) gamertag = name.c_str();
        }
    }
    diag["gamertag"] = gamertag;
    diag["sessionid"] = SessionId().c_str();
    diag["mpsid"] = GetMultiplayerSessionId();
    doc["eventLog"] = local;
    // Frees the previous document, so a pointer from GetLocalDocument must not be kept across a
    // batch.
    m_pLocalDocument = std::make_unique<Json::Value>(doc);
}

// The caller sets the entry's data pointer first and passes the bytes left behind it as capacity.
// On failure the entry is partly written, but its length is 0 and the caller does not count it.
bool CEventLogDispatcher::EncodeEvent(u32 corventId, bool compression, const Json::Value& value, u32 capacity,
                                      u32& size, lkEventInfo& entry) {
    CHeapString text(4096, false);
    CJsonTextWriter writer;
    writer.Write(text, value);
    entry.m_category = corventId;
    size = 0;
    if (compression) {
        entry.m_blob = true;
        // Zeroing matters: null allocator fields make zlib use its default ones.
        z_stream z{};
        if (deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.c_str()));
            z.avail_in = text.Length();
            z.next_out = static_cast<Bytef*>(entry.m_data);
            z.avail_out = capacity;
            // Z_STREAM_END from a single Z_FINISH call means that all the output fitted. Any other
            // result leaves size at 0, so a cut-off stream is not sent.
            if (deflate(&z, Z_FINISH) == Z_STREAM_END) size = u32(z.total_out);
            deflateEnd(&z);
        }
    } else {
        entry.m_blob = false;
        // Plain text is sent with its terminating null: 10 characters need 11 bytes. The
        // compressed form leaves the null out.
        const u32 needed = text.Length() + 1;
        if (needed <= capacity) {
            std::memcpy(entry.m_data, text.c_str(), needed);
            size = needed;
        }
    }
    entry.m_length = size;
    return size != 0;
}

void CEventLogDispatcher::DelayDispatch(f32 seconds) {
    CScopedLock countdown(m_countdownLock);
    // Lengthens the wait but does not shorten it: with 10 seconds left, a request for 4 changes
    // nothing and one for 15 gives 15.
    m_fCountdown = std::max(m_fCountdown, seconds);
}

f32 CEventLogDispatcher::GetCountdown() {
    CScopedLock countdown(m_countdownLock);
    return m_fCountdown;
}

u32 CEventLogDispatcher::GetQueueCount() {
    CScopedLock queue(m_queueLock);
    return m_uRecordCount;
}

bool CEventLogDispatcher::GetQueuedRecord(u32 index, u32& corventId, Json::Value& out) {
    CScopedLock queue(m_queueLock);
    if (index >= m_uRecordCount || !m_records[index].m_pPayload) return false;
    corventId = m_records[index].m_uCorventId;
    // Copied under the lock, since the payload may be deleted as soon as the lock is released.
    out = *m_records[index].m_pPayload;
    return true;
}

u32 CEventLogDispatcher::GetDefinitionCount() {
    CScopedLock settings(m_settingsLock);
    return u32(m_definitions.size());
}

bool CEventLogDispatcher::GetDefinition(const char* name, EventLogDefinition& out) {
    CScopedLock settings(m_settingsLock);
    // A null name is looked up as an empty one.
    auto it = m_definitions.find(Telemetry::HashName(name ? name : ""));
    if (it == m_definitions.end()) return false;
    out = it->second;
    return true;
}

void CEventLogDispatcher::Shutdown() {
    m_upload = nullptr;
    ReleaseQueue();
    if (!m_bLocalIdle) {
        m_localBody.clear();
        m_uLocalBodySize = 0;
        m_bLocalIdle = true;
    }
    CSectionStandIn::Shutdown();
}

void CEventLogDispatcher::CancelLocalUpload() {
    // No upload of the local document is started on this platform, so
    // there is no request to take back from the streamed-content system.
    m_localBody.clear();
    m_uLocalBodySize = 0;
    std::atomic_thread_fence(std::memory_order_release);
    m_bLocalIdle = true;
}

const char* CEventLogDispatcher::GetSessionId() { return SessionId().c_str(); }

void CEventLogDispatcher::SetMultiplayerSessionId(const char* text) {
    std::lock_guard<std::mutex> hold(g_sharedTextLock);
    g_multiplayerSessionId.Assign(text ? text : "");
}

// Returns a copy made under the lock, because a pointer into the shared text could see it change
// during a later set.
std::string CEventLogDispatcher::GetMultiplayerSessionId() const {
    std::lock_guard<std::mutex> hold(g_sharedTextLock);
    return g_multiplayerSessionId.c_str();
}
