#include "channel/epg_display.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/types/players_unit.h"

CTypeInfo CEPGDisplay::s_TypeInfo;

namespace {
IObject* MakeEPGDisplay() { return new CEPGDisplay(); }
}  // namespace

bool CEPGDisplay::Install() {
    return GameplayRegistration::InstallChannelGuide(&s_TypeInfo, &CMenu::s_TypeInfo, &MakeEPGDisplay);
}

CEPGDisplay::CEPGDisplay() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    events.Subscribe(kScheduleLoaded, EventDelegate(this, &CEPGDisplay::OnScheduleLoaded), 0);
    events.Subscribe(kOnboardingStarted, EventDelegate(this, &CEPGDisplay::OnOnboardingStarted), 0);
    events.Subscribe(kOnboardingEnded, EventDelegate(this, &CEPGDisplay::OnOnboardingEnded), 0);
    m_bSubscribed = true;
}

CEPGDisplay::~CEPGDisplay() {
    EventManager& events = EventManager::Instance();
    if (!m_bSubscribed || !events.IsInitialised()) return;
    events.Unsubscribe(kOnboardingEnded, EventDelegate(this, &CEPGDisplay::OnOnboardingEnded));
    events.Unsubscribe(kOnboardingStarted, EventDelegate(this, &CEPGDisplay::OnOnboardingStarted));
    events.Unsubscribe(kScheduleLoaded, EventDelegate(this, &CEPGDisplay::OnScheduleLoaded));
}

void CEPGDisplay::OnScheduleLoaded(u32, u32, u32, uptr) {}

void CEPGDisplay::OnOnboardingStarted(u32, u32 kind, u32, uptr payload) {
    m_bOnboardingActive = true;
    // Another payload leaves the stored channel as it was.
    if (const auto* e = PayloadAs<CEventDataOnboardingEntered>(kind, payload)) m_iOnboardingChannelId = e->m_iChannelId;
}

void CEPGDisplay::OnOnboardingEnded(u32, u32, u32, uptr) { m_bOnboardingActive = false; }

void CEPGDisplay::PopulateOptions(i32 player) { CMenu::PopulateOptions(player); }

std::vector<CEPGDisplay::SOption> CEPGDisplay::PopulateOptions(const std::vector<SChannel>& channels) const {
    std::vector<SOption> out;
    for (const SChannel& c : channels) {
        if (m_bOnboardingActive ? (!c.onboarding || c.id == m_iOnboardingChannelId) : c.onboarding) continue;
        out.push_back({c.id, m_bOnboardingActive});
    }
    return out;
}
