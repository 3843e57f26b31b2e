/*
 * Stores the legend layers of three players and shows the topmost filled one through an
 * ActionScript object that is added only on demand. Activation and deactivation events change
 * m_aLayers; Refresh then rebuilds the player's side of the bar and notes the shown layer in
 * m_aiActive. One member serves both sides, so m_bMemberAdded holds for all players at once.
 */
#include "ui/frontend/game_ui_legend.h"

#include "core/event/event_manager.h"
#include "game/game_host.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "platform/display_host.h"
#include "ui/frontend/game_ui_member.h"

#include <cstring>

using FlashKit::Value;

namespace {
bool GuitarAttached() { return GameHost::IsAnyBLEGuitarAttached(); }
// Player 0 has the first bar; players 1 and 2 share the second.
i32 SideOf(u32 player) { return player == 0 ? 0 : 1; }
}  // namespace

CGameUILegend::CGameUILegend() {
    // The guitar events only matter on the device's own screen.
    m_bGuitarEvents = !DisplayHost::IsExternalDisplayActive();
    Subscribe(true);
}

CGameUILegend::~CGameUILegend() {
    Subscribe(false);
    for (auto& layers : m_aLayers)
        for (SMenuLegendRecord& list : layers) list.m_uItemCount = 0;
}

void CGameUILegend::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    struct SHandler {
        const char* name;
        void (CGameUILegend::*fn)(u32, u32, u32, uptr);
        bool guitar;
    };
    static const SHandler kHandlers[] = {
        {"EVENT_UI_LEGEND_ACTIVATED", &CGameUILegend::OnActivated, false},
        {"EVENT_UI_LEGEND_DEACTIVATED", &CGameUILegend::OnDeactivated, false},
        {"EVENT_UI_LEGEND_BLOCKED_TRIGGERED", &CGameUILegend::OnBlocked, false},
        {"EVENT_FORGET_GUITARS", &CGameUILegend::OnForgetGuitars, true},
        {"EVENT_IOS_PAIRED_GUITAR_CONNECTED", &CGameUILegend::OnGuitarConnected, true},
        {"EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", &CGameUILegend::OnGuitarDisconnected, true},
    };
    for (const SHandler& h : kHandlers) {
        // The flag was fixed in the constructor, so the destructor removes the same handlers that
        // were subscribed, even if an external display came or went in between.
        if (h.guitar && !m_bGuitarEvents) continue;
        if (on)
            events.Subscribe(h.name, EventDelegate(this, h.fn));
        else
            events.Unsubscribe(h.name, EventDelegate(this, h.fn));
    }
}

bool CGameUILegend::AddMember() {
    // The flag is set only on success, so after a failed add the next caller tries again.
    if (GameUIMember::Add(&movieId, scaleformObject.c_str(), member)) m_bMemberAdded = true;
    return m_bMemberAdded;
}

// The layer lists and m_aiActive are kept, so a later Refresh can fill a new object from them.
void CGameUILegend::RemoveMember() {
    GameUIMember::Remove(&movieId, member);
    m_bMemberAdded = false;
}

