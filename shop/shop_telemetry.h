#pragma once
// What the shop needs of the telemetry layer, which lies above it and
// installs it: values the telemetry directory publishes (the balances, the
// play tokens, the play pass's end time), the active user's session
// contexts their names register in, and the posting of records to the sinks
// of a telemetry item (the request queue's errors). Without a telemetry
// layer the values keep their content locally and records go nowhere.
#include "core/base/types.h"
#include "progression/awards/award_telemetry.h"

#include <memory>

class IObject;

class IShopTelemetry {
public:
    virtual ~IShopTelemetry() = default;
    // An unregistered value holding 0; the caller owns it. Null for
    // EAwardValueType::None.
    virtual IAwardScalarItem* MakeValue(EAwardValueType type) = 0;
    // The active user's context of the session: its id names the group the
    // session's values register in. Null without a user.
    virtual void* CreateContext(const char* session, const char* subSession) = 0;
    virtual const char* GetContextId(void* context) = 0;
    virtual void ReleaseContext(void* context) = 0;
    // Hands the record to the sinks the directory routes the item of the
    // group to, and takes it whatever happens; the number of sinks reached.
    virtual u32 PostRecord(const char* item, const char* group, IObject* record) = 0;

    static IShopTelemetry* Get();
    // Null removes it.
    static void Install(IShopTelemetry* telemetry);
};

// One published value: enabled while registered; a change while it is not
// is dropped. The telemetry layer's value when one is installed at
// construction, a value of the shop's own otherwise.
class CShopTelemetryValue {
public:
    explicit CShopTelemetryValue(EAwardValueType type);
    ~CShopTelemetryValue();
    CShopTelemetryValue(const CShopTelemetryValue&) = delete;
    CShopTelemetryValue& operator=(const CShopTelemetryValue&) = delete;

    // Under the name in the group of the context id.
    void Register(const char* name, const char* contextId);
    void Unregister();
    bool IsRegistered() const;
    // Stores under the value's lock and marks every sink changed; false
    // (nothing stored) while not registered.
    bool Set(const SAwardValue& value);
    SAwardValue Get() const;
    i32 GetI32() const { return i32(Get().AsI64()); }
    u32 GetU32() const { return Get().AsU32(); }
    i64 GetI64() const { return Get().AsI64(); }

private:
    std::unique_ptr<IAwardScalarItem> m_pItem;
};

// The active user's context of a session for the life of the object.
class CShopTelemetryContext {
public:
    CShopTelemetryContext(const char* session, const char* subSession);
    ~CShopTelemetryContext();
    CShopTelemetryContext(const CShopTelemetryContext&) = delete;
    CShopTelemetryContext& operator=(const CShopTelemetryContext&) = delete;
    // "" without a telemetry layer or a user.
    const char* GetId() const;

private:
    IShopTelemetry* m_pOwner = nullptr;
    void* m_pContext = nullptr;
};
