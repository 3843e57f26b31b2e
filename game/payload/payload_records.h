#pragma once
// Records that payloads carry on behalf of the subsystems that own them
// (content, channel schedule, play rules, online, progression, shop). Each
// holds what a payload needs to carry and copies as a value.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/time_value.h"

#include <cstring>

class CPlayer;

// Bounded copy of a text into a character array, always terminated.
template <u32 N>
inline void CopyText(char (&out)[N], const char* text) {
    u32 n = 0;
    if (text)
        for (; n + 1 < N && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
}

// Typed reference to streamed content: {value, kind, index}; kind 21 with
// index -1 is the empty handle.
struct ContentHandle {
    static constexpr u32 kKindNone = 21;
    u32 m_uValue = 0;
    u32 m_uKind = kKindNone;
    i32 m_iIndex = -1;

    bool IsEmpty() const { return m_uKind == kKindNone && m_iIndex == -1; }
    void Set(u32 value, u32 kind, i32 index) {
        m_uValue = value;
        m_uKind = kind;
        m_iIndex = index;
    }
    void Release() { *this = ContentHandle(); }
    bool operator==(const ContentHandle& o) const {
        return m_uValue == o.m_uValue && m_uKind == o.m_uKind && m_iIndex == o.m_iIndex;
    }
};

// A 64-bit online user id.
class UserID {
public:
    static constexpr u64 kInvalid = ~u64(0);
    UserID() = default;
    explicit UserID(u64 id) : m_uId(id) {}
    virtual ~UserID() = default;
    UserID(const UserID&) = default;
    UserID& operator=(const UserID&) = default;
    u64 Get() const { return m_uId; }
    bool IsValid() const { return m_uId != kInvalid; }
    bool operator==(const UserID& o) const { return m_uId == o.m_uId; }

private:
    u64 m_uId = kInvalid;
};

// A player's vanta-power slot.
struct CVantaPowerSlotInfo {
    i32 m_iVantaPowerID = -1;
    u32 m_uState = 0;
    f32 m_fCharge = 0.0f;
    f32 m_fDuration = 0.0f;
};

// One entry of the channel schedule's content.
struct CScheduledContentRecord {
    ContentHandle m_tContent;
    i32 m_iContentID = -1;
    u32 m_uKind = 0;
    CTimeValue m_tStart;
    CTimeValue m_tEnd;
};

// One scheduled track of a channel.
struct SScheduledTrack {
    ContentHandle m_tContent;
    i32 m_iTrackID = -1;
    u32 m_uKind = 0;
    u8 m_uFlag = 0;
    CTimeValue m_tStart;
    CTimeValue m_tEnd;
};

// One programme of the schedule.
struct SProgrammeRecord {
    i32 m_iProgrammeID = -1;
    i32 m_iChannel = -1;
    CTimeValue m_tStart;
    CTimeValue m_tEnd;
    CFixedString<64> m_szName;
};

// One player's statistics at a section marker.
struct SPlayerSectionRecord {
    i32 m_iPlayerIndex = -1;
    CPlayer* m_pPlayer = nullptr;
    u32 m_uNotesHit = 0;
    u32 m_uNotesMissed = 0;
    u32 m_uScore = 0;
    u32 m_uStreak = 0;
};

// Legend and header entries copied from the active menu.
struct SMenuLegendRecord {
    static constexpr u32 kMaxEntries = 8;
    u32 m_auEntries[kMaxEntries]{};
    u32 m_uEntryCount = 0;
};
struct SMenuHeaderRecord {
    static constexpr u32 kMaxEntries = 8;
    u32 m_auEntries[kMaxEntries]{};
    u32 m_uEntryCount = 0;
};

// A reward pack and its items as the reward-pack queries give them.
struct SRewardPackRecord {
    i32 m_iPackID = -1;
    u32 m_uCoins = 0;
    u32 m_uItemCount = 0;
    CFixedString<64> m_szName;
};
struct SRewardPackItemRecord {
    i32 m_iItemID = -1;
    i32 m_iItemType = -2;
    u32 m_uQuantity = 0;
    CFixedString<64> m_szName;
};

// One inventory or coupon entry of a received page.
struct SInventoryPageRecord {
    i32 m_iItemID = -1;
    i32 m_iItemType = -2;
    u32 m_uQuantity = 0;
    u32 m_uFlags = 0;
    CTimeValue m_tTime;
};

// Marketing data: up to three items and their content.
struct SCrmItemRecord {
    i32 m_iItemID = -1;
    u32 m_uValue = 0;
    CFixedString<64> m_szText;
};
struct SCrmData {
    static constexpr u32 kMaxItems = 3;
    SCrmItemRecord m_aItems[kMaxItems];
    u32 m_uItemCount = 0;
    ContentHandle m_tContent;
};

// One totem entry of the local player.
struct STotemEntry {
    u64 m_uValueA = 0;
    u64 m_uValueB = 0;
    CFixedString<32> m_szText;
};

// One file that a pre-cache request names.
struct SFilePathEntry {
    CFixedString<260> m_szPath;
    ContentHandle m_tContent;
};
// A front-end file path; kinds of path derive from it.
class CUiFilePath {
public:
    CUiFilePath() = default;
    explicit CUiFilePath(const char* path) : m_szPath(path) {}
    virtual ~CUiFilePath() = default;
    virtual CUiFilePath* Copy() const { return new CUiFilePath(*this); }
    const char* Path() const { return m_szPath.c_str(); }

protected:
    CUiFilePath(const CUiFilePath&) = default;

private:
    CFixedString<260> m_szPath;
};
