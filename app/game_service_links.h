#pragma once
// The game's services answered from the layers above it: the transitions'
// channel guide, front end and pre-front-end splash, and the online
// environments' downloaded online-service document.
namespace AppGameServiceLinks {
void Install();
// Removes only what is still the installed answer.
void Uninstall();
}  // namespace AppGameServiceLinks
