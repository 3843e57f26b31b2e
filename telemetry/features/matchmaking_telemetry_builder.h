#pragma once
// What matchmaking tells telemetry: the device's NAT type and the player
// count of the last sort-value report, kept as telemetry values of the
// group "Online Data" that matchmaking reads back, and the records of the
// group "CMatchMakingTelemetry": the totem's state at each song's end, the
// sort values against the session's, each query and each filtering pass.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "telemetry/directory/telemetry_values.h"

class IObject;

class MatchMakingTelemetryMessageBuilder final : public IRegistered,
                                                 public IUpdatable,
                                                 public IMatchMakingTelemetryReports {
public:
    static constexpr const char* kValueGroup = "Online Data";
    static constexpr const char* kNATType = "NATType";
    static constexpr const char* kLastPlayerCount = "LastPlayerCountReported";
    static constexpr const char* kRecordGroup = "CMatchMakingTelemetry";
    static constexpr const char* kSongEnd = "EVENT_SONG_END";
    static constexpr const char* kConnected = "EVENT_CORVENT_CONNECTED";

    MatchMakingTelemetryMessageBuilder() = default;
    ~MatchMakingTelemetryMessageBuilder() override;
    MatchMakingTelemetryMessageBuilder(const MatchMakingTelemetryMessageBuilder&) = delete;
    MatchMakingTelemetryMessageBuilder& operator=(const MatchMakingTelemetryMessageBuilder&) = delete;

    // Listens for song ends and connections; publishes a player count of 0.
    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    // Stops listening and withdraws both values.
    void Shutdown() override;

    // The count is kept only while it is published; the record goes in
    // every case.
    void ReportSortValues(const f32 (&desired)[4], const f32 (&session)[4], u32 playerCount,
                          const char* algorithm) override;
    void ReportQuery(const SMatchMakingQueryRecord& query) override;
    void ReportFilter(u32 found, u32 removed, u32 deprioritised) override;

    u32 GetNATType() const { return m_natType.GetLocked(); }
    bool IsNATTypePublished() const { return m_natType.IsRegistered(); }
    u32 GetLastPlayerCount() const { return m_lastPlayerCount.GetLocked(); }
    bool IsLastPlayerCountPublished() const { return m_lastPlayerCount.IsRegistered(); }

private:
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr value);
    void OnConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void Subscribe(bool on);
    // To the sinks of the record's class in the records' group; the record
    // is theirs from then on.
    static void Post(IObject* record);

    TelemetryValue<u32> m_natType;
    TelemetryValue<u32> m_lastPlayerCount;
    bool m_bSubscribed = false;
};
