// The session's player record and its list of twelve: value copies that
// hold a connection reference, the user and index matches, the role read
// from real SDK connections, the list operations, and the one-line
// description of a connection for the greeting diagnostics.
#include "multiplayer/session/session_player.h"
#include "tests/mpsession/mp_session_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Sets the three fields given and leaves the rest at their defaults, so a test that needs an
// announced index or a slot sets both the value and its flag itself. Without a connection argument
// the record holds none.
SSessionPlayer Player(u64 id, const char* name, const lkReference<lkConnection>& connection = nullptr) {
    SSessionPlayer p;
    p.m_userId = CCorventUserID(id);
    p.SetName(name);
    p.m_connection = connection;
    return p;
}

SessionPlayerList List(std::initializer_list<u64> ids) {
    SessionPlayerList list;
    // The string behind the name is a temporary that dies at the end of this statement, so the
    // record has to keep its own copy; id 20 can later be read back as "p20". The result of
    // PushBack is dropped here, and a thirteenth id would be left out silently: keep such lists to
    // twelve.
    for (u64 id : ids) list.PushBack(Player(id, ("p" + std::to_string(id)).c_str()));
    return list;
}

// Reduces a list to its ids in list order, so a single vector comparison checks the count, the
// order and who is left.
std::vector<u64> Ids(const SessionPlayerList& list) {
    std::vector<u64> out;
    for (const SSessionPlayer& p : list) out.push_back(p.m_userId.m_uId);
    return out;
}

}  // namespace

TEST(SessionPlayer, DefaultRecordsAreTheSameUserWithNoRole) {
    const SSessionPlayer a, b;
    EXPECT_TRUE(SSessionPlayer::IsSameUser(a, b));
    EXPECT_FALSE(SSessionPlayer::IsOtherUser(a, b));
    // The shared empty record counts as the same user as a default one. The look-ups further down
    // hand out such a record on a miss, with id 0 and an empty name.
    EXPECT_TRUE(SSessionPlayer::IsSameUser(a, SSessionPlayer::Empty()));
    EXPECT_EQ(SSessionPlayer::GetRole(a), SESSION_PLAYER_ROLE_NONE);
    EXPECT_EQ(a.m_userId.m_uId, 0u);
    EXPECT_FALSE(a.m_hasAnnouncedIndex);
    EXPECT_FALSE(a.m_hasSlot);
    EXPECT_FALSE(a.m_connection);
    EXPECT_STREQ(a.m_name.c_str(), "");
}

TEST(SessionPlayer, UsersCompareByBothHalvesOfTheId) {
    struct Case {
        u64 a, b;
        bool same;
    } cases[] = {
        {0x0000000100000002ull, 0x0000000100000002ull, true},
        {0x0000000100000002ull, 0x0000000200000002ull, false},  // high words differ
        {0x0000000100000002ull, 0x0000000100000003ull, false},  // low words differ
        {0, 0, true},
    };
    // The two middle rows each share one 32-bit half: the first has the low word 2 on both sides,
    // the second the high word 1. A comparison of just one half would call one of them the same
    // user.
    for (const Case& c : cases) {
        EXPECT_EQ(SSessionPlayer::IsSameUser(Player(c.a, ""), Player(c.b, "")), c.same) << std::hex << c.a << " " << c.b;
        // IsOtherUser has to be the exact opposite for each row, also for two ids of 0.
        EXPECT_EQ(SSessionPlayer::IsOtherUser(Player(c.a, ""), Player(c.b, "")), !c.same);
    }
}

