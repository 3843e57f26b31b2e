#pragma once
// Menus of the channel mode's guide: the song leaderboard page (a plain
// menu of its own class), the join-channel screen with its sample
// programme, the local multiplayer lobby (one instance per menu stack: the
// first guitarist on stack 0, the second on stack 1, the vocalist on stack
// 2) and the on-demand entry menu. Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/singing_records.h"
#include "game/session/song_states.h"
#include "platform/flash/flash_kit.h"
#include "ui/menus/menu.h"

class CPlayer;

// Every operation is the base menu's; definitions name it. A song menu
// hands it the song to show before it opens it.
class CSongLeaderboardMenu : public CMenu {
    ENGINE_TYPE(CSongLeaderboardMenu)
public:
    ~CSongLeaderboardMenu() override { m_TrackDetailOption.SetUndefined(); }

    // Set once a song was handed over.
    u8 m_bSongSet = 0;
    CFixedString<32> m_szImage;
    CFixedString<128> m_szArtist;
    CFixedString<128> m_szTitle;
    // The song's board and the board the queries ask (-1: none).
    i32 m_iLeaderboardValue = -1;
    i32 m_iLeaderboardIndex = -1;
    // The song list's detail option, shown beside the board.
    FlashKit::Value m_TrackDetailOption = FlashKit::Value::Null();
};

class CQBTVJoinChannelMenu : public CMenu {
    ENGINE_TYPE(CQBTVJoinChannelMenu)
public:
    static constexpr u32 kPlayerRows = 10;
    static constexpr u32 kIconOptions = 4;

    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;

    void UpdatePlayerStatus();
    void UpdateChannel();
    // The four icon options as a movie vector; undefined without a movie.
    FlashKit::Value BuildOptionVector();
};

// The lobby's flags, shared by its three instances and indexed by player
// index 0 to 2.
namespace ChannelLobby {
inline constexpr u32 kPlayers = 3;
// The player set-up's "pressed to join" control of a game control map.
inline constexpr u32 kJoinControl = 19;
bool IsJoined(u32 player);
bool IsReady(u32 player);
bool IsControllerStatusPending(u32 player);
bool IsControllerConnected(u32 player);
bool IsVolumeSliderSelected();
bool IsMicrophoneConnected();
// Set once the lobby has started play; cleared when stack 0 enters again.
bool HasStarted();
// Everything back to its program-start values.
void ResetSharedState();
// The lobby's label of a menu difficulty; "STR_REGULAR" outside 0 to 4.
const char* DifficultyLabel(i32 difficulty);
}  // namespace ChannelLobby

class CQBTVMultiplayerLocalPlayMenu : public CMenu {
    ENGINE_TYPE(CQBTVMultiplayerLocalPlayMenu)
public:
    static constexpr f64 kVolumeStep = f64(0.1f);

    // Subscribes the microphone copies and clears the joined, ready and
    // pending flags.
    CQBTVMultiplayerLocalPlayMenu();
    ~CQBTVMultiplayerLocalPlayMenu() override;

    void Update(f32 dt, i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    void SetPlayerJoined(u8 joined, CPlayer* player, i32 stack);
    void SetControllerConnected(u8 connected, CPlayer* player, i32 stack);
    void SendPlayerItem(i32 index, i32 stack);
    void RefreshControllerStatus(i32 stack);
    void CheckJoinRequests(i32 stack);

    const CGameponentMicMicrophoneData& GetMicrophoneData() const { return m_MicrophoneData; }
    const CGameponentSingingAnalysisData& GetAnalysisData() const { return m_AnalysisData; }

private:
    void OnMicrophoneInfo(u32 context, u32 kind, u32 reserved, uptr value);
    void OnMicAnalysis(u32 context, u32 kind, u32 reserved, uptr value);
    // The player on the stack's input port, or null.
    CPlayer* StackPlayer(i32 stack) const;
    // The menu the stack shows, or null.
    CMenu* TopOf(i32 stack) const;
    void SetDifficultyText(CMenuOption* option, const CPlayer* player) const;
    void StartPlay();

    CGameponentMicMicrophoneData m_MicrophoneData;
    CGameponentSingingAnalysisData m_AnalysisData;
    bool m_bSubscribed = false;
};

class CQBTVOnDemandMenu : public CMenu {
    ENGINE_TYPE(CQBTVOnDemandMenu)
public:
    // Locks the premium-shows and songs entries while offline.
    void PopulateOptions(i32 player) override;
};
