/*
 * Brings this device onto the relay and moves messages through it, driven by one update per frame.
 * The service steps from offline through the credentials request and the allocation to ready, and
 * falls back to offline when a step fails. While it is ready, pumping the relay delivers incoming
 * datagrams to the listener, which calls the handlers, and the flush then sends what Send has
 * queued. The listener holds the own address for the service and can restart it from inside the
 * pump. Initialise has to come before handlers are registered or messages queued, since it
 * supplies their heap.
 */
#include "online/relay/message_relay.h"

#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "online/corvent_core.h"
#include "online/corvent_processor.h"
#include "online/sdk/lobby/lk_lobby_service.h"

#include <cstring>

const RegistryTypeInfo MessageRelay::kKey{"MessageRelayRef_serviceTypeInfo"};

RelayMessage::RelayMessage(u32 type) : m_uType(type) {
    m_tReader.Reset(m_aPayload, 0, kMaxPayload);
    m_tWriter.Reset(m_aPayload, kMaxPayload);
}

RelayMessage::RelayMessage(const RelayMessage& other) { CopyFrom(other); }

RelayMessage& RelayMessage::operator=(const RelayMessage& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

// The reader and writer hold a pointer to the payload. After they are copied they still point into
// the other message, so both are turned to this object's own bytes; otherwise they would dangle
// once the other is gone.
void RelayMessage::CopyFrom(const RelayMessage& other) {
    std::memcpy(m_aPayload, other.m_aPayload, kMaxPayload);
    m_uMode = other.m_uMode;
    m_uType = other.m_uType;
    m_tReader = other.m_tReader;
    m_tReader.m_pBuffer = m_aPayload;
    m_tWriter = other.m_tWriter;
    m_tWriter.m_pBuffer = m_aPayload;
}

// Null bytes are accepted only with length 0. Payload bytes past the length keep their old
// content, and the reader's size is what bounds the message.
bool RelayMessage::SetReceived(u32 type, const u8* bytes, u32 length) {
    if (length > kMaxPayload || (length && !bytes)) return false;
    if (length) std::memcpy(m_aPayload, bytes, length);
    m_uMode = kReceived;
    m_uType = type;
    m_tReader.Reset(m_aPayload, length, kMaxPayload);
    m_tWriter.Reset(m_aPayload, kMaxPayload);
    return true;
}

// The ring is checked before the allocation, so the PushSlot at the end has room and the payload
// copy is not lost. An empty message allocates nothing and keeps a null payload.
bool MessageRelayQueue::Push(const lkMessageRelayAddress& destination, const RelayMessage& message, u32 flags,
                             u32 sequence) {
    if (IsFull()) return false;
    SRelayQueueSlot slot;
    slot.m_uLength = message.GetLength();
    if (slot.m_uLength) {
        slot.m_pPayload = static_cast<u8*>(Mem::AllocFromHeap(slot.m_uLength, m_pHeap));
        if (!slot.m_pPayload) return false;
        std::memcpy(slot.m_pPayload, message.GetPayload(), slot.m_uLength);
    }
    slot.m_uFlags = flags;
    slot.m_uType = message.GetType();
    slot.m_uSequence = sequence;
    slot.m_tDestination = destination;
    return PushSlot(slot);
}

// One slot stays unused so that full and empty differ: with read 0 and write 32, the next write
// index is 33 % 33 = 0, which equals read, so the ring is full at 32 messages.
bool MessageRelayQueue::PushSlot(const SRelayQueueSlot& slot) {
    if (IsFull()) return false;
    m_aSlots[m_uWrite] = slot;
    m_uWrite = (m_uWrite + 1) % kSlots;
    return true;
}

bool MessageRelayQueue::Pop(SRelayQueueSlot& out) {
    if (IsEmpty()) return false;
    out = m_aSlots[m_uRead];
    // Clears the pointer left in the ring, so the payload has a single owner, the caller.
    m_aSlots[m_uRead] = SRelayQueueSlot();
    m_uRead = (m_uRead + 1) % kSlots;
    return true;
}

// Frees to the heap set at this moment, so SetHeap must not change it while slots hold payloads. A
// second call on the same slot does nothing.
void MessageRelayQueue::FreePayload(SRelayQueueSlot& slot) {
    if (slot.m_pPayload) Mem::FreeFromHeap(slot.m_pPayload, m_pHeap);
    slot.m_pPayload = nullptr;
    slot.m_uLength = 0;
}

void MessageRelayQueue::Clear() {
    SRelayQueueSlot slot;
    while (Pop(slot)) FreePayload(slot);
    m_uRead = m_uWrite = 0;
}

// The table takes its nodes from m_tNodes, which is declared before it and so outlives it; keep
// that order of members.
MessageRelayListener::MessageRelayListener() { m_tHandlers.Init(&m_tNodes, kBuckets); }

MessageRelayListener::~MessageRelayListener() { ClearHandlers(); }

void MessageRelayListener::Attach(IAllocPool* heap, MessageRelayQueue* queue) {
    m_pHeap = heap;
    m_pQueue = queue;
}

void MessageRelayListener::Detach() {
    m_pHeap = nullptr;
    m_pQueue = nullptr;
}

bool MessageRelayListener::AddHandler(u32 type, const RelayHandler& handler) {
    if (HasHandler(type)) return false;
    CScopedThreadHeap heap(m_pHeap);
    return m_tHandlers.Insert(type, handler);
}

bool MessageRelayListener::RemoveHandler(u32 type) { return m_tHandlers.Erase(type); }

void MessageRelayListener::ClearHandlers() { m_tHandlers.Clear(); }

void MessageRelayListener::Receive(lkMessageRelayImpl* relay, const lkMessageRelayAddress& sender, const u8* bytes,
                                   u32 length) {
    // These bounds leave 0 to 500 payload bytes after the header, which is the range SetReceived
    // accepts.
    if (!bytes || length < MessageRelay::kHeaderSize || length > MessageRelay::kDatagramSize) return;
    const u32 flags = NetBytes::GetU32(bytes);
    const u32 type = NetBytes::GetU32(bytes + 4);
    const u32 sequence = NetBytes::GetU32(bytes + 8);
    // Leaving before the reply below keeps two devices from acknowledging each other's
    // acknowledgements.
    if (type == MessageRelay::kAckType) return;
    // The reply confirms arrival, not handling: it goes out even when the type has no handler. For
    // example, a 112-byte datagram with flag 0x10 and sequence 7 is answered with 12 bytes
    // carrying sequence 7, and its handler then gets 100 payload bytes.
    if ((flags & MessageRelay::kFlagAcknowledge) && relay) {
        u8 ack[MessageRelay::kHeaderSize];
        NetBytes::PutU32(ack, 0);
        NetBytes::PutU32(ack + 4, MessageRelay::kAckType);
        NetBytes::PutU32(ack + 8, sequence);
        relay->send(sender, ack, sizeof ack);
    }
    const RelayHandler* handler = m_tHandlers.FindValue(type);
    if (!handler) return;
    // The handler may unregister itself (or register others) while it runs.
    const RelayHandler call = *handler;
    // The message lives only for this call, so a handler that wants to keep it must copy it.
    RelayMessage message;
    if (!message.SetReceived(type, bytes + MessageRelay::kHeaderSize, length - MessageRelay::kHeaderSize)) return;
    const lkMessageRelayAddress from = sender;
    call(from, message);
}

void MessageRelayListener::onRelayReady(const lkMessageRelayServerId&, const lkMessageRelayAddress& local) {
    m_tAddress = local;
}

// Only the address goes here. The state follows when UpdateReady next reads the allocation's
// status, so until then IsReady can be true with an empty address.
void MessageRelayListener::onRelayInterrupted(const lkMessageRelayServerId&) { ClearAddress(); }

void MessageRelayListener::onRelayRemoved(const lkMessageRelayServerId&) {
    ClearAddress();
    // This runs inside the relay's pump. Restart, unlike Reset, makes no calls into the relay.
    if (MessageRelay* relay = MessageRelay::Find()) relay->Restart();
}

void MessageRelayListener::onRelayMessage(const lkMessageRelayAddress& sender, const uint8_t* bytes, uint32_t length) {
    Receive(RelayInstance::Find(), sender, bytes, length);
}

MessageRelay::~MessageRelay() { Shutdown(); }

MessageRelay* MessageRelay::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<MessageRelay*>(r->GetService(kKey)) : nullptr;
}

