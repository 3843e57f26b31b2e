#pragma once
// The game's user ports, made where their header does not meet the render
// headers.
class CUserPorts;

namespace GameUserPorts {
CUserPorts* Create();
void Shutdown(CUserPorts* ports);
// The menu and stick control maps on every user port; the remotes marked.
void AddBootControlMaps(CUserPorts* ports);
void Destroy(CUserPorts*& ports);
}  // namespace GameUserPorts
