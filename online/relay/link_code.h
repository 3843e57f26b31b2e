#pragma once
// The link code feature: pairs this device with another through the lobby's
// link-code service on the channel "r51". Generating registers this
// device's relay address (from the message relay service) for the signed-in
// user and hands back the short code the service chose; redeeming a code
// gives the user id and relay address another device registered under it.
// One operation at a time, each followed frame by frame; the outcome goes
// to the delegate its start named. Game-loop thread.
#include "core/base/delegate.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "online/relay/relay_instance.h"
#include "online/remote_task_handle.h"
#include "online/sdk/net/relay/lk_message_relay.h"
#include "online/sdk/services/lk_service_records.h"

class IAllocPool;
class lkLinkCode;

class LinkCode final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr const char* kChannel = "r51";
    static constexpr u32 kCodeCapacity = 64;

    enum EState : u32 { kIdle = 0, kGenerating = 1, kRedeeming = 2 };

    // (success, the code; or the error name on failure).
    using GeneratedDelegate = Delegate<void(bool success, const CFixedString<kCodeCapacity>& text)>;
    // (success, the other device's user id; 0 on failure).
    using RedeemedDelegate = Delegate<void(bool success, u64 userId)>;

    LinkCode() = default;
    ~LinkCode() override;
    LinkCode(const LinkCode&) = delete;
    LinkCode& operator=(const LinkCode&) = delete;

    static LinkCode* Find();

    // False, nothing changed, while an operation runs. A generation waits
    // (with no time-out) for a lobby, a signed-in user and a ready relay.
    bool StartGenerate(const GeneratedDelegate& generated);
    // The code is cut to 63 characters.
    bool StartRedeem(const char* code, const RedeemedDelegate& redeemed);

    // Cancels the task without telling a delegate: Idle, no error name.
    u32 Reset();

    void Initialise(IAllocPool*) override {}
    void Update(f32 seconds) override;
    void Shutdown() override { Reset(); }

    u32 GetState() const { return m_uState; }
    // Own while generating; the other device's after a redemption.
    const lkMessageRelayAddress& GetRelayAddress() const { return m_tRelayAddress; }
    const lkLinkExtended& GetLinkRecord() const { return m_tLink; }
    const char* GetErrorName() const { return m_pErrorName; }
    const RemoteTaskHandle& GetTask() const { return m_tTask; }
    const char* GetDataBuffer() const { return m_aData; }

private:
    void Generate(lkLinkCode& service);
    void Redeem(lkLinkCode& service);
    // Idle, the task let go.
    void Finish();

    lkMessageRelayAddress m_tRelayAddress;
    lkLinkExtended m_tLink;
    RemoteTaskHandle m_tTask;
    char m_aData[RelayInstance::kTextSize] = {};
    const char* m_pErrorName = nullptr;
    GeneratedDelegate m_tGenerated;
    RedeemedDelegate m_tRedeemed;
    u32 m_uState = kIdle;
};
