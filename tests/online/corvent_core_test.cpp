// The online core: the SDK's memory hooks on a real engine heap, the SDK's
// start and stop, the net layer's start, the device's addresses read from
// interface lists, the lobby accessors with and without a connection, the
// profile name text and the walk over a query's parameters.
#include "online/corvent_core.h"
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "tests/online/online_core_fixture.h"
#include "tests/support/lobby_session.h"
#include "tests/support/online_users.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs a CorventCore on an engine heap of its own, so a test can compare the live block count
// before and after what it does. The SDK memory state is global, so it is reset on both sides of
// each test.
class OnlineCore : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(ResetSdkMemory()); }
    void TearDown() override {
        // A test that stops early at a failed ASSERT leaves the SDK started. It has to be shut
        // down here, while the heap its blocks came from still exists and before the reset. Tests
        // that did their own shutdown skip this.
        if (lkSdkIsStarted()) core.Shutdown();
        ResetSdkMemory();
    }
    // What the heap holds now.
    size_t Live() const { return memory.heap->GetLiveAllocations(); }

    // Declared before core, so it is destroyed after it and the heap outlives whatever core still
    // refers to.
    SOnlineHeap memory;
    CorventCore core;
};

// Uses no fixture, because the case is the state before a start. With no heap stored, each
// allocating hook answers null instead of turning to the system allocator, and freeing null is
// accepted.
TEST(SdkHooks, AllocateNothingBeforeAHeapIsStored) {
    ASSERT_EQ(CorventGlobals::GetSdkHeap(), nullptr);
    EXPECT_EQ(SdkAllocate(64), nullptr);
    EXPECT_EQ(SdkReallocate(nullptr, 64), nullptr);
    EXPECT_EQ(SdkAllocateAligned(64, 64), nullptr);
    EXPECT_EQ(SdkReallocateAligned(nullptr, 64, 64), nullptr);
    SdkDeallocate(nullptr);
}

TEST_F(OnlineCore, TheSdksBlocksComeFromTheHeapItWasGiven) {
    // Later counts are compared with this number rather than with zero, so blocks the heap already
    // holds do not matter.
    const size_t before = Live();
    core.Initialise(memory.heap.get());
    EXPECT_EQ(CorventGlobals::GetSdkHeap(), memory.heap.get());
    EXPECT_TRUE(lkSdkIsStarted());
    EXPECT_EQ(lkMemory::getAllocateFunction(), &SdkAllocate);
    EXPECT_EQ(lkMemory::getDeallocateFunction(), &SdkDeallocate);
    EXPECT_EQ(lkMemory::getReallocateFunction(), &SdkReallocate);
    EXPECT_EQ(lkMemory::getAlignedAllocateFunction(), &SdkAllocateAligned);
    // The aligned free slot holds the same function as the plain one, so SdkDeallocate has to take
    // blocks from both allocate hooks.
    EXPECT_EQ(lkMemory::getAlignedDeallocateFunction(), &SdkDeallocate);
    EXPECT_EQ(lkMemory::getAlignedReallocateFunction(), &SdkReallocateAligned);

    auto* block = static_cast<char*>(lkAllocate(1000));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(memory.heap->Owns(block));
    // One SDK allocation shows up as exactly one heap block, which is what makes the counts below
    // usable as a leak check.
    EXPECT_EQ(Live(), before + 1);
    // Ten bytes are the nine characters and the terminator, so the text can be compared as a
    // string after the block has grown.
    std::memcpy(block, "sdk bytes", 10);
    // Growing from 1000 to 50000 bytes must keep the contents and leave one live block: if the
    // data moves, the old block has to be freed by the hook.
    block = static_cast<char*>(lkReallocate(block, 50000));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(memory.heap->Owns(block));
    EXPECT_STREQ(block, "sdk bytes");
    EXPECT_EQ(Live(), before + 1);
    lkDeallocate(block);
    EXPECT_EQ(Live(), before);

    // The arguments are size, then alignment. 300 is no multiple of 256, so the size need not be
    // rounded by the caller, and the result must still sit on a 256-byte boundary, also after the
    // reallocation to 9000.
    void* aligned = lkMemory::getAlignedAllocateFunction()(300, 256);
    ASSERT_NE(aligned, nullptr);
    EXPECT_TRUE(memory.heap->Owns(aligned));
    EXPECT_EQ(uptr(aligned) % 256, 0u);
    aligned = lkMemory::getAlignedReallocateFunction()(aligned, 9000, 256);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(uptr(aligned) % 256, 0u);
    lkMemory::getAlignedDeallocateFunction()(aligned);
    EXPECT_EQ(Live(), before);

    // SDK objects live there too.
    auto* lobby = new lkLobbyService();
    // A plain new of an SDK class must land in the heap as well. If the class did not route its
    // new and delete through the hooks, this ownership check would fail.
    EXPECT_TRUE(memory.heap->Owns(lobby));
    delete lobby;
    EXPECT_EQ(Live(), before);

    // The shutdown clears the hooks and the stored heap together, so SdkAllocate is back to
    // answering null as it did before the start.
    core.Shutdown();
    EXPECT_FALSE(lkSdkIsStarted());
    EXPECT_EQ(lkMemory::getAllocateFunction(), nullptr);
    EXPECT_EQ(CorventGlobals::GetSdkHeap(), nullptr);
    EXPECT_EQ(SdkAllocate(16), nullptr);
}

