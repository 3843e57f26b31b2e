#pragma once
// The leaderboard gameponents: the concert mode's quickplay best, the
// channel mode's song leaderboard with what it published, and the channel
// mode's pro leaderboards written after each XP notification. All of them
// read and write through leaderboard adapters.
#include "game/component/gameponent.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/session/game_mode_base.h"
#include "game/session/song_data.h"

#include <vector>

// What a channel song's leaderboard entry came to: the best known before
// the song (low 32 bits), the score that beat it, and whether it did.
class CGameponentQBTVLeaderboardData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentQBTVLeaderboardData)
public:
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_QBTV_LEADERBOARD";
    void CopyFrom(const CGameponentQBTVLeaderboardData& other) {
        m_uPreviousBest = other.m_uPreviousBest;
        m_uNewScore = other.m_uNewScore;
        m_bNewBest = other.m_bNewBest;
    }
    // A consumer's copy follows each published object of this class.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    u32 m_uPreviousBest = 0;
    u32 m_uNewScore = 0;
    u8 m_bNewBest = 0;
};

namespace LeaderboardGameponentHooks {
// The four current guitar-modifier values, when the inventory holds them;
// without a query the channel row keeps its default total.
using GuitarModifierQuery = bool (*)(u32 (&values)[4]);
void SetGuitarModifierQuery(GuitarModifierQuery query);
}  // namespace LeaderboardGameponentHooks

// Keeps the active user's entry on each channel song's leaderboard: its
// row is read when the song begins, and a better score is written when it
// ends. The adapter belongs to the channel mode's persistent data.
class CGameponentQBTVLeaderboard : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentQBTVLeaderboard)
public:
    CGameponentQBTVLeaderboard() = default;
    explicit CGameponentQBTVLeaderboard(CQBTVLeaderboardAdapter* adapter) : m_pAdapter(adapter) {}
    ~CGameponentQBTVLeaderboard() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;

    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBestRead(u32 success, const CQBTVLeaderboardAdapter::Rows& rows);

    const CGameponentQBTVLeaderboardData& GetOutput() const { return m_output; }
    i32 GetLeaderboardId() const { return m_iLeaderboardId; }
    u64 GetBestScore() const { return m_uBestScore; }
    bool IsBestKnown() const { return m_bBestKnown != 0; }
    i32 GetPendingRead() const { return m_iPendingRead; }
    bool HasAdapter() const { return m_pAdapter != nullptr; }
    const CQBTVLeaderboardAdapter* GetAdapter() const { return m_pAdapter; }

private:
    void CancelPendingRead();

    CGameponentQBTVLeaderboardData m_output;
    CQBTVLeaderboardAdapter* m_pAdapter = nullptr;  // not owned
    i32 m_iLeaderboardId = -1;
    u64 m_uBestScore = 0;
    u8 m_bBestKnown = 0;
    i32 m_iPendingRead = CQBTVLeaderboardAdapter::kInvalidId;
    bool m_bSubscribed = false;
};

// Writes the active user's XP row to each listed pro leaderboard after
// every XP notification. The writer belongs to the channel mode.
class CGameponentQBTVProLeaderboards : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentQBTVProLeaderboards)
public:
    CGameponentQBTVProLeaderboards() = default;
    explicit CGameponentQBTVProLeaderboards(CQBTVProLeaderboardAdapter* writer) : m_pWriter(writer) {}
    ~CGameponentQBTVProLeaderboards() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;

    void OnXPUpdate(u32 context, u32 kind, u32 reserved, uptr payload);
    std::vector<i32>& LeaderboardIds() { return m_ids; }
    bool HasWriter() const { return m_pWriter != nullptr; }
    const CQBTVProLeaderboardAdapter* GetWriter() const { return m_pWriter; }

private:
    CQBTVProLeaderboardAdapter* m_pWriter = nullptr;  // not owned
    std::vector<i32> m_ids;
    bool m_bSubscribed = false;
};

// Keeps the active user's best on each concert track's leaderboard: once a
// song has begun online the best is read; a song played to its end with a
// better score writes the new best; each begin drops a read or a play the
// song before left unfinished. Its adapter is made for the game's
// primary user (-1 when there is none) without retries and follows the
// active user from then on. It steps once per frame.
class CGameponentQuickplayLeaderboard : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentQuickplayLeaderboard)
public:
    enum EState : u32 { kIdle = 0, kReadingBest = 1, kPlaying = 2, kWriting = 3 };
    // Made by name: the score comes from the performance record.
    CGameponentQuickplayLeaderboard() : CGameponentQuickplayLeaderboard(2) {}
    // Score mode 0 takes the score from the per-track table at the set
    // list's position; any other from the performance record.
    explicit CGameponentQuickplayLeaderboard(u32 scoreMode);
    ~CGameponentQuickplayLeaderboard() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;

    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnBestRead(u32 success, const CQuickplayLeaderboardAdapter::Rows& rows);
    void OnWriteDone(u32 success);

    CQuickplayLeaderboardAdapter& GetAdapter() { return m_adapter; }
    CGameponentDataTrack& TrackInput() { return m_track; }
    CGameponentDataSetlist& SetlistInput() { return m_setlist; }
    u32 GetState() const { return m_uState; }
    i64 GetBestScore() const { return m_iBestScore; }
    i32 GetBestMenuDifficulty() const { return m_iBestMenuDifficulty; }
    u32 GetBestStars() const { return m_uBestStars; }
    u32 GetScoreMode() const { return m_uScoreMode; }

private:
    i32 TrackLeaderboardId() const;
    bool QueryBest();
    bool SubmitIfBest();

    CQuickplayLeaderboardAdapter m_adapter;
    i64 m_iBestScore = 0;
    i32 m_iBestMenuDifficulty = -1;
    u32 m_uBestStars = 0;
    u32 m_uState = kIdle;
    CGameponentDataTrack m_track;
    CGameponentDataSetlist m_setlist;
    u32 m_uScoreMode;
    bool m_bSongBeganOnline = false;
    bool m_bBestRead = false;
    bool m_bBestReadFailed = false;
    bool m_bSongEnded = false;
    bool m_bWriteDone = false;
    bool m_bWriteFailed = false;
    bool m_bWriteRefused = false;
    bool m_bSubscribed = false;
};