// The timer counts from the last state change, so a fall back to offline normally puts the next
// request a full interval away.
void MessageRelay::SetState(u32 state) {
    m_uState = state;
    m_fTimer = 0.0f;
}

void MessageRelay::Reset() {
    m_tCredentialsTask.Cancel();
    if (m_tAllocation.isValid()) {
        // Only a relay that exists holds the allocation.
        if (lkMessageRelayImpl* relay = RelayInstance::Find()) {
            // The listener is taken off first, so that removing the server does not notify it and
            // start a Restart in the middle of this Reset. Handlers and queued messages are kept.
            relay->clearListener();
            relay->removeServer(m_tAllocation);
        }
        m_tAllocation = lkMessageRelayServerId();
    }
    m_tListener.ClearAddress();
    std::memset(m_aAddressText, 0, sizeof m_aAddressText);
    SetState(kOffline);
}

void MessageRelay::Restart() {
    m_tCredentialsTask.Cancel();
    m_tListener.ClearAddress();
    std::memset(m_aAddressText, 0, sizeof m_aAddressText);
    SetState(kOffline);
}

void MessageRelay::UnregisterHandler(u32 type) { m_tListener.RemoveHandler(type); }

bool MessageRelay::RegisterHandler(u32 type, const RelayHandler& handler) {
    return m_tListener.AddHandler(type, handler);
}