// The connection's objects, the net layer and the SDK's own singletons are
// gone after the shutdown: the heap holds what it held before the start.
TEST_F(OnlineCore, ShutdownEndsTheConnectionTheNetLayerAndTheSdk) {
    // Taken before Initialise, so the last comparison also covers what the start itself allocated.
    const size_t before = Live();
    core.Initialise(memory.heap.get());
    // After this query the net layer object exists although it is not running. Existence and
    // running are two separate states here, and the test checks both.
    EXPECT_EQ(CorventCore::IsNetRunning(), 0u);
    ASSERT_NE(lkNetImpl::findInstance(), nullptr);
    {
        // The configuration has its own scope, so it and anything it allocated are gone before the
        // shutdown and the final count.
        lkNetConfig config;
        config.port = 0;
        // The local addresses alone: no discovery server is asked.
        config.natDiscovery = false;
        // 2 is the answer both for the start that does the work and for the repeated one below, so
        // the result alone does not tell a caller which of the two happened.
        EXPECT_EQ(CorventCore::StartNet(config), 2);
        EXPECT_EQ(CorventCore::IsNetRunning(), 1u);
        // A started layer does not start again.
        EXPECT_EQ(CorventCore::StartNet(config), 2);
    }
    // Ownership passes to the globals with the raw pointer: the test deletes neither this object
    // nor the authenticator below. The lobby was never connected, yet GetLobbyService returns it,
    // so the accessor goes by the object's existence and not by its connection.
    CorventGlobals::SetLobby(new lkLobbyService());
    CorventGlobals::SetAuthenticator(new lkAuthGameCenter(7, lkEnvironmentString("a.invalid", "", ""), 1));
    EXPECT_NE(GetLobbyService(), nullptr);
    EXPECT_NE(GetAuthTicket(), nullptr);
    EXPECT_GT(Live(), before);

    // For the count to come back to its first value, the lobby, the authenticator, the net layer
    // and the SDK's own objects must all be freed while the hooks still lead to the heap. Clearing
    // the hooks earlier would leave those blocks behind.
    core.Shutdown();
    EXPECT_EQ(CorventGlobals::GetLobby(), nullptr);
    EXPECT_EQ(CorventGlobals::GetAuthenticator(), nullptr);
    EXPECT_EQ(lkNetImpl::findInstance(), nullptr);
    EXPECT_FALSE(lkSdkIsStarted());
    EXPECT_EQ(Live(), before);
}

// The shutdown has to look for a net layer without creating one. The check uses findInstance for
// the same reason: it answers null instead of making the object it is asked about.
TEST_F(OnlineCore, AShutdownWithoutANetLayerMakesNone) {
    const size_t before = Live();
    core.Initialise(memory.heap.get());
    core.Shutdown();
    EXPECT_EQ(lkNetImpl::findInstance(), nullptr);
    EXPECT_EQ(Live(), before);
}

