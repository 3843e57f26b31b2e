#include "online/sdk/lobby/lk_lobby_error_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(LobbyErrorCode, NamesOfCodes) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0, "LK_NO_ERROR"},
        {3, "LK_SEND_FAILED"},
        {4, "LK_HANDLE_TASK_FAILED"},
        {5, "LK_START_TASK_FAILED"},
        {117, "LK_LOBBY_METHOD_DISABLED"},
        {200, "LK_ASYNCHRONOUS_ERROR"},
        {748, "LK_AUTH_TICKET_DECRYPTION_ERROR"},
        {3511, "LK_TWITTER_DUPLICATE_STATUS"},
        {3601, "LK_FACEBOOK_AUTH_ATTEMPT_FAILED"},
        {6801, "LK_RICH_PRESENCE_TOO_MANY_USERS"},
        {10304, "LK_PRESENCE_INVALID_PLATFORM"},
        {8037, "LK_MARKETPLACE_PSN_INVALID_NP_TITLE_ID"},
        {8062, "LK_MARKETPLACE_WIIU_TAX_LOCATION_INVALID"},
        {14111, "LK_QEX_DNS_RESOLUTION_FAILED"},
        {14199, "LK_SI_ERROR"},
        {14200, "LK_MAX_ERROR_CODE"},
    };
    for (const auto& c : cases) EXPECT_STREQ(lkGetLobbyErrorCodeName(c.code), c.name) << c.code;
}

TEST(LobbyErrorCode, ACodeWithTwoNamesIsNamedByItsFirstEntry) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {721, "LK_AUTH_INVALID_GSPID"},
        {722, "LK_AUTH_INVALID_IP_RANGE_ID"},
        {3612, "LK_TWITTER_ACCOUNT_ALREADY_REGISTERED"},
        {8020, "LK_MARKETPLACE_PRODUCT_NOT_FOUND_IN_FP"},
        {9101, "LK_INVALID_ACCESS_TO_USER_GENERATED_LB_ERROR"},
        {14008, "LK_SOLVARA_UNAUTHORIZED_ACCESS"},
    };
    for (const auto& c : cases) EXPECT_STREQ(lkGetLobbyErrorCodeName(c.code), c.name) << c.code;
    // The second names are codes of their own right.
    EXPECT_EQ(LK_AUTH_3DS_TOKEN_VERIFICATION_FAILED, 721u);
    EXPECT_EQ(LK_FACEBOOK_INVALID_NUM_PICTURES_REQUESTED, 3612u);
    EXPECT_EQ(LK_MARKETPLACE_STEAM_ALREADY_FINALIZED, 8020u);
    EXPECT_EQ(LK_SOLVARA_INVALID_TOKEN, 14008u);
}

TEST(LobbyErrorCode, CodesWithoutAnEntryAreUnknown) {
    const int32_t negative = -1;
    for (uint32_t code : {402u, 902u, 1100u, 3507u, 6u, 14201u, static_cast<uint32_t>(negative)})
        EXPECT_STREQ(lkGetLobbyErrorCodeName(code), "Unknown lkLobbyErrorCode") << code;
}

TEST(LobbyErrorCode, EnumeratorsCarryTheirCodes) {
    EXPECT_EQ(LK_NO_ERROR, 0u);
    EXPECT_EQ(LK_ASYNCHRONOUS_ERROR, 200u);
    EXPECT_EQ(LK_STREAMING_COMPLETE, 201u);
    EXPECT_EQ(LK_MARKETPLACE_PSN_INVALID_NP_TITLE_ID, 8037u);
    EXPECT_EQ(LK_MAX_ERROR_CODE, 14200u);
    EXPECT_STREQ(lkGetLobbyErrorCodeName(LK_USERGROUP_NAME_TOO_SHORT), "LK_USERGROUP_NAME_TOO_SHORT");
}

}  // namespace
