// Address handles and their list: one handle per peer endpoint, resolution
// and closing, printing, and the array rules the list relies on.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/transport/lk_addr_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using HandleRef = lkReference<lkAddrHandle>;
using SetRef = lkReference<lkCommonAddr>;

// Checks that the list hands out one shared handle per peer endpoint, meaning an address set
// together with a security id, and what happens to handles as they are resolved, closed, printed
// and removed. Tests build address sets, ask the list for handles and then watch status, identity
// and reference counts. Handles are reference counted and shared between the list and its callers,
// so one can be removed from the list, or outlive it, and still be read. A null address set has
// rules of its own: it is not found by a lookup, yet its handles compare equal to each other.
SetRef MakeSet(const char* publicAddr) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr("192.168.0.2:3074"));
    return SetRef(new lkCommonAddr(locals, lkAddr(publicAddr), LK_NAT_OPEN));
}

// A set that reads back as the local peer's own.
SetRef MakeLoopbackSet() {
    // Reading a set back with the same set given as the local one is what marks it as loopback.
    // The checks are EXPECT because the ASSERT forms cannot be used in a function that returns a
    // value.
    const SetRef local = MakeSet("203.0.113.1:3074");
    uint8_t bytes[lkCommonAddr::kSerializedSize];
    EXPECT_TRUE(local->serializeBytes(bytes));
    SetRef set(new lkCommonAddr());
    EXPECT_TRUE(set->deserializeBytes(local, bytes));
    EXPECT_TRUE(set->isLoopback());
    return set;
}

// Ids differ in their first byte only, so Id(1) and Id(2) are different peers behind the same
// address set.
lkSecurityId Id(uint8_t first) {
    uint8_t raw[8] = {first, 0, 0, 0, 0, 0, 0, 1};
    return lkSecurityId(raw);
}

// Returns the text and the reported length joined by a bar, so that one comparison covers both.
// The buffer has one byte more than toString is told of, and that byte must stay 'X'. The size
// must be at least 1, since the text is read up to its terminator; the case without room calls
// toString directly.
std::string Print(const HandleRef& handle, uint32_t size = 64) {
    std::vector<char> buffer(size + 1, 'X');
    const uint32_t length = lkAddrHandle::toString(handle, buffer.data(), size);
    EXPECT_EQ(buffer[size], 'X') << "wrote past the size";
    return std::string(buffer.data()) + "|" + std::to_string(length);
}

TEST(SdkAddrHandle, NewHandleIsUnresolvedAndResolvesOnce) {
    lkAddrHandleList list;
    const SetRef set = MakeSet("203.0.113.7:3074");
    HandleRef handle;
    ASSERT_TRUE(list.getAddrHandle(set, Id(1), handle));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->getStatus(), LK_ADDR_NOT_RESOLVED);
    EXPECT_EQ(handle->getRealAddr(), lkAddr());
    EXPECT_EQ(handle->getReferenceCount(), 2u) << "the list's and ours";

    // Setting the address also moves the status to resolved, with no separate setStatus call.
    handle->setRealAddr(lkAddr("198.51.100.4:5000"));
    EXPECT_EQ(handle->getStatus(), LK_ADDR_RESOLVED);
    EXPECT_EQ(handle->getRealAddr(), lkAddr("198.51.100.4:5000"));
    handle->setStatus(LK_ADDR_CLOSED);
    handle->setRealAddr(lkAddr("198.51.100.4:5001"));
    EXPECT_EQ(handle->getStatus(), LK_ADDR_RESOLVED) << "a new address reopens a closed handle";
}

