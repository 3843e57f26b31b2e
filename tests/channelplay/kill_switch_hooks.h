#pragma once
// Session hooks for the channel-mode tests.
#include "core/xml/xml_value.h"
#include "online/clients/service_kill_switch.h"
#include "tests/support/session_hooks.h"
#include "tests/support/xml_text.h"

#include <initializer_list>
#include <string>

// The session hooks answer the kill switches from the real service kill
// switch, fed the cloud configuration's section (each named service killed
// for every user); the rest are neutral.
class CKillSwitchHooks final : public CTestSessionHooks {
public:
    CKillSwitchHooks() { killedVideoLevel = 1; }
    void Kill(std::initializer_list<u32> services) {
        std::string xml = "<ServiceAvailability>";
        for (u32 s : services)
            if (const char* name = CServiceKillSwitch::GetServiceName(s))
                xml += std::string("<") + name + " Kill=\"true\" AvailabilityWhenKilled=\"0\"/>";
        xml += "</ServiceAvailability>";
        const CXmlText text(xml);
        m_kill.OnCloudConfigChanged(text.Root());
    }
    bool IsServiceAvailable(u32 service) override { return m_kill.IsServiceAvailable(service); }

private:
    CServiceKillSwitch m_kill;
};
