#pragma once
// An account on the online service: a user id and the account type it
// belongs to. On the wire: UInt64 user id, then String type (limit 10).
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkByteBuffer;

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

    char m_accountType[kAccountTypeSize] = {};
    uint64_t m_userId = 0;
};