void MessageRelay::Send(const lkMessageRelayAddress& destination, const RelayMessage& message) {
    Send(destination, message, 0);
}

void MessageRelay::Send(const lkMessageRelayAddress& destination, const RelayMessage& message, u32 acknowledged) {
    // Only the value 1 asks for an acknowledgement. With the counter at 4, such a message carries
    // 4 and moves the counter to 5; a plain one carries 0 and leaves it alone.
    const bool ack = acknowledged == 1;
    // A message the full ring drops takes no sequence number.
    if (!m_tQueue.Push(destination, message, ack ? kFlagAcknowledge : 0, ack ? m_tQueue.GetSequence() : 0)) return;
    if (ack) m_tQueue.AdvanceSequence();
}

void MessageRelay::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    m_tQueue.SetHeap(heap);
    m_tListener.Attach(heap, &m_tQueue);
    // The first request goes out as soon as the service is online.
    m_fTimer = kRequestInterval;
}

void MessageRelay::Shutdown() {
    // Comes first because it needs the relay, which is destroyed last, to give the allocation
    // back.
    Reset();
    m_tQueue.Clear();
    // Entries come from the heap of Initialise, which may go with the
    // registry: they are freed while it stands.
    m_tListener.ClearHandlers();
    m_tListener.Detach();
    RelayInstance::Destroy();
}

void MessageRelay::Update(f32 seconds) {
    m_fTimer += seconds;
    switch (m_uState) {
    case kOffline: UpdateOffline(); break;
    case kRequestingCredentials: UpdateRequesting(); break;
    case kAllocating: UpdateAllocating(); break;
    case kReady:
        UpdateReady();
        Flush(seconds);
        break;
    default: SetState(kOffline); break;
    }
}

void MessageRelay::UpdateOffline() {
    const CorventProcessor* processor = CorventProcessor::Find();
    if (!processor || !processor->IsOnline()) {
        // Held at the full interval while offline, so the request goes out in the first update
        // that finds the processor online.
        m_fTimer = kRequestInterval;
        return;
    }
    if (m_fTimer < kRequestInterval) return;
    lkLobbyService* lobby = GetLobbyService();
    if (lkRelayService* service = lobby ? lobby->getRelayService() : nullptr) {
        lkReference<lkRemoteTask> task;
        // The result is written to a member because the task finishes after this call has
        // returned.
        service->getCredentials(task, &m_tCredentials, kCredentialsArgs[0], kCredentialsArgs[1],
                                kCredentialsArgs[2]);
        m_tCredentialsTask.Release(task.get());
    }
    // Requests are at least the interval apart, whether one went out or not.
    if (m_tCredentialsTask.Get())
        SetState(kRequestingCredentials);
    else
        m_fTimer = 0.0f;
}

