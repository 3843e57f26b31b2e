// Downloaded kill switches: any bytes, read as an XML document whose
// top-level elements are handed in turn to the service kill switch. Whatever
// the text, what it publishes is whole and follows the availability rule:
// 10, 11 and indexes past 25 are never killed, the video cap is -1, 0, 1 or
// 2, and with no user bucket every killed service is unavailable.
#include "core/xml/xml_parse.h"
#include "online/clients/service_kill_switch.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    XmlDocument doc;
    try {
        Xml::Parse(doc, text.data());
    } catch (const rapidxml::parse_error&) {
        return 0;
    }
    CServiceKillSwitch kill;
    CServiceKillSwitch::SAvailability expected;
    for (const XmlElement* e = doc.first_node(); e; e = e->next_sibling()) {
        kill.OnConfigurationChanged(e);
        // Other elements change nothing.
        if (XmlNode::NameEquals(e, "ServiceAvailability")) CServiceKillSwitch::ReadServiceAvailability(e, expected);
        if (expected.m_uKillCount != CServiceKillSwitch::kMaxServices ||
            expected.m_uAvailabilityCount != CServiceKillSwitch::kMaxServices)
            std::abort();
        if (expected.m_auKill[10] || expected.m_auKill[11] || expected.m_auAvailability[10] != 100 ||
            expected.m_auAvailability[11] != 100)
            std::abort();
        const i32 lod = kill.GetMaximumLod();
        if (lod != expected.m_iMaximumLod || lod < -1 || lod > 2) std::abort();
        for (u32 s = 0; s < CServiceKillSwitch::kMaxServices; ++s)
            if (kill.IsServiceAvailable(s) != !expected.m_auKill[s]) std::abort();
        if (!kill.IsServiceAvailable(CServiceKillSwitch::kMaxServices) || !kill.IsServiceAvailable(~0u)) std::abort();
    }
    return 0;
}