TEST(SdkAddrHandle, ToStringOfTheFixedTexts) {
    lkAddrHandleList list;
    HandleRef loopback, plain, noSet;
    list.getAddrHandle(MakeLoopbackSet(), Id(1), loopback);
    list.getAddrHandle(MakeSet("203.0.113.7:3074"), Id(1), plain);
    list.getAddrHandle(nullptr, Id(1), noSet);
    struct Case {
        const char* name;
        HandleRef handle;
        uint32_t size;
        std::string printed;
    };
    // The length reported is that of the full text even when it is cut, as with snprintf. "Null
    // addr handle ref" has 20 characters: 21 bytes hold it with its terminator, 8 bytes keep 7
    // characters, and 1 byte holds the terminator alone.
    const Case cases[] = {
        {"null, 8 bytes", nullptr, 8, "Null ad|20"},
        {"null, room", nullptr, 64, "Null addr handle ref|20"},
        {"null, exact room", nullptr, 21, "Null addr handle ref|20"},
        {"null, 1 byte", nullptr, 1, "|20"},
        {"loopback", loopback, 64, "loopback|8"},
        {"not loopback", plain, 64, "not resolved|12"},
        {"not loopback, cut", plain, 4, "not|12"},
        {"no address set", noSet, 64, "not resolved|12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Print(c.handle, c.size), c.printed);
    }
}

TEST(SdkAddrHandle, ToStringWithoutRoomWritesNothing) {
    char buffer[4] = {'A', 'B', 'C', 'D'};
    // A null buffer or a size of 0 still returns the length, so a caller can ask for the size
    // first. Not even a terminator is written, which the unchanged four bytes show.
    EXPECT_EQ(lkAddrHandle::toString(nullptr, nullptr, 16), 20u);
    EXPECT_EQ(lkAddrHandle::toString(nullptr, buffer, 0), 20u);
    EXPECT_EQ(std::memcmp(buffer, "ABCD", 4), 0);
    lkAddrHandleList list;
    HandleRef handle;
    list.getAddrHandle(MakeSet("203.0.113.7:3074"), Id(1), handle);
    EXPECT_EQ(lkAddrHandle::toString(handle, buffer, 0), 12u);
    EXPECT_EQ(std::memcmp(buffer, "ABCD", 4), 0);
}

TEST(SdkAddrHandle, ToStringOfResolvedHandlesPrintsTheAddress) {
    lkAddrHandleList list;
    HandleRef v4, v6, loopback;
    list.getAddrHandle(MakeSet("203.0.113.7:3074"), Id(1), v4);
    list.getAddrHandle(MakeSet("203.0.113.8:3074"), Id(1), v6);
    list.getAddrHandle(MakeLoopbackSet(), Id(2), loopback);
    v4->setRealAddr(lkAddr("198.51.100.4:5000"));
    v6->setRealAddr(lkAddr("[2001:db8::7]:3074"));
    loopback->setRealAddr(lkAddr("127.0.0.1:3074"));
    EXPECT_EQ(Print(v4), "198.51.100.4:5000|17");
    EXPECT_EQ(Print(v6), "[2001:db8::7]:3074|18");
    // The address takes precedence over the fixed text: the same kind of handle prints "loopback"
    // only while it is unresolved.
    EXPECT_EQ(Print(loopback), "127.0.0.1:3074|14") << "a resolved loopback handle prints its address";
    // Six bytes hold five characters and the terminator, while the length stays 17.
    EXPECT_EQ(Print(v4, 6), "198.5|17");
}

TEST(SdkAddrHandleList, OneHandlePerEndpoint) {
    lkAddrHandleList list;
    const SetRef set = MakeSet("203.0.113.7:3074");
    // A separate object with the same address: handles are matched by the set's content, not by
    // its pointer.
    const SetRef sameHash = MakeSet("203.0.113.7:3074");
    HandleRef first, second, otherId, found;
    ASSERT_TRUE(list.getAddrHandle(set, Id(1), first));
    ASSERT_TRUE(list.getAddrHandle(sameHash, Id(1), second));
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(list.getHandles().getSize(), 1u);

    // The same set with another id is another endpoint, so the list grows to two.
    ASSERT_TRUE(list.getAddrHandle(set, Id(2), otherId));
    EXPECT_NE(otherId.get(), first.get());
    EXPECT_EQ(list.getHandles().getSize(), 2u);

    EXPECT_TRUE(list.findAddrHandle(set, Id(2), found));
    EXPECT_EQ(found.get(), otherId.get());
    // The output starts out holding a handle, so that a failed lookup which cleared or replaced it
    // would be noticed.
    HandleRef untouched = first;
    EXPECT_FALSE(list.findAddrHandle(set, Id(3), untouched));
    EXPECT_EQ(untouched.get(), first.get()) << "left as it was";
    EXPECT_FALSE(list.findAddrHandle(nullptr, Id(1), untouched));
}

TEST(SdkAddrHandleList, NullAddressSets) {
    lkAddrHandleList list;
    HandleRef a, b, c, keep, found;
    // The same null set and id asked for twice give two handles, because the lookup before
    // creation finds nothing for a null set. Each such call therefore adds an entry.
    list.getAddrHandle(nullptr, Id(1), a);
    list.getAddrHandle(nullptr, Id(1), b);
    list.getAddrHandle(nullptr, Id(2), c);
    list.getAddrHandle(MakeSet("203.0.113.7:3074"), Id(1), keep);
    EXPECT_NE(a.get(), b.get()) << "a null set is never found";
    EXPECT_EQ(list.getHandles().getSize(), 4u);
    EXPECT_FALSE(list.findAddrHandle(nullptr, Id(1), found));
    EXPECT_FALSE(found);

    // Every null-set handle has an equal endpoint, whatever its id.
    EXPECT_TRUE(list.removeAddrHandle(a));
    ASSERT_EQ(list.getHandles().getSize(), 1u);
    EXPECT_EQ(list.getHandles()[0].get(), keep.get());
    EXPECT_EQ(a->getStatus(), LK_ADDR_CLOSED);
    EXPECT_EQ(b->getStatus(), LK_ADDR_NOT_RESOLVED) << "only the given handle is closed";
}

TEST(SdkAddrHandleList, GetAddrAndSecID) {
    lkAddrHandleList list;
    const SetRef set = MakeSet("203.0.113.7:3074");
    HandleRef handle, noSet;
    list.getAddrHandle(set, Id(5), handle);
    SetRef outSet;
    lkSecurityId outId;
    ASSERT_TRUE(list.getAddrAndSecID(handle, outSet, outId));
    EXPECT_EQ(outSet.get(), set.get());
    EXPECT_EQ(outId, Id(5));

    list.getAddrHandle(nullptr, Id(6), noSet);
    // A handle without a set still succeeds: the output set is cleared, here from the one stored
    // by the call before, and the id is filled in.
    ASSERT_TRUE(list.getAddrAndSecID(noSet, outSet, outId));
    EXPECT_FALSE(outSet);
    EXPECT_EQ(outId, Id(6));

    // Filled again before the failing call, so that the check below can tell an untouched output
    // from a cleared one.
    outSet = set;
    EXPECT_FALSE(list.getAddrAndSecID(nullptr, outSet, outId));
    EXPECT_EQ(outSet.get(), set.get());
    EXPECT_EQ(outId, Id(6));

    // It reads the handle alone, listed or not.
    lkAddrHandleList other;
    EXPECT_TRUE(other.getAddrAndSecID(handle, outSet, outId));
    EXPECT_EQ(outId, Id(5));
}

TEST(SdkAddrHandleList, ArrayGrowsAndShrinksByItsRules) {
    lkAddrHandleList list;
    std::vector<HandleRef> handles(5);
    // Capacity doubles when the array is full: the third handle takes it from 2 to 4, and the
    // fifth from 4 to 8.
    const uint32_t grownCapacities[] = {1, 2, 4, 4, 8};
    for (uint32_t i = 0; i < 5; ++i) {
        const std::string addr = "203.0.113." + std::to_string(10 + i) + ":3074";
        list.getAddrHandle(MakeSet(addr.c_str()), Id(1), handles[i]);
        EXPECT_EQ(list.getHandles().getCapacity(), grownCapacities[i]) << "after " << i + 1;
    }
    // Removing from the front: size 4, 3, 2 keep 8; 1 gives 4; 0 gives 2.
    const uint32_t shrunkCapacities[] = {8, 8, 8, 4, 2};
    // The numbers follow one halving per removal, once the size is below a quarter of the
    // capacity. Size 2 of 8 is exactly a quarter and keeps 8, size 1 gives 4, and size 0 of 4
    // gives 2.
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(list.removeAddrHandle(handles[i]));
        EXPECT_EQ(list.getHandles().getSize(), 4 - i);
        EXPECT_EQ(list.getHandles().getCapacity(), shrunkCapacities[i]) << "at size " << 4 - i;
    }
}