TEST(SessionPlayer, CopiesKeepSixtyThreeCharactersAndShareTheConnection) {
    const std::string longName(70, 'n');
    lkReference<lkConnection> c = mptest::LocalConnection("10.0.0.1:3074", "192.0.2.1:3074");
    // The count is taken while the test's own reference exists, so the later numbers are relative
    // to it: original makes it before + 1, copy before + 2 and assigned before + 3.
    const u32 before = c->getReferenceCount();
    SSessionPlayer original = Player(7, longName.c_str(), c);
    // The name is cut without an error: of 70 characters the first 63 stay and the last 7 are
    // lost.
    EXPECT_EQ(std::string(original.m_name.c_str()), longName.substr(0, 63));
    {
        SSessionPlayer copy(original);
        EXPECT_EQ(copy.m_connection.get(), c.get());
        EXPECT_EQ(c->getReferenceCount(), before + 2);
        EXPECT_EQ(std::string(copy.m_name.c_str()), std::string(63, 'n'));
        EXPECT_EQ(copy.m_name.Length(), 63u);
        SSessionPlayer assigned;
        // Copy assignment has to take its own reference as the copy constructor does. If it shared
        // the pointer without counting, the end of the block would release the connection once too
        // often.
        assigned = copy;
        EXPECT_EQ(c->getReferenceCount(), before + 3);
    }
    // Both records of the inner block are gone and have given back one reference each; what
    // remains is the one in original.
    EXPECT_EQ(c->getReferenceCount(), before + 1);
    // Assigning a record without a connection has to release the one held before. The count would
    // otherwise stay at before + 1 and the connection would outlive its last user.
    original = SSessionPlayer();
    EXPECT_EQ(c->getReferenceCount(), before);
}

TEST(SessionPlayer, SwapExchangesEveryField) {
    lkReference<lkConnection> c = mptest::LocalConnection("10.0.0.1:3074", "192.0.2.1:3074");
    // The two records are filled in opposite ways: a has a connection and an announced index, b
    // has a slot. A field that Swap leaves behind therefore shows up as a wrong value or flag on
    // at least one side.
    SSessionPlayer a = Player(1, "alpha", c);
    a.m_announcedIndex = 4;
    a.m_hasAnnouncedIndex = 1;
    SSessionPlayer b = Player(2, "bravo");
    b.m_slot = 9;
    b.m_hasSlot = 1;
    a.Swap(b);
    EXPECT_EQ(a.m_userId.m_uId, 2u);
    EXPECT_STREQ(a.m_name.c_str(), "bravo");
    EXPECT_TRUE(a.m_hasSlot);
    EXPECT_EQ(a.m_slot, 9u);
    EXPECT_FALSE(a.m_hasAnnouncedIndex);
    EXPECT_FALSE(a.m_connection);
    EXPECT_EQ(b.m_userId.m_uId, 1u);
    EXPECT_STREQ(b.m_name.c_str(), "alpha");
    EXPECT_TRUE(b.m_hasAnnouncedIndex);
    EXPECT_EQ(b.m_announcedIndex, 4u);
    EXPECT_FALSE(b.m_hasSlot);
    // The connection changes hands together with the id and the name; a list that moves its
    // records about relies on these staying together.
    EXPECT_EQ(b.m_connection.get(), c.get());
}

TEST(SessionPlayer, AnnouncedIndexAndConnectionMatches) {
    lkReference<lkConnection> c = mptest::LocalConnection("10.0.0.1:3074", "192.0.2.1:3074");
    lkReference<lkConnection> other = mptest::LocalConnection("10.0.0.2:3074", "192.0.2.2:3074");
    SSessionPlayer p = Player(1, "a", c);
    p.m_announcedIndex = 0;  // a value without its flag is no index
    EXPECT_FALSE(SSessionPlayer::HasAnnouncedIndex(p, 0));
    p.m_hasAnnouncedIndex = 1;
    EXPECT_TRUE(SSessionPlayer::HasAnnouncedIndex(p, 0));
    EXPECT_FALSE(SSessionPlayer::HasAnnouncedIndex(p, 1));
    EXPECT_TRUE(SSessionPlayer::IsConnection(p, c.get()));
    EXPECT_FALSE(SSessionPlayer::IsConnection(p, other.get()));
    // A record without a connection does not match a null pointer. A bare pointer comparison would
    // say yes here, and a search with null would then find the first unconnected player.
    EXPECT_FALSE(SSessionPlayer::IsConnection(Player(1, "a"), nullptr));
}

