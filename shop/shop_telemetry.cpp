/*
 * Lets the shop publish values and hold session contexts with or without a telemetry layer. Both
 * wrappers look the layer up once, in their constructors: a value takes the layer's item or a
 * local one, and a context remembers the layer that made it. Installing another layer later leaves
 * existing objects as they are, so a layer must outlive the contexts it made.
 */
#include "shop/shop_telemetry.h"

#include <atomic>
#include <mutex>

namespace {
// Not owned: Install replaces the pointer and deletes nothing.
std::atomic<IShopTelemetry*> s_telemetry{nullptr};

// The shop's own value while no telemetry layer is installed: the same
// enabled rule, nobody reads it but the shop.
class CLocalValue final : public IAwardScalarItem {
public:
    explicit CLocalValue(EAwardValueType type) : m_eType(type) { m_value.eType = type; }
    EAwardValueType GetType() const override { return m_eType; }
    void Register(const char*, const char*) override { m_bRegistered.store(true); }
    // The content stays, so Get still returns the last value after this.
    void Unregister() override { m_bRegistered.store(false); }
    bool IsRegistered() const override { return m_bRegistered.load(); }
    SAwardValue Get() const override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return m_value;
    }
    bool Set(const SAwardValue& value) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!IsRegistered()) return false;
        m_value = Convert(value);
        return true;
    }
    bool Add(const SAwardValue& value) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!IsRegistered()) return false;
        SAwardValue sum;
        // Float sums stay in floating point, so adding an Int32 2 to 1.5 gives 3.5; the other
        // types add as 64-bit integers.
        if (m_eType == EAwardValueType::Float)
            sum = SAwardValue::Of(m_value.v.f + (value.eType == EAwardValueType::Float ? value.v.f : f32(value.AsI64())));
        else
            sum = SAwardValue::Of(m_value.AsI64() + value.AsI64());
        m_value = Convert(sum);
        return true;
    }

private:
    // Keeps the stored value in the item's own type whatever type the caller passes: a Float 2.7
    // set on an Int32 item is stored as 2.
    SAwardValue Convert(const SAwardValue& in) const {
        const bool isFloat = in.eType == EAwardValueType::Float;
        const i64 whole = isFloat ? i64(in.v.f) : in.AsI64();
        switch (m_eType) {
            // Tests the float itself, since 0.5 must give true although its whole part is 0.
            case EAwardValueType::Bool: return SAwardValue::Of(isFloat ? in.v.f != 0.0f : whole != 0);
            case EAwardValueType::Int32: return SAwardValue::Of(i32(whole));
            case EAwardValueType::UInt32: return SAwardValue::Of(u32(whole));
            case EAwardValueType::Int64: return SAwardValue::Of(whole);
            case EAwardValueType::UInt64:
                // An unsigned 64-bit input is copied directly, without the detour through a signed
                // integer.
                return SAwardValue::Of(in.eType == EAwardValueType::UInt64 ? in.v.ul : u64(whole));
            case EAwardValueType::Float: return SAwardValue::Of(isFloat ? in.v.f : f32(whole));
            default: return SAwardValue();
        }
    }

    EAwardValueType m_eType;
    mutable std::recursive_mutex m_lock;
    SAwardValue m_value;
    std::atomic<bool> m_bRegistered{false};
};
}  // namespace

IShopTelemetry* IShopTelemetry::Get() { return s_telemetry.load(); }
void IShopTelemetry::Install(IShopTelemetry* telemetry) { s_telemetry.store(telemetry); }

CShopTelemetryValue::CShopTelemetryValue(EAwardValueType type) {
    if (IShopTelemetry* t = IShopTelemetry::Get()) m_pItem.reset(t->MakeValue(type));
    // Also covers a layer that returns null, so m_pItem is set from here on and the other methods
    // use it unchecked.
    if (!m_pItem) m_pItem.reset(new CLocalValue(type));
}

CShopTelemetryValue::~CShopTelemetryValue() {
    if (m_pItem->IsRegistered()) m_pItem->Unregister();
}

void CShopTelemetryValue::Register(const char* name, const char* contextId) {
    m_pItem->Register(name, contextId ? contextId : "");
}

void CShopTelemetryValue::Unregister() { m_pItem->Unregister(); }
bool CShopTelemetryValue::IsRegistered() const { return m_pItem->IsRegistered(); }
bool CShopTelemetryValue::Set(const SAwardValue& value) { return m_pItem->Set(value); }
SAwardValue CShopTelemetryValue::Get() const { return m_pItem->Get(); }

CShopTelemetryContext::CShopTelemetryContext(const char* session, const char* subSession)
    : m_pOwner(IShopTelemetry::Get()) {
    if (m_pOwner) m_pContext = m_pOwner->CreateContext(session, subSession ? subSession : "");
}

CShopTelemetryContext::~CShopTelemetryContext() {
    // Goes back to the layer that created it, even if a different one is installed by now.
    if (m_pOwner && m_pContext) m_pOwner->ReleaseContext(m_pContext);
}

const char* CShopTelemetryContext::GetId() const {
    return m_pOwner && m_pContext ? m_pOwner->GetContextId(m_pContext) : "";
}
