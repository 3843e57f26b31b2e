#pragma once
// Session hooks for the channel-mode tests.
#include "core/xml/xml_value.h"
#include "online/clients/service_kill_switch.h"
#include "tests/support/session_hooks.h"

#include <initializer_list>
#include <string>
#include <vector>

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
        m_text.assign(xml.begin(), xml.end());
        m_text.push_back('\0');
        m_doc.parse<0>(m_text.data());
        m_kill.OnCloudConfigChanged(m_doc.first_node());
    }
    bool IsServiceAvailable(u32 service) override { return m_kill.IsServiceAvailable(service); }

private:
    CServiceKillSwitch m_kill;
    std::vector<char> m_text;
    XmlDocument m_doc;
};
