#include "ui/frontend/quick_pick_menus.h"

#include "core/type/object_cast.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <atomic>

namespace {
std::atomic<IQuickPickMenuServices*> g_services{nullptr};

CQuickPickMenuOption* TrackOf(const CMenu& menu) {
    auto* option = ObjectAs<CQuickPickMenuOption>(menu.GetOption(menu.GetHighlight(0)));
    return option && option->m_bHasTrack ? option : nullptr;
}
}  // namespace

void QuickPickMenus::Install(IQuickPickMenuServices* services) { g_services.store(services); }
IQuickPickMenuServices* QuickPickMenus::Get() { return g_services.load(); }

bool SQuickPlaylist::RemoveFirst(u32 id) {
    for (u32 i = 0; i < count; ++i) {
        if (ids[i] != id) continue;
        for (u32 k = i + 1; k < count; ++k) ids[k - 1] = ids[k];
        --count;
        return true;
    }
    return false;
}

CQuickPickMenuOption* CQuickPickMenu::HighlightedTrack() const { return TrackOf(*this); }

void CQuickPickMenu::AddHighlightedTrack() {
    CQuickPickMenuOption* option = HighlightedTrack();
    if (!option) return;
    if (m_playlist.Full()) {
        if (!CDialogManager::Exists()) return;
        CDialogRequest r;
        r.panel.Assign("GenericDialog");
        r.title.Assign("STR_PLAYLIST_FULL_TITLE");
        r.message.Assign("STR_PLAYLIST_FULL_MESSAGE");
        r.AddOptionById(kContinueOption);
        r.defaultOption = kContinueOption;
        r.player = 0;
        r.port = owner ? owner->GetStack(0).port : 0;
        CDialogManager::Get().ShowDialog(r);
        return;
    }
    m_playlist.Append(option->m_uTrackId);
    if (IQuickPickMenuServices* s = QuickPickMenus::Get()) {
        s->SendPlaylistStats(*this);
        s->ShowPlaylistPanel(*this);
    }
    UpdateOptions(0);
}

void CQuickPickMenu::RemoveHighlightedTrack() {
    CQuickPickMenuOption* option = HighlightedTrack();
    if (!option || !m_playlist.RemoveFirst(option->m_uTrackId)) return;
    UpdateOptions(0);
    if (IQuickPickMenuServices* s = QuickPickMenus::Get()) s->SendPlaylistStats(*this);
}

void CQuickPickMenu::ClearPlaylist() {
    if (m_playlist.count == 0) return;
    m_playlist.count = 0;
    UpdateOptions(0);
    if (IQuickPickMenuServices* s = QuickPickMenus::Get()) s->SendPlaylistStats(*this);
}

void CQuickPickMenu::StartNow() {
    CQuickPickMenuOption* option = HighlightedTrack();
    if (!option || option->HasFlag(CMenuOption::kLocked)) return;
    m_playlist.Append(option->m_uTrackId);  // a full list starts as it is
    m_bStartNow = true;
    if (IQuickPickMenuServices* s = QuickPickMenus::Get()) s->StartPlaylist(*this);
}

void CQuickPickMenu::ViewLeaderboard() {
    CQuickPickMenuOption* option = HighlightedTrack();
    if (!option) return;
    if (IQuickPickMenuServices* s = QuickPickMenus::Get()) s->OpenLeaderboard(*this, option->m_uTrackId, 0);
}

void CQuickPlayPlaylistMenu::RemoveHighlightedTrack() {
    CQuickPickMenuOption* option = TrackOf(*this);
    if (!option || !m_playlist.RemoveFirst(option->m_uTrackId)) return;
    if (m_playlist.count == 0) {
        if (owner) owner->Back(0);
        return;
    }
    PopulateOptions(0);
    if (IQuickPickMenuServices* s = QuickPickMenus::Get()) s->SendPlaylistStats(*this);
}

void CQuickPlayPlaylistMenu::ClearPlaylist() {
    if (m_playlist.count == 0) return;
    m_playlist.count = 0;
    UpdateOptions(0);
    if (IQuickPickMenuServices* s = QuickPickMenus::Get()) s->SendPlaylistStats(*this);
    if (owner) owner->Back(0);
}

ENGINE_REGISTER_TYPE(CQuickPickMenuOption, &CMenuOption::s_TypeInfo, 0, &MakeInstance<CQuickPickMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQuickPickMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQuickPickMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQuickPlayPlaylistMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQuickPlayPlaylistMenu>,
                     &DeclareNoFields);
