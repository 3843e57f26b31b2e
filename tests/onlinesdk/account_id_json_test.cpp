// Account ids read from JSON members, as the marketplace records take their
// owners, current owners and buyers.
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_user_account_id.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(AccountIdJSON, TheUserIdAndThenTheTypeAreRead) {
    struct Case {
        const char* name;
        const char* json;
        const char* idName;  // null: the default names
        const char* typeName;
        bool ok;
        uint64_t userId;
        const char* type;
    };
    const Case cases[] = {
        {"the default names", R"({"account_type": "psn", "player_id": 42})", nullptr, nullptr, true, 42, "psn"},
        {"an id written as a string", R"({"player_id": "18446744073709551614", "account_type": "x"})", nullptr,
         nullptr, true, 18446744073709551614ull, "x"},
        {"other names", R"({"buyer_player_id": 7, "buyer_account_type": "xbl", "player_id": 1})",
         "buyer_player_id", "buyer_account_type", true, 7, "xbl"},
        {"a type of nine characters", R"({"player_id": 1, "account_type": "123456789"})", nullptr, nullptr, true, 1,
         "123456789"},
        {"an empty type", R"({"player_id": 3, "account_type": ""})", nullptr, nullptr, true, 3, ""},
        // Failures: the id is kept once read; the type only when it was read.
        {"no id: the type is not read", R"({"account_type": "psn"})", nullptr, nullptr, false, 99, "old"},
        {"an id of another kind", R"({"player_id": true, "account_type": "psn"})", nullptr, nullptr, false, 99,
         "old"},
        {"no type", R"({"player_id": 5})", nullptr, nullptr, false, 5, "old"},
        {"a type of ten characters", R"({"player_id": 5, "account_type": "1234567890"})", nullptr, nullptr, false, 5,
         "old"},
        {"a type that is a number", R"({"player_id": 5, "account_type": 12})", nullptr, nullptr, false, 5, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkJSON json;
        ASSERT_TRUE(json.parse(c.json));
        lkUserAccountID id(99, "old");
        const bool ok = c.idName ? id.readJSON(json, c.idName, c.typeName) : id.readJSON(json);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(id.getUserId(), c.userId);
        EXPECT_STREQ(id.getAccountType(), c.type);
    }
}

TEST(AccountIdJSON, ReadingReplacesTheWholeType) {
    lkJSON json;
    ASSERT_TRUE(json.parse(R"({"player_id": 1, "account_type": "ab"})"));
    lkUserAccountID id(0, "abcdefgh");
    ASSERT_TRUE(id.readJSON(json));
    // Equal in all ten bytes to an id made with the short type.
    EXPECT_EQ(id, lkUserAccountID(1, "ab"));
}

}  // namespace
