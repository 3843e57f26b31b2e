// User groups: every request byte for byte against the test lobby server,
// and member counts and group lists read back from replies.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/services/lk_user_groups.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using servicetest::Head;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

// A tag byte of 5, then two little-endian bytes: -2 becomes 0xFFFE and goes out as 05 FE FF.
Wire I16(int16_t value) { return Wire().raw({5}).le(uint16_t(value), 2); }
// The array form: 100 plus the element tag, the total length as a typed
// UInt32, the count bare, then the elements without tags.
Wire GroupArray(const std::vector<uint64_t>& ids, uint8_t tag = 110) {
    // Three ids give a length of 24 and a count of 3. The tag changes only the first byte: with
    // 108 the elements are still written eight bytes wide, so a reader has to refuse the array by
    // its tag.
    Wire w;
    w.raw({tag}).u32(uint32_t(ids.size() * 8)).le(ids.size(), 4);
    for (uint64_t id : ids) w.le(id, 8);
    return w;
}
// One user's record as replies carry it; several are appended back to back for a reply about
// several users.
Wire ListWire(uint64_t user, const std::vector<uint64_t>& ids) { return Wire().u64(user).append(GroupArray(ids)); }

TEST(UserGroupRecords, AMemberCountIsOneUInt64) {
    lkUserGroupNumMembers members;
    lkReference<lkByteBuffer> buffer = Frame(Wire().u64(123456789012ull));
    ASSERT_TRUE(members.deserialize(*buffer));
    EXPECT_EQ(members.m_numMembers, 123456789012ull);
    // The value would fit, but its type tag is UInt32, and the read must fail on that instead of
    // widening it.
    buffer = Frame(Wire().u32(5));
    EXPECT_FALSE(members.deserialize(*buffer));
}

