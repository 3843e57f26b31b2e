#pragma once
// The message relay service: an address for this device on the online
// service's TURN relay, and small typed messages between this device and
// peers through it. Credentials come from the lobby's relay service, the
// allocation and the traffic from the process's relay (relay_instance.h).
// Once ready it answers acknowledgement requests, hands each incoming
// message to the handler of its type and sends what was queued.
//
// A relay datagram, big-endian: flags (0x10: acknowledge it), type (CRC-32
// of the message name), sequence (the queue's counter for acknowledged
// sends, else 0), then at most 500 payload bytes. An acknowledgement is the
// 12-byte header of type "MSG_RELAY_ACK" with the sequence it answers.
//
// Everything runs on the thread that updates the registry; the relay calls
// the listener from inside its pump, so handlers run there too.
#include "core/base/delegate.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/hash/hash_name.h"
#include "core/service/service_registry.h"
#include "online/relay/net_byte_stream.h"
#include "online/relay/relay_instance.h"
#include "online/remote_task_handle.h"
#include "online/sdk/net/relay/lk_message_relay.h"
#include "online/sdk/services/lk_relay_service.h"

class IAllocPool;

// What handlers receive and what Send takes: a reader and a writer over the
// message's own payload. A received message (mode 0) is as long as its
// reader's size, a composed one (mode 1) as its writer's position.
class RelayMessage {
public:
    static constexpr u32 kMaxPayload = 500;
    enum EMode : u32 { kReceived = 0, kComposed = 1 };

    // A composed message of the type, its writer at the start.
    explicit RelayMessage(u32 type = 0);
    explicit RelayMessage(const char* name) : RelayMessage(TypeOf(name)) {}
    // Copies keep their reader's and writer's positions over their own bytes.
    RelayMessage(const RelayMessage& other);
    RelayMessage& operator=(const RelayMessage& other);

    static u32 TypeOf(const char* name) { return HashName(name).Value(); }

    // Becomes a received message of the type over a copy of the bytes;
    // false, nothing changed, for more than 500 bytes.
    bool SetReceived(u32 type, const u8* bytes, u32 length);

    NetByteReader& Reader() { return m_tReader; }
    NetByteWriter& Writer() { return m_tWriter; }
    u32 GetMode() const { return m_uMode; }
    u32 GetType() const { return m_uType; }
    void SetType(u32 type) { m_uType = type; }
    // The bytes a send carries.
    u32 GetLength() const { return m_uMode == kReceived ? m_tReader.GetSize() : m_tWriter.GetPosition(); }
    const u8* GetPayload() const { return m_aPayload; }

private:
    void CopyFrom(const RelayMessage& other);

    NetByteReader m_tReader;
    NetByteWriter m_tWriter;
    u32 m_uMode = kComposed;
    u32 m_uType = 0;
    u8 m_aPayload[kMaxPayload] = {};
};

// Called with a copy of the sender's address and the message.
using RelayHandler = Delegate<void(const lkMessageRelayAddress& sender, RelayMessage& message)>;

// One queued message: its payload copy, header fields and destination, and
// how long (update seconds) its sends have waited for the peer's secure
// association.
struct SRelayQueueSlot {
    u8* m_pPayload = nullptr;
    u32 m_uLength = 0;
    u32 m_uFlags = 0;
    u32 m_uType = 0;
    u32 m_uSequence = 0;
    lkMessageRelayAddress m_tDestination;
    f32 m_fWaited = 0.0f;
};

// A ring of 33 slots, 32 usable, and the sequence counter of acknowledged
// sends. Payload copies come from the heap it is given.
class MessageRelayQueue {
public:
    static constexpr u32 kSlots = 33;

    MessageRelayQueue() = default;
    ~MessageRelayQueue() { Clear(); }
    MessageRelayQueue(const MessageRelayQueue&) = delete;
    MessageRelayQueue& operator=(const MessageRelayQueue&) = delete;

    void SetHeap(IAllocPool* heap) { m_pHeap = heap; }
    bool IsFull() const { return (m_uWrite + 1) % kSlots == m_uRead; }
    bool IsEmpty() const { return m_uRead == m_uWrite; }
    u32 Count() const { return (m_uWrite + kSlots - m_uRead) % kSlots; }

    // Copies the message's bytes; false, nothing queued, when the ring is
    // full or no memory is left.
    bool Push(const lkMessageRelayAddress& destination, const RelayMessage& message, u32 flags, u32 sequence);
    // Puts a popped slot back at the end, its payload copy with it.
    bool PushSlot(const SRelayQueueSlot& slot);
    // Moves the oldest slot out (the slot left behind is empty); its payload
    // copy is the caller's to free.
    bool Pop(SRelayQueueSlot& out);
    void FreePayload(SRelayQueueSlot& slot);
    // Frees every payload copy; the counter stays.
    void Clear();

    u32 GetSequence() const { return m_uSequence; }
    void AdvanceSequence() { ++m_uSequence; }

private:
    SRelayQueueSlot m_aSlots[kSlots];
    u32 m_uRead = 0;
    u32 m_uWrite = 0;
    u32 m_uSequence = 0;
    IAllocPool* m_pHeap = nullptr;
};

// Receives the relay's notifications for the service: keeps this device's
// relay address, answers acknowledgement requests and dispatches messages
// through its handler table (128 buckets, at most one handler per type).
class MessageRelayListener final : public lkMessageRelayListener {
public:
    static constexpr u32 kBuckets = 128;

    MessageRelayListener();
    ~MessageRelayListener() override;
    MessageRelayListener(const MessageRelayListener&) = delete;
    MessageRelayListener& operator=(const MessageRelayListener&) = delete;