// The accessors create nothing without a lobby service.
TEST_F(OnlineCore, WithoutAConnectionEveryAccessorAnswersNull) {
    core.Initialise(memory.heap.get());
    // Taken after Initialise, unlike in the tests above, because only the accessors are measured
    // here and not the start.
    const size_t before = Live();
    EXPECT_EQ(GetLobbyService(), nullptr);
    EXPECT_EQ(GetFriendsService(), nullptr);
    EXPECT_EQ(GetPublisherVariablesService(), nullptr);
    EXPECT_EQ(GetMatchMakingService("ranked"), nullptr);
    EXPECT_EQ(GetMatchMakingService(nullptr), nullptr);
    EXPECT_EQ(GetStorageService(), nullptr);
    EXPECT_EQ(GetPushNotificationsService(), nullptr);
    EXPECT_EQ(GetMailService(), nullptr);
    EXPECT_EQ(GetUtilitiesService(), nullptr);
    EXPECT_EQ(GetAuthTicket(), nullptr);
    EXPECT_EQ(Live(), before);
}

// The SDK on the system allocator, a lobby service connected to the test
// lobby server.
class ConnectedLobby : public ::testing::Test {
protected:
    // The lobby is handed to the globals before the connection is tried. If Connect fails, the
    // test body is skipped but TearDown still runs, and it finds the lobby there to delete.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ResetSdkMemory());
        auto* lobby = new lkLobbyService();
        CorventGlobals::SetLobby(lobby);
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(*lobby, server));
    }
    // Runs before the server member is destroyed, so the client side closes while its peer still
    // exists.
    void TearDown() override { CorventGlobals::TearDownLobby(); }
    lobbytest::TestLobbyServer server;
};

