/*
 * Writes an alert as one log line and answers it at once from a setting, so the chosen button's
 * handler runs on the calling thread before PresentAlert returns.
 */
#include "shell/alert.h"

#include "platform/settings.h"
#include "platform/system_log.h"

#include <cstdio>
#include <cstdlib>

bool CAlertController::Press(size_t index) const {
    if (index >= m_actions.size()) return false;
    // A button without a handler still counts as pressed.
    if (m_actions[index].handler) m_actions[index].handler();
    return true;
}

namespace Platform {
void PresentAlert(const CAlertController& alert) {
    std::string buttons;
    for (size_t i = 0; i < alert.GetActions().size(); ++i) {
        if (i) buttons += " | ";
        buttons += "[" + std::to_string(i) + "] " + alert.GetActions()[i].title;
    }
    SystemLog("ALERT %s: %s %s", alert.GetTitle().c_str(), alert.GetMessage().c_str(), buttons.c_str());
    const std::string answer = GetSettingOr("ENGINE_ALERT_ANSWER", "0");
    char* end = nullptr;
    const unsigned long index = std::strtoul(answer.c_str(), &end, 10);
    // The whole text must be a number: "1" presses the second button, "1x" none.
    if (answer.empty() || *end != '\0') return;  // "none" or anything else: left open
    alert.Press(index);
}

void ExitProcess(int status) {
    std::fflush(nullptr);
    std::exit(status);
}
}  // namespace Platform
