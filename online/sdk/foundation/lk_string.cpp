/*
 * Reference-counted strings: each holds a pointer to a block, a header with the characters right
 * behind it, and copies share the block by raising its count. Assignment writes in place when the
 * string is the sole holder and the text fits; otherwise it moves to another block, so other
 * holders see no change. Strings constructed empty share one static block, whose characters are
 * not written and which is not freed.
 */
#include "online/sdk/foundation/lk_string.h"

#include "online/sdk/foundation/lk_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

struct lkString::Block {
    std::atomic<uint32_t> count;
    uint32_t length;    // without the terminating zero
    uint32_t capacity;  // with it; a multiple of 64
    // The characters start at the first byte past the header, so MakeBlock allocates both in one
    // piece and EmptyBlock places its text directly after the block.
    char* characters() { return reinterpret_cast<char*>(this + 1); }
};

namespace {

// The empty block every empty string shares; its count never reaches 0.
struct EmptyBlock {
    lkString::Block block;
    char text[1];
};
// The starting count of 1 belongs to no string, so paired Share and release calls never bring it
// below 1.
EmptyBlock g_empty{{{1}, 0, 1}, {'\0'}};

lkString::Block* Empty() { return &g_empty.block; }

uint32_t CapacityFor(size_t length) {
    // Keeps the rounded capacity within 32 bits.
    if (length >= 0xFFFFFFFFu - 64) {
        std::fprintf(stderr, "online sdk: string too long (%zu characters)\n", length);
        std::abort();
    }
    // Room for the zero is counted before rounding up: length 63 gives 64, length 64 gives 128.
    return static_cast<uint32_t>((length + 1 + 63) / 64 * 64);
}

lkString::Block* MakeBlock(const char* text, size_t length) {
    const uint32_t capacity = CapacityFor(length);
    void* memory = lkAllocate(sizeof(lkString::Block) + capacity);
    auto* block = new (memory) lkString::Block{{1}, static_cast<uint32_t>(length), capacity};
    if (length) std::memcpy(block->characters(), text, length);
    block->characters()[length] = '\0';
    return block;
}

// Relaxed is enough: the block is kept alive by a reference that already exists, or is the static
// one.
void Share(lkString::Block* block) { block->count.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

lkString::lkString() : m_block(Empty()) { Share(m_block); }
lkString::lkString(const char* text) : lkString(text ? text : "", text ? std::strlen(text) : 0) {}

lkString::lkString(const char* text, size_t length) {
    if (length == 0) {
        m_block = Empty();
        Share(m_block);
    } else {
        m_block = MakeBlock(text, length);
    }
}

lkString::lkString(const lkString& other) : m_block(other.m_block) { Share(m_block); }

lkString& lkString::operator=(const lkString& other) {
    // Also covers self-assignment, where release would null the very pointer copied next.
    if (m_block != other.m_block) {
        Share(other.m_block);
        release();
        m_block = other.m_block;
    }
    return *this;
}

lkString& lkString::operator=(const char* text) {
    assign(text ? text : "", text ? std::strlen(text) : 0);
    return *this;
}

void lkString::assign(const char* text, size_t length) {
    // The text may lie inside this string's own block.
    if (m_block != Empty() && m_block->count.load(std::memory_order_relaxed) <= 1 &&
        m_block->capacity >= length + 1) {
        // Source and destination can overlap, hence memmove. An empty text also lands here when
        // the string owns its block alone, and keeps that block and its capacity.
        std::memmove(m_block->characters(), text, length);
        m_block->characters()[length] = '\0';
        m_block->length = static_cast<uint32_t>(length);
        return;
    }
    // The copy is made before release, which may free the block the text lies in.
    Block* fresh = length ? MakeBlock(text, length) : Empty();
    // A made block already counts this string; the empty one does not yet.
    if (!length) Share(fresh);
    release();
    m_block = fresh;
}

lkString::~lkString() { release(); }

void lkString::release() {
    // Acquire-release lets the last holder see what the others did before it frees the block.
    if (m_block && m_block->count.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_block != Empty()) {
        m_block->~Block();
        lkDeallocate(m_block);
    }
    m_block = nullptr;
}

const char* lkString::getBuffer() const { return m_block->characters(); }
uint32_t lkString::getLength() const { return m_block->length; }
uint32_t lkString::getCapacity() const { return m_block->capacity; }

bool lkString::operator==(const lkString& other) const {
    return m_block == other.m_block ||
           (m_block->length == other.m_block->length &&
            std::memcmp(m_block->characters(), other.m_block->characters(), m_block->length) == 0);
}

bool lkString::operator==(const char* text) const {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    // The lengths are compared first, so a string with a zero inside never equals a plain C text.
    return length == m_block->length && std::memcmp(m_block->characters(), text, length) == 0;
}
