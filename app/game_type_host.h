#pragma once
// The game types' host over the layers above the game: the dialog queue
// for their prompts and connection errors, the HUD system, the guitar
// component's gem streams, the player set-up's user ports and the game
// data's saved lefty-flip and vocals options.
namespace AppGameTypeHost {
void Install();
void Uninstall();
}  // namespace AppGameTypeHost