TEST(SdkAddrHandleList, RemovalMovesTheLastHandleIntoTheHole) {
    lkAddrHandleList list;
    HandleRef a, b, c;
    list.getAddrHandle(MakeSet("203.0.113.1:1"), Id(1), a);
    list.getAddrHandle(MakeSet("203.0.113.2:1"), Id(1), b);
    list.getAddrHandle(MakeSet("203.0.113.3:1"), Id(1), c);
    // The last handle, c, takes index 0 and b keeps index 1, so removal does not preserve the
    // order and an index is not valid across it.
    EXPECT_TRUE(list.removeAddrHandle(a));
    ASSERT_EQ(list.getHandles().getSize(), 2u);
    EXPECT_EQ(list.getHandles()[0].get(), c.get());
    EXPECT_EQ(list.getHandles()[1].get(), b.get());
    EXPECT_EQ(a->getStatus(), LK_ADDR_CLOSED);
    EXPECT_EQ(a->getReferenceCount(), 1u) << "the list let go of it";
}

TEST(SdkAddrHandleList, RemovingAListedReferenceItself) {
    // The argument may be the list's own element, which removal moves.
    lkAddrHandleList list;
    HandleRef a, b;
    list.getAddrHandle(MakeSet("203.0.113.1:1"), Id(1), a);
    list.getAddrHandle(MakeSet("203.0.113.2:1"), Id(1), b);
    // Kept for comparing only. With our reference gone the list holds the last one, so the handle
    // may be destroyed by the removal and must not be read through this pointer.
    lkAddrHandle* const first = a.get();
    a.reset();
    // The argument is a reference to the very element that b is moved into. The removal has to
    // hold on to the handle before it changes the array, or it would close b instead.
    EXPECT_TRUE(list.removeAddrHandle(list.getHandles()[0]));
    ASSERT_EQ(list.getHandles().getSize(), 1u);
    EXPECT_EQ(list.getHandles()[0].get(), b.get());
    EXPECT_NE(list.getHandles()[0].get(), first);
}

