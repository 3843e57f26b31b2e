#pragma once
// The rewards dispatcher: the sink of the telemetry category "Rewards". Each
// reward request record becomes one JSON reward event: the record's declared
// properties by name, plus a "metaData" object carrying the message version.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/type/object.h"

#include <atomic>

namespace Json {
class Value;
}

class CRewardsDispatcher final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;

    CRewardsDispatcher() = default;
    ~CRewardsDispatcher() override = default;
    static CRewardsDispatcher* Find();

    // The version every event written afterwards carries; process-wide, so
    // that it may be set before the dispatcher exists.
    static void SetMessageVersion(u32 major, u32 minor);
    static u32 GetMessageVersionMajor();
    static u32 GetMessageVersionMinor();

    // The record's declared properties as members, then "metaData" with
    // "versionMajor" and "versionMinor". False, out untouched, for a null
    // record or one whose class is not registered.
    static bool BuildRewardEvent(const IObject* record, Json::Value& out);
    // The same as compact JSON text.
    static bool BuildRewardEventText(const IObject* record, CString& out);

    // Holds the next reward send back for that many seconds (replacing the
    // hold before); read on the game loop only.
    void SetSendDelay(f32 seconds) { m_fSendDelay = seconds; }
    f32 GetSendDelay() const { return m_fSendDelay; }
    // Whether the last reward send succeeded; true until a send has failed.
    bool LastSendSucceeded() const { return m_bLastSendSucceeded.load(std::memory_order_relaxed); }
    void RecordSendResult(bool succeeded) { m_bLastSendSucceeded.store(succeeded, std::memory_order_relaxed); }

    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    void Shutdown() override { m_bInitialised = false; }
    bool IsInitialised() const { return m_bInitialised; }

private:
    static std::atomic<u32> s_uMajor;
    static std::atomic<u32> s_uMinor;
    bool m_bInitialised = false;
    f32 m_fSendDelay = 0.0f;
    std::atomic<bool> m_bLastSendSucceeded{true};
};
