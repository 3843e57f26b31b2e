#pragma once
// The telemetry and online message records features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"
#include "online/clients/config_listeners.h"
#include "online/clients/event_log_session_id.h"

#include <mutex>
#include <string>
#include <vector>

// How long a dispatcher holds its next send back, in seconds. A new hold
// only ever lengthens the current one; taken under the dispatcher's lock, as
// its sends read it from their own thread.
class CSendHoldBack {
public:
    void HoldBackSends(f32 seconds) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (seconds > m_fHoldBack) m_fHoldBack = seconds;
    }
    f32 GetSendHoldBack() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_fHoldBack;
    }

private:
    mutable std::mutex m_lock;
    f32 m_fHoldBack = 0.0f;
};

GAME_FEATURE_STAND_IN(CDiagnosticsDispatcher);
GAME_FEATURE_STAND_IN(CKeyArchiveInterface);

// The event-log dispatcher: its scratch heap and the "EventLogDispatcher"
// section it was handed.
class CEventLogDispatcher final : public CSectionStandIn,
                                  public IEventLogSettingsReader,
                                  public IEventLogSessionId,
                                  public CSendHoldBack {
public:
    static const RegistryTypeInfo kKey;
    CEventLogDispatcher() : CSectionStandIn("CEventLogDispatcher") {}
    static CEventLogDispatcher* Find();
    // The settings are only kept as the section's text yet.
    void LoadSettings(const XmlElement* element) override { OnCloudConfigChanged(element); }
    void SetTempHeap(IAllocPool* heap) { m_pTempHeap = heap; }
    IAllocPool* GetTempHeap() const { return m_pTempHeap; }
    // Set by the game while the kill switch has the telemetry service off.
    void SetDisabled(bool disabled) { m_bDisabled = disabled; }
    bool IsDisabled() const { return m_bDisabled; }
    // Nothing sends the queued records yet: the queue holds at most this
    // many, or every song's record would stay for the whole run.
    static constexpr u32 kMaxQueued = 64;
    // Queues the named event-log record; false, queueing nothing, while
    // disabled, for no name, or when the queue is full. The records are not
    // built or sent yet: the queue keeps their names.
    bool Dispatch(const char* record);
    const std::vector<std::string>& GetQueued() const { return m_queued; }
    // The multiplayer session id of the records' header ("mpsid"): the
    // first 13 characters of the text; taken under a lock, as the records
    // are built on the dispatcher's own thread.
    void SetMultiplayerSessionId(const char* text) override;
    std::string GetMultiplayerSessionId() const override;

private:
    IAllocPool* m_pTempHeap = nullptr;
    mutable std::mutex m_sessionIdLock;
    std::string m_sessionId;
    bool m_bDisabled = false;
    std::vector<std::string> m_queued;
};

// The key-archive dispatcher: the "Telemetry" and "KeyArchiveDispatcher"
// sections it was handed, kept as their text.
class CKeyArchiveDispatcher final : public CSectionStandIn, public IKeyArchiveSettingsReader, public CSendHoldBack {
public:
    static const RegistryTypeInfo kKey;
    CKeyArchiveDispatcher() : CSectionStandIn("CKeyArchiveDispatcher") {}
    static CKeyArchiveDispatcher* Find();
    void LoadSettings(const XmlElement* element) override { OnCloudConfigChanged(element); }
    void LoadTelemetry(const XmlElement* element) override { OnCloudConfigChanged(element); }
};

// The data-driven online facade: its responder definitions are loaded on
// request; there are none on this platform yet.
class CorventFacadeFramework final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    CorventFacadeFramework() : CFeatureStandIn("CorventFacadeFramework") {}
    static CorventFacadeFramework* Find();
    void Load(u32 flags);
    u32 GetLoadCount() const { return m_uLoads; }

private:
    u32 m_uLoads = 0;
};

namespace TelemetryFeatures {
// Installs the factory of every row of this subsystem with the game.
void Install();
}