TEST(SdkAddrHandleList, RemovingAnUnlistedHandleStillClosesIt) {
    lkAddrHandleList list, other;
    HandleRef listed, stranger;
    list.getAddrHandle(MakeSet("203.0.113.1:1"), Id(1), listed);
    other.getAddrHandle(MakeSet("203.0.113.2:1"), Id(1), stranger);
    // False says that nothing was taken from this list, but the handle is closed all the same. A
    // null reference also gives false, with nothing to close.
    EXPECT_FALSE(list.removeAddrHandle(stranger));
    EXPECT_EQ(stranger->getStatus(), LK_ADDR_CLOSED);
    EXPECT_EQ(list.getHandles().getSize(), 1u);
    EXPECT_FALSE(list.removeAddrHandle(nullptr));
}

TEST(SdkAddrHandleList, CloseHandlesToAnAddress) {
    lkAddrHandleList list;
    HandleRef same, otherPort, otherHost, unresolved;
    list.getAddrHandle(MakeSet("203.0.113.1:1"), Id(1), same);
    list.getAddrHandle(MakeSet("203.0.113.2:1"), Id(1), otherPort);
    list.getAddrHandle(MakeSet("203.0.113.3:1"), Id(1), otherHost);
    list.getAddrHandle(MakeSet("203.0.113.4:1"), Id(1), unresolved);
    same->setRealAddr(lkAddr("198.51.100.4:5000"));
    otherPort->setRealAddr(lkAddr("198.51.100.4:5001"));
    otherHost->setRealAddr(lkAddr("198.51.100.5:5000"));

    list.closeAddrHandlesTo(lkAddr("198.51.100.4:5000"));
    EXPECT_EQ(same->getStatus(), LK_ADDR_CLOSED);
    EXPECT_EQ(otherPort->getStatus(), LK_ADDR_RESOLVED);
    EXPECT_EQ(otherHost->getStatus(), LK_ADDR_RESOLVED);
    EXPECT_EQ(unresolved->getStatus(), LK_ADDR_NOT_RESOLVED);
    EXPECT_EQ(list.getHandles().getSize(), 4u) << "closed handles stay listed";

    // An address that no handle has changes nothing.
    list.closeAddrHandlesTo(lkAddr("192.0.2.1:1"));
    EXPECT_EQ(otherPort->getStatus(), LK_ADDR_RESOLVED);
}

