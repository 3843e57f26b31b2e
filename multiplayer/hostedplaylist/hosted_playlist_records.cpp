/*
 * Keeps the lobby's fixed-size records in order: the list of peers, the two voter lists of each
 * song, and one peer's own readiness and votes. Votes on an entry go through Add and Drop, which
 * keep a user in at most one of its two lists, and Normalise restores that rule for lists filled
 * some other way. SLobbyPeerState packs its votes into an id list message and unpacks them again.
 */
#include "multiplayer/hostedplaylist/hosted_playlist_records.h"

#include <cstring>

// ---- peers

bool CLobbyPeerList::Add(const CCorventUserID& user, u8 ready) {
    // A user already listed is refused and keeps the old ready value; changing that goes through
    // Find.
    if (Find(user) || m_uCount >= kMaxPeers) return false;
    m_aPeers[m_uCount].m_user = user;
    m_aPeers[m_uCount].m_uReady = ready;
    ++m_uCount;
    return true;
}

bool CLobbyPeerList::Remove(const CCorventUserID& user) {
    for (u32 i = 0; i < m_uCount; ++i) {
        if (m_aPeers[i].m_user != user) continue;
        // Closes the gap without changing the order, which operator== depends on. Removing index 1
        // of 4 copies 2 to 1 and 3 to 2, and the count drops to 3.
        for (u32 j = i; j + 1 < m_uCount; ++j) m_aPeers[j] = m_aPeers[j + 1];
        --m_uCount;
        return true;
    }
    return false;
}

SLobbyPeer* CLobbyPeerList::Find(const CCorventUserID& user) {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aPeers[i].m_user == user) return &m_aPeers[i];
    return nullptr;
}

const SLobbyPeer* CLobbyPeerList::Find(const CCorventUserID& user) const {
    // The cast is sound because the other Find only reads, and the result becomes const again on
    // return.
    return const_cast<CLobbyPeerList*>(this)->Find(user);
}

bool CLobbyPeerList::operator==(const CLobbyPeerList& other) const {
    if (m_uCount != other.m_uCount) return false;
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aPeers[i].m_user != other.m_aPeers[i].m_user || m_aPeers[i].m_uReady != other.m_aPeers[i].m_uReady)
            return false;
    return true;
}

// ---- votes

