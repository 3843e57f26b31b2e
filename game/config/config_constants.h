#pragma once
// Named constants the configuration code shares with the rest of the game:
// controller and control-map ids, render-layer names, game-parameter keys,
// database names and their ATTACH statements, and the cloud-configuration
// group and keys of the gameplay tuning values.
#include "core/base/types.h"
#include "core/hash/hash_name.h"

namespace ConfigConstants {

// Controller ids: the CRC-16 of the name in the low half, the kind in the
// high half.
enum EControllerKind : u32 {
    kControllerTemplate = 1,
    kControlMap = 2,
    kControllerAddOn = 3,
};
constexpr u32 ControllerId(const char* name, u32 kind) { return u32(Crc16Name(name).Value()) | (kind << 16); }

inline constexpr const char* kControllerTemplates[] = {
    "Classic", "DRC",    "Keyboard", "Microphone", "Mouse",  "Nunchuk",    "TOUCHSCREEN_IOS",
    "WiiURemote", "X360Pad", "Guitar", "PS3Pad",     "PS4Pad", "DurangoPad",
};
inline constexpr const char* kControlMaps[] = {"DPADMenuControlMap", "HWAnalogueSticks", "GameControlMap",
                                              "DebugControlMap", "UIControlMap"};
inline constexpr const char* kControllerAddOns[] = {"ControlMasherAddOn"};

constexpr u32 kGuitarTemplate = ControllerId("Guitar", kControllerTemplate);
constexpr u32 kMicrophoneTemplate = ControllerId("Microphone", kControllerTemplate);
constexpr u32 kTouchScreenTemplate = ControllerId("TOUCHSCREEN_IOS", kControllerTemplate);

constexpr HashName kInvalidName("Invalid");
inline constexpr const char* kRenderLayers[] = {"PreOSD_Particles", "PostOSD_Particles", "PostUIMenus_Particles",
                                                "HUD_3D_Scene"};

// Game-parameter keys, in order.
inline constexpr const char* kGameParameterKeys[] = {
    "MaxPlayTokenQuantity",        "MaxVantaCashQuantity",        "OnboardingTokenID",
    "OnboardingTokenSkuID",        "DefaultHighwayID",            "DefaultPlayerCardID",
    "DefaultVantaPowerID",         "OnDemandResultsDuration",     "OnDemandResultsID",
    "OnBoardingOnDemandResultsId", "ABTestingBoostItemA",         "ABTestingBoostItemB",
    "ABTestingBoostItemC",         "TierOneLevelBoundary",        "TierTwoLevelBoundary",
    "TierThreeLevelBoundary",      "TrackTouchLeaderboardOffset", "TrackSongGoalLeaderboardOffset",
    "TouchXpModifier",             "DefaultAssetsEncryptionKey",  "DefaultAssetsEncryptionCounter",
    "Rivals.UnlockLevel",          "Rivals.LeaderboardID",        "Rivals.LifetimeLeaderboardID",
    "Rivals.LeaderboardRetries",   "PremiumShowValidationTimeout", "VIP.MaxStatus",
    "VIP.LeaderboardId",
};
inline constexpr const char* kFurtherName = "Q2V4_QfkAecjfBminovz";

// Database names.
inline constexpr const char* kDatabaseNames[] = {"Definitions", "EpgSchedule", "Shop",     "Premium",     "Assets",
                                                 "Defaults",    "Inventory",   "Onboarding", "RivalSeasons"};
// The databases that are attached by file. The file name is bound as the
// statement's one parameter, never pasted into the text, so that a path
// holding a quote cannot change what the statement does.
inline constexpr const char* kAttachStatements[] = {
    "ATTACH ?1 AS Definitions", "ATTACH ?1 AS EpgSchedule",  "ATTACH ?1 AS Shop",  "ATTACH ?1 AS Premium",
    "ATTACH ?1 AS Onboarding",  "ATTACH ?1 AS RivalSeasons", "ATTACH ?1 AS Assets",
};

// Cloud configuration: the group of the gameplay tuning values and its keys.
inline constexpr const char* kCloudGameplayGroup = "Gameplay";
inline constexpr const char* kCloudChannelGroup = "Channel";
inline constexpr const char* kCloudGameplayKeys[] = {
    "MiniVantaPowerMenuDisplayTime",
    "GuitarHighwayLeadIn",
    "GuitarHighwayLeadOut",
    "VocalHighwayLeadIn",
    "VocalHighwayLeadOut",
    "PrewarmCache",
    "VantaPowerActivation",
    "DailyLogOnMessageInterval",
    "UsingBufferedStrumInputs",
    "QBTVIdleTime",
    "QBTVRivalArenaAdditionalIdleTime",
    "QBTVInactivityTime",
    "MinTimeBeforeChannelChange",
    "ChannelChangeHeldButtonTime",
    "QBTVGuideActivationHeldButtonTime",
    "PlayerDefaultSkillRating",
    "SkipOnboardingHeldButtonTime",
    "PlayerSkillSwingSpeedInTracks",
    "PlayerSkillUpwardsMultiplier",
    "PlayerSkillDownwardsMultiplier",
    "UserPreferencesWriteIntervalSeconds",
};

// The stored-enumeration rule: a value below 6 stands, any other becomes
// the enumeration's default.
constexpr u32 StoredEnum(u32 value, u32 fallback) { return value < 6 ? value : fallback; }

}  // namespace ConfigConstants
