#pragma once
// The engine's text classes. CString is the common base: code that reads or
// edits text takes a CString& and works through the virtual operations, so
// the same routine serves heap strings and fixed-capacity strings.
#include "core/base/types.h"

#include <cstdarg>
#include <cstring>

#define ENGINE_PRINTF(f, a) __attribute__((format(printf, f, a)))

class CString {
public:
    virtual ~CString() = default;
    virtual bool Append(const CString& other) = 0;
    virtual bool Append(const char* text) = 0;
    virtual bool AppendChar(char c) = 0;
    virtual bool Format(const char* format, ...) ENGINE_PRINTF(2, 3) = 0;
    virtual bool InsertChar(char c, u32 position) = 0;
    virtual bool Insert(const CString& other, u32 position) = 0;
    virtual bool Insert(const char* text, u32 position) = 0;
    virtual bool Assign(const char* text) = 0;
    virtual bool Assign(const char* text, u32 count) = 0;

    // Exactly count characters of text (fewer when it ends first).
    bool AssignN(const char* text, u32 count) { return Assign(text, count); }

    const char* c_str() const { return m_pszBuffer; }
    u32 Length() const { return m_uLength; }
    u32 Capacity() const { return m_uCapacity; }
    bool IsEmpty() const { return m_uLength == 0; }
    char operator[](u32 i) const { return m_pszBuffer[i]; }
    bool operator==(const char* text) const { return text && std::strcmp(m_pszBuffer, text) == 0; }

    // Lower-cases ASCII, Latin-1 and Cyrillic letters in place (UTF-8); the
    // length never changes.
    static void ToLower(CString& s);

    // The one zero byte every empty heap string points at; never written.
    static char s_szEmpty[1];

protected:
    friend void MakeUpperUtf8(CString& s);
    CString() = default;
    CString(const CString&) = default;
    CString& operator=(const CString&) = default;

    char* m_pszBuffer = s_szEmpty;
    u32 m_uLength = 0;
    u32 m_uCapacity = 0;
};

// Text in a buffer from the allocator stack, always exactly the size asked for.
// A fixed heap string never reallocates.
class CHeapString : public CString {
public:
    CHeapString() = default;
    CHeapString(u32 capacity, bool fixed);
    explicit CHeapString(const char* text) { Assign(text); }
    CHeapString(const CHeapString& o) : CString() { Assign(o.m_pszBuffer, o.m_uLength); }
    CHeapString& operator=(const CHeapString& o) {
        if (this != &o) Assign(o.m_pszBuffer, o.m_uLength);
        return *this;
    }
    ~CHeapString() override;

    bool Append(const CString& other) override { return Append(other.c_str()); }
    bool Append(const char* text) override;
    bool AppendChar(char c) override {
        char t[2] = {c, 0};
        return Append(t);
    }
    bool Format(const char* format, ...) override ENGINE_PRINTF(2, 3);
    bool InsertChar(char c, u32 position) override {
        char t[2] = {c, 0};
        return Insert(t, position);
    }
    bool Insert(const CString& other, u32 position) override { return Insert(other.c_str(), position); }
    bool Insert(const char* text, u32 position) override;
    bool Assign(const char* text) override { return text && Assign(text, u32(std::strlen(text))); }
    bool Assign(const char* text, u32 count) override;

    // Sets the buffer to exactly capacity bytes (0: back to the shared empty
    // text); a smaller capacity cuts the text.
    bool Reserve(u32 capacity);
    bool IsFixed() const { return m_bFixed; }

private:
    // Gives the string an empty buffer of exactly size bytes, dropping the old
    // text; on failure the string is left empty.
    bool ReplaceBuffer(char* fresh, u32 size);
    void FreeBuffer();

    bool m_bFixed = false;
};

