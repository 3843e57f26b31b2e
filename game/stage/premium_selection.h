#pragma once
// What the channel's premium-show pages hand the game: the show the player
// chose from the listing, and the start of an on-demand play (a custom set
// list, a premium show or one of its entry-requirement songs) that the
// on-demand game mode is built from.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"

// What the player picked instead of the scheduled programme.
enum EQBTVOnDemandType : i32 {
    EQBTVOnDemandType_Invalid = -1,
    EQBTVOnDemandType_Tracks = 0,
    EQBTVOnDemandType_PremiumEntryRequirements = 1,
    EQBTVOnDemandType_PremiumShow = 2,
};

// The numbers of a premium start: show id, tier, entry requirement id (-1
// for the show) and progress; the fifth the completed play-throughs, the
// code the text of the player's progress record.
struct SQBTVOnDemandRequest {
    static constexpr u32 kMaxEntries = 20;
    struct SEntry {
        u32 m_uTrackId = 0;
        u32 m_uValue = 0;
        u8 m_bFree = 0;  // the player need not pay for it
    };
    i32 m_iKind = EQBTVOnDemandType_Invalid;
    i32 m_aiNumbers[4] = {-1, -1, -1, -1};
    SEntry m_aEntries[kMaxEntries];
    u32 m_uEntryCount = 0;
    CFixedString<64> m_szName;
    i64 m_iRequestTimeMs = 0;
    i32 m_iFifthNumber = -1;
    CFixedString<25> m_szCode;
    i64 m_iEndTimeMs = 0;
};

// One listed premium show.
struct SSelectedPremiumShow {
    static constexpr u32 kMaxArtists = 3;
    CFixedString<128> m_szTitle;
    i32 m_iShowId = -1;
    i64 m_iStartMs = 0;
    i64 m_iDurationMs = 0;
    i32 m_iLeaderboardId = -1;
    i32 m_iImageRevision = 0;
    CFixedString<128> m_szImageUrl;
    CFixedString<200> m_szDescription;
    CFixedString<128> m_aszArtists[kMaxArtists];
    u32 m_uArtistCount = 0;
    ContentHandle m_tContent;
};
