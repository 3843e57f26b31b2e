#pragma once
// A modal alert with buttons. Linux has no system alert: a presented alert
// is printed to stderr and answered by the setting ENGINE_ALERT_ANSWER, the
// index of the button to press (unset: the first; "none": the alert stays
// open until the program presses a button).
#include <functional>
#include <string>
#include <vector>

class CAlertController {
public:
    struct SAction {
        std::string title;
        std::function<void()> handler;
    };

    CAlertController(std::string title, std::string message) : m_title(std::move(title)), m_message(std::move(message)) {}
    void AddAction(std::string title, std::function<void()> handler) {
        m_actions.push_back(SAction{std::move(title), std::move(handler)});
    }
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetMessage() const { return m_message; }
    const std::vector<SAction>& GetActions() const { return m_actions; }
    // Runs the button's handler; false for an index with no button.
    bool Press(size_t index) const;

private:
    std::string m_title;
    std::string m_message;
    std::vector<SAction> m_actions;
};

namespace Platform {
// Prints the alert, then presses the button the setting names.
void PresentAlert(const CAlertController& alert);
// Ends the process with the status (the alert buttons that quit).
[[noreturn]] void ExitProcess(int status);
}  // namespace Platform
