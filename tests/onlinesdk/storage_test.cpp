// User file storage: every request byte for byte against the test lobby
// server, file contents read into the caller's buffer, and the two file
// descriptions read from replies.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/services/lk_storage.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using servicetest::Bool;
using servicetest::Head;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;
using Bytes = std::vector<uint8_t>;

// The name the fixture opens its storage with; Sent puts it at the front of each expected request.
constexpr char kContext[] = "saves";

// Built by hand from a raw 6 and the value in two bytes, so a 16-bit count stays distinct from the
// u32 values around it.
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
// An owner given by id alone still sends a type, as an empty string.
Wire Owner(uint64_t id, const std::string& type) { return Wire().u64(id).str(type); }
// This description carries a file id and its owner as a bare number. The context kind below has no
// file id, and its owner is an id with a type.
Wire FileInfoWire(uint32_t a, uint64_t file, uint32_t b, uint32_t c, bool visible, uint64_t owner,
                  const std::string& name) {
    return Wire().u32(a).u64(file).u32(b).u32(c).append(Bool(visible)).u64(owner).str(name);
}
// Owner supplies two values here, so a reply can be cut between the id and the type, which one of
// the tests does.
Wire ContextFileInfoWire(uint32_t a, uint32_t b, uint32_t c, bool visible, uint64_t owner, const std::string& type,
                         const std::string& name) {
    return Wire().u32(a).u32(b).u32(c).append(Bool(visible)).append(Owner(owner, type)).str(name);
}
Bytes Pattern(size_t size) {
    Bytes bytes(size);
    // The bytes run 1, 4, 7 and so on, wrapping at 256: index 85 gives 256, stored as 0. The
    // values repeat only after 256 bytes, so within the 250 used here a byte copied to the wrong
    // place shows.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 3 + 1);
    return bytes;
}

TEST(StorageRecords, FileContentsAreCutToTheBufferWhileTheSizeTellsTheWholeLength) {
    const Bytes file = Pattern(250);
    // copied is how many bytes must reach the buffer: the smaller of its capacity and the 250
    // bytes of the file.
    struct Case {
        const char* name;
        uint32_t capacity;
        bool withBuffer;
        uint32_t copied;
    };
    const Case cases[] = {
        {"a larger buffer takes it all", 300, true, 250},
        {"a 100-byte buffer takes the first 100", 100, true, 100},
        {"no buffer takes only the length", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight extra bytes stand behind the capacity, and everything starts as 0xEE. With a
        // capacity of 100 the storage is 108 bytes, and bytes 100 to 107 must still be 0xEE after
        // the read.
        Bytes storage(c.capacity + 8, 0xEE);
        lkFileData data(c.withBuffer ? storage.data() : nullptr, c.capacity);
        // The 5 behind the contents shows where the reader stands afterwards. Even when only 100
        // of the 250 bytes are copied, it must have moved past all of them.
        lkReference<lkByteBuffer> buffer = Frame(Wire().blob(file).u32(5));
        ASSERT_TRUE(data.deserialize(*buffer));
        // The size is the full length in all three cases, so a caller can ask without a buffer
        // first and then provide enough room.
        EXPECT_EQ(data.m_size, 250u);
        EXPECT_EQ(Bytes(storage.begin(), storage.begin() + c.copied), Bytes(file.begin(), file.begin() + c.copied));
        // In the first case this is byte 250, inside the 300-byte buffer: the unused rest is
        // neither cleared nor terminated.
        EXPECT_EQ(storage[c.copied], 0xEE) << "nothing past the copied part";
        EXPECT_EQ(Bytes(storage.end() - 8, storage.end()), Bytes(8, 0xEE)) << "nothing past the buffer";
        uint32_t after = 0;
        EXPECT_TRUE(buffer->readUInt32(after)) << "the reply reads on after the contents";
        EXPECT_EQ(after, 5u);
    }
    lkFileData data;
    // A plain number that happens to equal the file's length is refused, because the type on the
    // wire must be a blob.
    lkReference<lkByteBuffer> buffer = Frame(Wire().u32(250));
    EXPECT_FALSE(data.deserialize(*buffer)) << "not a blob";
}

TEST(StorageRecords, FileDescriptionsReadValueAFirstAndTheVisibilityAsABool) {
    lkFileInfo fresh;
    // A new record starts at 2, a value that a read cannot produce, as a read gives 0 or 1. It
    // marks a record that has not been filled.
    EXPECT_EQ(fresh.m_visibility, 2u);
    lkContextUserStorageFileInfo freshContext;
    EXPECT_EQ(freshContext.m_visibility, 2u);

    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible);
        lkFileInfo info;
        // The numbers 1 to 5 are all different, so two fields read in the wrong order would show.
        lkReference<lkByteBuffer> buffer = Frame(FileInfoWire(1, 2, 3, 4, visible, 5, "slot1.sav"));
        ASSERT_TRUE(info.deserialize(*buffer));
        EXPECT_EQ(info.m_valueA, 1u);
        EXPECT_EQ(info.m_fileId, 2u);
        EXPECT_EQ(info.m_valueB, 3u);
        EXPECT_EQ(info.m_valueC, 4u);
        EXPECT_EQ(info.m_visibility, visible ? 1u : 0u);
        EXPECT_EQ(info.m_ownerId, 5u);
        EXPECT_STREQ(info.m_fileName, "slot1.sav");

        lkContextUserStorageFileInfo context;
        buffer = Frame(ContextFileInfoWire(6, 7, 8, visible, 9, "psn", "slot2.sav"));
        ASSERT_TRUE(context.deserialize(*buffer));
        EXPECT_EQ(context.m_valueA, 6u);
        EXPECT_EQ(context.m_valueB, 7u);
        EXPECT_EQ(context.m_valueC, 8u);
        EXPECT_EQ(context.m_visibility, visible ? 1u : 0u);
        // Compared as a whole, so both the id and the type must have been read.
        EXPECT_EQ(context.m_owner, lkUserAccountID(9, "psn"));
        EXPECT_STREQ(context.m_fileName, "slot2.sav");
    }
}

