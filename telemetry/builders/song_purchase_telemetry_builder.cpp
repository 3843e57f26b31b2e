/*
 * Turns each song purchase event into a telemetry event on the host's queue. The maker constructs
 * the builder and then subscribes it, and the destructor unsubscribes; the bound state is not
 * consulted.
 */
#include "telemetry/builders/song_purchase_telemetry_builder.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/types/rules_unit.h"

SongPurchaseTelemetryBuilder::~SongPurchaseTelemetryBuilder() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kEvent,
                                             EventDelegate(this, &SongPurchaseTelemetryBuilder::OnSongPurchased));
    m_bSubscribed = false;
}

void SongPurchaseTelemetryBuilder::Subscribe() {
    if (m_bSubscribed || !EventManager::Instance().IsInitialised()) return;
    // Stores the result of subscribing, so after a failure a later call can try again and the
    // destructor has nothing to remove.
    m_bSubscribed = EventManager::Instance().Subscribe(
        kEvent, EventDelegate(this, &SongPurchaseTelemetryBuilder::OnSongPurchased));
}

void SongPurchaseTelemetryBuilder::OnSongPurchased(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CEventDataSongUnlocked>(kind, value);
    // A payload that does not cast to the expected type is ignored before anything is allocated.
    if (!payload) return;
    auto* event = new CTelemetryEvent_Song_Unlocked();
    event->m_uSongId = u32(payload->m_iSongID);
    event->m_eAcquireType = i32(payload->m_uKind);
    // Ownership passes to the queue here, so the event must not be used or deleted afterwards.
    QueueEvent(event, kItem, kSession);
}

TelemetryBuilder* MakeSongPurchaseTelemetryBuilder(const STelemetryBuilderContext& context) {
    auto* builder = new SongPurchaseTelemetryBuilder(context);
    builder->Subscribe();
    return builder;
}