// Clears the player's side, then looks from layer 3 down to 0 and sends the first list that has
// items. With layers 0 and 2 filled, layer 2 is shown; once 2 is emptied, the next run finds 0.
// Players 1 and 2 both pass side 1, so a refresh for one also clears what the other had there.
void CGameUILegend::Refresh(u32 player) {
    const Value side = Value::Int(SideOf(player));
    if (!m_bMemberAdded) AddMember();
    GameUIMember::Call(member, "clearLegend", &side, 1);
    bool shown = false;
    // Without the object the loop does not run at all, and m_aiActive keeps its old value.
    for (i32 layer = i32(kLayers) - 1; layer >= 0 && m_bMemberAdded; --layer) {
        const SMenuLegendRecord& list = m_aLayers[player][layer];
        if (list.m_uItemCount == 0) continue;
        m_aiActive[player] = layer;
        const u32 count = list.m_uItemCount < SMenuLegendRecord::kMaxItems ? list.m_uItemCount
                                                                         : SMenuLegendRecord::kMaxItems;
        for (u32 i = 0; i < count; ++i) {
            const SLegendGlyphRecord& item = list.m_aItems[i];
            // Those are the header bar's.
            if (std::strstr(item.m_szButton.c_str(), kHeaderGlyph)) continue;
            const Value args[4] = {side, Value(item.m_szButton.c_str()), Value(item.m_szText.c_str()),
                                   Value::UInt(item.m_uValue)};
            GameUIMember::Call(member, "addGlyph", args, 4);
        }
        // The glyphs are sent in either case, but the bar is told to show itself only with a
        // guitar attached or an external display active.
        if (GuitarAttached() || DisplayHost::IsExternalDisplayActive()) {
            GameUIMember::Call(member, "showLegend", &side, 1);
            shown = true;
        }
        break;
    }
    // The object stays as long as one player still has an active layer, because removing it would
    // take down both sides.
    bool anyActive = false;
    for (i32 active : m_aiActive) anyActive = anyActive || active != -1;
    if (!anyActive && !shown && m_bMemberAdded) RemoveMember();
}

void CGameUILegend::OnActivated(u32, u32 kind, u32, uptr value) {
    const CEventUILegendActivated* e = PayloadAs<CEventUILegendActivated>(kind, value);
    // A player or layer the bar has no list for is not stored anywhere.
    if (!e || e->m_uValueA >= kPlayers || e->m_uValueB >= kLayers) return;
    const u32 player = e->m_uValueA;
    const i32 layer = i32(e->m_uValueB);
    m_aLayers[player][layer] = e->m_tLegend;
    // An inactive player has -1, so a first list is shown at once. An equal layer is redrawn with
    // its new content, while a lower one is only stored: with layer 2 active, layer 1 waits until
    // 2 is deactivated.
    if (m_aiActive[player] <= layer) Refresh(player);
}

void CGameUILegend::OnDeactivated(u32, u32 kind, u32, uptr value) {
    const CEventUILegendDeactivated* e = PayloadAs<CEventUILegendDeactivated>(kind, value);
    if (!e || e->m_auValues[0] >= kPlayers || e->m_auValues[1] >= kLayers) return;
    const u32 player = e->m_auValues[0];
    const i32 layer = i32(e->m_auValues[1]);
    // A count of zero is what marks a layer as empty; Refresh then passes over it.
    m_aLayers[player][layer].m_uItemCount = 0;
    // A layer that was not the active one needs no redraw.
    if (m_aiActive[player] != layer) return;
    m_aiActive[player] = -1;
    if (!m_bMemberAdded) return;
    // A third value other than zero lets the next filled layer take over; with zero the object is
    // removed at once.
    if (e->m_auValues[2])
        Refresh(player);
    else
        RemoveMember();
}

void CGameUILegend::OnBlocked(u32, u32, u32, uptr) {
    if (!m_bMemberAdded) AddMember();
    GameUIMember::Call(member, "showBlocked");
}

void CGameUILegend::OnForgetGuitars(u32, u32, u32, uptr) {
    const Value zero = Value::Int(0);
    // The object is not added just to hide something in it.
    if (m_bMemberAdded) GameUIMember::Call(member, "hideLegend", &zero, 1);
}

void CGameUILegend::OnGuitarConnected(u32, u32, u32, uptr) {
    if (!m_bMemberAdded && !AddMember()) return;
    const Value zero = Value::Int(0);
    GameUIMember::Call(member, "hideLegend", &zero, 1);
}

void CGameUILegend::OnGuitarDisconnected(u32, u32, u32, uptr) {
    // The bar stays while another guitar is still attached.
    if (!m_bMemberAdded || GuitarAttached()) return;
    const Value zero = Value::Int(0);
    GameUIMember::Call(member, "hideLegend", &zero, 1);
    RemoveMember();
}

namespace {
void DeclareLegendFields(FieldList&) {}
}  // namespace

ENGINE_REGISTER_TYPE(CGameUILegend, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUILegend>, &DeclareLegendFields);
