#pragma once
// One member's record in a peer session: its connection and its view of
// the session in the form the members exchange and compare. The SDK's own
// record carries the membership key, a position-weighted sum of the
// members' address hashes; an application may derive a record that carries
// more. Records are made by the factory the application installs once.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/transport/lk_connection.h"

#include <cstdint>

class lkBitBuffer;

class lkSessionData : public lkReferencable {
public:
    // Data type code of the key in a type-checked buffer.
    static constexpr uint32_t kDataTypeCode = 8;

    lkSessionData();
    ~lkSessionData() override;

    lkSessionData(const lkSessionData&) = delete;
    lkSessionData& operator=(const lkSessionData&) = delete;

    void getConnection(lkReference<lkConnection>& out) const;
    void setConnection(const lkReference<lkConnection>& value);

    // Writes the record (the key, 32 bits, after code 8 when type-checked).
    virtual void serialize(const lkReference<lkBitBuffer>& buffer);
    // False, the record unchanged, when the code or the bits are missing.
    virtual bool deserialize(const lkReference<lkBitBuffer>& buffer);
    virtual bool matches(const lkReference<lkSessionData>& other);
    // Recomputes the key over the member list, in its order.
    virtual void update(const lkArray<lkReference<lkSessionData>>& members);

    uint32_t getMembershipKey() const { return membershipKey; }

protected:
    lkReference<lkConnection> connection;
    uint32_t membershipKey;
};

class lkSessionDataFactory : public lkAllocated {
public:
    lkSessionDataFactory() = default;
    virtual ~lkSessionDataFactory();

    // A new record with no reference taken yet.
    virtual lkSessionData* create() = 0;
    // Size in bytes of the records it makes.
    virtual uint32_t getSize() = 0;
};

// The process-wide holder of the installed factory.
class lkSessionDataFactorySlot : public lkAllocated {
public:
    // Made and registered for clean-up on first use; null once the SDK's
    // singleton registry tears down.
    static lkSessionDataFactorySlot* getInstance();

    // Installs the factory when none is; the slot then owns it. Later calls
    // change nothing and return false: the factory stays the caller's.
    bool setFactory(lkSessionDataFactory* value);
    lkSessionDataFactory* getFactory() const { return factory; }
    // The installed factory's new record; null when none is installed.
    lkSessionData* createSessionData();

private:
    lkSessionDataFactorySlot() = default;
    ~lkSessionDataFactorySlot();
    static void destroyInstance();

    lkSessionDataFactory* factory = nullptr;
};
