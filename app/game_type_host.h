#pragma once
// The game types' host over the layers above the game: the dialog queue
// for their prompts and connection errors.
namespace AppGameTypeHost {
void Install();
void Uninstall();
}  // namespace AppGameTypeHost
