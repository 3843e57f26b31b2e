#include "app/input_script_driver.h"

#include "core/log/log.h"
#include "game/session/game_time.h"
#include "platform/guitar_sim.h"
#include "platform/shell_input.h"

#include <memory>

namespace AppInputScript {
namespace {
struct SState {
    std::vector<InputScript::SEntry> entries;
    size_t next = 0;
    std::unique_ptr<CGuitarSim> guitar;
    f32 lastTime = -1.0e9f;
    bool started = false;  // the clock has reached the first entry's song
    bool done = false;
    bool attached = false;
};
SState* g_pState = nullptr;

void SendGuitar(SState& s, u32 lanes, bool strum) {
    if (!s.guitar) return;
    const u16 buttons = InputScript::GuitarButtons(lanes);
    if (!s.guitar->Send(GuitarSim::SReport::Make(buttons, 8, 0, strum ? 0x00 : 0x80)))
        Log::Print(1, "InputScript", "the simulated guitar refused a report");
    // The frame that reads the input sees this state.
    s.guitar->WaitDelivered();
}

void LetGo(SState& s) {
    for (const InputScript::SEntry& e : s.entries)
        if (e.kind == InputScript::EKind::kKey) ShellInput::SetKeyState(e.value, false);
    SendGuitar(s, 0, false);
}
}  // namespace

void Start(std::vector<InputScript::SEntry> entries) {
    Stop();
    g_pState = new SState();
    g_pState->entries = std::move(entries);
}

void Feed() {
    SState* s = g_pState;
    if (s && !s->attached) {
        // The shell clears the guitar slots as it launches: the guitar
        // connects on the first frame, before the input is first read.
        s->attached = true;
        for (const InputScript::SEntry& e : s->entries)
            if (e.kind == InputScript::EKind::kGuitar && !s->guitar) {
                s->guitar = std::make_unique<CGuitarSim>(0);
                s->guitar->Attach();
            }
    }
    const CGameTimeRecord* clock = CGameTimeRecord::Get();
    if (!s || s->done || !clock) return;
    const f32 now = clock->GetTime();
    if (s->started && now + 1.0f < s->lastTime) {
        // The next song's clock: the script was the first song's.
        LetGo(*s);
        s->done = true;
        return;
    }
    if (now > 0.0f) s->started = true;
    s->lastTime = now;
    // A key, and the guitar, change at most once a frame: a press and its
    // release falling in one long frame would otherwise never be seen.
    bool changed[256] = {};
    bool guitarSent = false;
    for (; s->next < s->entries.size() && f64(now) >= s->entries[s->next].time; ++s->next) {
        const InputScript::SEntry& e = s->entries[s->next];
        if (e.kind == InputScript::EKind::kKey) {
            if (changed[e.value & 255u]) break;
            changed[e.value & 255u] = true;
            ShellInput::SetKeyState(e.value, e.on);
        } else {
            if (guitarSent) break;
            guitarSent = true;
            SendGuitar(*s, e.value, e.on);
            // What a latency measure pairs with the judgement it brings. The
            // clock has not run this frame yet: its time and frame are the
            // last frame's, and the first frame that can judge the strum is
            // the next one.
            if (e.on)
                Log::Print(1, "InputScript", "strum sent at %.4f s after clock frame %u\n", f64(now),
                           clock->GetFrames());
        }
    }
}

void Stop() {
    if (!g_pState) return;
    if (g_pState->guitar) g_pState->guitar->Detach();
    delete g_pState;
    g_pState = nullptr;
}
}  // namespace AppInputScript
