#pragma once
// Plays an input script into a run with nobody at the controls: key changes
// go to the shell's key states, guitar states to a simulated guitar in slot
// 0, each once the song clock reaches its time. The script plays the first
// song; when the clock starts again for the next one, everything is let go.
#include "platform/input_script.h"

#include <vector>

namespace AppInputScript {
// Takes the entries; the simulated guitar connects on the first frame.
void Start(std::vector<InputScript::SEntry> entries);
// Once a frame, before the input is read.
void Feed();
void Stop();
}  // namespace AppInputScript
