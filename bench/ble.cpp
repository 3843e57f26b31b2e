// A guitar report notified over the simulated radio, through the central's
// queue (drained by a main thread of its own, as the system's main queue
// would be), the input service and the status record, to the pressed button
// the game's next 60 Hz input update shows.
#include "core/event/event_manager.h"
#include "input/ble_discovery.h"
#include "input/ble_services.h"
#include "input/guitar_status.h"
#include "input/input_manager.h"
#include "input/ios/guitar_ios.h"
#include "platform/ble/sim_central.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Measures the time from a radio delivery to the input update that shows the button pressed. One
// thread runs the queue and its callbacks, while the benchmark thread plays both the radio and the
// game loop. Each round clears the button, lets one update take that in, delivers the press at a
// varying point of the following frame and counts updates until it shows. Pairing has to be
// finished before the first round.
std::vector<u8> Report(u8 byte0, u8 strum) {
    std::vector<u8> r(20, 0);
    r[0] = byte0;
    r[2] = 8;
    r[4] = strum;
    return r;
}

void BM_NotificationToPressedLatency(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Platform::SetSystemLogMuted(true);
    GuitarStatus::ResetAll();
    EventManager::Instance().Init(nullptr);
    SInputManagerDesc desc;
    InputManager* manager = InputManager::Create(&desc);
    CGuitarPlugin_iOS::Get();
    manager->InitialisePlugins();
    constexpr f32 kStep = 1.0f / 60.0f;

    Ble::CQueue queue;
    CUserDefaults defaults;
    auto central = std::make_unique<Ble::CSimCentral>(queue);
    auto discovery = std::make_unique<CBleDiscovery>(*central, &defaults);
    std::atomic<bool> stop{false};
    std::thread main([&] { queue.RunUntil([&] { return stop.load(); }, 3600000); });
    // The radio and the test post from this thread; the main thread runs
    // every callback.
    central->SetRadio(Ble::ECentralState::PoweredOn);
    discovery->SetRestrictToPairedDevices(0);
    auto guitar = Ble::CSimGuitar::MakeGuitar("g", {1, 2, 3, 4, 5, 6, 7, 8});
    // Waits until the queue is empty, for about 100 ms at most. An empty queue can still have its
    // last task running, hence the extra 5 ms.
    auto settle = [&] {
        for (int i = 0; i < 100 && !queue.Empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    queue.Post([&] {
        discovery->StartScanningForGuitars();
        central->AddGuitar(guitar);
    });
    settle();
    queue.Post([&] { central->Notify(guitar, Report(0x02, 0x80)); });  // pairs slot 0
    settle();
    manager->Update(kStep);
    CPTM_Guitar_iOS_Guitar* pad = CGuitarPlugin_iOS::Get()->GetGuitar(0);

    const auto frame = std::chrono::nanoseconds(16666667);
    double total = 0.0, worst = 0.0;
    u64 samples = 0, late = 0;
    u32 seed = 12345;
    for (auto _ : state) {
        // Releases the button first; if it were still pressed from the round before, the first
        // update would end the wait at once with a false latency.
        queue.Post([&] { central->Notify(guitar, Report(0, 0x80)); });
        auto next = Clock::now() + frame;
        std::this_thread::sleep_until(next);
        manager->Update(kStep);

        seed = seed * 1664525u + 1013904223u;
        // The offset stays below 15 ms of the 16.67 ms frame, so the press lands at least 1.67 ms
        // before the next deadline. The fixed seed repeats the same offsets in each run; the first
        // is 342,300 ns.
        const auto offset = std::chrono::nanoseconds((seed >> 8) % 15000000u);
        next += frame;
        std::this_thread::sleep_until(next - frame + offset);
        const auto injected = Clock::now();
        // The radio's own thread hands the value to the central.
        central->DeliverValue(discovery->Descriptors()[0]->m_pPeripheral,
                              discovery->Descriptors()[0]->m_pPeripheral->Services().back()->Characteristics()[0]->Handle(),
                              Report(0x02, 0x00), std::nullopt);
        u32 frames = 0;
        for (;;) {
            std::this_thread::sleep_until(next);
            manager->Update(kStep);
            ++frames;
            // Gives up after the fifth update, so a lost report cannot hang the run; it is then
            // counted as late.
            if (pad->m_aButtons[GUITAR_STRUM_UP].IsPressed() || frames > 4) break;
            next += frame;
        }
        // Includes the wait for the deadline: a press 4 ms into the frame takes about 12.7 ms even
        // when the first update shows it.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - injected).count();
        late += frames > 1;
        total += ms;
        worst = ms > worst ? ms : worst;
        ++samples;
    }
    state.counters["mean_ms"] = samples ? total / double(samples) : 0.0;
    state.counters["worst_ms"] = worst;
    state.counters["later_than_next_frame"] = double(late);
    state.counters["paired"] = GuitarStatus::IsAttached(0) ? 1 : 0;
    stop = true;
    // stop is set before this empty task is posted, so it already reads true when the main thread
    // reaches the task.
    queue.Post([] {});
    main.join();
    // Runs leftover tasks on this thread while the objects they refer to still exist. Discovery
    // then goes before the central it was built on.
    queue.RunPending();
    discovery.reset();
    central.reset();
    InputManager::Destroy();
    EventManager::Instance().Shutdown();
    GuitarStatus::ResetAll();
}
BENCHMARK(BM_NotificationToPressedLatency)->Iterations(60)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
