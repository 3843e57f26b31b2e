#pragma once
// A player of a peer session: its agreed 8-bit index and the address set of
// the member it belongs to. An application derives from it to carry its own
// player data, and installs a factory that makes its class.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

class lkBitBuffer;

class lkPlayer : public lkReferencable {
public:
    lkPlayer();
    ~lkPlayer() override;

    lkPlayer(const lkPlayer&) = delete;
    lkPlayer& operator=(const lkPlayer&) = delete;

    // The application's own player data; the SDK class carries none and
    // reads successfully from any buffer.
    virtual void serialize(const lkReference<lkBitBuffer>& buffer);
    virtual bool deserialize(const lkReference<lkBitBuffer>& buffer);

    uint8_t getIndex() const { return index; }
    void setIndex(uint8_t value) { index = value; }
    void getCommonAddr(lkReference<lkCommonAddr>& out) const { out = commonAddr; }
    void setCommonAddr(const lkReference<lkCommonAddr>& addr) { commonAddr = addr; }
    // The player belongs to this peer: its address set is the local one.
    bool isLocal() const;

private:
    uint8_t index = 0;
    lkReference<lkCommonAddr> commonAddr;
};

// Makes the application's player objects.
class lkPlayerFactory : public lkAllocated {
public:
    lkPlayerFactory() = default;
    virtual ~lkPlayerFactory();
    // A new player with reference count 0: the caller takes the first reference.
    virtual lkPlayer* create() = 0;
    // Size in bytes of the objects create makes.
    virtual uint32_t getSize() = 0;
};

// The process-wide slot of the application's player factory: made on first
// use, cleaned up (with the installed factory) by the SDK's shutdown.
class lkPlayerFactorySlot : public lkAllocated {
public:
    // Null only while the SDK's singletons are being torn down.
    static lkPlayerFactorySlot* getInstance();

    // The first factory installed stays and is owned by the slot; a later
    // one is ignored and stays the caller's.
    void setFactory(lkPlayerFactory* factory);
    lkPlayerFactory* getFactory() const { return factory; }
    // The installed factory's create; null with no factory.
    lkPlayer* createPlayer();

private:
    lkPlayerFactorySlot() = default;
    ~lkPlayerFactorySlot();
    static void destroy();

    lkPlayerFactory* factory = nullptr;
};

