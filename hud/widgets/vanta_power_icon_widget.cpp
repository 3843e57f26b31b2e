/*
 * Drives one vanta power icon in the HUD movie and reports its screen rectangle so that touches
 * can be matched to it. Bind looks up the icon's value by path and Activate marks it ready; after
 * that most calls into the movie wait on IsReady, while the touch report needs only an attached
 * value. SetupIcon turns a render position into one of two slot records and fills the movie's
 * arguments from it. SendTouchArea maps the icon's bounds from stage units to the touch screen and
 * posts them. Update repeats it while the bounds are unusable, and a screen rotation can send it
 * again.
 */
#include "hud/widgets/vanta_power_icon_widget.h"

#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "game/payload/player_payloads.h"
#include "hud/hud_system.h"
#include "hud/views/hud_game_link.h"

#include <cstdio>
#include <cstring>

using FlashKit::Value;

CVantaPowerIconWidget::CVantaPowerIconWidget() {
    // The shell posts the rotation from its own thread; the handler reads
    // the movie, so it is queued for the thread that builds the widget (the
    // game loop) and runs when that thread pumps the events.
    EventManager& e = EventManager::Instance();
    if (e.IsInitialised())
        m_bRotationSubscribed = e.SubscribeEx(kRotatingEvent, EventDelegate(this, &CVantaPowerIconWidget::OnScreenRotating),
                                              Thread::GetCurrentId());
}

CVantaPowerIconWidget::~CVantaPowerIconWidget() {
    EventManager& e = EventManager::Instance();
    // Unsubscribes only what the constructor managed to subscribe, so that no delegate to a
    // destroyed widget stays registered.
    if (m_bRotationSubscribed && e.IsInitialised())
        e.Unsubscribe(kRotatingEvent, EventDelegate(this, &CVantaPowerIconWidget::OnScreenRotating));
}

void CVantaPowerIconWidget::SetPath(const char* path) { std::snprintf(m_szPath, sizeof(m_szPath), "%s", path ? path : ""); }

void CVantaPowerIconWidget::Attach(CHUDSystem& hud) {
    m_slots.Set(&hud.GetRenderSlots());
    Bind();
}

void CVantaPowerIconWidget::Bind() {
    if (HUDMovie::Get()) HUDMovie::GetVariable(&m_icon, m_szPath);
}

void CVantaPowerIconWidget::Activate() {
    m_bRevealPending = m_bShowPending = false;
    if (!IsReady()) Bind();
    if (IsAttachedValue()) m_bReady = true;
    // Rotations are ignored after this until a touch area has been sent again.
    m_iBoundsRetry = m_iWatchRotation = m_iLastOrientation = 0;
}

void CVantaPowerIconWidget::Update(f32) {
    // The retry flag is raised only by SendTouchArea, so a first PublishTouchArea has to come from
    // outside before this does any work.
    if (m_iBoundsRetry && IHUDGameLink::Get().IsTouchPlay()) PublishTouchArea();
}

void CVantaPowerIconWidget::Release() {
    m_iBoundsRetry = 0;
    m_icon.SetNull();
    m_bReady = false;
}

void CVantaPowerIconWidget::Reset() {
    if (IsReady()) HUDMovie::Call(m_icon, "Reset");
    FadeReset();
}

void CVantaPowerIconWidget::Show(bool immediate) {
    if (!IsReady()) return;
    HUDMovie::Call(m_icon, "ShowIcon");
    FadeIn(immediate);
}

void CVantaPowerIconWidget::Hide(bool) {
    if (!IsReady()) return;
    HUDMovie::Call(m_icon, "DeactivateIcon");
    HideAtOnce();
}

void CVantaPowerIconWidget::SetupIcon(const CVantaPowerSlotInfo (&records)[2], u32 renderPosition, u32 slotCount) {
    for (Value& a : m_aArgs) a.SetNull();
    const i32 g = m_slots.GetEntry(renderPosition);
    // A position past the slot table, or one whose entry is neither 0 nor 1, leaves the arguments
    // null and the movie untouched.
    if (renderPosition >= m_slots.GetEntryCount() || g < 0 || g > 1) return;
    const CVantaPowerSlotInfo& r = records[g];
    // Counts the stacked uses beyond the first: 3 gives 2 and 1 gives 0. Zero is handled apart
    // because the unsigned subtraction would wrap.
    const u32 uses = r.m_uStackedUses == 0 ? 0 : r.m_uStackedUses - 1;
    m_aArgs[0].SetInt(r.m_iIcon);
    m_aArgs[2].SetBoolean(r.m_iState == 1);
    m_aArgs[3].SetBoolean(r.m_iState == 2);
    // With exactly two slots the positions are passed as 1 and 2; with any other count position 0
    // stays 0.
    m_aArgs[4].SetUInt(renderPosition + (slotCount == 2 ? 1 : 0));
    m_aArgs[5].SetUInt(uses);
    m_aArgs[6].SetInt(r.m_iUsesLeft);
    if (IsReady()) HUDMovie::Call(m_icon, "SetupIcon", m_aArgs, kSetupArgs);
}

