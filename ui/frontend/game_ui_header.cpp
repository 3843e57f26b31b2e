/*
 * Decides which glyph set the header bar shows and sends it to the movie's header object. Menu
 * events arrive through the handlers and end in Activate, Clear or OnPop, while Update polls each
 * frame for the connection code, open dialogs and a resting channel. Both paths share m_iLevel,
 * which refuses sets of a lower level, and m_bPushed, which decides whether a shown set is also
 * recorded in m_saved.
 */
#include "ui/frontend/game_ui_header.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_types.h"
#include "game/session/song_state_machine.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui_member.h"
#include "ui/frontend/touch_regions.h"
#include "ui/menus/dialog_manager.h"

using FlashKit::Value;

namespace {
// A queued dialog counts as much as a shown one, and one player with either is enough. Without a
// dialog manager the answer is no.
bool AnyPlayerHasDialog() {
    if (!CDialogManager::Exists()) return false;
    const CDialogManager& dialogs = CDialogManager::Get();
    for (i32 p = 0; p < i32(CDialogManager::kPlayers); ++p)
        if (dialogs.GetQueuedCount(p) != 0 || dialogs.GetShownDialog(p)) return true;
    return false;
}

// A live channel with no song to play, between songs or with none at all.
bool ChannelIsSteady() {
    CSongStateMachine* machine = CSongStateMachine::Get();
    // Without a song machine the channel does not count as steady, so the TV glyph stays away.
    if (!machine || !IsChannelIdleOutsideGuide()) return false;
    const i32 state = machine->GetCurrentIndex();
    return state == SongStates::kResults || state == SongStates::kNonePlaying;
}
}  // namespace

CGameUIHeader::CGameUIHeader() { Subscribe(true); }

CGameUIHeader::~CGameUIHeader() { Subscribe(false); }

void CGameUIHeader::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // The destructor comes through here too; once the manager is no longer initialised there is
    // nothing to unsubscribe from.
    if (!events.IsInitialised()) return;
    struct SHandler {
        const char* name;
        void (CGameUIHeader::*fn)(u32, u32, u32, uptr);
    };
    // Subscribing and unsubscribing walk the same table, so a new event needs only a new row.
    static const SHandler kHandlers[] = {
        {"EVENT_UI_HEADER_ACTIVATED", &CGameUIHeader::OnActivated},
        {"EVENT_UI_HEADER_DEACTIVATED", &CGameUIHeader::OnDeactivated},
        {"EVENT_FE_EXITED", &CGameUIHeader::OnExited},
        {"EVENT_QBTV_MENU_GUIDE_EXITED", &CGameUIHeader::OnExited},
        {"EVENT_UI_HEADER_PUSH_GLYPHS", &CGameUIHeader::OnPush},
        {"EVENT_UI_HEADER_POP_GLYPHS", &CGameUIHeader::OnPop},
    };
    for (const SHandler& h : kHandlers) {
        if (on)
            events.Subscribe(h.name, EventDelegate(this, h.fn));
        else
            events.Unsubscribe(h.name, EventDelegate(this, h.fn));
    }
}

void CGameUIHeader::OnBound() {
    // The header object asks the connection status of the common set.
    InstallCommonCallbacks(movieId);
}

void CGameUIHeader::AddGlyphs(const SMenuHeaderRecord& glyphs) {
    // The count comes with the record, so it is capped at the array's size before it is used as an
    // index limit.
    const u32 count = glyphs.m_uItemCount < SMenuHeaderRecord::kMaxItems ? glyphs.m_uItemCount
                                                                        : SMenuHeaderRecord::kMaxItems;
    for (u32 i = 0; i < count; ++i) {
        const SLegendGlyphRecord& g = glyphs.m_aItems[i];
        const Value args[3] = {Value(g.m_szButton.c_str()), Value(g.m_szText.c_str()), Value::UInt(g.m_uValue)};
        GameUIMember::Call(member, "addGlyph", args, 3);
    }
}

