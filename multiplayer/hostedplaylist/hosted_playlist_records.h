#pragma once
// The lobby's own data beside the hosted play list records: the players in
// the lobby with their ready flags, the votes on a play-list entry, the
// view of a host update that points at the lists it announces, and the
// peer state a player sends the host.
#include "core/base/types.h"
#include "multiplayer/channel_messages.h"
#include "multiplayer/multiplayer_event_data.h"

struct SLobbyPeer {
    CCorventUserID m_user;
    u8 m_uReady = 0;
};

// Up to ten players, each listed once, in the order they were added.
class CLobbyPeerList {
public:
    static constexpr u32 kMaxPeers = 10;
    // False when the user is listed already or the list is full.
    bool Add(const CCorventUserID& user, u8 ready);
    // The others keep their order; false when the user is not listed.
    bool Remove(const CCorventUserID& user);
    SLobbyPeer* Find(const CCorventUserID& user);
    const SLobbyPeer* Find(const CCorventUserID& user) const;
    void Clear() { m_uCount = 0; }
    u32 Count() const { return m_uCount; }
    const SLobbyPeer& operator[](u32 i) const { return m_aPeers[i]; }
    bool operator==(const CLobbyPeerList& other) const;

private:
    SLobbyPeer m_aPeers[kMaxPeers];
    u32 m_uCount = 0;
};

// The votes on one song: a user is in at most one of the two lists.
namespace HostedPlaylistVotes {
constexpr u32 kVote1 = 1;
constexpr u32 kVote2 = 2;
// Takes the user out of the vote-2 list; false when the user already
// votes 1 or ten do.
bool AddVote1(CHostedPlaylistEntry& entry, const CCorventUserID& user);
bool AddVote2(CHostedPlaylistEntry& entry, const CCorventUserID& user);
void Withdraw(CHostedPlaylistEntry& entry, const CCorventUserID& user);
// 1 and 2 vote; any other value withdraws.
void Cast(CHostedPlaylistEntry& entry, const CCorventUserID& user, u32 vote);
// The entry with the song id, or null.
CHostedPlaylistEntry* FindSong(CHostedPlaylist& playlist, i32 songId);
bool HasSong(const CHostedPlaylist& playlist, i32 songId);
// Song id as a signed value (-1 in a new entry).
inline i32 SongId(const CHostedPlaylistEntry& entry) { return i32(entry.m_uEntryId); }
// The entry as it should be kept: each voter once, in the first list it
// appears in, ten at most per list.
void Normalise(CHostedPlaylistEntry& entry);
// Every entry's id, name and voters are the same.
bool SameEntries(const CHostedPlaylist& a, const CHostedPlaylist& b);
}  // namespace HostedPlaylistVotes

// A host update as the collector and the receiver announce it: of class
// CEventData_HostedPlaylist_IncomingHostUpdate, with the lists it is about.
// Listeners served at once read the lists; a queued copy keeps only the
// record's declared fields.
class CLobbyHostUpdate final : public CEventData_HostedPlaylist_IncomingHostUpdate {
public:
    CLobbyHostUpdate(const CLobbyPeerList* peers, const CHostedPlaylist* playlist)
        : m_pPeers(peers), m_pPlaylist(playlist) {}
    const CLobbyPeerList* m_pPeers;
    const CHostedPlaylist* m_pPlaylist;
};

// What a peer tells the host: its ready flag and up to ten votes, carried
// by the id-list message as {song id low, vote high} ids.
struct SLobbyPeerState {
    static constexpr u32 kMaxVotes = CIdListMessage::kMaxIds;
    struct SVote {
        i32 m_iSongId = 0;
        u32 m_uVote = 0;
    };
    u32 m_uReady = 0;
    SVote m_aVotes[kMaxVotes];
    u32 m_uVoteCount = 0;

    // Replaces the song's vote, else appends while there is room.
    void SetVote(i32 songId, u32 vote);
    // Keeps the order of the rest.
    void DropVotesNotIn(const CHostedPlaylist& playlist);
    void ToMessage(CIdListMessage& out) const;
    static SLobbyPeerState FromMessage(const CIdListMessage& message);
};
