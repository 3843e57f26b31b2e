/*
 * Copies, swaps, compares and searches player records, and edits the fixed list that holds them.
 * Assignment, lookup by index and removal build a full copy first and then swap it into place, so
 * the copy constructor and Swap decide between them what a record carries. The two searches share
 * one template that empties the result before it scans.
 */
#include "multiplayer/session/session_player.h"

#include <utility>

// A new field has to be added here and in Swap: left out here, a copy keeps the field's default,
// and assignment, which goes through both, loses the value too.
SSessionPlayer::SSessionPlayer(const SSessionPlayer& other)
    : m_userId(other.m_userId),
      m_announcedIndex(other.m_announcedIndex),
      m_hasAnnouncedIndex(other.m_hasAnnouncedIndex),
      m_slot(other.m_slot),
      m_hasSlot(other.m_hasSlot),
      m_connection(other.m_connection) {
    SetName(other.m_name.c_str());
}

SSessionPlayer& SSessionPlayer::operator=(const SSessionPlayer& other) {
    if (this != &other) {
        // The previous connection ends up in the temporary and is let go at the end of this block,
        // once this record already holds the new one.
        SSessionPlayer copy(other);
        Swap(copy);
    }
    return *this;
}

const SSessionPlayer& SSessionPlayer::Empty() {
    static const SSessionPlayer empty;
    return empty;
}

void SSessionPlayer::Swap(SSessionPlayer& other) {
    std::swap(m_userId.m_uId, other.m_userId.m_uId);
    std::swap(m_announcedIndex, other.m_announcedIndex);
    std::swap(m_hasAnnouncedIndex, other.m_hasAnnouncedIndex);
    std::swap(m_slot, other.m_slot);
    std::swap(m_hasSlot, other.m_hasSlot);
    std::swap(m_connection, other.m_connection);
    CFixedString<kMaxName + 1> name(m_name);
    m_name = other.m_name;
    other.m_name = name;
}

void SSessionPlayer::SetName(const char* name) { m_name.Assign(name ? name : ""); }

bool SSessionPlayer::IsSameUser(const SSessionPlayer& a, const SSessionPlayer& b) {
    return a.m_userId.Low() == b.m_userId.Low() && a.m_userId.High() == b.m_userId.High();
}

ESessionPlayerRole SSessionPlayer::GetRole(const SSessionPlayer& record) {
    // A connection that has no address set yet counts as remote, since only a loopback address
    // makes the player local.
    if (!record.m_connection) return SESSION_PLAYER_ROLE_NONE;
    lkReference<lkCommonAddr> addresses;
    record.m_connection->getCommonAddr(addresses);
    return addresses && addresses->isLoopback() ? SESSION_PLAYER_ROLE_LOCAL : SESSION_PLAYER_ROLE_REMOTE;
}

// ---------------------------------------------------------------------------

bool SessionPlayers::GetPlayer(const SessionPlayerList& list, u32 index, SSessionPlayer& out) {
    if (index >= list.Count()) return false;
    SSessionPlayer copy(list[index]);
    out.Swap(copy);
    return true;
}

namespace {
// The out record must not be an element of the list, because it is emptied before the first
// comparison. After a miss the caller holds the empty record, not its old contents.
template <typename Match>
bool FindFirst(const SessionPlayerList& list, SSessionPlayer& out, Match match) {
    out = SSessionPlayer::Empty();
    for (u32 i = 0; i < list.Count(); ++i) {
        if (!match(list[i])) continue;
        out = list[i];
        return true;
    }
    return false;
}
}  // namespace

bool SessionPlayers::FindByUserId(const SessionPlayerList& list, SSessionPlayer& out, const CCorventUserID& userId) {
    // The id is copied before the search empties out, so a caller may pass the id stored in out
    // itself.
    SSessionPlayer wanted;
    wanted.m_userId = userId;
    return FindFirst(list, out, [&](const SSessionPlayer& p) { return SSessionPlayer::IsSameUser(p, wanted); });
}

bool SessionPlayers::FindByAnnouncedIndex(const SessionPlayerList& list, SSessionPlayer& out, u32 value) {
    return FindFirst(list, out, [&](const SSessionPlayer& p) { return SSessionPlayer::HasAnnouncedIndex(p, value); });
}

void SessionPlayers::Erase(SessionPlayerList& list, u32 index, u32 n) {
    const u32 count = list.Count();
    if (index >= count || n == 0) return;
    // Comparing with what is left avoids adding index and n, which could wrap. With 5 records,
    // index 3 and n 10, n becomes 2.
    if (n > count - index) n = count - index;
    // With 5 records, index 1 and n 2, slot 1 takes record 3 and slot 2 takes record 4; the loop
    // then ends and the count becomes 3.
    for (u32 i = index; i + n < count; ++i) {
        SSessionPlayer moved(list[i + n]);
        list[i].Swap(moved);
    }
    // SetCount resets the vacated records, which drops their connections.
    list.SetCount(count - n);
}

void SessionPlayers::Assign(SessionPlayerList& list, const SessionPlayerList& other) {
    // Without this test, assigning a list to itself would clear it and then copy nothing.
    if (&list == &other) return;
    list.Clear();
    for (const SSessionPlayer& p : other) list.PushBack(p);
}

void SessionPlayers::SwapPlayers(SSessionPlayer& a, SSessionPlayer& b) {
    if (&a == &b) return;
    SSessionPlayer first(a);
    SSessionPlayer second(b);
    a.Swap(second);
    b.Swap(first);
}

// ---------------------------------------------------------------------------

const char* SessionPlayerDetail::StatusName(i32 status) {
    static const char* const kNames[] = {"not connected", "connecting", "connected", "disconnecting", "disconnected"};
    return status >= 0 && status < i32(sizeof kNames / sizeof kNames[0]) ? kNames[status] : "-";
}

void SessionPlayerDetail::AddressText(const lkAddr& address, char (&out)[kPieceSize]) {
    out[0] = 0;
    // A result of 0 is taken as failure, and the buffer is emptied again so that callers append an
    // empty text.
    if (address.getAddress().toString(out, kPieceSize) == 0) out[0] = 0;
}
