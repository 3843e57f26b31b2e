#pragma once
// The local player's skill rating: the share of players it tends to beat,
// learned from where its song scores rank on the songs' leaderboards, kept
// on a rating board of its own and announced to the game and the session.
// One rating for the guitar controller and one for touch play; the game's
// touch flag picks the active one.
#include "game/config/cloud_config.h"
#include "game/rules/online/leaderboard_adapter.h"
#include "game/services/feature_stand_in.h"

class CGameParameters;

// A rating board row: the base fields, then the five columns (status plus
// rating, rating, a spare f32, songs counted, a spare u32).
struct CRatingLeaderboardRow : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 132;
    f32 m_fStatusPlusRating = 0.0f;
    f32 m_fRating = 0.0f;
    f32 m_fSpare = 0.0f;
    u32 m_uSongsCounted = 0;
    u32 m_uSpare = 0;
    // Set once a read has filled every column.
    bool m_bColumnsRead = false;
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    bool Serialize(ILeaderboardRecordVisitor& visitor) override;
};

// The values a rating row carries.
struct SRatingRow {
    f32 statusPlusRating = 0.0f;
    f32 rating = 0.0f;
    u32 songsCounted = 0;
    // Writes the columns into the row.
    void Store(CRatingLeaderboardRow& row) const;
    // False (nothing read) when no read filled the row's columns.
    bool Load(const CRatingLeaderboardRow& row);
};

class PlayerRating final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    static constexpr i32 kRatingBoard = 300;
    static constexpr i32 kNoOffset = 2147483647;
    static constexpr f32 kLookUpDelay = 5.0f;
    static constexpr f32 kRetryDelay = 2.0f;
    static constexpr i32 kQueryPriority = 2;
    static constexpr f32 kStartRating = 0.02f;

    enum EBlock : u32 { kGuitar = 0, kTouch = 1, kBlocks = 2 };

    PlayerRating();
    ~PlayerRating() override;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 dt) override;
    void Shutdown() override;

    // Stores the score of the song just finished for a look-up in 5 s.
    void OnSongScore(u32 score, i32 leaderboardId);
    // The active block's rating; 0 with neither active.
    f32 GetRating() const;
    // The local player's superstar statistics are there and the active
    // block's stored rating has been read.
    bool IsRatingAvailable() const;
    void ResetToDefault();

    // Inverse standard normal of a rating (rational approximation).
    static f32 NormalScore(f32 rating);

    struct SBlock {
        f32 rating = kStartRating;
        f32 normalScore = kStartRating;
        u32 songsCounted = 0;
        bool loaded = false;
        CRequestResult ownRow;
        bool uploadPending = false;
        CRatingLeaderboardRow ratingRow;
        i32 songBoard = -1;
        u32 songScore = 0;
        f32 timer = 0.0f;
        CRequestResult lookUp;
        CLeaderboardRowSet<LeaderboardQueryParams, 1> sink;
        i32 boardOffset = -1;
    };
    const SBlock& Block(u32 i) const { return m_aBlocks[i < kBlocks ? i : 0]; }
    // The active block (kBlocks when neither is).
    static u32 ActiveBlock();
    void OnParameters(CGameParameters* parameters);

private:
    void UpdateBlock(SBlock& block, f32 dt, bool active);
    void Load(SBlock& block, f32 dt, bool active);
    void Upload(SBlock& block);
    void Announce(const SBlock& block) const;

    SBlock m_aBlocks[kBlocks];
    CCloudConfigValues m_tuning;
    CGameParameters* m_pParameters = nullptr;
};
