#pragma once
// The SDK's reference-counted string: copies share one text, freed with the
// last copy.
#include <cstddef>
#include <cstdint>

class lkString {
public:
    lkString();
    lkString(const char* text);
    lkString(const char* text, size_t length);
    lkString(const lkString& other);
    lkString& operator=(const lkString& other);
    ~lkString();

    const char* getBuffer() const;
    uint32_t getLength() const;
    bool operator==(const lkString& other) const;
    bool operator!=(const lkString& other) const { return !(*this == other); }

private:
    struct Text;
    void release();
    Text* m_text = nullptr;
};
