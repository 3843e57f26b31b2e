/*
 * Turns matchmaking events and direct reports into telemetry of two kinds: standing values that
 * are published and updated in place, and records that are filled once and posted. Initialise
 * subscribes to the song-end and connected events, and Shutdown or the destructor ends that. The
 * report functions are called directly and depend on the subscription in no way. Each record goes
 * through Post, which finds its telemetry item by the name of the record's type.
 */
#include "telemetry/features/matchmaking_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "core/type/attribute_binder.h"
#include "game/rules/score/superstar_stats.h"
#include "telemetry/directory/telemetry_provider.h"
#include "telemetry/records/online_records.h"

namespace {
// A numeric field of a record as an integer; false for any other kind.
bool ReadNumber(const IObject& object, const CFieldDescriptor& field, u32& out) {
    const auto& value = static_cast<const CValueField&>(field);
    // Each case reads into a local of the field's own width, because GetValue is given only an
    // untyped address. A signed value keeps its bit pattern, so -1 comes out as 4294967295.
    switch (field.GetKind()) {
        case kFieldBool: {
            u8 v = 0;
            value.GetValue(&object, &v);
            out = v;
            return true;
        }
        case kFieldInt32:
        case kFieldUInt32: {
            u32 v = 0;
            value.GetValue(&object, &v);
            out = v;
            return true;
        }
        case kFieldInt64:
        case kFieldUInt64: {
            u64 v = 0;
            value.GetValue(&object, &v);
            // Only the low 32 bits are kept: 4294967297 becomes 1.
            out = u32(v);
            return true;
        }
        case kFieldFloat: {
            f32 v = 0.0f;
            value.GetValue(&object, &v);
            // Converting a float outside the range of u32 is undefined, so such values become 0,
            // and so does NaN, which fails both comparisons. 3.9 becomes 3.
            out = v >= 0.0f && v < 4294967296.0f ? u32(v) : 0;
            return true;
        }
        default:
            return false;
    }
}

// The players of the multiplayer session. The multiplayer controller keeps
// no player list of its session yet: none are counted.
u32 SessionPlayerCount() { return 0; }
}  // namespace

MatchMakingTelemetryMessageBuilder::~MatchMakingTelemetryMessageBuilder() { Subscribe(false); }