TEST(SessionPlayer, RoleFollowsTheConnectionsAddressSet) {
    mptest::ConnectedPeers peers;
    ASSERT_TRUE(peers.Connect());
    EXPECT_EQ(SSessionPlayer::GetRole(Player(1, "remote", peers.a.connection)), SESSION_PLAYER_ROLE_REMOTE);
    EXPECT_EQ(SSessionPlayer::GetRole(Player(2, "local", mptest::LocalConnection("10.0.0.1:3074", "192.0.2.1:1"))),
              SESSION_PLAYER_ROLE_LOCAL);
    // NONE is the answer for a record that holds no connection at all, unlike the next case, where
    // a connection exists but has no address set to read.
    EXPECT_EQ(SSessionPlayer::GetRole(Player(3, "none")), SESSION_PLAYER_ROLE_NONE);
    // A connection for a sender whose handshake has not given its set yet.
    lkReference<lkConnection> unknown = lkMakeReference<lkUnicastConnection>(nullptr, false);
    // Without an address set there is nothing that marks the connection as this device's own, so
    // it counts as remote.
    EXPECT_EQ(SSessionPlayer::GetRole(Player(4, "unknown", unknown)), SESSION_PLAYER_ROLE_REMOTE);
}

// ---------------------------------------------------------------------------

TEST(SessionPlayerList, GetPlayerPastTheCountLeavesTheOutRecord) {
    SessionPlayerList full;
    for (u64 i = 1; i <= 12; ++i) ASSERT_TRUE(full.PushBack(Player(i, "x")));
    // A full list refuses the thirteenth record and stays as it was; the count of 12 is checked
    // again at the end.
    EXPECT_FALSE(full.PushBack(Player(13, "x")));
    const SessionPlayerList three = List({1, 2, 3});
    // The rows sit on both sides of the limit: index 11 is the last of twelve, while 12 and 3
    // equal the counts of their lists and are already outside.
    struct Case {
        const SessionPlayerList* list;
        u32 index;
        bool found;
    } cases[] = {{&full, 12, false}, {&full, 11, true}, {&three, 3, false}, {&three, 100, false}, {&three, 0, true}};
    for (const Case& c : cases) {
        // Each row starts from a fresh marked record. A miss here must leave it alone, unlike
        // FindByUserId and FindByAnnouncedIndex, which overwrite the caller's record with the
        // empty one.
        SSessionPlayer out = Player(99, "kept");
        EXPECT_EQ(SessionPlayers::GetPlayer(*c.list, c.index, out), c.found) << c.index;
        if (c.found) {
            EXPECT_EQ(out.m_userId.m_uId, (*c.list)[c.index].m_userId.m_uId);
        } else {
            EXPECT_EQ(out.m_userId.m_uId, 99u);
            EXPECT_STREQ(out.m_name.c_str(), "kept");
        }
    }
    EXPECT_EQ(SessionPlayers::GetCount(full), 12u);
}

TEST(SessionPlayerList, GetPlayerReleasesWhatTheOutRecordHeld) {
    lkReference<lkConnection> c = mptest::LocalConnection("10.0.0.1:3074", "192.0.2.1:3074");
    const u32 before = c->getReferenceCount();
    SSessionPlayer out = Player(5, "held", c);
    const SessionPlayerList list = List({1});
    // The listed player has no connection, so copying it over out has to let go of the reference
    // out held. The count then falls back to the test's own share.
    ASSERT_TRUE(SessionPlayers::GetPlayer(list, 0, out));
    EXPECT_FALSE(out.m_connection);
    EXPECT_EQ(c->getReferenceCount(), before);
}

