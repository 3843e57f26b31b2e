/*
 * Turns completed awards into queued achievement telemetry events. The maker subscribes the
 * builder straight after constructing it, and the destructor takes the handler off again if the
 * event manager is still up.
 */
#include "telemetry/builders/award_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "game/payload/content_data.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/rules/telemetry_events.h"
#include "game/services/game_data.h"

AwardTelemetryBuilder::~AwardTelemetryBuilder() {
    // The delegate is built again from the same object and method that Subscribe used, so that it
    // names the same handler.
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kEvent, EventDelegate(this, &AwardTelemetryBuilder::OnAwardCompleted));
    m_bSubscribed = false;
}

void AwardTelemetryBuilder::Subscribe() {
    if (m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    // The flag keeps the manager's answer, so a failed attempt can be repeated.
    m_bSubscribed =
        EventManager::Instance().Subscribe(kEvent, EventDelegate(this, &AwardTelemetryBuilder::OnAwardCompleted));
}

void AwardTelemetryBuilder::OnAwardCompleted(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CEventDataAwardCompleted>(kind, value);
    if (!payload || !payload->m_pEvaluator) return;
    const CAwardData* award = payload->m_pEvaluator->GetAward();
    if (!award) return;
    // The definition keeps the id in one byte: "none" (-1) reads as 255.
    const u8 achievement = u8(u32(award->m_eAchievementId) & 0xFFu);
    // An award without an achievement stops here too, because 255 is above the limit; id 49 is the
    // last one reported.
    if (achievement >= kFirstUnreported) return;
    auto* event = new CTelemetryEvent_Achievement_Unlocked();
    event->m_uAchievement = achievement;
    QueueEvent(event, kItem, kSession);
}

TelemetryBuilder* MakeAwardTelemetryBuilder(const STelemetryBuilderContext& context) {
    auto* builder = new AwardTelemetryBuilder(context);
    builder->Subscribe();
    return builder;
}
