#pragma once
// A session as the matchmaking service advertises it, and the criteria a
// search for sessions sends.
//
// CSessionMatchMakingInfo adds to the SDK's session record (host address,
// session id, game type, player limit and count) the pairing key, an opaque
// block, the session name, the version it was built for and the session's
// properties. On the way out these go as one blob after the SDK's fields;
// the service hands them back flat, field by field.
#include "core/base/types.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/services/lk_matchmaking.h"

#include <cstddef>

class lkNetImpl;

class CSessionMatchMakingInfo : public lkMatchMakingInfo {
public:
    static constexpr u32 kOpaqueSize = 60;
    static constexpr u32 kNameSize = 64;  // terminator included
    static constexpr u32 kValues = 4;
    // The blob of the game's fields is built in a buffer of this size.
    static constexpr u32 kBlobCapacity = 1024;

    CSessionMatchMakingInfo() = default;
    CSessionMatchMakingInfo(u32 versionMajor, u32 versionMinor)
        : m_versionMajor(versionMajor), m_versionMinor(versionMinor) {}
    CSessionMatchMakingInfo(const CSessionMatchMakingInfo&) = default;
    CSessionMatchMakingInfo& operator=(const CSessionMatchMakingInfo&) = default;
    ~CSessionMatchMakingInfo() override = default;

    // A search result: the SDK's fields, then the game's read flat from the
    // same buffer. False at the first field that fails or a key or block of
    // the wrong size; the fields read before keep what was read.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(CSessionMatchMakingInfo); }
    virtual size_t GetSize() const { return sizeOf(); }
    // The SDK's fields, then the game's as one blob; false, and the buffer
    // as it was, when a write fails.
    bool serialize(lkByteBuffer& buffer) const override;

    // Back to the defaults, but for the host address and the version.
    virtual void Reset();
    // This device is the host: the host address decodes, against the
    // network's own address set, into that set.
    virtual bool IsHostLocal() const;
    // The host's address set, decoded against the address set of the
    // network object given (null: the process-wide one); null when the
    // stored address does not decode.
    void GetHostAddress(lkReference<lkCommonAddr>& out, lkNetImpl* net = nullptr) const;

    virtual const char* GetName() const { return m_name; }
    // At most 63 characters are kept.
    virtual void SetName(const char* name);
    virtual const lkSecurityId& GetSessionId() const { return m_sessionId; }
    // The id the holder carries.
    virtual void SetSessionIdFrom(const lkSessionID& holder) { SetSessionId(holder.getId()); }
    virtual void SetSessionId(const lkSecurityId& id) { m_sessionId = id; }
    virtual const lkSecurityKey& GetSessionKey() const { return m_sessionKey; }
    virtual void SetSessionKey(const lkSecurityKey& key) { m_sessionKey = key; }
    virtual const u8* GetOpaqueBlock() const { return m_opaqueBlock; }
    virtual void SetOpaqueBlock(const u8 (&block)[kOpaqueSize]);
    virtual u32 GetGameType() const { return m_gameType; }
    virtual void SetGameType(u32 v) { m_gameType = v; }
    virtual u32 GetVersionMajor() const { return m_versionMajor; }
    virtual u32 GetVersionMinor() const { return m_versionMinor; }
    virtual i32 GetValue0() const { return m_value0; }
    virtual void SetValue0(i32 v) { m_value0 = v; }
    virtual u32 GetMaxPlayers() const { return m_maxPlayers; }
    virtual void SetMaxPlayers(u32 v) { m_maxPlayers = v; }
    virtual u32 GetPlayerCount() const { return m_numPlayers; }
    virtual void SetPlayerCount(u32 v) { m_numPlayers = v; }
    virtual u32 GetValue1() const { return m_value1; }
    virtual void SetValue1(u32 v) { m_value1 = v; }
    virtual u32 GetValue2() const { return m_value2; }
    virtual void SetValue2(u32 v) { m_value2 = v; }
    virtual i32 GetGameMode() const { return m_gameMode; }
    virtual void SetGameMode(i32 v) { m_gameMode = v; }
    virtual i32 GetSubGameMode() const { return m_subGameMode; }
    virtual void SetSubGameMode(i32 v) { m_subGameMode = v; }
    virtual i32 GetChannel() const { return m_channel; }
    virtual void SetChannel(i32 v) { m_channel = v; }
    virtual i32 GetInstrument() const { return m_instrument; }
    virtual void SetInstrument(i32 v) { m_instrument = v; }
    virtual i32 GetTimeOffset() const { return m_timeOffset; }
    virtual void SetTimeOffset(i32 v) { m_timeOffset = v; }
    // Indices past 3 read 0 and write nothing.
    virtual i32 GetFilter(u32 i) const { return i < kValues ? m_filter[i] : 0; }
    virtual void SetFilter(u32 i, i32 v) {
        if (i < kValues) m_filter[i] = v;
    }
    virtual f32 GetSort(u32 i) const { return i < kValues ? m_sort[i] : 0.0f; }
    virtual void SetSort(u32 i, f32 v) {
        if (i < kValues) m_sort[i] = v;
    }

    lkSecurityKey m_sessionKey;
    u8 m_opaqueBlock[kOpaqueSize] = {};
    char m_name[kNameSize] = {};
    u32 m_versionMajor = 0;
    u32 m_versionMinor = 0;
    i32 m_value0 = 0;
    u32 m_value1 = 0;
    u32 m_value2 = 0;
    i32 m_gameMode = 0;
    i32 m_subGameMode = 0;
    i32 m_channel = 0;
    i32 m_instrument = 0;
    i32 m_timeOffset = 0;
    i32 m_filter[kValues] = {};
    f32 m_sort[kValues] = {};

private:
    bool WriteOwnFields(lkByteBuffer& buffer) const;
};

// What a search asks for; sent, never read back.
class CMatchMakingSearchParams : public lkSessionParams {
public:
    static constexpr u32 kCriteria = 5;
    static constexpr u32 kValues = 4;

    CMatchMakingSearchParams() = default;
    CMatchMakingSearchParams(u32 versionMajor, u32 versionMinor)
        : m_versionMajor(versionMajor), m_versionMinor(versionMinor) {}
    ~CMatchMakingSearchParams() override = default;

    // False at the first write that fails.
    bool serialize(lkByteBuffer& buffer) const override;
    size_t sizeOf() const override { return sizeof(CMatchMakingSearchParams); }
    virtual size_t GetSize() const { return sizeOf(); }

    u32 m_versionMajor = 0;
    u32 m_versionMinor = 0;
    u32 m_queryValue = 0;
    i32 m_criteria[kCriteria] = {};
    u32 m_countLess1 = 0;
    i32 m_timeSeconds = 0;
    i32 m_filter[kValues] = {};
    f32 m_sortValue[kValues] = {};
    f32 m_sortRange[kValues] = {};
};
