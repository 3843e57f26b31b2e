#pragma once
// Registers the device's push token with the online service, so that it
// can address notifications to this device. A token handed over while a
// registration is under way replaces it: the older request is cancelled
// and told so, and the newer one is sent once the older task has ended.
// A registration waits for the lobby's push-notification service and is
// not retried when it fails. Game-loop thread.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "online/remote_task_handle.h"

#include <memory>

class IAllocPool;

// What a request's delegate is told.
enum : u32 {
    PUSH_REGISTERED = 0,
    PUSH_REPLACED = 1,
    PUSH_FAILED = 2,
};
using PushOutcomeDelegate = Delegate<void(u32 outcome)>;

struct PushRegistrationRequest {
    static constexpr u32 kKind = 1;

    // Kind 1, every other field cleared, the texts freed.
    void Reset();

    u32 m_uKind = kKind;
    u32 m_uProviderIndex = 0;
    u16 m_uFlags = 0;
    u32 m_uFirstOption = 0;
    u32 m_uSecondOption = 0;
    u32 m_uThirdOption = 0;
    // Base64 texts with their buffer sizes; none when absent.
    std::unique_ptr<char[]> m_pToken;
    u32 m_uTokenSize = 0;
    std::unique_ptr<char[]> m_pPreviousToken;
    u32 m_uPreviousTokenSize = 0;
    PushOutcomeDelegate m_tDelegate;
};

class PushNotifications final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;  // "PushNotificationsRef_serviceTypeInfo"

    enum EState : u32 {
        STATE_IDLE = 0,
        STATE_FINISHING_PREVIOUS = 1,
        STATE_START = 2,
        STATE_WAITING = 3,
    };

    PushNotifications() = default;
    ~PushNotifications() override;
    static PushNotifications* Find();

    void Initialise(IAllocPool*) override {}
    void Update(f32 timeStep) override;
    // Drops both requests and any task, and goes idle.
    void Shutdown() override { Reset(); }
    void Reset();

    // The texts are the Base64 of the given bytes; a null pointer or a zero
    // length leaves that text absent.
    void RegisterDeviceToken(const u8* token, u32 tokenLength, const u8* previous, u32 previousLength,
                             u32 providerIndex, u16 flags, u32 firstOption, u32 secondOption, u32 thirdOption,
                             const PushOutcomeDelegate& delegate);

    u32 GetState() const { return m_uState; }
    const PushRegistrationRequest& GetCurrentRequest() const { return m_tCurrent; }
    const PushRegistrationRequest& GetNextRequest() const { return m_tNext; }

    // The provider code the service is sent for a provider index.
    static u8 ProviderCode(u32 providerIndex) { return providerIndex <= 3 ? u8(providerIndex + 1) : u8(1); }
    // Standard Base64 of the bytes in a new buffer of 4 * ((length + 2) / 3)
    // + 1 bytes, whose size is written to size; none for no bytes.
    static std::unique_ptr<char[]> EncodeToken(const u8* bytes, u32 length, u32& size);

private:
    void Start();
    void FinishWaiting();

    PushRegistrationRequest m_tCurrent;
    PushRegistrationRequest m_tNext;
    RemoteTaskHandle m_tTask;
    u32 m_uState = STATE_IDLE;
};

// Turns EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED, whose record is the new
// token's 32 bytes and the previous token's 32, into a registration.
class PushTokenListener {
public:
    static constexpr u32 kTokenBytes = 32;

    ~PushTokenListener();
    void Start(IAllocPool* heap);
    void Stop();
    bool IsStarted() const { return m_bStarted; }

private:
    void OnToken(u32 context, u32 kind, u32 reserved, uptr value);
    // The registration's outcome: nothing is done with it.
    void OnOutcome(u32) {}
    bool m_bStarted = false;
};
