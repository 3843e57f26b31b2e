#include "online/sdk/foundation/lk_string.h"

#include "online/sdk/foundation/lk_memory.h"

#include <atomic>
#include <cstring>
#include <new>

struct lkString::Text {
    std::atomic<uint32_t> count;
    uint32_t length;
    char characters[1];
};


lkString::lkString() : lkString("", 0) {}
lkString::lkString(const char* text) : lkString(text ? text : "", text ? std::strlen(text) : 0) {}

lkString::lkString(const char* text, size_t length) {
    void* memory = lkAllocate(offsetof(Text, characters) + length + 1);
    m_text = new (memory) Text{};
    m_text->count.store(1);
    m_text->length = static_cast<uint32_t>(length);
    if (length) std::memcpy(m_text->characters, text, length);
    m_text->characters[length] = '\0';
}

lkString::lkString(const lkString& other) : m_text(other.m_text) { m_text->count.fetch_add(1); }

lkString& lkString::operator=(const lkString& other) {
    if (m_text != other.m_text) {
        other.m_text->count.fetch_add(1);
        release();
        m_text = other.m_text;
    }
    return *this;
}

lkString::~lkString() { release(); }

void lkString::release() {
    if (m_text && m_text->count.fetch_sub(1) == 1) {
        m_text->~Text();
        lkDeallocate(m_text);
    }
    m_text = nullptr;
}

const char* lkString::getBuffer() const { return m_text->characters; }
uint32_t lkString::getLength() const { return m_text->length; }

bool lkString::operator==(const lkString& other) const {
    return m_text == other.m_text ||
           (m_text->length == other.m_text->length &&
            std::memcmp(m_text->characters, other.m_text->characters, m_text->length) == 0);
}
