#pragma once
// An account on the online service: a user id and the account type it
// belongs to. On the wire: UInt64 user id, then String type (limit 10); in
// JSON two members, the user id and the type.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkByteBuffer;
class lkJSON;

class lkUserAccountID : public lkAllocated {
public:
    static constexpr uint32_t kAccountTypeSize = 10;

    lkUserAccountID() = default;
    explicit lkUserAccountID(uint64_t userId) : m_userId(userId) {}
    // The type is cut to 9 characters.
    lkUserAccountID(uint64_t userId, const char* accountType);

    // The id with every bit of the user id set and an empty type.
    static lkUserAccountID invalid() { return lkUserAccountID(~uint64_t(0)); }

    uint64_t getUserId() const { return m_userId; }
    const char* getAccountType() const { return m_accountType; }

    // Equal when the user ids match and the types match in all 10 bytes.
    bool operator==(const lkUserAccountID& other) const;
    bool operator!=(const lkUserAccountID& other) const { return !(*this == other); }

    // 11 bytes plus the type's length; 21 when the type has no NUL.
    uint32_t getSerializedSize() const;
    bool serialize(lkByteBuffer& buffer) const;
    // Reads the user id and, only when that worked, the type; returns the
    // last read's result.
    static bool deserialize(lkByteBuffer& buffer, lkUserAccountID& id);
    // Reads the user id from the member idName (a number, or a string
    // holding one) and, only when that worked, the type from typeName (a
    // string of at most 9 characters); returns the last read's result. A
    // member that cannot be read leaves its field as it was.
    bool readJSON(const lkJSON& object, const char* idName = "player_id", const char* typeName = "account_type");

    char m_accountType[kAccountTypeSize] = {};
    uint64_t m_userId = 0;
};
