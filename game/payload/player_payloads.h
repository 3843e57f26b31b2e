#pragma once
// Payloads of players and of play.
//
// Every payload is a registered class with the destructor and the type
// query as its only virtual operations; its constructor sets the same
// defaults as its factory. Payloads copy as a whole (posting to a threaded
// listener queues a copy); members that own something copy by their own
// rules.
#include "core/hash/hash_name.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "game/payload/payload_records.h"

#include <cfloat>
#include <cstdio>

class CPlayer;
struct SNoteRecord;

#define ENGINE_PAYLOAD(Class) \
    ENGINE_TYPE(Class)        \
                              \
public:

// A word of the guitar-modifiers component that means no modifier.
constexpr u32 kGuitarModifierNone = 0;

class CEventDataPlayer : public IObject {
    ENGINE_PAYLOAD(CEventDataPlayer)
    CEventDataPlayer() = default;
    CEventDataPlayer(i32 playerIndex, CPlayer* player) : m_iPlayerIndex(playerIndex), m_pPlayer(player) {}
    i32 m_iPlayerIndex = -1;
    CPlayer* m_pPlayer = nullptr;
};

class CEventDataPlayerDynamicDifficultyToggle : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataPlayerDynamicDifficultyToggle)
    bool m_bEnabled = false;
};

class CEventDataGameplayHasPaused : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataGameplayHasPaused)
    u32 m_bPaused = 0;
    // Set when the pause interrupted active gameplay.
    u32 m_bGameplayWasActive = 0;
    i32 m_iRequestingPlayerIndex = -1;
    u32 m_bHasSetlist = 0;
    u32 m_uPauseContext = 0;
};

class CEventDataPopupMessageRequested : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataPopupMessageRequested)
    static constexpr u32 kTextSize = 128;
    // Pop-up types in use.
    enum : u32 { kFullCombo = 2, kStreak = 3, kHotStart = 6, kStrongFinish = 7 };
    i32 m_iHighwaySlot = -1;
    char m_szTitle[kTextSize]{};
    char m_szText[kTextSize]{};
    u32 m_uPopupType = 0;

    void SetTitle(const char* title) { CopyText(m_szTitle, title); }
    void SetText(const char* text) { CopyText(m_szText, text); }
    // The streak pop-up: title "STREAK", text "%u NOTE" with the length.
    void SetStreak(u32 streak) {
        m_uPopupType = kStreak;
        SetTitle("STREAK");
        std::snprintf(m_szText, kTextSize, "%u NOTE", streak);
    }
};

class CEventDataMultiplierChange : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataMultiplierChange)
    i32 m_iPreviousMultiplier = 0;
    i32 m_iMultiplier = 0;
    f32 m_fPreviousModifier = 0.0f;
    f32 m_fModifier = 0.0f;

    // An increase or decrease: the multipliers before and after, the same
    // modifier twice.
    void SetChange(i32 previous, i32 multiplier, f32 modifier) {
        m_iPreviousMultiplier = previous;
        m_iMultiplier = multiplier;
        m_fPreviousModifier = m_fModifier = modifier;
    }
    // A reset of the modifier: the unchanged multiplier twice, the modifier
    // before the reset and 1.0.
    void SetModifierReset(i32 multiplier, f32 previousModifier) {
        m_iPreviousMultiplier = m_iMultiplier = multiplier;
        m_fPreviousModifier = previousModifier;
        m_fModifier = 1.0f;
    }
};

class CEventDataRulesetChanged : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataRulesetChanged)
    CFixedString<64> m_szRuleset;
};

class CEventDataGuitarModifierChanged : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarModifierChanged)
    static constexpr u32 kModifierCount = 4;
    u32 m_auModifiers[kModifierCount] = {kGuitarModifierNone, kGuitarModifierNone, kGuitarModifierNone,
                                         kGuitarModifierNone};
};

class CEventDataSetActivationTime : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataSetActivationTime)
    f32 m_fActivationTime = 0.0f;
};

class CEventDataTouchRegionPosition : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataTouchRegionPosition)
    f32 m_fX = 0.0f;
    f32 m_fY = 0.0f;
    f32 m_fWidth = 0.0f;
    f32 m_fScale = 1.0f;
    // Which of the player's five touch regions the four values place.
    i32 m_iRegionIndex = 0;
};

class CEventDataPlayerTouchInput : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataPlayerTouchInput)
    i32 m_iGuitarIndex = -1;
    u32 m_uTouchMask = 0;
};

