#pragma once
// The "Live Results" menu system behind the results state: loaded from the
// flow's definition file, fed by the front end's menu input, shown through
// the game UI, its first menu handed the set list just played. The game UI
// is reached through a hook; without one the menus still load, update
// nowhere and are deleted with the state.
#include "core/base/types.h"
#include "game/session/song_session_host.h"
#include "ui/frontend/frontend_menu_input.h"
#include "ui/menus/menu_system.h"

class CGameUI;
class CGameUIElement;
class IGameUI;

class CResultsMenuHost : public ISongResultsHost {
public:
    static constexpr const char* kSystemName = "Live Results";
    // The game UI movie the results menus draw in, loaded for as long as
    // the menu system is.
    static constexpr const char* kMovieName = "Results";
    static constexpr const char* kQuickplayResults = "QuickplayResults";

    CResultsMenuHost() = default;
    ~CResultsMenuHost() override;
    CResultsMenuHost(const CResultsMenuHost&) = delete;
    CResultsMenuHost& operator=(const CResultsMenuHost&) = delete;

    bool LoadResultsMenuSystem(const char* path) override;
    void DeleteResultsMenuSystem() override;
    bool GiveResultsMenuData(const char* menu, const CGameponentDataSetlist* data) override;
    // Source 0 reads the players' controllers, source 1 takes the codes the
    // onboarding script asks for.
    void AddInputSource(u32 source) override;
    void RegisterMenuSystem(const char* name) override;
    void UnregisterMenuSystem(const char* name) override;
    void GoToMenu(const char* menu) override;
    // The image of the results' background: the image set of the "Live"
    // movie's "Background" controller named like the child menu (with none,
    // "QuickplayResults" or "LiveResults") shows that one picture.
    void SetResultsBackground(const char* childMenu, const char* imagePath) override;
    static constexpr const char* kBackgroundMovie = "Live";
    static constexpr const char* kBackgroundElement = "Background";

    CMenuSystem* GetMenuSystem() const { return m_pSystem; }

    // The quick-play results' song count: the songs from the one just
    // played to the end of the list (1 for the last), 0 when the data names
    // no song of it.
    static u32 SongCountOf(const CGameponentDataSetlist* data);

protected:
    // The game UI that shows and updates the system: the running game's
    // container unless a derived host gives another.
    virtual CGameUI* GameUI();
    // The game's UI, which plays and draws the game's movies; null without
    // a game, when the container loads the movie itself.
    virtual IGameUI* GamesUI();
    // The "Live" movie's "Background" element while that movie is loaded.
    virtual CGameUIElement* BackgroundElement();

private:
    CMenuSystem* m_pSystem = nullptr;
    // The name the system is registered under with the game UI, empty
    // while it is not.
    CFixedString<64> m_szRegistered;
    enum EMovieLoader : u8 { kNotLoaded, kByGame, kByContainer };
    EMovieLoader m_eMovieLoader = kNotLoaded;
    CFrontEndMenuInput m_input;
    COnboardingMenuInput* m_pScriptInput = nullptr;
};
