#pragma once
// Session hooks for the channel-mode tests.
#include "core/xml/xml_value.h"
#include "game/game_host.h"
#include "online/features/online_features.h"

#include <initializer_list>
#include <string>
#include <vector>

// The session hooks answer the kill switches from the real service kill
// switch, fed the cloud configuration's section.
class CKillSwitchHooks final : public IGameSessionHooks {
public:
    void Kill(std::initializer_list<u32> services) {
        std::string xml = "<ServiceAvailability>";
        for (u32 s : services) xml += "<Service Index=\"" + std::to_string(s) + "\" Available=\"false\"/>";
        xml += "</ServiceAvailability>";
        m_text.assign(xml.begin(), xml.end());
        m_text.push_back('\0');
        m_doc.parse<0>(m_text.data());
        m_kill.OnCloudConfigChanged(m_doc.first_node());
    }
    bool IsServiceAvailable(u32 service) override { return m_kill.IsServiceAvailable(service); }
    i32 GetKilledVideoLevel() override { return 1; }
    void SetEventLogDisabled(bool) override {}
    i32 GetSignInSource() override { return -1; }
    void SetUserDefaultInt(const char*, i32) override {}
    bool IsAnyBLEGuitarAttached() override { return false; }
    void SetCanChangeScreen(bool) override {}
    void SetCanBackout(bool) override {}
    bool HasPauseController() override { return false; }
    bool IsRotationPauseHeld() override { return false; }
    void RequestPause() override {}

private:
    CServiceKillSwitch m_kill;
    std::vector<char> m_text;
    XmlDocument m_doc;
};
