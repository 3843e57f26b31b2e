#pragma once
// What the frame asks of the input manager: one update per frame with the
// frame step. The input manager installs itself; until then an idle one
// answers (no controllers are attached).
#include "core/base/types.h"

class IInputManager {
public:
    virtual ~IInputManager() = default;
    virtual void Update(f32 step) = 0;
};

namespace InputService {
IInputManager& Get();
void Set(IInputManager* manager);  // null: the idle manager
// Installs the manager only while the idle one answers; true when installed.
bool Install(IInputManager* manager);
// Back to the idle manager when the manager is the one installed.
void Uninstall(IInputManager* manager);
}  // namespace InputService
