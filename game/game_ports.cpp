/*
 * Makes, equips and tears down the game's user ports for callers that hold just a CUserPorts
 * pointer. Create builds the ports if an input manager exists. Shutdown also strips the hardware
 * ports' map peripherals but keeps the object; Destroy deletes it and nulls the caller's pointer.
 */
#include "game/game_ports.h"
#include "input/input_manager.h"
#include "input/type_ids.h"
#include "input/user_ports.h"

namespace GameUserPorts {
CUserPorts* Create() {
    auto* ports = new CUserPorts();
    if (InputManager::Get()) ports->Build();
    return ports;
}
void Shutdown(CUserPorts* ports) {
    if (ports) ports->Shutdown();
    // The control maps the boot added to the hardware ports go with them.
    if (InputManager* input = InputManager::Get())
        for (u32 i = 0; i < input->GetPortCount(); ++i)
            if (CRootPort* port = input->GetPort(i)) port->DestroyAllMapPeripherals();
}
void AddBootControlMaps(CUserPorts* ports) {
    if (ports) {
        ports->AddPortControlMap(&InputType::kDPADMenuControlMap);
        ports->AddPortControlMap(&InputType::kHWAnalogueSticks);
    }
    if (InputManager* input = InputManager::Get()) input->MarkPeripheralsOfType(&InputType::kWiiURemote);
}
void Destroy(CUserPorts*& ports) {
    delete ports;
    ports = nullptr;
}
}  // namespace GameUserPorts