    void Attach(IAllocPool* heap, MessageRelayQueue* queue);
    void Detach();
    IAllocPool* GetHeap() const { return m_pHeap; }

    const lkMessageRelayAddress& GetAddress() const { return m_tAddress; }
    void SetAddress(const lkMessageRelayAddress& address) { m_tAddress = address; }
    void ClearAddress() { m_tAddress = lkMessageRelayAddress(); }

    // False when the type has a handler already (it stays) or no entry can
    // be made; entries come from the attached heap.
    bool AddHandler(u32 type, const RelayHandler& handler);
    // False when the type has none.
    bool RemoveHandler(u32 type);
    bool HasHandler(u32 type) const { return m_tHandlers.Find(type) != nullptr; }
    u32 GetHandlerCount() const { return m_tHandlers.Count(); }
    void ClearHandlers();

    // One datagram from a peer. Shorter than the header or longer than the
    // relay's 512 bytes: dropped untouched. An acknowledgement is dropped;
    // a request for one is answered through the relay (none: not answered)
    // before the message goes to its handler, if its type has one.
    void Receive(lkMessageRelayImpl* relay, const lkMessageRelayAddress& sender, const u8* bytes, u32 length);

    // The relay's notifications; the peer events are not the service's.
    void onRelayReady(const lkMessageRelayServerId& server, const lkMessageRelayAddress& local) override;
    void onRelayInterrupted(const lkMessageRelayServerId& server) override;
    // The allocation is gone: the service starts over.
    void onRelayRemoved(const lkMessageRelayServerId& server) override;
    void onRelayMessage(const lkMessageRelayAddress& sender, const uint8_t* bytes, uint32_t length) override;

private:
    IAllocPool* m_pHeap = nullptr;
    MessageRelayQueue* m_pQueue = nullptr;
    lkMessageRelayAddress m_tAddress;
    CHeapNodeAllocator m_tNodes{HashMap<RelayHandler>::kNodeSize};
    HashMap<RelayHandler> m_tHandlers;
};

class MessageRelay final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;

    enum EState : u32 { kOffline = 0, kRequestingCredentials = 1, kAllocating = 2, kReady = 3 };

    static constexpr f32 kRequestInterval = 10.0f;
    static constexpr f32 kCredentialsTimeout = 5.0f;
    // A message whose peer has no secure association yet is sent again at
    // each flush for this long (update seconds), then dropped: the relay
    // only starts the association with the first send.
    static constexpr f32 kAssociationWait = 5.0f;
    static constexpr u32 kFlagAcknowledge = 0x10;
    static constexpr u32 kHeaderSize = 12;
    static constexpr u32 kDatagramSize = 512;
    static constexpr u32 kAckType = HashName("MSG_RELAY_ACK").Value();
    // The relay service's request: the values after the result record.
    static constexpr u32 kCredentialsArgs[3] = {2, 1, 255};

    MessageRelay() = default;
    ~MessageRelay() override;
    MessageRelay(const MessageRelay&) = delete;
    MessageRelay& operator=(const MessageRelay&) = delete;

    static MessageRelay* Find();

    // Cancels the credentials request, clears the relay's listener and frees
    // the allocation (when there is one), empties the own address: Offline.
    void Reset();
    bool IsReady() const { return m_uState == kReady; }
    // As Reset, but the allocation stays.
    void Restart();
    const lkMessageRelayAddress& GetLocalAddress() const { return m_tListener.GetAddress(); }
    void UnregisterHandler(u32 type);
    // False when the type has a handler already; the first one stays.
    bool RegisterHandler(u32 type, const RelayHandler& handler);
    // Queued for the next flush; dropped without notice when 32 wait.
    void Send(const lkMessageRelayAddress& destination, const RelayMessage& message);
    // acknowledged 1: the receiver is asked to acknowledge, and the message
    // takes the next sequence number.
    void Send(const lkMessageRelayAddress& destination, const RelayMessage& message, u32 acknowledged);

    void Initialise(IAllocPool* heap) override;
    void Update(f32 seconds) override;
    // Reset, the queue emptied, the handlers freed, the listener detached and
    // the process's relay destroyed.
    void Shutdown() override;

    u32 GetState() const { return m_uState; }
    f32 GetTimer() const { return m_fTimer; }
    // The own address's text form (zeroed while there is none).
    const char* GetAddressText() const { return m_aAddressText; }
    const lkMessageRelayServerId& GetAllocation() const { return m_tAllocation; }
    const lkRelayCredentials& GetCredentials() const { return m_tCredentials; }
    const RemoteTaskHandle& GetCredentialsTask() const { return m_tCredentialsTask; }
    u32 GetQueuedCount() const { return m_tQueue.Count(); }
    u32 GetSequence() const { return m_tQueue.GetSequence(); }
    MessageRelayListener& GetListener() { return m_tListener; }

private:
    void SetState(u32 state);
    void UpdateOffline();
    void UpdateRequesting();
    void UpdateAllocating();
    void UpdateReady();
    void Flush(f32 seconds);

    IAllocPool* m_pHeap = nullptr;
    u32 m_uState = kOffline;
    f32 m_fTimer = 0.0f;
    lkRelayCredentials m_tCredentials;
    RemoteTaskHandle m_tCredentialsTask;
    lkMessageRelayServerId m_tAllocation;
    char m_aAddressText[RelayInstance::kTextSize] = {};
    MessageRelayQueue m_tQueue;
    MessageRelayListener m_tListener;
};