TEST(StorageRecords, AFailedReadBeforeOrAtTheVisibilityLeavesItZero) {
    struct Case {
        const char* name;
        Wire wire;
        uint32_t visibility;
    };
    // Visibility is 2 in a new record but 0 after the first two failures, so the read resets it
    // before a value arrives. In the third case the bool was already taken, and the 1 stays
    // although the record as a whole fails.
    const Case cases[] = {
        {"cut before the visibility", Wire().u32(1).u64(2), 0},
        {"the visibility is not a bool", Wire().u32(1).u64(2).u32(3).u32(4).u32(1), 0},
        {"cut after the visibility", Wire().u32(1).u64(2).u32(3).u32(4).append(Bool(true)), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkFileInfo info;
        lkReference<lkByteBuffer> buffer = Frame(c.wire);
        EXPECT_FALSE(info.deserialize(*buffer));
        EXPECT_EQ(info.m_visibility, c.visibility);
    }
    lkContextUserStorageFileInfo context;
    lkReference<lkByteBuffer> buffer = Frame(Wire().u32(1));
    // The second kind of description keeps the same rule: cut after its first value, its
    // visibility goes from 2 to 0.
    EXPECT_FALSE(context.deserialize(*buffer));
    EXPECT_EQ(context.m_visibility, 0u);
    // An owner cut short fails the description.
    buffer = Frame(Wire().u32(1).u32(2).u32(3).append(Bool(true)).u64(4));
    EXPECT_FALSE(context.deserialize(*buffer));
    // Visibility comes before the owner on the wire, so it has been read by the time the missing
    // owner type fails the record.
    EXPECT_EQ(context.m_visibility, 1u);
}

TEST(StorageRecords, ALongFileNameKeeps127Characters) {
    lkFileInfo info;
    lkReference<lkByteBuffer> buffer = Frame(FileInfoWire(1, 2, 3, 4, true, 5, std::string(200, 'f')));
    ASSERT_TRUE(info.deserialize(*buffer));
    // Of the 200 characters 127 are kept, and the read still succeeds: a long name is cut, not
    // refused.
    EXPECT_EQ(std::string(info.m_fileName), std::string(127, 'f'));
}

class Storage : public servicetest::Connected {
protected:
    void SetUp() override {
        // The service must be connected before a storage can be asked for.
        servicetest::Connected::SetUp();
        storage = service.getStorage(kContext);
        ASSERT_NE(storage, nullptr);
    }
    // Gives the bytes of a whole request: the head with 10 and the task number, the context name,
    // then the arguments of the operation.
    Bytes Sent(uint8_t task, const Wire& arguments) {
        return Request(Head(10, task), Wire().str(kContext).append(arguments));
    }
    // Comes from the service, and the fixture does not delete it.
    lkStorage* storage = nullptr;
};

TEST_F(Storage, EveryOperationSendsTheContextNameThenItsArguments) {
    const lkUserAccountID owner(42, "psn");
    const lkUserAccountID plainOwner(43);
    const Wire ownerWire = Owner(42, "psn");
    const uint8_t contents[] = {1, 2, 3};
    // The records only supply valid pointers. No answer is sent in this test, so nothing is read
    // into them.
    lkFileData file;
    lkFileData upload;
    lkFileInfo infos[64];
    lkContextUserStorageFileInfo userInfos[4];
    const std::string longName(140, 'n');

    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Bytes expected;
        uint32_t capacity;
    };
    // Of the upload flags tried, only 1 is sent as true; 2 and 0 go out as false. The capacity
    // follows the record passed in: an upload with &upload has room for 1 result, one with nullptr
    // for 0. A null data pointer is accepted here because the length is 0.
    const Case cases[] = {
        {"upload, public",
         [&](lkReference<lkRemoteTask>& t) { storage->uploadFile(t, "a.sav", contents, 3, 1, owner, &upload); },
         Sent(10, Wire().str("a.sav").append(Bool(true)).blob({1, 2, 3}).append(ownerWire)), 1},
        {"upload with flag 2 is private",
         [&](lkReference<lkRemoteTask>& t) { storage->uploadFile(t, "a.sav", contents, 3, 2, owner, nullptr); },
         Sent(10, Wire().str("a.sav").append(Bool(false)).blob({1, 2, 3}).append(ownerWire)), 0},
        {"upload of an empty file without a buffer, owner by id only",
         [&](lkReference<lkRemoteTask>& t) { storage->uploadFile(t, "e", nullptr, 0, 0, plainOwner, nullptr); },
         Sent(10, Wire().str("e").append(Bool(false)).blob({}).append(Owner(43, ""))), 0},
        {"a long name is cut to 127 characters",
         [&](lkReference<lkRemoteTask>& t) { storage->removeFile(t, longName.c_str(), owner); },
         Sent(11, Wire().str(std::string(127, 'n')).append(ownerWire)), 0},
        {"remove", [&](lkReference<lkRemoteTask>& t) { storage->removeFile(t, "b.sav", owner); },
         Sent(11, Wire().str("b.sav").append(ownerWire)), 0},
        {"get", [&](lkReference<lkRemoteTask>& t) { storage->getFile(t, "c.sav", &file, owner); },
         Sent(12, Wire().str("c.sav").append(ownerWire)), 1},
        {"list a user's files",
         [&](lkReference<lkRemoteTask>& t) { storage->listUserFiles(t, owner, 0, userInfos, 4, 9, "*.sav"); },
         Sent(13, Wire(ownerWire).u32(0).append(U16(4)).append(U16(9)).str("*.sav")), 4},
        {"list files, 64 at most",
         [&](lkReference<lkRemoteTask>& t) { storage->listFiles(t, 7, infos, 64, 0, ""); },
         Sent(20, Wire().u32(7).append(U16(64)).append(U16(0)).str("")), 64},
        {"get by name", [&](lkReference<lkRemoteTask>& t) { storage->getFileByName(t, "d.sav", &file); },
         Sent(21, Wire().str("d.sav")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        // Compares the whole request, so an extra or missing byte anywhere fails the case.
        EXPECT_EQ(NextRequest(), c.expected);
        EXPECT_EQ(task->getCapacity(), c.capacity);
        // Cancelled because the case ends without an answer from the server.
        task->cancel();
    }
}

TEST_F(Storage, ALongContextNameIsKeptAsItsFirst15Characters) {
    // Twenty letters, of which the first 15, up to o, are kept.
    lkStorage* longName = service.getStorage("abcdefghijklmnopqrst");
    ASSERT_NE(longName, nullptr);
    EXPECT_STREQ(longName->getContextName(), "abcdefghijklmno");
    lkReference<lkRemoteTask> task;
    longName->getFileByName(task, "x", nullptr);
    ASSERT_TRUE(task);
    // The shortened name is also what goes to the server, so two long names that agree in their
    // first 15 characters would send the same context.
    EXPECT_EQ(NextRequest(), Request(Head(10, 21), Wire().str("abcdefghijklmno").str("x")));
}

TEST_F(Storage, AFetchedFileLandsInTheCallersBuffer) {
    const Bytes contents = Pattern(250);
    // Smaller than the file on purpose, to run the cut through a real reply and not only through a
    // record read on its own.
    uint8_t room[100] = {};
    lkFileData file(room, sizeof(room));
    lkReference<lkRemoteTask> task;
    storage->getFile(task, "big.sav", &file, lkUserAccountID(1));
    NextRequest();
    Answer(1, Wire().blob(contents));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    // A size of 250 against 100 bytes of room is how the caller learns that the contents were cut;
    // the task itself ends as LK_DONE.
    EXPECT_EQ(file.m_size, 250u);
    EXPECT_EQ(Bytes(room, room + 100), Bytes(contents.begin(), contents.begin() + 100));
}

TEST_F(Storage, ListedFilesFillTheRecordsUpToTheirCapacity) {
    // Room for two records, while the reply below brings three.
    lkFileInfo infos[2];
    lkReference<lkRemoteTask> task;
    storage->listFiles(task, 0, infos, 2, 0, "");
    NextRequest();
    Answer(3, FileInfoWire(1, 100, 0, 0, true, 7, "one")
                  .append(FileInfoWire(1, 101, 0, 0, false, 8, "two"))
                  .append(FileInfoWire(1, 102, 0, 0, false, 9, "three")));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    // Counts the three files the server announced, although only two were stored. The caller has
    // to limit its loop to its own two records.
    EXPECT_EQ(task->getNumResults(), 3u);
    EXPECT_EQ(infos[0].m_fileId, 100u);
    EXPECT_EQ(infos[0].m_visibility, 1u);
    EXPECT_STREQ(infos[1].m_fileName, "two");
    EXPECT_EQ(infos[1].m_visibility, 0u);

    lkContextUserStorageFileInfo userInfos[2];
    // The finished task's reference is passed again and receives the new task.
    storage->listUserFiles(task, lkUserAccountID(8, "xbl"), 0, userInfos, 2, 0, "");
    NextRequest();
    Answer(1, ContextFileInfoWire(2, 3, 4, true, 8, "xbl", "mine"));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(userInfos[0].m_owner, lkUserAccountID(8, "xbl"));
    EXPECT_STREQ(userInfos[0].m_fileName, "mine");
    EXPECT_EQ(userInfos[1].m_visibility, 2u) << "untouched";
}

TEST_F(Storage, ARequestThatCannotBeWrittenIsNeverSent) {
    // 600000 bytes are more than one request can hold, so the upload fails while the request is
    // being written.
    const Bytes tooBig(600000, 1);
    const lkUserAccountID owner(1);
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
    };
    // Null is refused where an empty value is not: an empty filter and a null pointer with length
    // 0 are both sent in the test of all operations, while a null filter and a null pointer with
    // length 4 are not.
    const Case cases[] = {
        {"no file name", [&](lkReference<lkRemoteTask>& t) { storage->removeFile(t, nullptr, owner); }},
        {"no filter", [&](lkReference<lkRemoteTask>& t) { storage->listFiles(t, 0, nullptr, 0, 0, nullptr); }},
        {"data given as null", [&](lkReference<lkRemoteTask>& t) { storage->uploadFile(t, "a", nullptr, 4, 1, owner, nullptr); }},
        {"more data than a request takes",
         [&](lkReference<lkRemoteTask>& t) { storage->uploadFile(t, "a", tooBig.data(), uint32_t(tooBig.size()), 1, owner, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        // The caller still gets a task, but one in state LK_EMPTY that was not sent. Checking only
        // whether the reference is set would miss the failure.
        EXPECT_EQ(task->getStatus(), LK_EMPTY);
        EXPECT_TRUE(Quiet());
    }
}

TEST(StorageOffline, WithoutATaskManagerNoTaskIsMade) {
    lkStorage storage(nullptr, "ctx");
    // Holds a task before the call, so the empty reference afterwards shows that the call cleared
    // it and did not merely leave it alone.
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
    storage.getFileByName(task, "x", nullptr);
    EXPECT_FALSE(task);
}

}  // namespace
