#pragma once
// The SDK's reference-counted string: copies share one block, freed with
// the last copy. Every empty string shares one static block.
#include <cstddef>
#include <cstdint>

class lkString {
public:
    lkString();
    lkString(const char* text);
    lkString(const char* text, size_t length);
    lkString(const lkString& other);
    lkString& operator=(const lkString& other);
    // Reuses the block when no other string shares it and it is big enough.
    lkString& operator=(const char* text);
    ~lkString();

    const char* getBuffer() const;
    uint32_t getLength() const;
    // Characters the block holds, its terminating zero included: a multiple
    // of 64.
    uint32_t getCapacity() const;
    bool operator==(const lkString& other) const;
    bool operator!=(const lkString& other) const { return !(*this == other); }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    struct Block;

private:
    void assign(const char* text, size_t length);
    void release();
    Block* m_block;
};