class CEventDataSetDropInDropOutEnabled : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataSetDropInDropOutEnabled)
    bool m_bEnabled = false;
    u32 m_uRequester = 0;
};

class CEventDataSmartBomb : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataSmartBomb)
    u32 m_uScore = 0;
    u32 m_uGemsInRange = 0;
    u32 m_uStreamIndex = 0;
    i32 m_iStartGem = -1;
    u32 m_uRangeTime = 0;
    i32 m_iLastGem = -1;
};

// ---------------------------------------------------------------------------
// The guitar-player family.

class CEventDataGuitarPlayer : public CEventDataPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayer)
    i32 m_iGuitarIndex = -1;

    // The position of the player's slot in the guitar role's index list,
    // first match, -1 when the player holds no guitar role.
    static i32 GuitarIndexOf(const i32* guitarRoleIndices, u32 count, i32 playerIndex) {
        for (u32 i = 0; guitarRoleIndices && i < count; ++i)
            if (guitarRoleIndices[i] == playerIndex) return i32(i);
        return -1;
    }
};

class CEventDataGuitarPlayerWithModifier : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerWithModifier)
    f32 m_fModifier = 0.0f;
};

class CEventDataGuitarPlayerPerformance : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerPerformance)
    u32 m_uPerformance = 0;
};

class CEventDataGuitarPlayerStreak : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerStreak)
    u32 m_uStreak = 0;
};

class CEventDataGuitarPlayerHitBatch : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerHitBatch)
    static constexpr u32 kMaxNotes = 6;
    const SNoteRecord* m_apHitNotes[kMaxNotes]{};
    u32 m_uCapacity = kMaxNotes;

    // The next hit note of the chord; false (and nothing stored) when six
    // are held already.
    bool AddHitNote(const SNoteRecord* note) {
        for (u32 i = 0; i < kMaxNotes; ++i)
            if (!m_apHitNotes[i]) {
                m_apHitNotes[i] = note;
                return true;
            }
        return false;
    }
    u32 HitNoteCount() const {
        u32 n = 0;
        while (n < kMaxNotes && m_apHitNotes[n]) ++n;
        return n;
    }
};

class CEventDataGuitarPlayerSoloSection : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerSoloSection)
    bool m_bEnabled = false;
};

class CEventDataGuitarPlayerSoloPercentage : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerSoloPercentage)
    f32 m_fPercentage = 0.0f;
};

class CEventDataGuitarPlayerVantaPower : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerVantaPower)
    CVantaPowerSlotInfo m_tSlotInfo;
};

class CEventDataGuitarPlayerCheckpointSection : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerCheckpointSection)
    bool m_bReached = false;
};

class CEventDataGuitarPlayerHighwayVisibility : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerHighwayVisibility)
    bool m_bVisible = false;
};

class CEventDataGuitarPlayerHighwayViewData : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerHighwayViewData)
    f32 m_fWindowStart = 0.0f;
    f32 m_fWindowEnd = 0.0f;
    f32 m_fLookAheadTime = 0.0f;
    f32 m_fLookBehindTime = 0.0f;

    // Each time is the distance over the highway speed, 0 when the speed is
    // not positive.
    void Compute(f32 gameTime, f32 lookAheadDistance, f32 lookBehindDistance, f32 highwaySpeed) {
        m_fLookAheadTime = highwaySpeed > 0.0f ? lookAheadDistance / highwaySpeed : 0.0f;
        m_fLookBehindTime = highwaySpeed > 0.0f ? lookBehindDistance / highwaySpeed : 0.0f;
        m_fWindowStart = gameTime - m_fLookBehindTime;
        m_fWindowEnd = gameTime + m_fLookAheadTime;
    }
};

class CEventDataGuitarPlayerSetVantaPowerActivateGems : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataGuitarPlayerSetVantaPowerActivateGems)
    const void* m_pGemIDs = nullptr;  // the vanta-power commands' shared list
    bool m_bAlternate = false;
};

class CEventDataCustomGuitar : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataCustomGuitar)
    // An owned copy: a queued delivery reads it after the poster's text is
    // gone.
    CHeapString m_pszGuitarName;
    i32 m_iGuitarID = -1;
    bool m_bEquipped = false;
    ContentHandle m_tContent;
};

class CEventDataCustomGuitarViewLoaded : public CEventDataCustomGuitar {
    ENGINE_PAYLOAD(CEventDataCustomGuitarViewLoaded)
    u32 m_uViewKind = 3;
};

class CEventDataVantaPowerSectionData : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataVantaPowerSectionData)
    u8 m_uSection = 0;
};

