#include "online/sdk/net/lk_pending_send_queue.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/net/secure/lk_dtls_association.h"

lkPendingSendQueue::lkPendingSendQueue() { reset(); }

void lkPendingSendQueue::freeSlot(Slot& slot) {
    slot.used = 0;
    slot.key = 0;
}

lkPendingSendQueue::Slot* lkPendingSendQueue::findSlot(uint32_t key, bool create) {
    for (Slot& slot : m_slots)
        if (slot.key != 0 && slot.key == key) return &slot;
    if (!create) return nullptr;
    for (Slot& slot : m_slots)
        if (slot.key == 0) return &slot;
    return nullptr;
}

uint32_t lkPendingSendQueue::getUsed(uint32_t key) const {
    for (const Slot& slot : m_slots)
        if (slot.key != 0 && slot.key == key) return slot.used;
    return 0;
}

bool lkPendingSendQueue::append(uint32_t key, const uint8_t* bytes, uint32_t length) {
    // A slot taking key 0 would still read as free and be counted again.
    if (key == 0 || (!bytes && length != 0)) return false;
    Slot* slot = findSlot(key, true);
    if (!slot) return false;
    if (slot->key == 0) {
        slot->key = key;
        ++m_count;
    }
    if (uint64_t(slot->used) + length + kRecordHeaderSize >= kSlotSize) return false;
    uint32_t offset = slot->used;
    if (!lkBytePacker::appendUInt32(slot->data, kSlotSize, offset, offset, length)) return false;
    if (!lkBytePacker::appendBuffer(slot->data, kSlotSize, offset, offset, bytes, length)) return false;
    slot->used = offset;
    return true;
}

uint32_t lkPendingSendQueue::flush(uint32_t key, lkDTLSAssociation* association, const lkAddr& peer) {
    if (m_count == 0) return 0;
    Slot* slot = findSlot(key, false);
    if (!slot) return 0;
    uint32_t total = 0;
    uint32_t position = 0;
    while (association && position < slot->used) {
        uint32_t length = 0;
        uint32_t next = position;
        if (!lkBytePacker::removeUInt32(slot->data, slot->used, position, next, length)) break;
        if (uint64_t(next) + length > slot->used) break;
        const int32_t r = association->send(peer, slot->data + next, length);
        if (r < 0) break;
        total += static_cast<uint32_t>(r);
        position = next + length;
    }
    freeSlot(*slot);
    --m_count;
    return total;
}

void lkPendingSendQueue::drop(uint32_t key) {
    Slot* slot = findSlot(key, false);
    if (!slot) return;
    freeSlot(*slot);
    --m_count;
}

void lkPendingSendQueue::reset() {
    for (Slot& slot : m_slots) freeSlot(slot);
    m_count = 0;
}