TEST(SessionPlayerList, FindsTheFirstMatchOrTheEmptyRecord) {
    // User 20 is listed twice, and both of its records get the announced index 2 below, so either
    // search has two candidates to choose from.
    SessionPlayerList list = List({10, 20, 20, 30});
    list[1].m_hasAnnouncedIndex = 1;
    list[1].m_announcedIndex = 2;
    list[2].m_hasAnnouncedIndex = 1;
    list[2].m_announcedIndex = 2;
    list[3].m_hasAnnouncedIndex = 1;
    list[3].m_announcedIndex = 0;
    // The later duplicate gets another name. The id and the index are the same in both, so the
    // name is what tells which one was found.
    list[2].SetName("second twenty");

    SSessionPlayer out = Player(77, "before");
    EXPECT_TRUE(SessionPlayers::FindByUserId(list, out, CCorventUserID(20)));
    EXPECT_STREQ(out.m_name.c_str(), "p20");
    EXPECT_TRUE(SessionPlayers::FindByAnnouncedIndex(list, out, 2));
    EXPECT_STREQ(out.m_name.c_str(), "p20");
    // The first record has no index flag, so a search for 0 has to pass over it and go on to the
    // last one, user 30, whose index 0 is flagged.
    EXPECT_TRUE(SessionPlayers::FindByAnnouncedIndex(list, out, 0));
    EXPECT_EQ(out.m_userId.m_uId, 30u);

    // A miss leaves the empty record, not what the caller had.
    out = Player(77, "before");
    EXPECT_FALSE(SessionPlayers::FindByUserId(list, out, CCorventUserID(40)));
    EXPECT_EQ(out.m_userId.m_uId, 0u);
    EXPECT_STREQ(out.m_name.c_str(), "");
    out = Player(77, "before");
    EXPECT_FALSE(SessionPlayers::FindByAnnouncedIndex(list, out, 7));
    EXPECT_EQ(out.m_userId.m_uId, 0u);
}

TEST(SessionPlayerList, EraseMovesTheRestDownAndDropsTheVacatedConnections) {
    // In the first row five players lose two from position 1: players 2 and 3 go, and 4 and 5 move
    // down to positions 1 and 2. In the fourth row 4 + 3 passes the count of 5, so one player
    // goes.
    struct Case {
        u32 index, n;
        std::vector<u64> left;
    } cases[] = {
        {1, 2, {1, 4, 5}},
        {3, 2, {1, 2, 3}},           // index + n = count: only the last two go
        {0, 5, {}},
        {4, 3, {1, 2, 3, 4}},        // a range past the count is cut to it
        {5, 1, {1, 2, 3, 4, 5}},     // nothing at or past the count
        {2, 0, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        lkReference<lkConnection> conns[5];
        SessionPlayerList list;
        for (u64 i = 0; i < 5; ++i) {
            // All five use the same address text but are separate objects, so the checks below can
            // tell them apart by pointer and by reference count.
            conns[i] = mptest::LocalConnection("10.0.0.1:3074", "192.0.2.1:3074");
            list.PushBack(Player(i + 1, "x", conns[i]));
        }
        SessionPlayers::Erase(list, c.index, c.n);
        EXPECT_EQ(Ids(list), c.left) << c.index << "+" << c.n;
        // Every connection is held once by the test and once more only when
        // its player is still listed.
        for (u64 i = 0; i < 5; ++i) {
            const bool listed = std::find(c.left.begin(), c.left.end(), i + 1) != c.left.end();
            // Moving records down is not enough: the vacated places at the end have to be emptied
            // too. In the first row, stale copies of players 4 and 5 there would give their
            // connections a count of 3.
            EXPECT_EQ(conns[i]->getReferenceCount(), listed ? 2u : 1u) << c.index << "+" << c.n << " player " << i + 1;
        }
        // Ids start at 1 and conns at 0, hence the minus one. This checks that a record that moved
        // down kept its own connection.
        for (u32 i = 0; i < list.Count(); ++i) EXPECT_EQ(list[i].m_connection.get(), conns[list[i].m_userId.m_uId - 1].get());
    }
}

TEST(SessionPlayerList, AssignCopiesEveryRecordAndSwapPlayersExchangesTwo) {
    const SessionPlayerList source = List({3, 1, 2});
    // The target starts longer than the source, so Assign has to shorten it from five to three as
    // well as overwrite it.
    SessionPlayerList target = List({9, 9, 9, 9, 9});
    SessionPlayers::Assign(target, source);
    EXPECT_EQ(Ids(target), (std::vector<u64>{3, 1, 2}));
    EXPECT_STREQ(target[0].m_name.c_str(), "p3");
    SessionPlayers::SwapPlayers(target[0], target[2]);
    EXPECT_EQ(Ids(target), (std::vector<u64>{2, 1, 3}));
    EXPECT_STREQ(target[0].m_name.c_str(), "p2");
    // Swapping a record with itself must leave it whole.
    SessionPlayers::SwapPlayers(target[1], target[1]);
    EXPECT_EQ(Ids(target), (std::vector<u64>{2, 1, 3}));
}

// ---------------------------------------------------------------------------

namespace {
// The address is printed as hexadecimal digits through an integer, because what %p prints differs
// between platforms. The longest result is 3 characters, 16 digits and the terminator, 20 in all,
// which fits the 32.
std::string Hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "&0x%llx", static_cast<unsigned long long>(reinterpret_cast<uptr>(p)));
    return text;
}
}  // namespace