namespace {
using Voters = CFixedArray<CCorventUserID, CHostedPlaylistEntry::kMaxUsers>;

bool Holds(const Voters& voters, const CCorventUserID& user) {
    for (u32 i = 0; i < voters.Count(); ++i)
        if (voters[i] == user) return true;
    return false;
}

// Removes the first match only, which is enough for lists built by Add, since it admits no
// duplicates.
void Drop(Voters& voters, const CCorventUserID& user) {
    for (u32 i = 0; i < voters.Count(); ++i) {
        if (voters[i] == user) {
            voters.EraseAt(i);
            return;
        }
    }
}

bool Add(Voters& to, Voters& from, const CCorventUserID& user) {
    // The opposite vote goes first, so the user is never in both lists. False then means either a
    // repeated vote, which keeps its place, or a full list.
    Drop(from, user);
    if (Holds(to, user) || to.IsFull()) return false;
    to.PushBack(user);
    return true;
}

// Order counts: the same users in a different order are not equal.
bool SameVoters(const Voters& a, const Voters& b) {
    if (a.Count() != b.Count()) return false;
    for (u32 i = 0; i < a.Count(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
}  // namespace

bool HostedPlaylistVotes::AddVote1(CHostedPlaylistEntry& entry, const CCorventUserID& user) {
    return Add(entry.m_firstUsers, entry.m_secondUsers, user);
}

bool HostedPlaylistVotes::AddVote2(CHostedPlaylistEntry& entry, const CCorventUserID& user) {
    return Add(entry.m_secondUsers, entry.m_firstUsers, user);
}

void HostedPlaylistVotes::Withdraw(CHostedPlaylistEntry& entry, const CCorventUserID& user) {
    Drop(entry.m_firstUsers, user);
    Drop(entry.m_secondUsers, user);
}

// A value that is neither of the two votes withdraws whatever the user had cast.
void HostedPlaylistVotes::Cast(CHostedPlaylistEntry& entry, const CCorventUserID& user, u32 vote) {
    if (vote == kVote2)
        AddVote2(entry, user);
    else if (vote == kVote1)
        AddVote1(entry, user);
    else
        Withdraw(entry, user);
}

CHostedPlaylistEntry* HostedPlaylistVotes::FindSong(CHostedPlaylist& playlist, i32 songId) {
    for (u32 i = 0; i < playlist.Count(); ++i)
        if (SongId(playlist[i]) == songId) return &playlist[i];
    return nullptr;
}

bool HostedPlaylistVotes::HasSong(const CHostedPlaylist& playlist, i32 songId) {
    return FindSong(const_cast<CHostedPlaylist&>(playlist), songId) != nullptr;
}

void HostedPlaylistVotes::Normalise(CHostedPlaylistEntry& entry) {
    // Copies are needed because the lists are emptied and refilled below. With A, B in the first
    // and B, C in the second, the result is A in the first and B, C in the second.
    const Voters first = entry.m_firstUsers;
    const Voters second = entry.m_secondUsers;
    entry.m_firstUsers.Clear();
    entry.m_secondUsers.Clear();
    // In wire order: the vote-1 voters, then the vote-2 voters, each added
    // the way a vote is, so a user listed in both keeps the later vote.
    for (u32 i = 0; i < first.Count(); ++i) AddVote1(entry, first[i]);
    for (u32 i = 0; i < second.Count(); ++i) AddVote2(entry, second[i]);
}

bool HostedPlaylistVotes::SameEntries(const CHostedPlaylist& a, const CHostedPlaylist& b) {
    if (a.Count() != b.Count()) return false;
    for (u32 i = 0; i < a.Count(); ++i) {
        const CHostedPlaylistEntry& x = a[i];
        const CHostedPlaylistEntry& y = b[i];
        if (x.m_uEntryId != y.m_uEntryId || std::strcmp(x.m_szName.c_str(), y.m_szName.c_str()) != 0 ||
            !SameVoters(x.m_firstUsers, y.m_firstUsers) || !SameVoters(x.m_secondUsers, y.m_secondUsers))
            return false;
    }
    return true;
}

// ---- peer state

void SLobbyPeerState::SetVote(i32 songId, u32 vote) {
    // A song has one slot, overwritten in place when the vote changes. Once kMaxVotes slots are
    // used, a vote for a new song is ignored.
    for (u32 i = 0; i < m_uVoteCount; ++i) {
        if (m_aVotes[i].m_iSongId == songId) {
            m_aVotes[i].m_uVote = vote;
            return;
        }
    }
    if (m_uVoteCount < kMaxVotes) m_aVotes[m_uVoteCount++] = {songId, vote};
}

void SLobbyPeerState::DropVotesNotIn(const CHostedPlaylist& playlist) {
    // Packs the kept votes to the front in their order. Since kept never exceeds i, no vote is
    // overwritten before it is read: of songs 5, 7 and 9 with 7 gone, 9 moves from slot 2 to slot
    // 1.
    u32 kept = 0;
    for (u32 i = 0; i < m_uVoteCount; ++i)
        if (HostedPlaylistVotes::HasSong(playlist, m_aVotes[i].m_iSongId)) m_aVotes[kept++] = m_aVotes[i];
    m_uVoteCount = kept;
}

void SLobbyPeerState::ToMessage(CIdListMessage& out) const {
    out.m_uValue = m_uReady;
    out.m_ids.Clear();
    // The song id fills the low 32 bits and the vote the high 32. Going through u32 first stops a
    // negative id from spreading its sign into the vote: song -1 with vote 1 gives
    // 0x00000001FFFFFFFF.
    for (u32 i = 0; i < m_uVoteCount; ++i)
        out.m_ids.PushBack(u64(u32(m_aVotes[i].m_iSongId)) | (u64(m_aVotes[i].m_uVote) << 32));
}

SLobbyPeerState SLobbyPeerState::FromMessage(const CIdListMessage& message) {
    SLobbyPeerState state;
    state.m_uReady = message.m_uValue;
    // Caps the count at the array's size, so ids beyond kMaxVotes in a longer message are ignored.
    const u32 n = message.m_ids.Count() < kMaxVotes ? message.m_ids.Count() : kMaxVotes;
    for (u32 i = 0; i < n; ++i) {
        const u64 id = message.m_ids[i];
        // Reverses ToMessage's packing: 0x0000000200000007 is song 7 with vote 2.
        state.m_aVotes[state.m_uVoteCount++] = {i32(u32(id)), u32(id >> 32)};
    }
    return state;
}
