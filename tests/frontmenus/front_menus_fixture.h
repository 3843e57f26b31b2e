#pragma once
// The front end's shipped menu files loaded through the real menu system,
// drawn by a real movie whose members write each call they get and keep
// the values the menus set; a game data object whose profile has loaded,
// the game configuration, and the guitar slots.
#include "core/event/event_manager.h"
#include "core/time/ticks.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "input/guitar_status.h"
#include "platform/display_host.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/session_hooks.h"
#include "ui/flash/data_binders.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace frontmenus {

constexpr f32 kFrame = 1.0f / 60.0f;

// Members made on demand; each writes "member.function" (with its first
// argument, when it has one) and the intro reports itself finished at once.
inline const char* const kMovie = R"JS(
root.calls = [];
var kFunctions = ['menuIntro', 'menuOutro', 'populateOptions', 'updateOptions', 'highlightOption', 'buildBGInfo',
  'clearOptions', 'clearImageCache', 'quickMenuIntro', 'quickMenuOutro', 'subMenuIntro', 'subMenuOutro',
  'showSystemNoticeMessage', 'showGuitarPairingButton'];
function makeMember(name) {
  var m = new Sprite();
  m.name = name;
  kFunctions.forEach(function (f) {
    m[f] = function (a) {
      root.calls.push(name + '.' + f + (arguments.length ? '(' + a + ')' : ''));
      if (f == 'menuIntro' && m.AS_MenuIntroFinished) m.AS_MenuIntroFinished();
      if (f == 'menuOutro' && m.AS_MenuOutroFinished) m.AS_MenuOutroFinished();
    };
  });
  return m;
}
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.ui.menusystem.Menu', function Menu() {});
root.AddMember = function (name) {
  var m = root.addChild(makeMember(String(name)));
  root[name] = m;
  return m;
};
root.RemoveMember = function (m) { root.removeChild(m); };
// The members the menus make on demand are declared, empty.
['MainMenu', 'GuitarPairingMenu', 'BestWithTVMenu', 'BestWithGuitarMenu'].forEach(function (n) { root[n] = null; });
)JS";

inline std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::m_loader;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// A clock the test moves by hand.
class CHandClock final : public ITickSource {
public:
    u64 GetTicks() override { return ticks; }
    u64 GetTicksPerSecond() override { return 1000000; }
    void Advance(f64 seconds) { ticks += u64(seconds * 1e6 + 0.5); }
    u64 ticks = 1000;
};

class CScreens final : public IDisplayHost {
public:
    CScreens() { DisplayHost::Install(this); }
    ~CScreens() override { DisplayHost::Remove(this); }
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32& width, u32& height) override {
        width = 1280;
        height = 720;
        return true;
    }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 0; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
    bool external = false;
};

// Counts the posts of the names it is given, with the last argument.
class CEventLog {
public:
    struct SSeen {
        u32 count = 0;
        u32 kind = 0;
        uptr value = 0;
        std::string setlist;  // of EVENT_FE_SETLIST_SELECTED
    };
    void Watch(const char* name);
    void Clear() {
        for (auto& [n, s] : m_seen) s = SSeen{};
    }
    u32 Count(const std::string& name) const {
        auto it = m_seen.find(name);
        return it == m_seen.end() ? 0 : it->second.count;
    }
    const SSeen& Seen(const std::string& name) { return m_seen[name]; }
    ~CEventLog();

private:
    struct SListener {
        CEventLog* log;
        std::string name;
        void On(u32, u32 kind, u32, uptr value);
    };
    std::map<std::string, SSeen> m_seen;
    std::vector<std::unique_ptr<SListener>> m_listeners;
};

class CTestInput final : public CMenuInputSource {};

class FrontMenusTest : public AssetTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The script of the test's persistent movie.
    virtual std::string MovieScript() const { return kMovie; }

    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The shipped menu files and the front end's menu system file.
    void WriteShipped();
    // Loads the menu system of the front end's file.
    CMenuSystem* Load(const char* path = "UI/FrontEnd/Frontend.xml");
    template <typename T>
    T* Menu(const char* name) {
        return system ? dynamic_cast<T*>(system->FindMenu(HashName(name))) : nullptr;
    }
    CMenu* Current() { return system ? system->GetStack(0).current : nullptr; }
    void Frames(u32 n = 1);
    // Runs frames until player 0's stack has settled on a menu.
    void Settle(u32 limit = 60);
    void Press(u32 code);
    bool Called(const std::string& call) const {
        const std::vector<std::string> calls = MovieCallLog::Read(movie);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    u32 CountCalls(const std::string& call) const {
        const std::vector<std::string> calls = MovieCallLog::Read(movie);
        return u32(std::count(calls.begin(), calls.end(), call));
    }
    FlashKit::Value MemberValue(const char* member, const char* name) const {
        FlashKit::Value v;
        movie->GetVariable(&v, (std::string("root.") + member + "." + name).c_str());
        return v;
    }
    void SetMemberValue(const char* member, const char* name, const FlashKit::Value& value) {
        movie->SetVariable((std::string("root.") + member + "." + name).c_str(), value);
    }
    // Onboarding records: the guitar and touch flags and the main menu's step.
    void SetOnboarding(bool guitarDone, bool touchDone, bool mainMenuDone) {
        data->OnboardingRecord().tDone.Set(guitarDone ? 1 : 0, 0);
        data->OnboardingRecord().tDone.Set(touchDone ? 1 : 0, 1);
        data->GetMainMenuOnboardingStep().tDone.Set(mainMenuDone ? 1 : 0);
    }
    void AttachGuitar(bool attached) { GuitarStatus::SetConnected(attached ? 1 : 0, 0); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CGameData> data;
    CTestSessionHooks hooks;
    CHandClock clock;
    CScreens screens;
    CEventLog events;
    CTestInput input;
    std::unique_ptr<CMenuSystem> system;
};

}  // namespace frontmenus