TEST(SessionConnectionInfo, ConnectedRemotePeer) {
    mptest::ConnectedPeers peers;
    ASSERT_TRUE(peers.Connect());
    CFixedString<512> text;
    AppendConnectionInfo(text, ", ", peers.a.connection.get());
    EXPECT_EQ(std::string(text.c_str()), "conn: " + Hex(peers.a.connection.get()) +
                                             ", status: connected (2), lan0 ip: n/a, public ip: 203.0.113.9:40002");
}

TEST(SessionConnectionInfo, ThisDevicesConnectionShowsItsFirstLanAddress) {
    lkReference<lkConnection> c = mptest::LocalConnection("10.0.0.5:3074", "192.0.2.1:50000");
    CFixedString<512> text("Failed to greet session peer: { ");
    // The text is appended after what is already there, with separators between the parts but none
    // in front of "conn:". The caller adds its own opening and closing braces.
    AppendConnectionInfo(text, ", ", c.get());
    text.Append(" }");
    EXPECT_EQ(std::string(text.c_str()), "Failed to greet session peer: { conn: " + Hex(c.get()) +
                                             ", status: connected (2), lan0 ip: 10.0.0.5:3074, public ip: "
                                             "192.0.2.1:50000 }");
}

TEST(SessionConnectionInfo, StatusNamesAndNumbers) {
    struct Case {
        i32 status;
        const char* piece;
    } cases[] = {{0, "status: not connected (0)"}, {1, "status: connecting (1)"},   {2, "status: connected (2)"},
                 {3, "status: disconnecting (3)"}, {4, "status: disconnected (4)"}, {7, "status: - (7)"},
                 {-1, "status: - (-1)"}};
    for (const Case& c : cases) {
        lkReference<mptest::CAnyStatusConnection> conn =
            lkMakeReference<mptest::CAnyStatusConnection>(mptest::PeerSet("10.0.0.1:1", "192.0.2.3:4"));
        // Force sets the status directly, which also allows numbers without a name such as 7 and
        // -1. Those print a dash, and the number is still shown with its sign.
        conn->Force(c.status);
        CFixedString<512> text;
        AppendConnectionInfo(text, " | ", conn.get());
        EXPECT_EQ(std::string(text.c_str()),
                  "conn: " + Hex(conn.get()) + " | " + c.piece + " | lan0 ip: n/a | public ip: 192.0.2.3:4");
    }
}

TEST(SessionConnectionInfo, NoConnectionAndNoAddressSet) {
    CFixedString<512> text("[");
    AppendConnectionInfo(text, ", ", nullptr);
    // For a null connection the text ends after "conn: n/a", with no separator and no further
    // parts.
    EXPECT_STREQ(text.c_str(), "[conn: n/a");
    lkReference<lkConnection> unknown = lkMakeReference<lkUnicastConnection>(nullptr, false);
    CFixedString<512> pending;
    AppendConnectionInfo(pending, ", ", unknown.get());
    // A missing address set affects just the two addresses; the status is still read from the
    // connection.
    EXPECT_EQ(std::string(pending.c_str()),
              "conn: " + Hex(unknown.get()) + ", status: disconnected (4), lan0 ip: n/a, public ip: n/a");
}

TEST(SessionConnectionInfo, TextObjectsCutWhatDoesNotFit) {
    lkReference<lkConnection> c = mptest::LocalConnection("10.0.0.5:3074", "192.0.2.1:50000");
    CFixedString<32> small;
    AppendConnectionInfo(small, ", ", c.get());
    EXPECT_EQ(small.Length(), 31u);
    // The digits of the pointer vary from run to run, so the expected text is built in full and
    // then cut. With twelve digits the connection part takes 21 characters, and the remaining 10
    // are ", status: ".
    EXPECT_EQ(std::string(small.c_str()), ("conn: " + Hex(c.get()) + ", status: connected").substr(0, 31));
}
