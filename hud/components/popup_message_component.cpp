/*
 * Event handlers turn popup requests into records appended to one of the message widget's two
 * queues, and set the widget's player count from the assigned render slots. Events arrive only
 * while the component is subscribed, from Activate to Deactivate. Results and the end of channel
 * play set the player count to zero, which is how all messages are hidden.
 */
#include "hud/components/popup_message_component.h"

#include "game/util/event_table.h"

#include <cstring>

void CHUDPopupMessageComponent::Attach(CHUDSystem* hud) {
    if (!hud) return;
    m_pCustomGuitarView = hud->GetView(HUD_VIEW_CUSTOM_GUITAR);
    m_pRenderSlotView = hud->GetView(HUD_VIEW_RENDER_SLOT);
    m_slots.Set(&hud->GetRenderSlots());
}

void CHUDPopupMessageComponent::Activate() {
    SubscribeEvents();
    m_widget.Bind();
    m_widget.Reset();
}

void CHUDPopupMessageComponent::Deactivate() {
    m_widget.Release();
    UnsubscribeEvents();
}

void CHUDPopupMessageComponent::ApplyEvents(bool on) {
    static const SEventHandler<CHUDPopupMessageComponent> kEvents[] = {
        {"EVENT_POPUP_MESSAGE_REQUESTED", &CHUDPopupMessageComponent::QueuePopup},
        {"EVENT_AWARD_COMPLETED", &CHUDPopupMessageComponent::QueuePopup},
        {"EVENT_HUD_ACTIVATED", &CHUDPopupMessageComponent::OnHUDActivityChanged},
        {"EVENT_HUD_DEACTIVATED", &CHUDPopupMessageComponent::OnHUDActivityChanged},
        {"EVENT_STATE_RESULTS_ENTER", &CHUDPopupMessageComponent::HideAllMessages},
        {"EVENT_QBTV_NONE_PLAYING_ENTER", &CHUDPopupMessageComponent::HideAllMessages},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void CHUDPopupMessageComponent::SubscribeEvents() { ApplyEvents(true); }

void CHUDPopupMessageComponent::UnsubscribeEvents() { ApplyEvents(false); }

// Both payload kinds carry an object pointer in the event value, so kind and null are checked
// before the value is read as an object.
void CHUDPopupMessageComponent::QueuePopup(u32, u32 kind, u32, uptr value) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
    const auto* object = reinterpret_cast<const IObject*>(value);
    // Exactly this class: an award's own payload derives from another one
    // and queues nothing, nor does a class derived from this one.
    if (!object->GetTypeInfo() ||
        object->GetTypeInfo()->NameHash() != CEventDataPopupMessageRequested::s_TypeInfo.NameHash())
        return;
    const auto* popup = static_cast<const CEventDataPopupMessageRequested*>(object);
    // The unsigned cast folds negative slots into the range check: -1 becomes 4294967295 and is
    // refused along with 2 and above.
    const u32 p = u32(popup->m_iHighwaySlot);
    if (popup->m_uPopupType == 8 || p > 1) return;
    SQueuedPopup record;
    record.renderPosition = p;
    std::memcpy(record.firstText, popup->m_szTitle, SQueuedPopup::kTextSize);
    std::memcpy(record.secondText, popup->m_szText, SQueuedPopup::kTextSize);
    // The copies take the full buffer whatever its content, so the last byte is forced to zero to
    // keep both texts terminated.
    record.firstText[SQueuedPopup::kTextSize - 1] = 0;
    record.secondText[SQueuedPopup::kTextSize - 1] = 0;
    record.kind = popup->m_uPopupType;
    m_widget.Append(p, record);  // a full queue drops the request
}

// Serves HUD activation and deactivation alike; the slots assigned at that moment decide, not
// which event came.
void CHUDPopupMessageComponent::OnHUDActivityChanged(u32, u32, u32, uptr) {
    const u32 n = m_slots.CountAssigned();
    if (n != 0) m_widget.SetPlayerCount(i32(n));
    else HideAll();
}

void CHUDPopupMessageComponent::HideAll() { m_widget.SetPlayerCount(0); }
