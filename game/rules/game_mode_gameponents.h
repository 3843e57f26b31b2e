#pragma once
// How the game modes build their gameponents at set-up: each one on the
// "Default" heap, whatever heap is current, handed to the mode's set and
// kept in its list; and the idle state a mode adds to its machine.
#include "core/memory/heap_manager.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_mode_qb.h"

#include <utility>

namespace GameModeGameponents {

constexpr const char* kHeapName = "Default";

// The gameponent, built on the "Default" heap and added to the mode; null
// when the mode's set has no free slot (the gameponent is destroyed then,
// so none runs uninitialised).
template <class T, class... Args>
T* AddGameponent(CGameModeBase& mode, Args&&... args) {
    T* gameponent = nullptr;
    {
        HeapManager* heaps = HeapManager::Instance();
        CScopedThreadHeap onHeap(heaps ? heaps->FindHeap(kHeapName) : nullptr);
        gameponent = new T(std::forward<Args>(args)...);
    }
    return mode.AddGameponent(gameponent) ? gameponent : nullptr;
}

// A new idle state owned by the mode: its class name is mapped in the
// mode's machine once, however often it is added, and listed with the
// machine's state names when it keeps them; every state added is kept in
// the mode's state list.
CGameModeStateIdle* AddState(CGameModeBase& mode);

}  // namespace GameModeGameponents

// The names of the on-demand types, as the persistent gameplay data records
// them; the table is searched in this order.
namespace OnDemandTypes {
enum EQBTVOnDemandType : i32 {
    EQBTVOnDemandType_Invalid = -1,
    EQBTVOnDemandType_Tracks = 0,
    EQBTVOnDemandType_PremiumEntryRequirements = 1,
    EQBTVOnDemandType_PremiumShow = 2,
};
// The name of exactly one row holding the value; "" for none.
const char* NameOf(i32 value);
}  // namespace OnDemandTypes