namespace StringDetail {
// Shared bodies of the fixed-capacity operations; buffer holds capacity bytes.
u32 FixedAppend(char* buffer, u32 length, u32 capacity, const char* text);
bool FixedInsert(char* buffer, u32& length, u32 capacity, const char* text, u32 count, u32 position);
u32 FixedAssign(char* buffer, u32 capacity, const char* text, u32 count);
u32 FixedFormat(char* buffer, u32 capacity, const char* format, va_list args) ENGINE_PRINTF(3, 0);
// The same text for the common conversions (d i u x X s c %% and the
// doubles' f F e E g G, with flags, widths and precisions), written straight
// into the buffer; false, with nothing written and the arguments to be read
// again, for anything else.
bool FixedFormatCommon(char* buffer, u32 capacity, const char* format, va_list args, u32& length) ENGINE_PRINTF(3, 0);
}  // namespace StringDetail

// N characters inside the object; at most N - 1 are held and longer text is cut.
template <u32 N>
class CFixedString : public CString {
    static_assert(N >= 1, "a fixed string needs room for its terminator");

public:
    CFixedString() { Init(); }
    CFixedString(const char* text) {
        Init();
        Assign(text);
    }
    // Any other string: at most N - 1 of its characters, zero bytes behind
    // them up to N - 1, as records copy the whole array.
    explicit CFixedString(const CString& o) : CString() {
        Init();
        Assign(o.c_str(), o.Length());
        std::memset(m_szString + m_uLength, 0, N - m_uLength);
    }
    // The length and the whole array, as records copy them; the buffer
    // pointer and capacity stay this object's own.
    CFixedString(const CFixedString& o) : CString() {
        Init();
        CopyFrom(o);
    }
    CFixedString& operator=(const CFixedString& o) {
        if (this != &o) CopyFrom(o);
        return *this;
    }
    CFixedString& operator=(const char* text) {
        Assign(text);
        return *this;
    }
    ~CFixedString() override = default;

    bool Append(const CString& other) override { return Append(other.c_str()); }
    bool Append(const char* text) override {
        if (!text) return false;
        m_uLength = StringDetail::FixedAppend(m_szString, m_uLength, N, text);
        return true;
    }
    bool AppendChar(char c) override {
        char t[2] = {c, 0};
        return StringDetail::FixedInsert(m_szString, m_uLength, N, t, 1, m_uLength);
    }
    bool Format(const char* format, ...) override ENGINE_PRINTF(2, 3) {
        va_list args;
        va_start(args, format);
        const bool done = StringDetail::FixedFormatCommon(m_szString, N, format, args, m_uLength);
        va_end(args);
        if (!done) {
            // Started afresh rather than copied up front: copying the list
            // right after va_start stalls on its pending stores.
            va_start(args, format);
            m_uLength = StringDetail::FixedFormat(m_szString, N, format, args);
            va_end(args);
        }
        return true;
    }
    bool InsertChar(char c, u32 position) override {
        char t[2] = {c, 0};
        return StringDetail::FixedInsert(m_szString, m_uLength, N, t, 1, position);
    }
    bool Insert(const CString& other, u32 position) override {
        return StringDetail::FixedInsert(m_szString, m_uLength, N, other.c_str(), other.Length(), position);
    }
    bool Insert(const char* text, u32 position) override {
        return text && StringDetail::FixedInsert(m_szString, m_uLength, N, text, u32(std::strlen(text)), position);
    }
    bool Assign(const char* text) override { return Assign(text, 0xFFFFFFFFu); }
    bool Assign(const char* text, u32 count) override {
        if (!text) {
            m_szString[0] = 0;
            m_uLength = 0;
            return false;
        }
        m_uLength = StringDetail::FixedAssign(m_szString, N, text, count);
        return true;
    }

    char* Buffer() { return m_szString; }
    // After writing into Buffer() directly: recounts the length.
    void Recount() {
        m_szString[N - 1] = 0;
        m_uLength = u32(std::strlen(m_szString));
    }

private:
    void CopyFrom(const CFixedString& o) {
        std::memcpy(m_szString, o.m_szString, N);
        m_szString[N - 1] = 0;
        m_uLength = o.m_uLength;
    }
    void Init() {
        m_pszBuffer = m_szString;
        m_uLength = 0;
        m_uCapacity = N;
        // Nothing writes a character at N - 1, so the array stays terminated
        // there whatever the operations leave behind the text.
        m_szString[0] = 0;
        m_szString[N - 1] = 0;
    }

    char m_szString[N];
};