void MatchMakingTelemetryMessageBuilder::Subscribe(bool on) {
    // Asking for the current state does nothing, so Shutdown followed by the destructor
    // unsubscribes once. Without an initialised event manager m_bSubscribed is left as it was, and
    // a later call can try again.
    if (on == m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    EventManager& events = EventManager::Instance();
    // Built from the same object and method for both directions, so that unsubscribing names
    // exactly what was subscribed.
    const EventDelegate songEnd(this, &MatchMakingTelemetryMessageBuilder::OnSongEnd);
    const EventDelegate connected(this, &MatchMakingTelemetryMessageBuilder::OnConnected);
    if (on) {
        events.Subscribe(kSongEnd, songEnd);
        events.Subscribe(kConnected, connected);
    } else {
        events.Unsubscribe(kSongEnd, songEnd);
        events.Unsubscribe(kConnected, connected);
    }
    m_bSubscribed = on;
}

void MatchMakingTelemetryMessageBuilder::Initialise(IAllocPool*) {
    Subscribe(true);
    // Published with 0 so that the value exists before the first report; ReportSortValues only
    // updates it while it is registered. The NAT type has no such start value and first appears
    // with a connected event.
    m_lastPlayerCount.Publish(kLastPlayerCount, kValueGroup, 0);
}

void MatchMakingTelemetryMessageBuilder::Shutdown() {
    // Unsubscribed first, so that a late connected event cannot publish the NAT type again after
    // it was unregistered.
    Subscribe(false);
    m_natType.Unregister();
    m_lastPlayerCount.Unregister();
}

// The type name selects the item, so renaming a record type changes where its records go. The
// callers here do not use a record again once they have passed it in.
void MatchMakingTelemetryMessageBuilder::Post(IObject* record) {
    TelemetryItem item;
    TelemetryItem::Find(item, record->GetTypeInfo()->Name(), kRecordGroup);
    TelemetryItem::PostObject(item, record);
    TelemetryItem::Reset(item);
}

void MatchMakingTelemetryMessageBuilder::OnConnected(u32, u32 kind, u32, uptr value) {
    // The argument is a pointer to an object only for the two payload kinds; for others it must
    // not be dereferenced.
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
    const IObject* payload = reinterpret_cast<const IObject*>(value);
    const CTypeInfo* type = payload->GetTypeInfo();
    const CFieldDescriptor* field = type ? FindAttribute(type, HashName(kNATType)) : nullptr;
    u32 nat = 0;
    // A payload without the attribute, or with one that is not numeric, leaves the value published
    // last in place.
    if (!field || !ReadNumber(*payload, *field, nat)) return;
    m_natType.Publish(kNATType, kValueGroup, nat);
}

void MatchMakingTelemetryMessageBuilder::OnSongEnd(u32, u32, u32, uptr) {
    auto* record = new CTotemStateMessage();
    record->m_uPlayerCount = SessionPlayerCount();
    // Without a ready superstar the level and the quota keep the record's initial values, and the
    // record is still posted.
    if (const CSuperstarStats* star = MatchMakingPlayer::ReadySuperstar()) {
        record->m_uPlayerLevel = star->GetStatus();
        record->m_uLosertarCount = MatchMakingPlayer::LosertarQuota(star->GetStatus());
    }
    Post(record);
}

// The array references fix the length at four, so the loop below cannot run past what a caller
// passes.
void MatchMakingTelemetryMessageBuilder::ReportSortValues(const f32 (&desired)[4], const f32 (&session)[4],
                                                          u32 playerCount, const char* algorithm) {
    if (m_lastPlayerCount.IsRegistered()) m_lastPlayerCount.SetValue(playerCount);
    auto* record = new CMatchmakingSortValueMessage();
    for (u32 i = 0; i < 4; ++i) {
        record->m_desiredSortValues[i] = desired[i];
        record->m_sessionSortValues[i] = session[i];
    }
    record->m_uPlayerCount = playerCount;
    // A null algorithm name is reported as empty text.
    record->m_szAlgorithm.Assign(algorithm ? algorithm : "");
    Post(record);
}

// The casts go to signed 32-bit values; anything up to 2147483647 comes through unchanged. The
// sort parameters and their weights are copied without a cast.
void MatchMakingTelemetryMessageBuilder::ReportQuery(const SMatchMakingQueryRecord& query) {
    auto* record = new CMatchmakingQueryMessage();
    record->m_uGameType = query.m_uGameType;
    record->m_iGameMode = i32(query.m_uGameMode);
    record->m_iSubGameMode = i32(query.m_uSubGameMode);
    record->m_iQBTVChannelID = i32(query.m_uChannelId);
    record->m_iGameInstrument = i32(query.m_uInstrument);
    record->m_uMaxNumPlayers = query.m_uMaxNumPlayers;
    record->m_iServerTimeOffset = query.m_iServerTimeOffset;
    for (u32 i = 0; i < 4; ++i) {
        record->m_filterParams[i] = i32(query.m_auFilterParams[i]);
        record->m_sortParams[i] = query.m_afSortParams[i];
        record->m_sortWeightParams[i] = query.m_afSortWeightParams[i];
    }
    Post(record);
}

// The counts are stored as passed, so keeping them consistent with each other is up to the caller.
void MatchMakingTelemetryMessageBuilder::ReportFilter(u32 found, u32 removed, u32 deprioritised) {
    auto* record = new CMatchmakingFilterMessage();
    record->m_uSessionsFound = found;
    record->m_uSessionsRemoved = removed;
    record->m_uSessionsDeprioritised = deprioritised;
    Post(record);
}