class CEventDataBlockVantaPowerActivation : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataBlockVantaPowerActivation)
    bool m_bBlock = false;
};

class AwardEvaluator;

// The player's index, no player pointer, the player's place among the
// active players in the guitar index (-1 when not there), and the award.
class CEventDataAwardCompleted : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataAwardCompleted)
    const AwardEvaluator* m_pEvaluator = nullptr;
};

class CEventDataTotemRankChanged : public CEventDataGuitarPlayer {
    ENGINE_PAYLOAD(CEventDataTotemRankChanged)
    i32 m_iPreviousRank = -1;
    i32 m_iRank = -1;
};

// ---------------------------------------------------------------------------
// Payloads of play that name no player by the family.

class CEventDataDynamicDifficulty : public IObject {
    ENGINE_PAYLOAD(CEventDataDynamicDifficulty)
    u32 m_uLowestDifficulty = 0;
    u32 m_uHighestDifficulty = 4;
};

class CEventDataTouchPauseRequest : public IObject {
    ENGINE_PAYLOAD(CEventDataTouchPauseRequest)
};

class CEventDataTouchPauseComplete : public IObject {
    ENGINE_PAYLOAD(CEventDataTouchPauseComplete)
};

class CEventDataHUDVantaPowerTouchable : public IObject {
    ENGINE_PAYLOAD(CEventDataHUDVantaPowerTouchable)
    u64 m_tTouchArea[4]{};  // zeroed: a payload never carries stale memory
};

class CEventDataGuitarRoleRenderSlotMap : public IObject {
    ENGINE_PAYLOAD(CEventDataGuitarRoleRenderSlotMap)
    static constexpr u32 kSlots = 2;
    u32 m_auRenderSlots[kSlots]{};
    u32 m_uCount = 0;
    i32 m_iGuitarIndex = -1;
};

class CEventDataGamehaviourDefinitionReceived : public IObject {
    ENGINE_PAYLOAD(CEventDataGamehaviourDefinitionReceived)
    const void* m_pDefinition = nullptr;
    u32 m_uSize = 0;
    u32 m_uID = 0;
    i32 m_iPlayerIndex = -1;
};

class CEventDataVantaPowerFar : public IObject {
    ENGINE_PAYLOAD(CEventDataVantaPowerFar)
    CHeapString m_pszName;  // owned copy of the archive's name
    u32 m_uVantaPowerID = 0xFFFFFFFFu;
    u32 m_uArchiveID = 0xFFFFFFFFu;
    u32 m_uState = 0;
    i32 m_iGuitarIndex = -1;  // the role the archive was requested for
    // The loader's count of listeners still using the archive: one that
    // keeps using it after its handler returns adds 1, and takes it back
    // when done. Null when the poster counts no users.
    i32* m_piUsers = nullptr;
    u32 m_uUseDefault = 0;  // the built-in archive was asked for
};

class CEventDataVantaPowerFarDownloadFailed : public IObject {
    ENGINE_PAYLOAD(CEventDataVantaPowerFarDownloadFailed)
    i32 m_iVantaPowerID = -1;
    i32 m_iError = -1;
    i32 m_iGuitarIndex = -1;
};

class CEventDataHighwayScrollSpeedOverridePercentage : public IObject {
    ENGINE_PAYLOAD(CEventDataHighwayScrollSpeedOverridePercentage)
    f32 m_fScale = 1.0f;
};

class CEventDataHUDAppear : public IObject {
    ENGINE_PAYLOAD(CEventDataHUDAppear)
    bool m_bEntered = false;
};

class CEventDataGuitarHUDPresenceTimesCalculated : public IObject {
    ENGINE_PAYLOAD(CEventDataGuitarHUDPresenceTimesCalculated)
    f32 m_fAppearStart = 0.0f;
    f32 m_fAppearEnd = 0.0f;
    f32 m_fFirstGemTime = 0.0f;
    f32 m_fLastGemTime = 0.0f;
};

class CEventDataAutoBoosterEnabled : public IObject {
    ENGINE_PAYLOAD(CEventDataAutoBoosterEnabled)
    i32 m_iPlayerIndex = -1;
    bool m_bEnabled = true;
    u32 m_uValue = 0;
};

class CEventDataZeruzevuraRivalVantaPowerUpdated : public IObject {
    ENGINE_PAYLOAD(CEventDataZeruzevuraRivalVantaPowerUpdated)
    i32 m_iPlayerIndex = -1;
    CPlayer* m_pPlayer = nullptr;
    i32 m_iGuitarIndex = -1;
    i32 m_iVantaPowerID = -1;
};
