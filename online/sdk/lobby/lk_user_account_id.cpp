#include "online/sdk/lobby/lk_user_account_id.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/json/lk_json.h"

#include <cstring>

lkUserAccountID::lkUserAccountID(uint64_t userId, const char* accountType) : m_userId(userId) {
    if (accountType) {
        const size_t length = strnlen(accountType, kAccountTypeSize - 1);
        memcpy(m_accountType, accountType, length);
    }
}

bool lkUserAccountID::operator==(const lkUserAccountID& other) const {
    return m_userId == other.m_userId && memcmp(m_accountType, other.m_accountType, kAccountTypeSize) == 0;
}

uint32_t lkUserAccountID::getSerializedSize() const {
    return 11 + uint32_t(strnlen(m_accountType, kAccountTypeSize));
}

bool lkUserAccountID::serialize(lkByteBuffer& buffer) const {
    return buffer.writeUInt64(m_userId) && buffer.writeString(m_accountType, kAccountTypeSize);
}

bool lkUserAccountID::deserialize(lkByteBuffer& buffer, lkUserAccountID& id) {
    bool ok = buffer.readUInt64(id.m_userId);
    if (ok) ok = buffer.readString(id.m_accountType, kAccountTypeSize);
    return ok;
}

bool lkUserAccountID::readJSON(const lkJSON& object, const char* idName, const char* typeName) {
    if (!object.getUInt64(idName, m_userId)) return false;
    char type[kAccountTypeSize] = {};
    if (!object.getString(typeName, type, sizeof(type))) return false;
    memcpy(m_accountType, type, sizeof(type));
    return true;
}
