#pragma once
// The record that names a hosted game to other peers: the game's own 32-bit
// value, the security id and key of the host's association and the host's
// address set, in a fixed bit-buffer form.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"

#include <cstdint>

class lkBitBuffer;

class lkGameInfo : public lkReferencable {
public:
    static constexpr uint32_t kGameTypeUnset = 666;

    lkGameInfo();
    ~lkGameInfo() override;

    lkGameInfo(const lkGameInfo&) = delete;
    lkGameInfo& operator=(const lkGameInfo&) = delete;

    // Writes nothing without a host address set.
    virtual void serialize(const lkReference<lkBitBuffer>& buffer);
    // Reads a whole record, the address set relative to the local one; the
    // record changes only when every item reads.
    virtual bool deserialize(const lkReference<lkCommonAddr>& localAddr, const lkReference<lkBitBuffer>& buffer);

    uint32_t getGameType() const { return gameType; }
    void setGameType(uint32_t value) { gameType = value; }
    const lkSecurityId& getSecurityId() const { return securityId; }
    void setSecurityId(const lkSecurityId& id) { securityId = id; }
    const lkSecurityKey& getSecurityKey() const { return securityKey; }
    void setSecurityKey(const lkSecurityKey& key) { securityKey = key; }
    void getHostAddr(lkReference<lkCommonAddr>& out) const { out = hostAddr; }
    void setHostAddr(const lkReference<lkCommonAddr>& addr) { hostAddr = addr; }

private:
    uint32_t gameType = kGameTypeUnset;
    lkSecurityId securityId;
    lkSecurityKey securityKey;
    lkReference<lkCommonAddr> hostAddr;
};

// Makes the application's game info records.
class lkGameInfoFactory : public lkAllocated {
public:
    lkGameInfoFactory() = default;
    virtual ~lkGameInfoFactory();
    // A new record with the defaults, reference count 0.
    virtual lkGameInfo* create() = 0;
    // Size in bytes of the objects create makes.
    virtual uint32_t getSize() = 0;
};

// The process-wide slot of the application's game info factory: made on
// first use, cleaned up (with the installed factory) by the SDK's shutdown.
class lkGameInfoFactorySlot : public lkAllocated {
public:
    // Null only while the SDK's singletons are being torn down.
    static lkGameInfoFactorySlot* getInstance();

    // The first factory installed stays and is owned by the slot; a later
    // one is ignored and stays the caller's.
    void setFactory(lkGameInfoFactory* factory);
    lkGameInfoFactory* getFactory() const { return factory; }

private:
    lkGameInfoFactorySlot() = default;
    ~lkGameInfoFactorySlot();
    static void destroy();

    lkGameInfoFactory* factory = nullptr;
};
