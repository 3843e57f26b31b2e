#pragma once
// Gives the event log the id of the peer session just established, as the
// Base64 text of its eight bytes, so that the records it sends from then on
// carry it. Each established session replaces the text; nothing clears it.
#include "core/base/types.h"
#include "core/service/service_registry.h"

class EventLoggerMultiplayer final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "EventLoggerMultiplayerRef_featureTypeInfo"
    static constexpr const char* kEstablished = "EVENT_P2P_SESSION_ESTABLISHED";
    // Twelve Base64 characters and the terminator.
    static constexpr u32 kTextCapacity = 13;

    EventLoggerMultiplayer() = default;
    ~EventLoggerMultiplayer() override;
    EventLoggerMultiplayer(const EventLoggerMultiplayer&) = delete;
    EventLoggerMultiplayer& operator=(const EventLoggerMultiplayer&) = delete;

    void Initialise(IAllocPool* heap) override;
    void Update(f32) override {}
    void Shutdown() override;
    bool IsSubscribed() const { return m_bSubscribed; }

    // The text of a session id's bytes as they lie in memory, first byte
    // lowest: standard Base64 with padding.
    static void EncodeSessionId(const u8 (&bytes)[8], char (&text)[kTextCapacity]);

private:
    void OnSessionEstablished(u32, u32 kind, u32, uptr value);

    bool m_bSubscribed = false;
};
