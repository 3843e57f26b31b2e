#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_hosted_lobby_messages: the lobby's
messages between players. Each seed is one selector byte, then the
message body, big-endian:

  0 host update: sender (u64), header (u32), peer count (u32), per peer
    {user id (u64), ready (u8)}, entry count (u32), per entry {song id
    (u32), name (u32 length and bytes), vote-1 count (u32) and ids (u64),
    vote-2 count (u32) and ids (u64)};
  1 peer state: sender (u64), header (u32), ready (u32), vote count (u32),
    per vote {song id (s32), vote (s32)}.

Run from the repository root: python3 scripts/make_hosted_lobby_messages_corpus.py
"""
import struct

from corpus_seeds import write_seeds


def entry(song, name, vote1=(), vote2=()):
    out = struct.pack(">I", song & 0xFFFFFFFF) + struct.pack(">I", len(name)) + name.encode()
    out += struct.pack(">I", len(vote1)) + b"".join(struct.pack(">Q", u) for u in vote1)
    out += struct.pack(">I", len(vote2)) + b"".join(struct.pack(">Q", u) for u in vote2)
    return out


def host_update(peers=(), entries=(), sender=1, count=None):
    out = struct.pack(">QI", sender, 0) + struct.pack(">I", len(peers) if count is None else count)
    for user, ready in peers:
        out += struct.pack(">QB", user, ready)
    out += struct.pack(">I", len(entries)) + b"".join(entries)
    return bytes([0]) + out


def peer_state(ready, votes, sender=2, count=None):
    out = struct.pack(">QII", sender, 0, ready) + struct.pack(">I", len(votes) if count is None else count)
    for song, vote in votes:
        out += struct.pack(">ii", song, vote)
    return bytes([1]) + out


seeds = {
    "host_update_empty": host_update(),
    "host_update_two": host_update([(1, 1), (2, 0)], [entry(7, "Alpha", [2]), entry(9, "Beta", [], [1])]),
    "host_update_twelve_voters": host_update([(1, 1)], [entry(7, "Alpha", list(range(1, 13)), [3, 3])]),
    "host_update_eleven_peers": host_update([(u, u % 3) for u in range(1, 12)]),
    "host_update_duplicate_peer": host_update([(4, 1), (4, 0)]),
    "host_update_long_name": host_update([], [entry(1, "n" * 60)]),
    "host_update_huge_count": host_update([(1, 1)], count=0xFFFFFFFF),
    "host_update_short": host_update([(1, 1)])[:9],
    "peer_state_ready": peer_state(1, []),
    "peer_state_votes": peer_state(0, [(7, 1), (1, 2), (-1, 0), (42, 1)]),
    "peer_state_twelve_votes": peer_state(1, [(i, 1) for i in range(12)]),
    "peer_state_huge_count": peer_state(1, [(7, 2)], count=0xFFFFFFFF),
}

if __name__ == "__main__":
    write_seeds("hosted_lobby_messages", seeds)
