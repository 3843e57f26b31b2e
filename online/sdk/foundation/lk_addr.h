#pragma once
// Internet addresses, and an address with its port.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/platform/lk_platform.h"

#include <cstdint>

class lkInetAddr : public lkAllocated {
public:
    static constexpr uint32_t kStorageSize = 128;

    // The unset address: IPv4 with the bytes 0, 255, 0, 255.
    lkInetAddr();
    // An IPv4 address from its stored (network-order) 32-bit value.
    explicit lkInetAddr(uint32_t ipv4);
    // A dotted IPv4 text; the unset address when it does not parse.
    explicit lkInetAddr(const char* dotted);
    // A text of the family; when it does not parse the address stays unset
    // but takes the family.
    lkInetAddr(uint16_t family, const char* text);
    lkInetAddr(const lkInetAddr& other);
    lkInetAddr& operator=(const lkInetAddr& other);
    // Overwrites the stored address.
    ~lkInetAddr();

    // 0.0.0.0.
    static lkInetAddr any();
    // The any-address of the family: 0.0.0.0 for AF_INET, "::" for AF_INET6.
    void setAny(uint16_t family);

    // Sets the address when the dotted IPv4 text parses; false and nothing
    // changed otherwise.
    bool setFromString(const char* text);
    // The address's text (dotted, or IPv6 text); the length, 0 on failure
    // and for the unset address, which writes nothing.
    uint32_t toString(char* buffer, uint32_t size) const;

    bool operator==(const lkInetAddr& other) const;
    bool operator!=(const lkInetAddr& other) const { return !(*this == other); }
    // True when the address differs from the unset one.
    bool isValid() const;

    uint16_t getFamily() const { return m_family; }
    // The stored value of an IPv4 address, 0 for another family.
    uint32_t getIPv4() const;
    void setFamily(uint16_t family) { m_family = family; }
    // 16 for IPv6, else 4: the bytes of the storage the address uses.
    uint32_t getAddressSize() const { return m_family == LK_AF_INET6 ? 16u : 4u; }
    const uint8_t* getStorage() const { return m_storage; }
    uint8_t* getStorage() { return m_storage; }

    // The 4 or 16 address bytes as stored, chosen by the family this object
    // holds before the call. newOffset is offset plus that size; false, and
    // nothing copied, when it would pass the size.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);

private:
    uint8_t m_storage[kStorageSize];
    uint16_t m_family;
};

class lkAddr : public lkAllocated {
public:
    // The unset address, port 0.
    lkAddr() = default;
    // "a.b.c.d", "a.b.c.d:port", "[v6]" or "[v6]:port"; see setFromString.
    explicit lkAddr(const char* text);
    lkAddr(const lkInetAddr& address, uint16_t port);
    lkAddr(const lkAddr& other) = default;
    lkAddr& operator=(const lkAddr& other) = default;

    // Sets address and port (port 0 when none is given); false and nothing
    // changed when the text does not parse.
    bool setFromString(const char* text);
    bool set(const char* text) { return setFromString(text); }

    void setPort(uint16_t port) { m_port = port; }
    uint16_t getPort() const { return m_port; }
    const lkInetAddr& getAddress() const { return m_address; }

    // Wire form: the address bytes (4 or 16, by this object's family), then
    // the port, little-endian. newOffset is offset plus that size in every
    // case; a null buffer only counts; false when it would pass the size.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;
    // Reads as many address bytes as this object's family takes (IPv4 for a
    // new object); false, and nothing changed, when the bytes run out.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);
    uint32_t getSerializedSize() const { return m_address.getAddressSize() + 2; }

    // FNV-style hash over the wire form (each byte taken as signed).
    uint32_t getHash() const;
    // "%s:%u", or "[%s]:%u" for IPv6: the length the whole text needs.
    int toString(char* buffer, uint32_t size) const;

    bool operator==(const lkAddr& other) const { return m_port == other.m_port && m_address == other.m_address; }
    bool operator!=(const lkAddr& other) const { return !(*this == other); }

private:
    lkInetAddr m_address;
    uint16_t m_port = 0;
};
