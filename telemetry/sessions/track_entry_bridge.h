#pragma once
// The track records' telemetry entries in the directory: each registered
// entry is mirrored by a directory provider that reads the entry when a
// dispatcher reads it. The list kind gives its ids, the list-and-array kind
// its array of values.
#include "core/thread/lock.h"
#include "game/config/config_lists.h"

#include <map>
#include <memory>

class TelemetryProvider;

class CTrackTelemetryEntryBridge final : public ITelemetryEntryRegistrar {
public:
    CTrackTelemetryEntryBridge();
    ~CTrackTelemetryEntryBridge() override;
    CTrackTelemetryEntryBridge(const CTrackTelemetryEntryBridge&) = delete;
    CTrackTelemetryEntryBridge& operator=(const CTrackTelemetryEntryBridge&) = delete;

    // False without a telemetry directory or when it takes nothing.
    bool Register(CTelemetryIdList& entry, const char* key, const char* group) override;
    void Unregister(CTelemetryIdList& entry) override;

    u32 GetMirrorCount() const;
    // The provider that stands for the entry in the directory, or null.
    TelemetryProvider* FindMirror(const CTelemetryIdList& entry) const;

    // Every mirror leaves the directory.
    void Clear();
    // The program's one bridge as the entries' registrar (false: taken away).
    static void Install(bool on);

private:
    class CMirror;
    mutable CMutex m_lock;
    std::map<const CTelemetryIdList*, std::unique_ptr<CMirror>> m_mirrors;
};
