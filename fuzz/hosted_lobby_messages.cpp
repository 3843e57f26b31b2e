// A lobby message from another player, as the lobby's collector takes it:
// the first byte picks a host update (0) or a peer state (1), the rest is
// the message body. Whatever the bytes, the lists the lobby keeps list each
// player once, ten at most, each voter in one list of one song at most
// ten deep, and what is kept writes back and reads again to the same lists.
#include "multiplayer/channel_messages.h"
#include "multiplayer/hostedplaylist/hosted_playlist_records.h"
#include "multiplayer/hostedplaylist/lobby_channel.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
// Unlike assert, this still fires when NDEBUG is defined.
void check(bool condition) {
    if (!condition) std::abort();
}

// Compares ids pairwise: j starts at i + 1 within a list so that no id meets itself, while the
// first list is held against the whole second list. One such pass covers both directions.
void CheckEntry(const CHostedPlaylistEntry& e) {
    check(e.m_firstUsers.Count() <= CHostedPlaylistEntry::kMaxUsers);
    check(e.m_secondUsers.Count() <= CHostedPlaylistEntry::kMaxUsers);
    for (u32 i = 0; i < e.m_firstUsers.Count(); ++i) {
        for (u32 j = i + 1; j < e.m_firstUsers.Count(); ++j) check(e.m_firstUsers[i] != e.m_firstUsers[j]);
        for (u32 j = 0; j < e.m_secondUsers.Count(); ++j) check(e.m_firstUsers[i] != e.m_secondUsers[j]);
    }
    for (u32 i = 0; i < e.m_secondUsers.Count(); ++i)
        for (u32 j = i + 1; j < e.m_secondUsers.Count(); ++j) check(e.m_secondUsers[i] != e.m_secondUsers[j]);
}

// Decodes a message, reduces it to the lobby's own lists, then encodes and decodes those and
// compares the results.
void HostUpdate(const uint8_t* data, size_t size) {
    CSessionByteReader reader(data, u32(size));
    Pointer<CChannelMessage> read;
    CreateChannelMessage<CHostUpdateMessage>(read, reader, nullptr);
    const auto* message = static_cast<const CHostUpdateMessage*>(read.Get());
    check(message != nullptr);
    check(message->m_peers.Count() <= CHostUpdateMessage::kMaxPeers);
    check(message->m_entries.Count() <= CHostedPlaylist::kMaxEntries);

    // The received peers may repeat a user, so uniqueness is demanded only after Add has taken
    // them. The flag becomes 1 or 0 here and again for the echoed peers, which lets the two lists
    // compare equal.
    CLobbyPeerList peers;
    for (u32 i = 0; i < message->m_peers.Count(); ++i)
        peers.Add(message->m_peers[i].m_userId, message->m_peers[i].m_bFlag ? 1 : 0);
    check(peers.Count() <= CLobbyPeerList::kMaxPeers);
    for (u32 i = 0; i < peers.Count(); ++i)
        for (u32 j = i + 1; j < peers.Count(); ++j) check(peers[i].m_user != peers[j].m_user);
    // A copy, since the message is const and Normalise changes entries in place. The vote rules
    // are checked only after it has run.
    CHostedPlaylist playlist = message->m_entries;
    for (u32 i = 0; i < playlist.Count(); ++i) {
        HostedPlaylistVotes::Normalise(playlist[i]);
        CheckEntry(playlist[i]);
    }

    // Built from the reduced lists, not the raw message, so the echo has to match them exactly.
    CHostUpdateMessage out;
    LobbyChannel::BuildHostUpdate(out, message->m_sender, peers, playlist);
    std::vector<u8> buffer(64 * 1024);
    CSessionByteWriter writer(buffer.data(), u32(buffer.size()));
    check(out.Serialize(writer));
    // Bounded by the bytes written, so nothing remaining means the reader consumed exactly what
    // the writer produced.
    CSessionByteReader again(buffer.data(), writer.Size());
    Pointer<CChannelMessage> back;
    CreateChannelMessage<CHostUpdateMessage>(back, again, nullptr);
    const auto* echoed = static_cast<const CHostUpdateMessage*>(back.Get());
    check(again.Remaining() == 0);
    check(echoed->m_sender == message->m_sender);
    CLobbyPeerList backPeers;
    for (u32 i = 0; i < echoed->m_peers.Count(); ++i)
        backPeers.Add(echoed->m_peers[i].m_userId, echoed->m_peers[i].m_bFlag ? 1 : 0);
    check(backPeers == peers);
    check(HostedPlaylistVotes::SameEntries(echoed->m_entries, playlist));
}

void PeerState(const uint8_t* data, size_t size) {
    CSessionByteReader reader(data, u32(size));
    Pointer<CChannelMessage> read;
    CreateChannelMessage<CIdListMessage>(read, reader, nullptr);
    const auto* message = static_cast<const CIdListMessage*>(read.Get());
    check(message != nullptr);
    const SLobbyPeerState state = SLobbyPeerState::FromMessage(*message);
    check(state.m_uVoteCount <= SLobbyPeerState::kMaxVotes);
    // The host's list: three songs; the sender and one other voter.
    CHostedPlaylist playlist;
    // The entry id of song -1 wraps to 4294967295. Voter 99 starts in every second list.
    for (i32 song : {1, 7, -1}) {
        CHostedPlaylistEntry e;
        e.m_uEntryId = u32(song);
        e.m_secondUsers.PushBack(CCorventUserID(99));
        playlist.Append(e);
    }
    // Differs from 99, so no vote cast below may move the other voter. Votes for songs outside the
    // playlist find no entry and are skipped; repeated votes for one song are cast in order and
    // must still leave the sender in one list at most.
    const CCorventUserID sender(5);
    for (u32 i = 0; i < state.m_uVoteCount; ++i)
        if (CHostedPlaylistEntry* e = HostedPlaylistVotes::FindSong(playlist, state.m_aVotes[i].m_iSongId))
            HostedPlaylistVotes::Cast(*e, sender, state.m_aVotes[i].m_uVote);
    check(playlist.Count() == 3);
    for (u32 i = 0; i < playlist.Count(); ++i) {
        CheckEntry(playlist[i]);
        check(playlist[i].m_secondUsers.Count() >= 1 && playlist[i].m_secondUsers[0].m_uId == 99);
    }
    // With votes for songs 7 and 12, only the one for 7 may remain.
    SLobbyPeerState own = state;
    own.DropVotesNotIn(playlist);
    for (u32 i = 0; i < own.m_uVoteCount; ++i) check(HostedPlaylistVotes::HasSong(playlist, own.m_aVotes[i].m_iSongId));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no selector byte to read. The upper limit counts that byte, so a body has
    // at most 8191 bytes.
    if (size < 1 || size > 8192) return 0;
    // Only the lowest bit counts: 2 selects a host update, 3 a peer state.
    if (data[0] & 1)
        PeerState(data + 1, size - 1);
    else
        HostUpdate(data + 1, size - 1);
    return 0;
}