TEST(UserGroupRecords, AListReadsTheUserAndItsGroupIds) {
    std::vector<uint64_t> forty(40);
    // Ids run from 1000 to 1039, so a list capped at 32 must end with 1031.
    for (size_t i = 0; i < forty.size(); ++i) forty[i] = 1000 + i;
    struct Case {
        const char* name;
        Wire wire;
        bool ok;
        std::vector<uint64_t> kept;
    };
    const Case cases[] = {
        {"three groups", ListWire(7, {11, 12, 13}), true, {11, 12, 13}},
        {"no groups", ListWire(7, {}), true, {}},
        {"over 32 keeps the first 32",
         ListWire(7, forty), true, std::vector<uint64_t>(forty.begin(), forty.begin() + 32)},
        {"an array of UInt32 elements fails", Wire().u64(7).append(GroupArray({11}, 108)), false, {}},
        {"a list cut short keeps what was read", Wire().u64(7).raw({110}).u32(24).le(3, 4).le(11, 8).le(12, 8),
         false, {11, 12}},
        {"no user id fails", Wire().append(GroupArray({11})), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkUserGroupList list;
        // A UInt32 after the list shows the buffer is back to typed values.
        lkReference<lkByteBuffer> buffer = Frame(Wire(c.wire).u32(0xABCD));
        ASSERT_EQ(list.deserialize(*buffer), c.ok);
        // Checked for the failing cases too: a read that breaks off inside the untagged elements
        // must still switch type checking back on.
        EXPECT_TRUE(buffer->isTypeChecked());
        EXPECT_EQ(list.m_groupCount, c.kept.size());
        for (size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(list.m_groupIds[i], c.kept[i]) << i;
        // Slots past the count must read zero, in a list cut short as well as in a full read.
        for (size_t i = c.kept.size(); i < lkUserGroupList::kMaxGroups; ++i) EXPECT_EQ(list.m_groupIds[i], 0u) << i;
        if (!c.ok) continue;
        EXPECT_EQ(list.m_userId, 7u);
        uint32_t after = 0;
        EXPECT_TRUE(buffer->readUInt32(after));
        // In the case of forty ids this also proves that the eight dropped ones were read past,
        // since otherwise their bytes would be taken for this value.
        EXPECT_EQ(after, 0xABCDu);
    }
}

class UserGroups : public servicetest::Connected {
protected:
    void SetUp() override {
        // The base SetUp has to run first, as the service asked for the groups object on the next
        // line belongs to the connected fixture.
        servicetest::Connected::SetUp();
        groups = service.getUserGroups();
        ASSERT_NE(groups, nullptr);
    }
    lkUserGroups* groups = nullptr;
};

TEST_F(UserGroups, EveryOperationSendsItsArguments) {
    lkUserGroupNumMembers members;
    lkUserGroupList lists[3];
    const uint64_t users[] = {501, 502, 503};
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Wire expected;
        uint32_t capacity;
    };
    // The capacity is the number of result records a task can take: 0 for an add, which returns
    // nothing, 1 for a count, and one per user for the lists. The negative value in the second
    // case checks that the sign survives the 16-bit encoding.
    const Case cases[] = {
        {"add a user to a group", [&](lkReference<lkRemoteTask>& t) { groups->addUserToGroup(t, 90, 501, 1); },
         Wire().u64(90).u64(501).append(I16(1)), 0},
        {"count a group's members", [&](lkReference<lkRemoteTask>& t) { groups->getNumMembers(t, 91, -2, &members); },
         Wire().u64(91).append(I16(-2)), 1},
        {"the groups of three users: the value, 32, then the ids",
         [&](lkReference<lkRemoteTask>& t) { groups->getUserGroups(t, users, 3, 0, lists); },
         Wire().u64(0).u32(32).u64(501).u64(502).u64(503), 3},
    };
    // Matched to the cases by index, so both arrays must keep the same order and length.
    const uint8_t taskIds[] = {3, 7, 11};
    for (size_t i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        EXPECT_EQ(NextRequest(), Request(Head(65, taskIds[i]), c.expected));
        EXPECT_EQ(task->getCapacity(), c.capacity);
        // No reply is given here, so the task is still pending and is cancelled before the next
        // case sends its own.
        task->cancel();
    }
}

TEST_F(UserGroups, RepliesFillTheCountAndTheLists) {
    lkUserGroupNumMembers members;
    lkReference<lkRemoteTask> task;
    groups->getNumMembers(task, 91, 0, &members);
    NextRequest();
    Answer(1, Wire().u64(4096));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(members.m_numMembers, 4096u);

    lkUserGroupList lists[2];
    const uint64_t users[] = {501, 502};
    groups->getUserGroups(task, users, 2, 0, lists);
    NextRequest();
    // Two records in one reply land in lists[0] and lists[1] in the order they arrive.
    Answer(2, ListWire(501, {1, 2}).append(ListWire(502, {3})));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(lists[0].m_userId, 501u);
    EXPECT_EQ(lists[0].m_groupCount, 2u);
    EXPECT_EQ(lists[1].m_userId, 502u);
    EXPECT_EQ(lists[1].m_groupIds[0], 3u);

    groups->getUserGroups(task, users, 1, 0, lists);
    NextRequest();
    // The reply itself arrives, but its array has the wrong element tag, so the record cannot be
    // read and the task ends as failed rather than done.
    Answer(1, Wire().u64(501).append(GroupArray({1}, 108)));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
}

TEST_F(UserGroups, UsersGivenAsNullAreRefusedWithoutSending) {
    lkUserGroupList lists[1];
    lkReference<lkRemoteTask> task;
    groups->getUserGroups(task, nullptr, 1, 0, lists);
    ASSERT_TRUE(task);
    // A task is still handed back, but it stays empty because nothing was started.
    EXPECT_EQ(task->getStatus(), LK_EMPTY);
    EXPECT_TRUE(Quiet());
}

TEST(UserGroupsOffline, WithoutATaskManagerNoTaskIsMade) {
    lkUserGroups groups(nullptr);
    // Starts with a real task so that the final check proves the call cleared the reference, not
    // merely that it was never set.
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
    groups.addUserToGroup(task, 1, 2, 1);
    EXPECT_FALSE(task);
}

}  // namespace
