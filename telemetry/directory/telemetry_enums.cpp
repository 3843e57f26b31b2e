#include "telemetry/directory/telemetry_enums.h"

namespace {
const STelemetryEnumName kShopItemTypeNames[] = {
    {-2, "ESHOPITEM_INVALID"},
    {-1, "ESHOPITEM_TEST"},
    {0, "ESHOPITEM_PLAYTOKENS_PACK"},
    {1, "ESHOPITEM_VANTAPOWERPACK"},
    {2, "ESHOPITEM_PLAYERCARD"},
    {3, "ESHOPITEM_HIGHWAY"},
    {4, "ESHOPITEM_PLAYPASS"},
    {5, "ESHOPITEM_BOOSTER"},
    {6, "ESHOPITEM_GAMEPLAY_ENTITY"},
    {7, "ESHOPITEM_VANTACASH_PACK"},
    {8, "ESHOPITEM_BUNDLE"},
    {9, "ESHOPITEM_GUITAR_MODIFIER"},
    {10, "ESHOPITEM_TRACK"},
    {11, "ESHOPITEM_VANTAPOWER"},
    {12, "ESHOPITEM_SKIP"},
    {13, "ESHOPITEM_VIP_PACK"},
    {14, "ESHOPITEM_GUITAR_MODIFIER_VANTA_SECTION"},
    {15, "ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE"},
    {16, "ESHOPITEM_GUITAR_MODIFIER_MAX_MULTIPLIER"},
    {17, "ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER"},
    {18, "ESHOPITEM_ONBOARDING_TOKEN"},
    {19, "ESHOPITEM_MAX"},
};
const STelemetryEnumName kRequestStateNames[] = {
    {0, "Request state none"},           {1, "Request has not started"}, {2, "Request is still initialising"},
    {3, "Request is still processing"},  {4, "Request has completed"},   {5, "Request has been cancelled"},
    {6, "Request failed to start"},      {7, "Request failed"},          {8, "Request has timed out"},
    {9, "Request state max"},
};
const STelemetryEnumName kMarketplaceActionNames[] = {
    {0, "EMarketplaceAction_NotSet"},
    {1, "EMarketplaceAction_Purchase"},
    {2, "EMarketplaceAction_Consume"},
    {3, "EMarketplaceAction_AddCurrency"},
};
const STelemetryEnumName kMatchResultNames[] = {{0, "None"}, {1, "Win"}, {2, "Loss"}, {3, "Draw"}, {4, "Max"}};
const STelemetryEnumName kPlayTypeNames[] = {{0, "Free"}, {1, "OnDemand"}, {2, "EntryRequirement"}, {3, "PremiumShow"}};
const STelemetryEnumName kAuditLogReasonNames[] = {
    {0, ""},
    {1, "Empty play pass audit log"},
    {2, "Empty play token audit log"},
    {3, "Possible empty premium show skip audit log"},
};
const STelemetryEnumName kDifficultyNames[] = {{-1, "Difficulty Not Set"}, {0, "Beginner"}, {1, "Easy"},
                                               {2, "Medium"},             {3, "Hard"},     {4, "Expert"}};
const STelemetryEnumName kGameModeNames[] = {{-1, "Invalid"},  {0, "Frontend"},        {1, "ViredArozaz"},
                                             {2, "QBTV"},      {3, "QBTV OnBoarding"}, {4, "OnDemand"},
                                             {5, "Hosted Playlist"}, {7, "Max"}};
}  // namespace

namespace TelemetryEnums {
const STelemetryEnumTable kShopItemType = MakeTelemetryEnumTable(kShopItemTypeNames);
const STelemetryEnumTable kRequestState = MakeTelemetryEnumTable(kRequestStateNames);
const STelemetryEnumTable kMarketplaceAction = MakeTelemetryEnumTable(kMarketplaceActionNames);
const STelemetryEnumTable kMatchResult = MakeTelemetryEnumTable(kMatchResultNames);
const STelemetryEnumTable kPlayType = MakeTelemetryEnumTable(kPlayTypeNames);
const STelemetryEnumTable kAuditLogReason = MakeTelemetryEnumTable(kAuditLogReasonNames);
const STelemetryEnumTable kDifficulty = MakeTelemetryEnumTable(kDifficultyNames);
const STelemetryEnumTable kGameMode = MakeTelemetryEnumTable(kGameModeNames);
}  // namespace TelemetryEnums