// The highest level wins: with level 2 shown, a set of level 1 is refused, while another of level
// 2 or one of level 3 replaces the glyphs. Unless a push is in force, the glyphs are copied to
// m_saved as they are sent, so that OnPop can bring them back.
void CGameUIHeader::Activate(i32 level, const SMenuHeaderRecord& glyphs) {
    if (!m_bPushed) m_saved.m_uItemCount = 0;
    if (!GameUIMember::IsUsable(member) || level < m_iLevel) return;
    GameUIMember::Call(member, "clearHeader");
    const u32 count = glyphs.m_uItemCount < SMenuHeaderRecord::kMaxItems ? glyphs.m_uItemCount
                                                                        : SMenuHeaderRecord::kMaxItems;
    for (u32 i = 0; i < count; ++i) {
        const SLegendGlyphRecord& g = glyphs.m_aItems[i];
        if (!m_bPushed) m_saved.AddItem(g.m_szButton.c_str(), g.m_szText.c_str(), g.m_uValue);
        const Value args[3] = {Value(g.m_szButton.c_str()), Value(g.m_szText.c_str()), Value::UInt(g.m_uValue)};
        GameUIMember::Call(member, "addGlyph", args, 3);
    }
    if (!m_bPushed) m_iSavedLevel = level;
    m_iLevel = level;
    const Value arg = Value::Int(level);
    GameUIMember::Call(member, "updateHeader", &arg, 1);
}

void CGameUIHeader::Clear() {
    GameUIMember::Call(member, "clearHeader");
    m_bTVGlyph = false;
    // With -1 any level from 0 up is accepted again. m_saved is left alone, so a later pop can
    // still restore it.
    m_iLevel = -1;
}

void CGameUIHeader::OnActivated(u32, u32 kind, u32, uptr value) {
    const CEventUIHeaderActivated* e = PayloadAs<CEventUIHeaderActivated>(kind, value);
    if (e) Activate(i32(e->m_uKind), e->m_tHeader);
}

void CGameUIHeader::OnDeactivated(u32, u32, u32, uptr) { Clear(); }

// The level is kept, so after hiding, a set of a lower level is still refused until Clear or OnPop
// changes it.
void CGameUIHeader::OnExited(u32, u32, u32, uptr) { GameUIMember::Call(member, "hideHeader"); }

// Nothing changes on screen yet. From here on Activate shows sets without recording them, which
// keeps the earlier set in m_saved.
void CGameUIHeader::OnPush(u32, u32, u32, uptr) { m_bPushed = true; }

void CGameUIHeader::OnPop(u32, u32, u32, uptr) {
    // A pop with no push before it does nothing. The saved set is sent directly and not through
    // Activate, because the set shown meanwhile may have a higher level and Activate would then
    // refuse the older one.
    if (m_bPushed && GameUIMember::IsUsable(member)) {
        GameUIMember::Call(member, "clearHeader");
        AddGlyphs(m_saved);
        m_iLevel = m_iSavedLevel;
        const Value arg = Value::Int(m_iLevel);
        GameUIMember::Call(member, "updateHeader", &arg, 1);
    }
    m_bPushed = false;
}

void CGameUIHeader::Update(f32) {
    const i32 code = i32(CommonCallbacks::GetConnection());
    // The code is polled every frame, but the movie is told only when it differs from the last
    // one.
    if (code != m_iConnection) {
        m_iConnection = code;
        GameUIMember::Call(member, "updateConnectionStatus");
    }

    const bool dialog = AnyPlayerHasDialog();
    const bool steady = ChannelIsSteady();
    // This test comes before the others: a dialog queued at index 3 takes the TV glyph down and
    // ends the frame's work here.
    if (CDialogManager::Exists() && CDialogManager::Get().GetQueuedCount(3) != 0) {
        if (m_bTVGlyph) Clear();
        return;
    }
    if (!dialog && steady) {
        if (!m_bTVGlyph) {
            SMenuHeaderRecord tv;
            tv.AddItem("Header_TV", "", 0);
            // While this set holds level 3, sets of levels 0 to 2 are refused; the Clear calls in
            // this method lower the level again.
            Activate(kTVLevel, tv);
            m_bTVGlyph = true;
        } else if (CTouchRegionRegistry* regions = CTouchRegionRegistry::Get()) {
            // The TV overlay's touch buttons work with no menu to take them.
            SMenuInput ignored;
            regions->MenuTouchPass(0, nullptr, ignored);
        }
        return;
    }
    // A dialog has opened or the channel no longer rests, so the bar is freed for the menus.
    if (m_bTVGlyph) Clear();
}

namespace {
void DeclareHeaderFields(FieldList&) {}
}  // namespace

ENGINE_REGISTER_TYPE(CGameUIHeader, &CGameUIElement::s_TypeInfo, 0, &MakeInstance<CGameUIHeader>, &DeclareHeaderFields);
