// The session, leaderboard, file and user-group records over arbitrary
// lobby answers. The first byte picks the reader (bits 0-3) and, for file
// contents, the room the caller gives (bits 4-7, 16 bytes a step; 0 means
// no buffer); the rest is a type-tagged reply body read record after record
// until one fails. No record may write past its room, keep more than its
// field holds, leave a text unterminated, or move the read position out of
// the reply; records the client also writes must measure what they write.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/services/lk_matchmaking.h"
#include "online/sdk/services/lk_stats.h"
#include "online/sdk/services/lk_storage.h"
#include "online/sdk/services/lk_user_groups.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The guard is as wide as one room step, so a write that runs one whole step past its room still
// lands in checked bytes.
constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;
constexpr int kMaxRecords = 64;

// The end itself is a legal position: a reply read to its last byte leaves the position at data
// plus capacity. The buffer must also still be type-checked after the read.
void CheckPosition(const lkByteBuffer& buffer) {
    if (buffer.getReadPosition() < buffer.getData() ||
        buffer.getReadPosition() > buffer.getData() + buffer.getCapacity() || !buffer.isTypeChecked())
        abort();
}

// The output buffer is type-checked like the reply, so the size a record reports has to count its
// type tags as well as its values. A refused write aborts too, so use this only for records whose
// written form fits 1024 bytes.
void CheckWrite(const lkSerializable& record) {
    lkReference<lkByteBuffer> out = lkMakeReference<lkByteBuffer>(1024u, true);
    if (!record.serialize(*out)) abort();
    if (record.getSerializedSize() != out->getDataSize()) abort();
}

// Each turn starts with a fresh record, so values from an earlier read can't hide a field left
// unset. The check runs before the loop stops on a failed read; it therefore sees the half-read
// record too, and must test ok itself for rules that hold only after success.
template <class Record, class Check>
void ReadAll(lkByteBuffer& buffer, Check check) {
    for (int i = 0; i < kMaxRecords; ++i) {
        Record record;
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        check(record, ok);
        if (!ok) return;
    }
}

void ReadFiles(lkByteBuffer& buffer, uint32_t room) {
    for (int i = 0; i < kMaxRecords; ++i) {
        // Room for the largest step the first byte can ask for, 15 * 16 = 240 bytes, plus the
        // guard: 256 in all. A caller passing more than 240 would send the guard loop past the
        // array.
        uint8_t data[15 * 16 + kGuard];
        std::memset(data, kGuardByte, sizeof(data));
        lkFileData record(room ? data : nullptr, room);
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        // The guard begins right at the room's end. With room 32, bytes 32 to 47 must keep their
        // fill; with room 0 the record gets a null pointer and bytes 0 to 15 are checked.
        for (uint32_t g = room; g < room + kGuard; ++g)
            if (data[g] != kGuardByte) abort();
        if (!ok) return;
    }
}

void ReadWrapped(lkByteBuffer& buffer) {
    for (int i = 0; i < kMaxRecords; ++i) {
        lkStatsInfo row;
        // The wrapper is given the row's address and reads into it, so the row is declared first
        // and outlives the wrapper.
        lkStatsInfoEx wrapper(&row);
        const bool ok = wrapper.deserialize(buffer);
        CheckPosition(buffer);
        if (row.m_entityName[lkStatsInfo::kEntityNameReadLimit - 1] != 0) abort();
        if (!ok) return;
        // The ids are compared only for status 0; with another status the row may differ from its
        // wrapper.
        if (wrapper.m_status == 0 && (row.m_leaderboardId != wrapper.m_leaderboardId || row.m_entityId != wrapper.m_entityId))
            abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const uint8_t which = data[0] & 15;
    // A first byte of 0x35 picks reader 5 with room 3 * 16 = 48. Only the file contents reader
    // uses the room.
    const uint32_t room = uint32_t(data[0] >> 4) * 16;
    const uint32_t bodySize = uint32_t(size - 1);
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(bodySize, true);
    if (bodySize) buffer->writeBytes(data + 1, bodySize);
    switch (which) {
    case 0:
        ReadAll<lkSessionID>(*buffer, [](const lkSessionID& id, bool ok) {
            if (ok) CheckWrite(id);
        });
        break;
    case 1:
        ReadAll<lkMatchMakingInfo>(*buffer, [](const lkMatchMakingInfo& info, bool ok) {
            if (info.m_hostAddrSize > lkMatchMakingInfo::kHostAddrSize) abort();
            // A failed read must leave the player count at zero, so a caller who ignores the
            // result finds no players.
            if (!ok && info.m_numPlayers != 0) abort();
            if (ok) {
                CheckWrite(info);
                // Called only after a good read, when the check above has already bounded the
                // address size.
                info.getHostAddr(nullptr);
            }
        });
        break;
    case 2:
        ReadAll<lkSessionInvite>(*buffer, [](const lkSessionInvite& invite, bool) {
            // The result flag is ignored here, so the size limit and the closing zero must hold
            // after a failed read as well.
            if (invite.m_attachmentSize > lkSessionInvite::kAttachmentSize) abort();
            if (invite.m_senderName[lkSessionInvite::kSenderNameSize - 1] != 0) abort();
        });
        break;
    case 3:
        ReadAll<lkStatsInfo>(*buffer, [](const lkStatsInfo& row, bool ok) {
            if (row.m_entityName[lkStatsInfo::kEntityNameReadLimit - 1] != 0) abort();
            if (ok) CheckWrite(row);
        });
        break;
    case 4: ReadWrapped(*buffer); break;
    case 5: ReadFiles(*buffer, room); break;
    case 6:
        ReadAll<lkFileInfo>(*buffer, [](const lkFileInfo& info, bool) {
            if (info.m_fileName[kLkFileNameSize - 1] != 0) abort();
            if (info.m_visibility > 1) abort();
        });
        break;
    case 7:
        ReadAll<lkContextUserStorageFileInfo>(*buffer, [](const lkContextUserStorageFileInfo& info, bool) {
            if (info.m_fileName[kLkFileNameSize - 1] != 0) abort();
            if (info.m_owner.m_accountType[lkUserAccountID::kAccountTypeSize - 1] != 0) abort();
            if (info.m_visibility > 1) abort();
        });
        break;
    case 8: ReadAll<lkUserGroupNumMembers>(*buffer, [](const lkUserGroupNumMembers&, bool) {}); break;
    // Values 9 to 15 all land here, so every first byte picks some reader.
    default:
        ReadAll<lkUserGroupList>(*buffer, [](const lkUserGroupList& list, bool) {
            if (list.m_groupCount > lkUserGroupList::kMaxGroups) abort();
        });
        break;
    }
    return 0;
}