TEST(SdkAddrHandle, HashAndEqualityOfHandleReferences) {
    lkAddrHandleList list;
    const SetRef set = MakeSet("203.0.113.1:1");
    HandleRef a, sameEndpoint, otherId, noSet1, noSet2;
    list.getAddrHandle(set, Id(1), a);
    // A handle built apart with an equal endpoint.
    lkAddrHandleList other;
    // The second list knows nothing of the first, so it creates a handle of its own. Equality and
    // hash must then come from the endpoint, as the pointers differ.
    other.getAddrHandle(MakeSet("203.0.113.1:1"), Id(1), sameEndpoint);
    list.getAddrHandle(set, Id(2), otherId);
    list.getAddrHandle(nullptr, Id(1), noSet1);
    list.getAddrHandle(nullptr, Id(2), noSet2);

    EXPECT_NE(a.get(), sameEndpoint.get());
    EXPECT_TRUE(addrHandlesEqual(a, sameEndpoint));
    EXPECT_EQ(hashAddrHandle(a), hashAddrHandle(sameEndpoint));
    EXPECT_EQ(hashAddrHandle(a), a->getEndpoint().getHash());
    EXPECT_FALSE(addrHandlesEqual(a, otherId));
    // Without a set the ids are ignored: Id(1) and Id(2) compare equal. The hash is 0 for such
    // handles, which keeps equal handles on equal hashes.
    EXPECT_TRUE(addrHandlesEqual(noSet1, noSet2));
    EXPECT_EQ(hashAddrHandle(noSet1), 0u);
    // A null reference equals nothing, not even another null one, although both hash to 0. Equal
    // hashes alone therefore do not mean equal handles.
    EXPECT_FALSE(addrHandlesEqual(nullptr, nullptr));
    EXPECT_FALSE(addrHandlesEqual(a, nullptr));
    EXPECT_FALSE(addrHandlesEqual(nullptr, a));
    EXPECT_EQ(hashAddrHandle(nullptr), 0u);
}

TEST(SdkAddrHandle, OutlivesItsListAndReleasesItsSet) {
    SetRef set = MakeSet("203.0.113.1:1");
    HandleRef handle;
    {
        lkAddrHandleList list;
        list.getAddrHandle(set, Id(1), handle);
        // One reference is ours and the other is held by the handle's endpoint; the list itself
        // does not add one.
        EXPECT_EQ(set->getReferenceCount(), 2u);
    }
    ASSERT_EQ(handle->getReferenceCount(), 1u);
    // Destroying the list gives up its reference but does not close the handle, unlike
    // removeAddrHandle.
    EXPECT_EQ(handle->getStatus(), LK_ADDR_NOT_RESOLVED);
    // The last reference destroys the handle, and with it the endpoint's hold on the set, leaving
    // only ours.
    handle.reset();
    EXPECT_EQ(set->getReferenceCount(), 1u);
}

}  // namespace
