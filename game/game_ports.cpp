#include "game/game_ports.h"
#include "input/input_manager.h"
#include "input/user_ports.h"

namespace GameUserPorts {
CUserPorts* Create() {
    auto* ports = new CUserPorts();
    if (InputManager::Get()) ports->Build();
    return ports;
}
void Shutdown(CUserPorts* ports) {
    if (ports) ports->Shutdown();
}
void Destroy(CUserPorts*& ports) {
    delete ports;
    ports = nullptr;
}
}  // namespace GameUserPorts
