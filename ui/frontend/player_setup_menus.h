#pragma once
// The player set-up before a concert-mode song: one card per menu stack
// (the first guitarist on stack 0, a second guitarist who joins with a
// second guitar on stack 1, the vocalist on stack 2), and the per-player
// difficulty list drawn in the same movie. When every joined player is
// ready the first player's card moves on to "QuickPick". Game thread only.
#include "core/base/types.h"
#include "game/rules/singing_records.h"
#include "game/session/players.h"
#include "game/session/song_states.h"
#include "ui/frontend/difficulty_menus.h"
#include "ui/menus/menu.h"

class CDialogRequest;
class CPlayer;

namespace PlayerSetupMenus {
// The sound engine's microphone volume parameter.
inline constexpr u32 kMicVolumeParameter = 0x17D29D47u;
inline constexpr u32 kMaxMicVolume = 10;
// The set-up's "guitar pressed to join" control of a game control map.
inline constexpr u32 kJoinControl = 19;

// Shared by every set-up card and kept across entries.
bool IsJoined(u32 slot);
bool IsReady(u32 slot);
bool IsVolumeSliderSelected(u32 player);
bool IsMicrophoneSeen();
// Everything back to its first state (program start).
void ResetSharedState();
// The text key of a difficulty; "STR_REGULAR" outside 0 to 4.
const char* DifficultyName(i32 difficulty);
// The difficulty a difficulty dialog's option id stands for (the id of d is
// the first custom id shifted by d); -1 for any other id.
i32 DifficultyOfAnswer(u32 answer);
// The difficulty question's title and options: one per difficulty (no
// Beginner on the touch screen), the current one the default.
void FillDifficultyRequest(CDialogRequest& request, i32 current, bool touch);
// The concert's local players: two guitarists and a vocalist.
void GetConcertSetupRecords(CGamePlayers::SPlayerSetupRecord (&records)[CGamePlayers::kSlots]);
}  // namespace PlayerSetupMenus

class CPlayerSetupMenu : public CMenu {
    ENGINE_TYPE(CPlayerSetupMenu)
public:
    CPlayerSetupMenu();
    ~CPlayerSetupMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    i32 GetPlayerIndex() const { return m_iPlayerIndex; }
    CMenu* GetEntryMenu() const { return m_pEntryMenu; }
    u32 GetDifficultyDialogId() const { return m_uDifficultyDialogId; }
    const CGameponentMicMicrophoneData& GetMicrophoneData() const { return m_MicrophoneData; }

    void OnDifficultyAnswer(CDialogRequest* dialog, u32 answer);

private:
    void Subscribe(bool on, i32 player);
    void RefreshPlayerState(i32 player);
    // The player on the stack's input port, or null.
    CPlayer* StackPlayer(i32 player) const;
    void ShowDifficultyDialog(i32 player);
    void SetDifficultyText(CPlayer* player);
    void Call(const char* function, const FlashKit::Value* args = nullptr, u32 count = 0) const;

    void OnMicrophoneInfo(u32 context, u32 kind, u32 reserved, uptr value);
    void OnMicAnalysis(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPairedGuitarConnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPairedGuitarDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPeripheralConnected(u32, u32, u32, uptr) {}
    void OnPeripheralDisconnected(u32 context, u32 kind, u32 reserved, uptr value);
    void OnGuitarFound(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPairedGuitar(u32 guitar, bool connected);

    CMenu* m_pEntryMenu = nullptr;
    CGameponentMicMicrophoneData m_MicrophoneData;
    CGameponentSingingAnalysisData m_AnalysisData;
    i32 m_iPlayerIndex = -1;
    u32 m_uDifficultyDialogId = 0;  // the dialog manager's ticket while shown
    bool m_bDataSubscribed = false;
    bool m_bPeripheralSubscribed = false;
    bool m_bGuitarFoundSubscribed = false;
};

class CPlayerSetupDifficultyMenu : public CDifficultyMenu {
    ENGINE_TYPE(CPlayerSetupDifficultyMenu)
public:
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};
