#include "telemetry/sessions/payload_values.h"

#include "core/service/service_registry.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_values.h"

namespace {

class CRegistrar final : public IPayloadValueRegistrar {
public:
    void* Register(CPayloadValueItem& item, const char* key, const char* group) override {
        if (!ServiceRegistry::Exists() || !TelemetryDirectory::Find()) return nullptr;
        TelemetryProvider* provider = nullptr;
        if (item.GetKind() == CPayloadValueItem::KIND_FLAG) {
            auto* v = new TelemetryValue<bool>();
            v->Publish(key, group, item.GetFlag());
            provider = v;
        } else {
            auto* v = new TelemetryString<260>();
            v->Publish(key, group, item.GetText());
            provider = v;
        }
        if (!provider->IsRegistered()) {
            delete provider;
            return nullptr;
        }
        return provider;
    }
    void Changed(CPayloadValueItem& item, void* handle) override {
        auto* provider = static_cast<TelemetryProvider*>(handle);
        if (item.GetKind() == CPayloadValueItem::KIND_FLAG)
            static_cast<TelemetryValue<bool>*>(provider)->SetValue(item.GetFlag());
        else
            static_cast<TelemetryString<260>*>(provider)->SetValue(item.GetText());
    }
    void Unregister(CPayloadValueItem&, void* handle) override {
        // The value's destruction takes it out of the directory.
        delete static_cast<TelemetryProvider*>(handle);
    }
};

}  // namespace

namespace TelemetryPayloadValues {
void Install() {
    // Never destroyed: items may unregister during the program's exit.
    static CRegistrar* const s_pRegistrar = new CRegistrar();
    CPayloadValueItem::InstallRegistrar(s_pRegistrar);
}
}  // namespace TelemetryPayloadValues
