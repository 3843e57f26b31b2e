// The per-frame input update with two guitars, the keyboard, the touch
// screen and 15 user ports; and the time from a guitar report to the
// pressed button the game reads, at 60 frames per second.
#include "core/event/event_manager.h"
#include "core/memory/allocator_stack.h"
#include "core/memory/mem.h"
#include "input/control_map.h"
#include "input/guitar_status.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "input/ios/keyboard_ios.h"
#include "platform/shell_input.h"
#include "input/ios/touchscreen_ios.h"
#include "input/user_ports.h"
#include "platform/guitar_sim.h"

#include "bench/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The input system as the game runs it.
class CScene {
public:
    CScene() {
        GuitarStatus::ResetAll();
        ShellInput::Reset();
        EventManager::Instance().Init(nullptr);
        SInputManagerDesc desc;
        m_pManager = InputManager::Create(&desc);
        CGuitarPlugin_iOS::Get();
        CKeyboardPlugin_iOS::Get();
        CTouchscreenPlugin_iOS::Get();
        m_pManager->InitialisePlugins();
        m_pPorts = new CUserPorts();
        m_pPorts->Build();
        const u32 menu = InputType::kDPADMenuControlMap, sticks = InputType::kHWAnalogueSticks;
        m_pPorts->AddPortControlMap(&menu);
        m_pPorts->AddPortControlMap(&sticks);
        for (u32 u = 0; u < CUserPorts::kSlots; ++u) m_pPorts->OnUserSignedIn(1000 + u);
        GuitarStatus::SetConnected(1, 0);
        GuitarStatus::SetConnected(1, 1);
        m_pManager->Update(kStep);
        m_pPorts->AssignController(1000, CGuitarPlugin_iOS::Get()->GetGuitar(0));
        m_pPorts->AssignController(1001, CGuitarPlugin_iOS::Get()->GetGuitar(1));
        m_pPorts->AssignController(1002, CKeyboardPlugin_iOS::Get()->GetKeyboard());
        m_pPorts->AssignController(1003, CTouchscreenPlugin_iOS::Get()->GetTouchscreen());
    }
    ~CScene() {
        m_pPorts->Shutdown();
        delete m_pPorts;
        InputManager::Destroy();
        EventManager::Instance().Shutdown();
        GuitarStatus::ResetAll();
        ShellInput::Reset();
    }

    // Input that changes every frame: frets and strums on both guitars, a
    // key, and a finger moving on the screen.
    void Feed(u32 frame) {
        u8 r[20] = {};
        r[0] = u8(frame & 0x3F);
        r[2] = u8(frame % 9);
        r[4] = (frame & 1) ? 0x00 : 0x80;
        r[6] = u8(frame);
        GuitarStatus::ReceiveReport(r, sizeof(r), 0);
        r[4] = (frame & 2) ? 0xFF : 0x80;
        GuitarStatus::ReceiveReport(r, sizeof(r), 1);
        ShellInput::SetKeyState(82, frame & 4);
        SShellTouchSlot t;
        t.m_fX = f32(frame % 300);
        t.m_fY = 100.0f;
        t.m_fPrevX = t.m_fX - 5.0f;
        t.m_fPrevY = 100.0f;
        t.m_fStartX = 0.0f;
        t.m_fStartY = 100.0f;
        t.m_uPhase = (frame % 60) == 0 ? 0 : 1;
        t.m_uId = 1;
        ShellInput::SetTouchSlot(0, t);
    }

    static constexpr f32 kStep = 1.0f / 60.0f;
    InputManager* m_pManager = nullptr;
    CUserPorts* m_pPorts = nullptr;
};

void BM_InputManagerUpdate(benchmark::State& state) {
    CScene scene;
    u32 frame = 0;
    for (u32 i = 0; i < 240; ++i) {  // warm-up: every list and array at its size
        scene.Feed(frame++);
        scene.m_pManager->Update(CScene::kStep);
    }
    CCountingEntry counter;
    const bool counting = counter.Push();
    u64 frames = 0;
    for (auto _ : state) {
        scene.Feed(frame++);
        scene.m_pManager->Update(CScene::kStep);
        ++frames;
    }
    const u64 allocs = counter.Count();
    // The counter sees allocations: one probe after the timed frames.
    void* probe = Mem::Alloc(16);
    const bool seen = counter.Count() == allocs + 1;
    Mem::Free(probe);
    if (counting) counter.Pop();
    state.counters["allocs_per_frame"] = counting && seen ? double(allocs) / double(frames ? frames : 1) : -1.0;
    state.counters["root_ports"] = double(scene.m_pManager->GetRootPorts().Count());
    state.counters["map_peripherals"] = double(scene.m_pManager->GetMapPeripheralList().Count());
}
BENCHMARK(BM_InputManagerUpdate);

// A report handed to the simulated guitar's thread at a random point of a
// 60 Hz frame; the game thread's next update shows the button pressed.
void BM_ReportToPressedLatency(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    CScene scene;
    CGuitarSim sim(0);
    sim.Attach();
    CPTM_Guitar_iOS_Guitar* guitar = CGuitarPlugin_iOS::Get()->GetGuitar(0);
    const auto frame = std::chrono::nanoseconds(16666667);
    double total = 0.0, worst = 0.0;
    u64 samples = 0, late = 0;
    u32 seed = 12345;
    for (auto _ : state) {
        // Rest, then one fret and strum press injected partway into a frame.
        sim.Send(GuitarSim::SReport::Make(0, 8, 0, 0x80));
        sim.WaitDelivered();
        auto next = Clock::now() + frame;
        std::this_thread::sleep_until(next);
        scene.m_pManager->Update(CScene::kStep);

        seed = seed * 1664525u + 1013904223u;
        const auto offset = std::chrono::nanoseconds((seed >> 8) % 15000000u);
        next += frame;
        std::this_thread::sleep_until(next - frame + offset);
        const auto injected = Clock::now();
        sim.Send(GuitarSim::SReport::Make(0x0002, 8, 0, 0x00));
        u32 frames = 0;
        for (;;) {
            std::this_thread::sleep_until(next);
            scene.m_pManager->Update(CScene::kStep);
            ++frames;
            if (guitar->m_aButtons[GUITAR_STRUM_UP].IsPressed() || frames > 4) break;
            next += frame;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - injected).count();
        late += frames > 1;
        total += ms;
        worst = ms > worst ? ms : worst;
        ++samples;
    }
    sim.Detach();
    state.counters["mean_ms"] = samples ? total / double(samples) : 0.0;
    state.counters["worst_ms"] = worst;
    state.counters["later_than_next_frame"] = double(late);
}
BENCHMARK(BM_ReportToPressedLatency)->Iterations(60)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
