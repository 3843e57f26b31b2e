#pragma once
// The difficulty menu one player picks a difficulty in (in the front end,
// and from the guide while a song session runs), and the gallery's two
// menus: the list remembers the entry chosen, the image menu shows it.
// Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "ui/menus/menu.h"

class CPlayer;

namespace DifficultyMenus {
// Option ids of the difficulties 0 to 4, in order.
inline constexpr const char* kOptionIds[5] = {"Beginner", "Easy", "Medium", "Hard", "Expert"};
// The difficulty an option id names, -1 for any other.
i32 DifficultyOfOption(HashName id);
// The chosen difficulty becomes the player's menu difficulty (0 to 4; others
// are ignored), and player 0's dynamic difficulty goes off with the bounds
// event. Nothing for a null player.
void SetPlayerMenuDifficulty(CPlayer* player, i32 difficulty);
// The player label: a translated text with its one number put in by hand
// (a text from the tables is never used as a format); at most 31 characters.
CFixedString<32> FormatLabel(const char* text, u32 number);

// The gallery entry last selected; -1 before any.
i32 GetGalleryImageIndex();
void SetGalleryImageIndex(i32 index);
}  // namespace DifficultyMenus

class CDifficultyMenu : public CMenu {
    ENGINE_TYPE(CDifficultyMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void OnOptionSelected(i32 index, i32 player) override;

    // The player on the stack's input port for the menu's player index.
    CPlayer* FindMenuPlayer(i32 player) const;
    bool WasMenuDifficultyUnset() const { return m_bMenuDifficultyUnset; }

protected:
    // The options' availability and the highlight of the player's current
    // difficulty (without the movie's calls).
    void EnterOptions(CMenu* fromMenu, i32 player);
    // "STR_GUITARISTX" or "STR_VOCALISTX" with the player's place in its role.
    CFixedString<32> PlayerLabel(const CPlayer* player) const;

private:
    bool m_bMenuDifficultyUnset = false;
};

class CGalleryMenu : public CMenu {
    ENGINE_TYPE(CGalleryMenu)
public:
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};

class CGalleryImageMenu : public CMenu {
    ENGINE_TYPE(CGalleryImageMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
};
