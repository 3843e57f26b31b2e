#pragma once
// The session layer's record of one player: online id, the index the player
// announces about itself, the slot the host gave it, the peer connection
// that leads to it and its display name; and the session's list of at most
// twelve such records.
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/transport/lk_connection.h"

#include <cstdio>

enum ESessionPlayerRole : u32 {
    SESSION_PLAYER_ROLE_NONE = 0,    // no connection
    SESSION_PLAYER_ROLE_LOCAL = 1,   // on this device
    SESSION_PLAYER_ROLE_REMOTE = 2,
};

struct SSessionPlayer {
    static constexpr u32 kMaxName = 63;

    SSessionPlayer() = default;
    SSessionPlayer(const SSessionPlayer& other);
    SSessionPlayer& operator=(const SSessionPlayer& other);
    ~SSessionPlayer() { m_connection.reset(); }

    // The one empty record that the find operations start from.
    static const SSessionPlayer& Empty();

    // In place: ids, both optionals with their flags, the connection and the name.
    void Swap(SSessionPlayer& other);
    void SetName(const char* name);

    // The same user id, compared half by half.
    static bool IsSameUser(const SSessionPlayer& a, const SSessionPlayer& b);
    static bool IsOtherUser(const SSessionPlayer& a, const SSessionPlayer& b) { return !IsSameUser(a, b); }
    static bool HasAnnouncedIndex(const SSessionPlayer& record, u32 value) {
        return record.m_hasAnnouncedIndex && record.m_announcedIndex == value;
    }
    static bool IsConnection(const SSessionPlayer& record, const lkConnection* connection) {
        return record.m_connection && record.m_connection.get() == connection;
    }
    static ESessionPlayerRole GetRole(const SSessionPlayer& record);

    // Kept for the existing callers: records are the same player when their
    // ids are.
    bool operator==(const SSessionPlayer& o) const { return IsSameUser(*this, o); }

    CCorventUserID m_userId;
    u32 m_announcedIndex = 0;
    u8 m_hasAnnouncedIndex = 0;
    u32 m_slot = 0;
    u8 m_hasSlot = 0;
    lkReference<lkConnection> m_connection;
    CFixedString<kMaxName + 1> m_name;
};

using SessionPlayerList = CFixedArray<SSessionPlayer, 12>;

namespace SessionPlayers {
inline u32 GetCount(const SessionPlayerList& list) { return list.Count(); }
// False, out untouched, for an index at or past the count.
bool GetPlayer(const SessionPlayerList& list, u32 index, SSessionPlayer& out);
// The out record becomes the empty one first, then the first match.
bool FindByUserId(const SessionPlayerList& list, SSessionPlayer& out, const CCorventUserID& userId);
bool FindByAnnouncedIndex(const SessionPlayerList& list, SSessionPlayer& out, u32 value);
// Removes n records from index on, keeping the order of the rest; the
// vacated ones let their connections go. A range past the count is cut to it.
void Erase(SessionPlayerList& list, u32 index, u32 n);
void Assign(SessionPlayerList& list, const SessionPlayerList& other);
void SwapPlayers(SSessionPlayer& a, SSessionPlayer& b);
}  // namespace SessionPlayers

namespace SessionPlayerDetail {
const char* StatusName(i32 status);
// Each piece is printed into a buffer of its own, as the text object may
// not format.
constexpr u32 kPieceSize = 256;
template <typename Text, typename... Args>
void AppendPiece(Text& text, const char* format, Args... args) {
    char piece[kPieceSize];
    std::snprintf(piece, sizeof piece, format, args...);
    text.Append(piece);
}
void AddressText(const lkAddr& address, char (&out)[kPieceSize]);
}  // namespace SessionPlayerDetail

// One line describing a peer connection, for the diagnostics of a failed
// greeting: its address in memory, its status, its first LAN address when
// it is this device's own, and its public address. Text is any string
// object that appends a NUL-terminated text.
template <typename Text>
void AppendConnectionInfo(Text& text, const char* separator, const lkConnection* connection) {
    using namespace SessionPlayerDetail;
    if (!connection) {
        text.Append("conn: n/a");
        return;
    }
    text.Append("conn: ");
    AppendPiece(text, "&0x%llx", static_cast<unsigned long long>(reinterpret_cast<uptr>(connection)));
    text.Append(separator);
    text.Append("status: ");
    const i32 status = i32(connection->getStatus());
    AppendPiece(text, "%s (%d)", StatusName(status), status);
    text.Append(separator);
    lkReference<lkCommonAddr> addresses;
    connection->getCommonAddr(addresses);
    char address[kPieceSize];
    if (addresses && addresses->isLoopback()) {
        AppendPiece(text, "lan%u ip: ", 0u);
        const lkAddr& lan = addresses->getLocalAddr(0);
        AddressText(lan, address);
        text.Append(address);
        AppendPiece(text, ":%d", i32(lan.getPort()));
    } else {
        text.Append("lan0 ip: n/a");
    }
    text.Append(separator);
    text.Append("public ip: ");
    // A connection still waiting for its peer's handshake has no address set.
    if (!addresses) {
        text.Append("n/a");
        return;
    }
    const lkAddr& pub = addresses->getPublicAddr();
    AddressText(pub, address);
    text.Append(address);
    AppendPiece(text, ":%d", i32(pub.getPort()));
}
