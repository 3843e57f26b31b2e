#pragma once
// The quality-of-service datagrams on the game socket (first bytes 40-49):
// 40 a request, 41 its reply. Multi-byte fields are little-endian, packed
// without padding; the f32 goes as its IEEE-754 bits.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

enum lkQoSPacketType : uint8_t {
    LK_QOS_REQUEST = 40,
    LK_QOS_REPLY = 41,
};

constexpr uint8_t LK_QOS_FIRST_TYPE = 40;
constexpr uint8_t LK_QOS_LAST_TYPE = 49;

// type (1), send time u64, probe id u32, listener id u32, data flag u8.
class lkQoSRequest : public lkAllocated {
public:
    static constexpr uint32_t kSize = 18;

    // Every field 0.
    lkQoSRequest() = default;
    // Send time stamped now; data flag 0.
    lkQoSRequest(uint32_t listenerId, uint32_t probeId);

    uint64_t getSendTime() const { return m_sendTime; }
    uint32_t getProbeId() const { return m_probeId; }
    uint32_t getListenerId() const { return m_listenerId; }
    uint8_t getDataFlag() const { return m_dataFlag; }
    void setDataFlag(uint8_t flag) { m_dataFlag = flag; }

    // A null buffer only measures. False, newOffset = offset, when the
    // 18 bytes would pass size.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;
    // Needs all 18 bytes from offset; the type byte is not checked here.
    // On failure nothing changes and newOffset = offset.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);

private:
    uint64_t m_sendTime = 0;
    uint32_t m_probeId = 0;
    uint32_t m_listenerId = 0;
    uint8_t m_dataFlag = 0;
};

// type (1), probe id u32, time stamp u64, status u8, data length u32,
// bandwidth u32, hold time f32, data flag u8, then the data when the flag
// is set and there is any. The reply owns its data (SDK memory).
class lkQoSReply : public lkAllocated {
public:
    static constexpr uint32_t kFixedSize = 27;
    // A serialised reply never exceeds this.
    static constexpr uint32_t kMaxSerializedSize = 65535;
    static constexpr uint32_t kUnmeasured = 0xFFFFFFFFu;

    // Type 41, status 1, every other field 0, no data.
    lkQoSReply();
    ~lkQoSReply();
    lkQoSReply(const lkQoSReply&) = delete;
    lkQoSReply& operator=(const lkQoSReply&) = delete;

    void setProbeId(uint32_t id) { m_probeId = id; }
    void setTimeStamp(uint64_t time) { m_timeStamp = time; }
    void setBandwidth(uint32_t bitsPerSecond) { m_bandwidth = bitsPerSecond; }
    void setHoldTime(float seconds) { m_holdTime = seconds; }
    void setDataFlag(uint8_t flag) { m_dataFlag = flag; }
    // Replaces the data with a copy of length bytes (none for 0).
    void setData(const uint8_t* data, uint32_t length);

    uint8_t getType() const { return m_type; }
    uint32_t getProbeId() const { return m_probeId; }
    uint64_t getTimeStamp() const { return m_timeStamp; }
    uint8_t getStatus() const { return m_status; }
    uint32_t getBandwidth() const { return m_bandwidth; }
    float getHoldTime() const { return m_holdTime; }
    uint8_t getDataFlag() const { return m_dataFlag; }
    const uint8_t* getData() const { return m_data; }
    uint32_t getDataLength() const { return m_dataLength; }

    // Seconds from the echoed send time to now, less the hold time; the
    // elapsed part is 0 when the clock went back.
    float getRoundTripTime() const;

    // The data goes out only with the data flag set; the length field is
    // then its length, else 0. A null buffer only measures. False,
    // newOffset = offset, when the reply would pass size.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;
    // Needs the 27 fixed bytes and exactly the data length after them; the
    // data is copied whatever the flag says. On failure nothing changes and
    // newOffset = offset.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);
    // The serialised length, or 0 when it would pass 65535.
    uint32_t getSerializedSize() const;

private:
    void freeData();

    uint8_t m_type;
    uint32_t m_probeId = 0;
    uint64_t m_timeStamp = 0;
    uint8_t m_status;
    uint32_t m_dataLength = 0;
    uint32_t m_bandwidth = 0;
    float m_holdTime = 0.0f;
    uint8_t m_dataFlag = 0;
    uint8_t* m_data = nullptr;
};
