// The song flow the set list asks, where the song state machine is built.
#include "game/setlist/setlist_track_ring.h"

#if __has_include("game/session/song_state_machine.h")
#include "game/session/song_state_machine.h"

// False without a state machine or for a name with no state index; the short circuit keeps both
// from reaching the queue.
bool RequestSongState(const char* name) {
    CSongStateMachine* machine = CSongStateMachine::Get();
    const i32 index = CSongStateMachine::FindStateIndex(name);
    return machine && index >= 0 && CSongStateQueue::RequestState(machine, index);
}

bool IsSongStateCurrent(const char* name) {
    const CSongStateMachine* machine = CSongStateMachine::Get();
    const i32 index = CSongStateMachine::FindStateIndex(name);
    return machine && index >= 0 && machine->GetCurrentIndex() == index;
}

// No state machine counts as not paused.
bool IsSongSessionPaused() {
    const CSongStateMachine* machine = CSongStateMachine::Get();
    return machine && machine->IsPaused();
}

#else

// Used when the state machine header is not available to the build: requests are refused and no
// state is ever current.
bool RequestSongState(const char*) { return false; }
bool IsSongStateCurrent(const char*) { return false; }
bool IsSongSessionPaused() { return false; }

#endif
