#pragma once
// The records that the link-code, event-log, friends and geo-location
// services send and read back.
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

// A link record: account id, a value, a name and the caller's data.
class lkLinkExtended : public lkTaskResult {
public:
    static constexpr uint32_t kNameSize = 64;

    lkLinkExtended() = default;
    // Account id, value, name (under 64 characters), then the blob into the
    // destination, bounded by the capacity stored in dataLength; afterwards
    // dataLength is the blob's full length. A null destination takes only
    // the length.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkLinkExtended); }

    uint64_t m_accountId = 0;
    uint32_t m_value = 0;
    char m_name[kNameSize] = {};
    uint8_t* m_data = nullptr;
    uint32_t m_dataLength = 0;
};

// One telemetry event: category, blob flag, then its data as a string or a
// blob of the given length. The data is the caller's.
class lkEventInfo : public lkTaskResult, public lkSerializable {
public:
    lkEventInfo() = default;
    lkEventInfo(uint32_t category, const void* data, uint32_t length, bool isBlob)
        : m_blob(isBlob), m_category(category), m_length(length), m_data(const_cast<void*>(data)) {}

    bool serialize(lkByteBuffer& buffer) const override;
    // Reads into the caller's data buffer of m_length bytes.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkEventInfo); }

    bool m_blob = false;
    uint32_t m_category = 0;
    uint32_t m_length = 0;
    void* m_data = nullptr;
};

class lkFriendProposal : public lkTaskResult {
public:
    static constexpr uint32_t kUserNameSize = 64;
    static constexpr uint32_t kMessageSize = 1024;

    lkFriendProposal() = default;
    // User id, user name, message blob; the message length is 1,024 when
    // the id or the name could not be read.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkFriendProposal); }

    uint64_t m_userId = 0;
    char m_userName[kUserNameSize] = {};
    uint8_t m_message[kMessageSize] = {};
    uint32_t m_messageLength = 0;
};

// Where the player is: the country is what the game reads.
class lkDMLInfo : public lkTaskResult {
public:
    lkDMLInfo() = default;
    // Code, country, two more names, two floats, the number, then the short
    // text; a failure before the short text leaves the number 0.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkDMLInfo); }

    char m_code[3] = {};
    char m_country[65] = {};
    char m_secondName[65] = {};
    char m_thirdName[129] = {};
    char m_shortText[9] = {};
    float m_firstFloat = 0.0f;
    float m_secondFloat = 0.0f;
    uint32_t m_number = 0;
};