void CVantaPowerIconWidget::Trigger(bool a, bool b) {
    if (!IsReady()) return;
    const Value args[2] = {Value(a), Value(b)};
    HUDMovie::Call(m_icon, "TriggerVantaPower", args, 2);
}

void CVantaPowerIconWidget::UpdateUses(i32 uses, i32 indexValue) {
    if (!IsReady()) return;
    const Value args[2] = {Value::Int(uses), Value::Int(indexValue)};
    HUDMovie::Call(m_icon, "UpdateVantaPowerUses", args, 2);
}

void CVantaPowerIconWidget::OnboardingHighlight(f32 value) {
    if (!IsReady()) return;
    const Value args[2] = {Value(1.0), Value(f64(value))};
    HUDMovie::Call(m_icon, "onboardingHighlight", args, 2);
}

void CVantaPowerIconWidget::PublishTouchArea() {
    if (IsAttachedValue()) SendTouchArea();
}

void CVantaPowerIconWidget::SendTouchArea() {
    Value bounds;
    if (!m_icon.Invoke("GetBounds", &bounds)) return;
    // Each corner is x, y, 0, 1. A member the movie does not supply leaves its coordinate at 0,
    // which does not count as negative in the retry test below.
    f32 corner[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    const char* names[2] = {"topLeft", "bottomRight"};
    for (u32 i = 0; i < 2; ++i) {
        Value point, x, y;
        if (bounds.IsObject() && bounds.GetMember(names[i], &point) && point.IsObject()) {
            if (point.GetMember("x", &x)) corner[i][0] = f32(x.GetNumeric());
            if (point.GetMember("y", &y)) corner[i][1] = f32(y.GetNumeric());
        }
    }
    // Only when all four coordinates are negative are the bounds taken as unusable. Nothing is
    // posted then, and Update tries again in touch play.
    if (corner[0][0] < 0 && corner[0][1] < 0 && corner[1][0] < 0 && corner[1][1] < 0) {
        m_iBoundsRetry = 1;
        return;
    }
    FlashKit::Movie* movie = HUDMovie::Get();
    f32 stageW = 0, stageH = 0;
    Value w, h;
    if (movie && movie->GetVariable(&w, "root.stage.stageWidth")) stageW = f32(w.GetNumeric());
    if (movie && movie->GetVariable(&h, "root.stage.stageHeight")) stageH = f32(h.GetNumeric());
    // Touches arrive in the touch screen's units, so the stage is mapped
    // onto that screen. Without a screen (headless) the movie's own viewport
    // is the only surface it is drawn on.
    IHUDGameLink& link = IHUDGameLink::Get();
    f32 left = 0.0f, top = 0.0f, screenW = 0.0f, screenH = 0.0f;
    if (!link.GetTouchScreenSize(screenW, screenH) || screenW <= 0.0f || screenH <= 0.0f) {
        const FlashKit::Viewport vp = movie ? movie->GetViewport() : FlashKit::Viewport();
        left = f32(vp.iLeft);
        top = f32(vp.iTop);
        screenW = f32(vp.iWidth);
        screenH = f32(vp.iHeight);
    }
    // A stage 1280 wide on a screen 1920 wide gives 1.5, so x = 100 lands at 150 plus the left
    // edge. A stage size that could not be read keeps the scale at 1 and avoids a division by
    // zero.
    const f32 sx = stageW > 0 ? screenW / stageW : 1.0f;
    const f32 sy = stageH > 0 ? screenH / stageH : 1.0f;
    CEventDataHUDVantaPowerTouchable payload;
    f32 out[8];
    for (u32 i = 0; i < 2; ++i) {
        out[i * 4 + 0] = left + corner[i][0] * sx;
        out[i * 4 + 1] = top + corner[i][1] * sy;
        out[i * 4 + 2] = 0.0f;
        out[i * 4 + 3] = 1.0f;
    }
    // Copies both corners as eight floats, 32 bytes, so the payload field must keep this layout.
    std::memcpy(payload.m_tTouchArea, out, sizeof(out));
    EventManager& e = EventManager::Instance();
    if (e.IsInitialised()) e.Post(CEventName(kTouchableEvent), SEventArg::Payload(&payload, 4));
    m_iBoundsRetry = 0;
    if (!link.IsTablet() && !link.IsExternalDisplayActive()) {
        m_iWatchRotation = 1;
        // Remembers the orientation this area was computed for, 0 for portrait and 1 for
        // landscape, for OnScreenRotating to compare with.
        m_iLastOrientation = link.IsPortrait() ? 0 : 1;
    }
}

void CVantaPowerIconWidget::OnScreenRotating(u32, u32, u32, uptr) {
    IHUDGameLink& link = IHUDGameLink::Get();
    if (!m_iWatchRotation || !link.IsTouchPlay() || link.IsTablet()) return;
    const i32 landscape = link.IsPortrait() ? 0 : 1;
    // If the bounds are unusable at this moment, SendTouchArea keeps the old orientation and
    // leaves the new report to Update.
    if (landscape != m_iLastOrientation && IsAttachedValue()) SendTouchArea();
}