void MessageRelay::UpdateRequesting() {
    u32 error = 0;
    switch (m_tCredentialsTask.GetState(error)) {
    case RemoteTaskHandle::STATE_PENDING:
        // After a time-out the offline state waits its own interval, so unanswered requests go out
        // about 5 + 10 = 15 seconds apart.
        if (m_fTimer <= kCredentialsTimeout) return;
        break;
    case RemoteTaskHandle::STATE_SUCCEEDED: {
        lkMessageRelayImpl* relay = RelayInstance::Get();
        if (!relay) {
            Reset();
            return;
        }
        m_tCredentialsTask.Release();
        m_tAllocation = relay->addServer(m_tCredentials.m_credentials, m_tCredentials.m_size);
        SetState(kAllocating);
        return;
    }
    default: break;
    }
    // Failed, or pending too long; the error code is not reported.
    m_tCredentialsTask.Cancel();
    SetState(kOffline);
}

void MessageRelay::UpdateAllocating() {
    lkMessageRelayImpl* relay = RelayInstance::Get();
    if (!relay) {
        Reset();
        return;
    }
    relay->pump();
    const i32 status = relay->getStatus(m_tAllocation);
    if (status == LK_RELAY_PENDING) return;
    if (status == LK_RELAY_READY) {
        const lkMessageRelayAddress local = relay->getLocalAddress(m_tAllocation);
        // On a first allocation the listener is not yet set on the relay, so it gets the address
        // from here and not from onRelayReady.
        m_tListener.SetAddress(local);
        if (RelayAddressToText(local, m_aAddressText, sizeof m_aAddressText) && relay->setListener(&m_tListener)) {
            SetState(kReady);
            return;
        }
    }
    // Reached on a failed status, or when the address has no text form or the listener is refused;
    // the allocation is given back.
    Reset();
}

void MessageRelay::UpdateReady() {
    lkMessageRelayImpl* relay = RelayInstance::Get();
    if (!relay) {
        Reset();
        return;
    }
    relay->pump();
    // The listener may have started over from inside the pump.
    if (m_uState != kReady) return;
    const i32 status = relay->getStatus(m_tAllocation);
    // Messages stay queued while the allocation is pending and are flushed once it is ready again.
    if (status == LK_RELAY_PENDING)
        SetState(kAllocating);
    else if (status != LK_RELAY_READY)
        SetState(kOffline);  // the allocation stays until the next Reset
}

void MessageRelay::Flush(f32 seconds) {
    lkMessageRelayImpl* relay = RelayInstance::Find();
    u8 datagram[kDatagramSize];
    // Each slot once: those kept for their peer's association go back to
    // the end, in their order.
    for (u32 n = m_tQueue.Count(); n > 0; --n) {
        SRelayQueueSlot slot;
        if (!m_tQueue.Pop(slot)) break;
        // The cap keeps header and payload within the datagram buffer: 12 + 500 = 512.
        const u32 length = slot.m_uLength < RelayMessage::kMaxPayload ? slot.m_uLength : RelayMessage::kMaxPayload;
        NetBytes::PutU32(datagram, slot.m_uFlags);
        NetBytes::PutU32(datagram + 4, slot.m_uType);
        NetBytes::PutU32(datagram + 8, slot.m_uSequence);
        if (length) std::memcpy(datagram + kHeaderSize, slot.m_pPayload, length);
        const i32 sent = relay ? relay->send(slot.m_tDestination, datagram, kHeaderSize + length) : -2;
        // A result of -2, also used when there is no relay, means wait; after any other result the
        // message is freed, sent or not. With one-second updates a message is tried at waits 0, 1,
        // 2, 3 and 4 and put back, then tried a last time at 5 and dropped. If it cannot be put
        // back, its payload is freed below.
        if (sent == -2 && slot.m_fWaited < kAssociationWait) {
            slot.m_fWaited += seconds;
            if (m_tQueue.PushSlot(slot)) continue;
        }
        m_tQueue.FreePayload(slot);
    }
}
