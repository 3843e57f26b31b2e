#pragma once
// The game's user ports, made where their header does not meet the render
// headers.
class CUserPorts;

namespace GameUserPorts {
CUserPorts* Create();
void Shutdown(CUserPorts* ports);
void Destroy(CUserPorts*& ports);
}  // namespace GameUserPorts