TEST_F(ConnectedLobby, TheAccessorsReachTheLobbysClients) {
    lkLobbyService* lobby = GetLobbyService();
    ASSERT_EQ(lobby, CorventGlobals::GetLobby());
    struct Case {
        const char* name;
        // The accessors return different types. Casting each result to void pointer lets one loop
        // check them all, which works since only null and identity are tested.
        void* (*get)();
    } const cases[] = {
        {"friends", [] { return static_cast<void*>(GetFriendsService()); }},
        {"publisher variables", [] { return static_cast<void*>(GetPublisherVariablesService()); }},
        {"storage", [] { return static_cast<void*>(GetStorageService()); }},
        {"push notifications", [] { return static_cast<void*>(GetPushNotificationsService()); }},
        {"mail", [] { return static_cast<void*>(GetMailService()); }},
        {"utilities", [] { return static_cast<void*>(GetUtilitiesService()); }},
        {"matchmaking", [] { return static_cast<void*>(GetMatchMakingService("ranked")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* first = c.get();
        ASSERT_NE(first, nullptr);
        // Made once, then the same object.
        EXPECT_EQ(c.get(), first);
    }
    // The accessors hand out the lobby's own clients, so a pointer obtained here and one asked of
    // the lobby directly are the same object.
    EXPECT_EQ(GetFriendsService(), lobby->getFriends());
    EXPECT_EQ(GetMailService(), lobby->getMail());
    EXPECT_EQ(GetPushNotificationsService(), lobby->getPushNotifications());
    // Storage is asked for with an empty context name, not with null, and reaches the same client
    // as getStorage with an empty string.
    EXPECT_STREQ(GetStorageService()->getContextName(), "");
    EXPECT_EQ(GetStorageService(), lobby->getStorage(""));
    EXPECT_STREQ(GetMatchMakingService("ranked")->getContextName(), "ranked");
    // Matchmaking clients are kept per context name: asking for the same name twice gives one
    // object, two names give two.
    EXPECT_NE(GetMatchMakingService("casual"), GetMatchMakingService("ranked"));
    // A null name is refused even with a connected lobby, where any accessor with a proper name
    // would answer.
    EXPECT_EQ(GetMatchMakingService(nullptr), nullptr);
    // No authenticator: no ticket.
    EXPECT_EQ(GetAuthTicket(), nullptr);
}

// One call ends both objects, and the server sees its peer close. The accessors answer null
// afterwards instead of returning the deleted pointers, and a repeated teardown is allowed.
TEST_F(ConnectedLobby, TheTeardownDeletesTheLobbyAndTheAuthenticator) {
    CorventGlobals::SetAuthenticator(new lkAuthGameCenter(7, lkEnvironmentString("a.invalid", "", ""), 1));
    ASSERT_NE(GetFriendsService(), nullptr);
    CorventGlobals::TearDownLobby();
    EXPECT_EQ(GetLobbyService(), nullptr);
    EXPECT_EQ(GetFriendsService(), nullptr);
    EXPECT_EQ(GetAuthTicket(), nullptr);
    EXPECT_TRUE(server.peerClosed());
    // Nothing left to tear down.
    CorventGlobals::TearDownLobby();
}

// An interface list of the test's own, handed over through the seam.
struct SInterfaces {
    struct Entry {
        std::string name;
        u32 family;
        std::string text;  // the address, empty for none
    };
    std::vector<Entry> entries;
    // Any value other than 0 is returned by Query before a single entry is handed over.
    i32 failure = 0;

    // Calls add once for each entry and returns 0 at the end. The entry is a local and its name
    // points into the list's own string, so a receiver that keeps anything has to copy it during
    // the call.
    static i32 Query(void* context, void (*add)(void*, const SNetInterfaceEntry&), void* sink) {
        const auto* self = static_cast<const SInterfaces*>(context);
        if (self->failure) return self->failure;
        for (const Entry& e : self->entries) {
            SNetInterfaceEntry entry;
            entry.name = e.name.c_str();
            entry.family = e.family;
            // inet_pton writes 4 bytes for IPv4 and 16 for IPv6, in network order. For another
            // family no address is written, but the entry is still passed on, so that the receiver
            // has to do the skipping.
            if (e.family == SNetInterfaceEntry::kFamilyIPv4) {
                EXPECT_EQ(inet_pton(AF_INET, e.text.c_str(), entry.bytes), 1);
            } else if (e.family == SNetInterfaceEntry::kFamilyIPv6) {
                EXPECT_EQ(inet_pton(AF_INET6, e.text.c_str(), entry.bytes), 1);
            }
            add(sink, entry);
        }
        return 0;
    }
};

// Keeps the query installed for one scope and puts back null at its end. The list is held by
// address, so it must be declared before this object. Casting the const away is harmless here
// because Query only reads the list.
class InstalledInterfaces {
public:
    explicit InstalledInterfaces(const SInterfaces& list) { SetNetInterfaceQuery(&SInterfaces::Query, const_cast<SInterfaces*>(&list)); }
    ~InstalledInterfaces() { SetNetInterfaceQuery(nullptr, nullptr); }
};

std::vector<std::string> Texts(const lkNetConfig& config) {
    std::vector<std::string> out;
    for (const lkInetAddr& a : config.localAddrs) {
        char text[64] = {};
        a.toString(text, sizeof text);
        out.push_back(std::string(a.getFamily() == LK_AF_INET6 ? "6:" : "4:") + text);
    }
    return out;
}

constexpr u32 kV4 = SNetInterfaceEntry::kFamilyIPv4;
constexpr u32 kV6 = SNetInterfaceEntry::kFamilyIPv6;

TEST(LocalAddresses, TheInterfaceListBecomesTheLocalAddresses) {
    ASSERT_NO_FATAL_FAILURE(ResetSdkMemory());
    struct Case {
        const char* name;
        std::vector<SInterfaces::Entry> list;
        std::vector<std::string> added;
        i32 result;
    } const cases[] = {
        {"loopback and link-local IPv4 are left out",
         {{"lo0", kV4, "127.0.0.1"}, {"en1", kV4, "169.254.3.4"}, {"en0", kV4, "192.168.1.20"}, {"en0", kV6, "fe80::1"}},
         {"4:192.168.1.20", "6:fe80::1"},
         1},
        {"IPv6 alone, link-local and loopback included",
         {{"lo0", kV6, "::1"}, {"en0", kV6, "fe80::1"}, {"en0", kV6, "2001:db8::5"}},
         {"6:::1", "6:fe80::1", "6:2001:db8::5"},
         0},
        {"an interface named lo... carries no usable IPv4",
         {{"lo5", kV4, "10.0.0.2"}, {"loop", kV4, "10.0.0.3"}},
         {},
         0},
        {"127. anywhere is loopback", {{"en0", kV4, "127.3.0.1"}, {"en2", kV4, "10.1.2.3"}}, {"4:10.1.2.3"}, 1},
        {"no address and other families are skipped",
         {{"en0", 0, ""}, {"p2p0", 17, ""}, {"en0", kV4, "10.0.0.9"}},
         {"4:10.0.0.9"},
         1},
        {"an empty list", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SInterfaces list;
        list.entries = c.list;
        // Declared after the list and inside the loop, so each case's query is removed before its
        // list is destroyed.
        InstalledInterfaces installed(list);
        lkNetConfig config;
        // The flag is the filler's to set either way.
        config.natDiscovery = c.result == 0;
        EXPECT_EQ(CorventCore::FillLocalAddresses(config), c.result);
        EXPECT_EQ(Texts(config), c.added);
        // The flag began with the opposite value: for a result of 0 it starts true and has to come
        // back false. A filler that left it alone would fail in every case.
        EXPECT_EQ(config.natDiscovery, c.result == 1);
    }
}

// A failed read is told apart from an empty list: -1 here, 0 there. On failure neither the address
// already present nor the flag may change, while an empty list does write the flag.
TEST(LocalAddresses, AListThatCannotBeReadChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(ResetSdkMemory());
    SInterfaces list;
    list.failure = -1;
    // This address would be accepted if it were delivered, so its absence from the result shows
    // that the failure came first.
    list.entries = {{"en0", kV4, "10.0.0.2"}};
    InstalledInterfaces installed(list);
    lkNetConfig config;
    config.localAddrs.append(lkInetAddr("10.9.9.9"));
    config.natDiscovery = true;
    EXPECT_EQ(CorventCore::FillLocalAddresses(config), -1);
    EXPECT_EQ(Texts(config), std::vector<std::string>{"4:10.9.9.9"});
    EXPECT_TRUE(config.natDiscovery);
}

TEST(LocalAddresses, AppendsAfterWhatTheConfigurationHoldsGrowingByDoubling) {
    ASSERT_NO_FATAL_FAILURE(ResetSdkMemory());
    SInterfaces list;
    for (int i = 1; i <= 5; ++i) list.entries.push_back({"en" + std::to_string(i), kV4, "10.0.0." + std::to_string(i)});
    InstalledInterfaces installed(list);
    lkNetConfig config;
    ASSERT_EQ(config.localAddrs.getCapacity(), 0u);
    EXPECT_EQ(CorventCore::FillLocalAddresses(config), 1);
    EXPECT_EQ(config.localAddrs.getSize(), 5u);
    // 1, 2, 4, then 8.
    EXPECT_EQ(config.localAddrs.getCapacity(), 8u);
    EXPECT_EQ(CorventCore::FillLocalAddresses(config), 1);
    EXPECT_EQ(config.localAddrs.getSize(), 10u);
    EXPECT_EQ(Texts(config)[5], "4:10.0.0.1");
    EXPECT_EQ(config.localAddrs.getCapacity(), 16u);
}

// The machine's own list, read the same way here.
TEST(LocalAddresses, TheMachinesListIsFollowed) {
    ASSERT_NO_FATAL_FAILURE(ResetSdkMemory());
    // Built with the same rules the filler is expected to follow. With no query installed the
    // filler reads the machine itself, so the two reads agree only if the interfaces do not change
    // in between.
    std::vector<std::string> expected;
    bool ipv4 = false;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs reports interfaces without an address with a null pointer here, which must be
        // skipped before the family is read.
        if (!a->ifa_addr) continue;
        char text[64] = {};
        // IPv6 is taken before any filter, so loopback and link-local addresses of that family
        // stay in the list.
        if (a->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
            expected.push_back(std::string("6:") + text);
        } else if (a->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            const std::string t = text;
            // rfind with position 0 tests for a prefix. An IPv4 address is dropped for a name
            // beginning with "lo", for 169.254 or for 127., and dropped addresses do not set the
            // ipv4 flag.
            if (std::strncmp(a->ifa_name, "lo", 2) == 0 || t.rfind("169.254", 0) == 0 || t.rfind("127.", 0) == 0) continue;
            expected.push_back("4:" + t);
            ipv4 = true;
        }
    }
    freeifaddrs(list);
    lkNetConfig config;
    EXPECT_EQ(CorventCore::FillLocalAddresses(config), ipv4 ? 1 : 0);
    EXPECT_EQ(Texts(config), expected);
    EXPECT_EQ(config.natDiscovery, ipv4);
}

// GetUserNameText answers 1 with the profile's name and 0 with "UNKNOWN". The caller gets a
// printable text in both cases.
TEST(UserNameText, TheProfilesNameOrUnknown) {
    SOnlineUsers users;
    ASSERT_NO_FATAL_FAILURE(users.StartProfiles());
    users.profiles->Initialise(nullptr);
    PodArray<u32> handles;
    users.profiles->GetActiveUsers(handles);
    ASSERT_EQ(handles.Count(), 1u);
    const u32 handle = handles[0];

    // Starts with text in it, to show that the name replaces the contents and is not appended.
    CFixedString<64> name("left over");
    EXPECT_EQ(GetUserNameText(users.profiles->GetUser(handle), name), 1u);
    EXPECT_STREQ(name.c_str(), SOnlineUsers::kDeviceName);
    // Cut to the string's capacity.
    CFixedString<5> shortName;
    EXPECT_EQ(GetUserNameText(users.profiles->GetUser(handle), shortName), 1u);
    // The capacity of 5 includes the terminator, so four characters fit. A name that had to be cut
    // still counts as found.
    EXPECT_STREQ(shortName.c_str(), std::string(SOnlineUsers::kDeviceName).substr(0, 4).c_str());

    const CUserProfileRegistry::SProfileEntry placeholder;
    EXPECT_EQ(GetUserNameText(placeholder, name), 0u);
    EXPECT_STREQ(name.c_str(), "UNKNOWN");

    // A handle that signed out is stale: the placeholder.
    users.profiles->Shutdown();
    // Looking up a handle after its user has gone is allowed: it gives an entry whose handle is
    // kInvalid, which the name function treats like the default-made entry above.
    EXPECT_EQ(users.profiles->GetUser(handle).handle, CUserProfileRegistry::kInvalid);
    EXPECT_EQ(GetUserNameText(users.profiles->GetUser(handle), name), 0u);
    EXPECT_STREQ(name.c_str(), "UNKNOWN");
    users.StopOnlineUsers();
}

// The count is 0 with no registry installed, 0 with one that is not yet initialised, 1 after
// Initialise signs the device's user in, and 0 again after its shutdown.
TEST(SignedInUsers, CountsTheInstalledRegistrysUsers) {
    EXPECT_EQ(CountSignedInUsers(), 0u);
    SOnlineUsers users;
    ASSERT_NO_FATAL_FAILURE(users.StartProfiles());
    EXPECT_EQ(CountSignedInUsers(), 0u);
    users.profiles->Initialise(nullptr);
    EXPECT_EQ(CountSignedInUsers(), 1u);
    users.profiles->Shutdown();
    EXPECT_EQ(CountSignedInUsers(), 0u);
    users.StopOnlineUsers();
    EXPECT_EQ(CountSignedInUsers(), 0u);
}

struct SParameters {
    std::vector<std::pair<std::string, std::string>> seen;
    u32 answer = 1;
    // The context is the object's address carried as an integer. Name and value are copied into
    // strings, so the record does not depend on how long the pointers stay valid. The return value
    // tells the walk whether to go on.
    static u32 Record(uptr context, const char* name, const char* value) {
        auto* self = reinterpret_cast<SParameters*>(context);
        self->seen.emplace_back(name, value);
        return self->answer;
    }
};

// The walk reports a segment only if it contains "=". From "a=1&&b=&=3&c&d=4" the empty segment
// and "c" are passed over, while "b=" gives an empty value and "=3" an empty name, which leaves
// four pairs. Only the answer 1 continues; with 0 or 2 the first pair is still recorded, since the
// walk learns the answer from that call.
TEST(QueryParameters, EachNameAndValueOfTheQueryInOrder) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Seven characters over the limit of 63, used as both name and value to show that each is cut
    // on its own.
    const std::string longName(70, 'n');
    struct Case {
        const char* name;
        std::string text;
        u32 answer;
        Pairs seen;
    } const cases[] = {
        {"empty and nameless segments", "http://h/p?a=1&&b=&=3&c&d=4", 1, {{"a", "1"}, {"b", ""}, {"", "3"}, {"d", "4"}}},
        {"no query", "http://h/p", 1, {}},
        {"nothing at all", "", 1, {}},
        {"a stop after the first", "http://h/p?a=1&b=2", 0, {{"a", "1"}}},
        {"any answer but 1 stops", "?a=1&b=2", 2, {{"a", "1"}}},
        {"the first = splits, the first ? starts", "x?e=x=y?z&f=", 1, {{"e", "x=y?z"}, {"f", ""}}},
        {"cut to 63 characters", "?" + longName + "=" + longName, 1, {{longName.substr(0, 63), longName.substr(0, 63)}}},
        {"an empty query", "http://h/p?", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SParameters parameters;
        parameters.answer = c.answer;
        CHeapString text(c.text.c_str());
        ForEachQueryParameter(text, reinterpret_cast<uptr>(&parameters), &SParameters::Record);
        EXPECT_EQ(parameters.seen, c.seen);
    }
}

}  // namespace
