// The remote task manager over arbitrary lobby messages: the input is a run
// of records {kind, length (2 bytes, little-endian), payload}. Kind 0 starts
// a task (its first payload byte picks how results are attached), 1 is a
// task reply, 2 a raw reply, 3 a pushed asynchronous result; every record
// ends with a clean-up and a poll of every task.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Stands in for the lobby link: send only compares the claimed payload size with the bytes in the
// buffer and puts nothing on the network, so startTask can run without a server.
class SinkConnection : public lkLobbyConnection {
public:
    SinkConnection() : lkLobbyConnection(lkAddr("127.0.0.1:9"), nullptr, true, false, 1u << 20, 1u << 20) {}
    bool send(const lkReference<lkTaskByteBuffer>& buffer, uint32_t payloadSize) override {
        return buffer && payloadSize <= buffer->getDataSize();
    }
};

// A record with every kind of field a service record reads.
class Record : public lkJSONTaskResult {
public:
    bool deserialize(lkByteBuffer& buffer) override {
        // length starts as the room in m_blob, 8 bytes. The reads are chained, so the first
        // failure skips the rest, and fields read before it keep their new values.
        uint32_t length = sizeof(m_blob);
        return buffer.readUInt32(m_number) && buffer.readString(m_name, sizeof(m_name)) &&
               buffer.readBlob(m_blob, length) && lkUserAccountID::deserialize(buffer, m_owner);
    }
    // Gives the size of the whole derived record. Code that steps through an array of records by
    // base pointer needs this distance; the base class's size would land inside a record.
    size_t sizeOf() const override { return sizeof(Record); }
    // The 64-bit value is read only to exercise that reader and is then dropped. The owner isn't
    // part of the JSON form and keeps its earlier value.
    bool readFromJSON(const lkJSON& value) override {
        uint64_t wide = 0;
        uint32_t length = 0;
        return readUInt32(value, "n", m_number) && readUInt64(value, "w", wide) &&
               readBase64(value, "b", m_blob, sizeof(m_blob), length) && value.getString("s", m_name, sizeof(m_name));
    }

    uint32_t m_number = 0;
    char m_name[16] = {};
    uint8_t m_blob[8] = {};
    lkUserAccountID m_owner;
};

constexpr int kTasks = 8;
constexpr uint32_t kCapacity = 3;

// One task with all the result storage it can be given. The pointers refer to records in the same
// slot, so a slot must stay where it is while its task can still write results.
struct Slot {
    lkReference<lkRemoteTask> task;
    Record records[kCapacity];
    lkFeatureBanInfo bans[kCapacity];
    lkTaskResult* pointers[kCapacity] = {};
};

lkReference<lkByteBuffer> BufferOf(const uint8_t* data, uint32_t size) {
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(size, true);
    if (size) buffer->writeBytes(data, size);
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The slots are made before the manager's block and freed after it, because tasks are handed
    // pointers into these arrays. Freeing them inside the block would leave the manager with
    // results pointing at freed memory.
    Slot* slots = new Slot[kTasks];
    {
        lkReference<lkLobbyConnection> connection = lkMakeReference<SinkConnection>();
        lkRemoteTaskManager manager(connection);
        int next = 0;
        size_t at = 0;
        while (at + 3 <= size) {
            const uint8_t kind = data[at] & 3;
            const uint32_t length = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8;
            at += 3;
            // A record that claims more than is left is cut short, not refused. Length bytes 05 01
            // mean 261; with 100 bytes left, take is 100 and the loop ends after this record.
            const uint32_t take = uint32_t(length < size - at ? length : size - at);
            const uint8_t* payload = data + at;
            at += take;

            if (kind == 0) {
                // Slots are used in turn, so the ninth start comes back to slot 0 and replaces the
                // task reference there.
                Slot& slot = slots[next++ % kTasks];
                // One byte carries several choices: the low two bits pick the results, 0x10
                // cancels and 0x20 sets a tiny timeout. So 0x31 attaches the record array, cancels
                // the task and then sets its timeout. An empty payload counts as 0, which attaches
                // nothing.
                const uint8_t how = take ? payload[0] : 0;
                lkTaskParams params(how, 1);
                switch (how % 4) {
                    case 1: params.setTaskResults(slot.records, kCapacity); break;
                    case 2:
                        for (uint32_t i = 0; i < kCapacity; ++i) slot.pointers[i] = &slot.records[i];
                        params.setTaskResultPointers(slot.pointers, kCapacity);
                        break;
                    case 3: params.setTaskResults(slot.bans, kCapacity); break;
                    default: break;
                }
                manager.startTask(slot.task, params);
                if (how & 0x10) slot.task->cancel();
                if (how & 0x20) slot.task->setTimeout(1e-6f);
            } else {
                lkReference<lkByteBuffer> message = BufferOf(payload, take);
                if (kind == 1) manager.handleTaskReply(message);
                else if (kind == 2) manager.handleRawReply(message);
                else manager.handleAsyncResult(message);
            }
            // Runs after every record, including starts, so cancelled or timed-out tasks meet the
            // clean-up before the next message arrives.
            manager.cleanUpTasks();
            for (int i = 0; i < kTasks; ++i) {
                // A slot that no record has started yet holds no task.
                if (!slots[i].task) continue;
                slots[i].task->getStatus();
                if (const lkReference<lkByteBuffer>& reply = slots[i].task->getReplyBuffer()) {
                    uint8_t rest[16];
                    // The result is ignored because a reply may hold fewer than 16 bytes; the
                    // point is to read from whatever buffer the task kept.
                    reply->readBytes(rest, sizeof(rest));
                }
            }
        }
    }
    delete[] slots;
    return 0;
}
