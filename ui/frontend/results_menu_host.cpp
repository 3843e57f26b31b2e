#include "ui/frontend/results_menu_host.h"

#include "core/log/log.h"
#include "core/type/kept_types.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/session/song_data.h"
#include "ui/dialogs/menu_audio_data.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/results_menus.h"
#include "ui/game/game_host_standin.h"

#include <cstring>

CResultsMenuHost::~CResultsMenuHost() { DeleteResultsMenuSystem(); }

CGameUI* CResultsMenuHost::GameUI() { return FindGameUIContainer(); }

IGameUI* CResultsMenuHost::GamesUI() {
    CGame* game = CGame::GetInstance();
    return game ? game->GetGameUI() : nullptr;
}

namespace {
// The classes the results files make by name. The engine's libraries are
// static, so a class no code names would be left out of the program.
const CTypeInfo* const kMenuFileClasses[] = {
    &CResultsMenu::s_TypeInfo,            &CQuickplayResultsMenu::s_TypeInfo,         &CProgressionMenu::s_TypeInfo,
    &CUnlocksMenu::s_TypeInfo,            &CTutorialResultsMenu::s_TypeInfo,          &CQBLiveSerialisableMenu::s_TypeInfo,
    &CQBLiveSerialisableMenuOption::s_TypeInfo, &CQBLiveMenuOption::s_TypeInfo,       &CMenuEventAudioData::s_TypeInfo,
    &CMenuScaleformData::s_TypeInfo,
};
}  // namespace

bool CResultsMenuHost::LoadResultsMenuSystem(const char* path) {
    DeleteResultsMenuSystem();
    // A class the files need that is not in the type map makes no menu.
    KeptTypes::Check(kMenuFileClasses, kSystemName, path);
    // The menus bind to their movie as they are read: it is loaded first,
    // so that they find it among the game UI's, drawn and played each frame.
    if (IGameUI* game = GamesUI()) {
        if (!game->IsMovieLoaded(kMovieName) && game->LoadMovie(kMovieName)) m_eMovieLoader = kByGame;
    } else if (CGameUI* ui = GameUI(); ui && ui->FindDefinition(kMovieName) && !ui->IsMovieLoaded(kMovieName)) {
        ui->LoadMovie(kMovieName);
        m_eMovieLoader = kByContainer;
    }
    m_pSystem = path ? CMenuSystem::LoadFromFile(path) : nullptr;
    if (!m_pSystem) {
        DeleteResultsMenuSystem();
        return false;
    }
    return true;
}

void CResultsMenuHost::DeleteResultsMenuSystem() {
    CGameUI* ui = GameUI();
    // Deleted without its exit (the state machine torn down mid-results):
    // the game UI must not keep a system that is gone.
    if (!m_szRegistered.IsEmpty()) UnregisterMenuSystem(m_szRegistered.c_str());
    if (m_pSystem) {
        m_pSystem->CloseAll();
        m_pSystem->RemoveInputSource(&m_input);
        if (m_pScriptInput) m_pSystem->RemoveInputSource(m_pScriptInput);
        delete m_pSystem;
        m_pSystem = nullptr;
    }
    delete m_pScriptInput;
    m_pScriptInput = nullptr;
    if (IGameUI* game = GamesUI(); game && m_eMovieLoader == kByGame) game->UnloadMovie(kMovieName);
    if (ui && m_eMovieLoader == kByContainer) ui->UnloadMovie(kMovieName);
    m_eMovieLoader = kNotLoaded;
}

// The set-list data's second value is the index of the song just played,
// not a count: read as one, the third song of a list would offer a next
// song that is not there.
u32 CResultsMenuHost::SongCountOf(const CGameponentDataSetlist* data) {
    if (!data || data->m_iCurrentIndex < 0 || u32(data->m_iCurrentIndex) >= data->m_uTrackCount) return 0;
    return data->m_uTrackCount - u32(data->m_iCurrentIndex);
}

bool CResultsMenuHost::GiveResultsMenuData(const char* menu, const CGameponentDataSetlist* data) {
    CMenu* m = m_pSystem && menu ? m_pSystem->FindMenu(HashName(menu)) : nullptr;
    if (auto* quick = dynamic_cast<CQuickplayResultsMenu*>(m)) {
        quick->m_pSetlist = data;
        if (std::strcmp(menu, kQuickplayResults) == 0) quick->m_uSongCount = SongCountOf(data);
        return true;
    }
    if (auto* results = dynamic_cast<CResultsMenu*>(m)) {
        results->m_pSetlist = data;
        return true;
    }
    return false;
}

void CResultsMenuHost::AddInputSource(u32 source) {
    if (!m_pSystem) return;
    if (source == 0) {
        m_pSystem->AddInputSource(&m_input);
    } else if (source == 1) {
        if (!m_pScriptInput) m_pScriptInput = new COnboardingMenuInput();
        m_pSystem->AddInputSource(m_pScriptInput);
    }
}

// Registering pushes the system for player 0, whose stack the results use.
void CResultsMenuHost::RegisterMenuSystem(const char* name) {
    CGameUI* ui = m_pSystem && name ? GameUI() : nullptr;
    if (!ui) return;
    if (!m_szRegistered.IsEmpty()) UnregisterMenuSystem(m_szRegistered.c_str());
    ui->RegisterMenuSystem(name, m_pSystem);
    if (ui->GetMenuSystem(name) == m_pSystem) m_szRegistered.Assign(name);
}

void CResultsMenuHost::UnregisterMenuSystem(const char* name) {
    if (!name || m_szRegistered.IsEmpty() || std::strcmp(name, m_szRegistered.c_str()) != 0) return;
    CGameUI* ui = GameUI();
    if (ui && ui->GetMenuSystem(name) == m_pSystem) ui->UnregisterMenuSystem(name);
    m_szRegistered.Assign("");
}

CGameUIElement* CResultsMenuHost::BackgroundElement() {
    CGameUI* ui = GameUI();
    return ui ? ui->FindElement(kBackgroundMovie, kBackgroundElement) : nullptr;
}

void CResultsMenuHost::SetResultsBackground(const char* childMenu, const char* imagePath) {
    CGameUIElement* element = imagePath ? BackgroundElement() : nullptr;
    if (!element || !IsKindOf(element->GetTypeInfo(), HashName("CGameUIBackgroundController"))) return;
    auto* controller = static_cast<CGameUIBackgroundController*>(element);
    CGameUIBackground* child = nullptr;
    if (childMenu) {
        child = controller->FindBackground(childMenu);
    } else {
        const HashName quickplay(kQuickplayResults), live("LiveResults");
        for (u32 i = 0; i < controller->backgrounds.Count() && !child; ++i) {
            CGameUIBackground* b = controller->backgrounds[i];
            const HashName h = b ? HashName(b->name.c_str()) : HashName();
            if (b && (h == quickplay || h == live)) child = b;
        }
    }
    if (!child || !IsKindOf(child->GetTypeInfo(), HashName("CGameUIBackgroundImageSet"))) return;
    auto* set = static_cast<CGameUIBackgroundImageSet*>(child);
    set->images.Clear();
    set->images.PushBack(CFixedString<260>(imagePath));
}

void CResultsMenuHost::GoToMenu(const char* menu) {
    if (m_pSystem && menu) m_pSystem->GoToMenu(menu, 0);
}
