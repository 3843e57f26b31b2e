#pragma once
// A booted game over the real input system, the movie player on a block of
// its own, the Flash layer's movies loaded from scripts the test writes
// with the common callbacks installed, and the game's touch-region
// registry. The movies' script calls the installed functions through its
// callback class, as the game's movies do.
#include "game/front/player_setup.h"
#include "platform/flash/flash_kit.h"
#include "tests/flash/kit_fixture.h"
#include "tests/game_object/game_input_fixture.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/touch_regions.h"

#include <memory>
#include <string>
#include <vector>

namespace moviecalls {

constexpr f32 kFrame = 1.0f / 60.0f;
constexpr u32 kAnn = 3;

// The movie's side: its callback class, a rectangle maker, callbacks that
// write their name and arguments into the log and answer `answer`, and
// `run`, which evaluates a line of script inside the movie.
inline const char* const kScript = R"JS(
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
var CC = tdg.common.callbacks.CommonCallbacks;
var log = [];
var answer = 0;
function rect(x0, y0, x1, y1) { return {topLeft: {x: x0, y: y0}, bottomRight: {x: x1, y: y1}}; }
function cb(name) {
  return function () {
    var a = [name];
    for (var i = 0; i < arguments.length; ++i) a.push(String(+arguments[i]));
    log.push(a.join(' '));
    return answer;
  };
}
root.run = function (src) { return eval(src); };
root.takeLog = function () { var s = log.join(','); log = []; return s; };
)JS";

class MovieCallbacksFixture : public GameInputFixture {
protected:
    static constexpr size_t kBlock = 24u << 20;

    void SetUp() override {
        GameInputFixture::SetUp();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        m_opener->Release();
        CScaleformManager::SetLoader(m_loader.Get());
        registry = CTouchRegionRegistry::Create();
    }
    void TearDown() override {
        CommonCallbacks::SetGameUI(nullptr);
        CTouchRegionRegistry::Destroy();
        for (const std::string& f : m_files) CScaleformManager::UnloadMoviesOfFile(f.c_str());
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        EventManager::Instance().Dispatch();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        GameInputFixture::TearDown();
    }

    // A movie of the script with the common callbacks installed.
    u32 Movie(const char* file, u32 width = 1280, u32 height = 720) {
        m_opener->files[file] = flashtest::MakeMovie(kScript, width, height);
        m_files.push_back(file);
        u32 id = 0;
        EXPECT_TRUE(CScaleformManager::LoadMovie(file, &id, true)) << m_loader->GetLastError();
        InstallCommonCallbacks(id);
        return id;
    }
    // What a line of the movie's script answers.
    static FlashKit::Value Run(u32 id, const std::string& line) {
        FlashKit::Value src(line.c_str()), out;
        EXPECT_TRUE(CScaleformManager::InvokeWithResult(&id, "run", &out, &src, 1)) << line;
        return out;
    }
    static std::string Log(u32 id) { return CScaleformManager::InvokeWithResult(&id, "takeLog"); }

    // The game booted and Ann signed in as player 0: her UI control map
    // takes the touch screen.
    CGame& Start() {
        CGame& game = Booted();
        Post("EVENT_USER_SIGNED_IN", kAnn);
        game.Update(kFrame);
        EXPECT_NE(CPlayerSetupState::Get()->GetUIControlMap(0), nullptr);
        return game;
    }

    // One input frame with the first finger in this phase (0 began, 1
    // moved, 2 stationary, 3 ended) at (x, y), started at (sx, sy).
    static void Finger(u32 phase, f32 x, f32 y, f32 sx, f32 sy) {
        SShellTouchSlot t;
        t.m_fX = t.m_fPrevX = x;
        t.m_fY = t.m_fPrevY = y;
        t.m_fStartX = sx;
        t.m_fStartY = sy;
        t.m_uPhase = phase;
        t.m_uId = 1;
        ShellInput::SetTouchSlot(0, t);
        InputManager::Get()->Update(kFrame);
    }
    static void Down(f32 x, f32 y) { Finger(0, x, y, x, y); }
    static void Lift() {
        ShellInput::ClearTouchSlot(0);
        InputManager::Get()->Update(kFrame);
    }

    CTouchRegionRegistry* registry = nullptr;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
    std::vector<std::string> m_files;
};

}  // namespace moviecalls
