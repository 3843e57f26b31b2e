#pragma once
// Turns popup requests of play into banners of the HUD message widget, one
// queue per guitar render position, and hides the messages when the HUD,
// the song or the channel programme ends.
#include "hud/components/hud_component.h"
#include "hud/widgets/hud_message_widget.h"

class CHUDPopupMessageComponent final : public CHUDComponent {
public:
    ~CHUDPopupMessageComponent() override { UnsubscribeEvents(); }
    void Reset() override { m_widget.Reset(); }
    void Attach(CHUDSystem* hud) override;
    void Activate() override;
    void Deactivate() override;
    void Update(f32 dt) override { m_widget.Update(dt); }
    void Shutdown() override {
        m_pCustomGuitarView = nullptr;
        m_pRenderSlotView = nullptr;
    }
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    CHUDMessageWidget& GetWidget() { return m_widget; }

private:
    void QueuePopup(u32, u32, u32, uptr);
    void OnHUDActivityChanged(u32, u32, u32, uptr);
    void HideAllMessages(u32, u32, u32, uptr) { HideAll(); }
    void HideAll();
    void ApplyEvents(bool on);

    CHUDMessageWidget m_widget;
    CHUDView* m_pCustomGuitarView = nullptr;
    CHUDView* m_pRenderSlotView = nullptr;
    CHUDRenderSlotReader m_slots;
    bool m_bSubscribed = false;
};
