#pragma once
// Which HUD widgets each game type shows, the channel-mode radio's timing
// and crowd-rating texts, how a track's quickplay leaderboard index becomes
// a leaderboard id, and the small per-track record of the track set-up.
#include "game/config/config_file.h"

struct STrackRecord;

class CGameTypeHUDSettings : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/Config_GameTypeHUDSettings.xml";
    CGameTypeHUDSettings();
    ~CGameTypeHUDSettings() override;

    enum EWidget : u32 { kRockMeter = 0, kScoreBox = 1, kTotem = 2, kFailIndicator = 3, kWidgetCount = 4 };
    // Rows of the game-type table: 0 concert, 1 channel mode, 2 score chaser.
    static constexpr u32 kGameTypeCount = 3;
    bool Shows(u32 gameType, u32 widget) const { return flags[gameType][widget] != 0; }

    i32 flags[kGameTypeCount][kWidgetCount];
};

class CRadioConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/ConfigRadio.xml";
    CRadioConfig();
    ~CRadioConfig() override;

    f32 RadioUpcomingFreqInSecs = 0;
    f32 RandomToUpcomingLinesRatio = 0;
    // In the order of the scoring configuration's crowd ratings.
    char CrowdRating[6][kTextSize];
};

class CGameParameters;

// What the leaderboard configuration needs of the game parameter store.
class IGameParameterLookup {
public:
    virtual ~IGameParameterLookup() = default;
    // True when an integer parameter of that name exists.
    virtual bool FindInt(const char* name, i32& value) const = 0;
};

// Anything that carries its own leaderboard id.
class ILeaderboardItem {
public:
    virtual ~ILeaderboardItem() = default;
    virtual i32 GetLeaderboardId() const = 0;
};

class CLeaderboardConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/ConfigLeaderboard.xml";
    static constexpr const char* kTouchOffsetParameter = "TrackTouchLeaderboardOffset";
    static constexpr i32 kNoTouchOffset = 2147483647;

    // With a game-data object, listens to its game parameter store (called
    // at once when the parameters are loaded); the destructor stops.
    CLeaderboardConfig();
    ~CLeaderboardConfig() override;

    // The touch offset becomes the integer parameter, or kNoTouchOffset
    // when there is none; returns it.
    i32 OnGameParametersLoaded(const IGameParameterLookup* parameters);

    // -1 for no track or a negative quickplay index; else the index plus
    // the start id, plus the touch offset in touch play. Sums beyond 32 bits
    // stay at the 32-bit limits.
    i32 GetTrackLeaderboardId(const STrackRecord* track) const;
    i32 GetQueryLeaderboardId(i32 queryLeaderboardId) const;
    // -1 for no item.
    i32 GetItemLeaderboardId(const ILeaderboardItem* item) const;

    i32 StartQuickplayLeaderboardId = 0;
    i32 touchOffset = 0;

private:
    void OnParametersLoaded(CGameParameters* parameters);
    CGameParameters* m_pListeningTo = nullptr;
};

class CTrackConfig {
public:
    CTrackConfig();
    // Element i of the parts, 0 when i is not below their count.
    u32 GetPart(u32 i) const { return i < partCount ? parts[i] : 0; }

    u32 parts[5];
    u32 partCount;
    u32 second[5];
    u32 secondCount;
    f32 values[5];
};

using GameTypeHUDSettings = TConfigSingleton<CGameTypeHUDSettings>;
using RadioConfig = TConfigSingleton<CRadioConfig, CREATIONLOCK_RADIO_CONFIG>;
using LeaderboardConfig = TConfigSingleton<CLeaderboardConfig, CREATIONLOCK_LEADERBOARD_CONFIG>;
