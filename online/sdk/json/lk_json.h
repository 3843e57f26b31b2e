#pragma once
// The SDK's own JSON code: a reader that works on the text where it lies, a
// writer of one flat object into the caller's buffer, and a document model
// that owns its tree. All three share the kind numbering and the escaping.
// Text is handled as bytes; non-ASCII text is UTF-8.
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_string.h"

#include <cstddef>
#include <cstdint>

enum lkJSONKind : int32_t {
    LK_JSON_NULL = 0,
    LK_JSON_STRING = 1,
    LK_JSON_NUMBER = 2,
    LK_JSON_BOOLEAN = 3,
    LK_JSON_ARRAY = 4,
    LK_JSON_OBJECT = 5,
};

// A view of one value inside a NUL-terminated text. Parsing finds only the
// kind and the extent; members and elements are found by scanning when they
// are asked for, numbers are converted when read. Nothing is allocated, so
// the text must outlive every view into it and stay unchanged.
class lkJSON {
public:
    // Longest lookup key, once escaped, that can be found.
    static constexpr size_t kMaxKeyLength = 252;

    lkJSON() = default;

    // Reads the first value of the text into this view; the valid flag
    // takes the result.
    bool parse(const char* text);
    // Clears the extent.
    void reset();

    bool isObject() const { return m_kind == LK_JSON_OBJECT; }
    lkJSONKind getKind() const { return m_kind; }
    // The value's first character (a string's opening quote, a container's
    // bracket) and the position just past its last one.
    const char* getStart() const { return m_start; }
    const char* getEnd() const { return m_end; }
    bool hasFraction() const { return m_fraction; }
    bool isValid() const { return m_valid; }
    // Elements of an array, members of an object, 1 for any other value.
    uint32_t getCount() const { return m_count; }

    // The named member of this object. A failed lookup clears out.
    bool getMember(const char* name, lkJSON& out) const;
    bool hasMember(const char* name) const;

    // Member look-up and conversion; out is written only on success.
    bool getBool(const char* name, bool& out) const;
    bool getInt32(const char* name, int32_t& out) const;
    bool getUInt32(const char* name, uint32_t& out) const;
    bool getUInt64(const char* name, uint64_t& out) const;
    // The unescaped text of a string member and its NUL; fails, writing
    // nothing, when it does not fit in size bytes.
    bool getString(const char* name, char* buffer, size_t size) const;

    // Conversions of this view itself (a number, or a string holding one).
    bool asInt32(int32_t& out) const;
    bool asUInt32(uint32_t& out) const;
    bool asInt64(int64_t& out) const;
    bool asUInt64(uint64_t& out) const;

    // The element of this array at index (from 0). A failed read clears out.
    bool getElement(uint32_t index, lkJSON& out) const;

    // Both return the length the result needs, without its NUL; they write
    // the result and a NUL only when buffer is not null and that length is
    // smaller than size.
    static size_t escapeString(const char* text, char* buffer, size_t size);
    static size_t unescapeString(const char* text, size_t length, char* buffer, size_t size);

private:
    // Reads one value at p by the extent rules; false, with the view
    // cleared, when no value begins there.
    bool readAt(const char* p);
    bool findMember(const char* name, lkJSON& out) const;
    // The text a string view holds between its quotes.
    bool stringContent(const char*& begin, size_t& length) const;

    lkJSONKind m_kind = LK_JSON_NULL;
    const char* m_start = nullptr;
    const char* m_end = nullptr;
    bool m_fraction = false;
    bool m_valid = false;
    uint32_t m_count = 0;
};

// Writes one object of string and unsigned 64-bit members into a buffer the
// caller owns: {"name": "text", "n": 12}. The text is NUL-terminated after
// every member and after the closing brace. A write that does not fit writes
// nothing and fails.
class lkJSONWriter : public lkAllocated {
public:
    static constexpr uint32_t kMaxDepth = 32;

    // capacity counts the NUL.
    lkJSONWriter(char* buffer, size_t capacity);

    bool beginObject();
    bool endObject();
    bool addString(const char* name, const char* text);
    bool addUInt64(const char* name, uint64_t value, bool quoted);

    // The depth is 0 and something was written.
    bool isComplete() const { return m_depth == 0 && m_length != 0; }
    // Forgets the buffer; every later write fails.
    void detach();

    size_t getLength() const { return m_length; }
    uint32_t getDepth() const { return m_depth; }

private:
    struct Level {
        lkJSONKind kind;
        bool first;
    };
    // Writes the comma before a member (unless it is the first) and the
    // quoted, escaped name with its colon.
    void writeMemberHead(const char* name, size_t escapedNameLength);
    bool objectOnTop() const;

    char* m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
    Level m_stack[kMaxDepth] = {};
    uint32_t m_depth = 0;
};

class lkJSONObject;

// A document value that owns its tree: objects as tables keyed by member
// name, arrays as growable vectors, scalars as their text. Copies are deep.
class lkJSONValue : public lkAllocated {
public:
    // Longest member name, as written in the text, that the parser takes.
    static constexpr size_t kMaxNameLength = 255;

    // An empty value of the kind: empty text for a string, number or
    // boolean, an empty array, an empty object.
    explicit lkJSONValue(lkJSONKind kind = LK_JSON_NULL);
    lkJSONValue(const lkJSONValue& other);
    lkJSONValue& operator=(const lkJSONValue& other);
    ~lkJSONValue();

    // Frees the payload; the value becomes LK_JSON_NULL.
    void reset();

    // Replaces the value with the document parsed from text (lenient). On
    // success end, when given, receives the position just past the value;
    // on failure the value is LK_JSON_NULL.
    bool parse(const char* text, const char** end = nullptr);

    lkJSONKind getKind() const { return m_kind; }
    // The value's object, or null when it is not one.
    lkJSONObject* getObject();
    const lkJSONObject* getObject() const;
    // Makes the value an object holding a copy of the table.
    void setObject(const lkJSONObject& object);
    // Makes the value a number written as the value's decimal digits.
    void setUInt64(uint64_t value);

    // The text of a string (unescaped), number (as written) or boolean;
    // null for the other kinds.
    const lkString* getText() const;
    // An array's elements and room; 0 for the other kinds.
    uint32_t getCount() const;
    uint32_t getCapacity() const;
    // The array element at index, or null.
    const lkJSONValue* getElement(uint32_t index) const;

private:
    struct Array;
    friend class lkJSONParser;
    friend class lkJSONObject;

    // Copies other's tree into this value, which holds no payload.
    void copyFrom(const lkJSONValue& other);
    // Moves other's payload into this value, which holds none; other
    // becomes LK_JSON_NULL.
    void takeFrom(lkJSONValue& other);
    // Moves element to the end of an array value, doubling its room
    // (to 1 when it has none) when it is full.
    void appendTaking(lkJSONValue& element);
    // Gives an array value room for exactly capacity elements.
    void setArrayCapacity(uint32_t capacity);

    lkJSONKind m_kind = LK_JSON_NULL;
    union {
        void* m_payload = nullptr;
        lkString* m_text;
        Array* m_array;
        lkJSONObject* m_object;
    };
};

// An object's members keyed by name.
class lkJSONObject : public lkAllocated {
public:
    lkJSONObject();
    lkJSONObject(const lkJSONObject& other);
    lkJSONObject& operator=(const lkJSONObject& other);
    ~lkJSONObject();

    // The member's value, added as LK_JSON_NULL first when it is missing.
    lkJSONValue& operator[](const lkString& name);
    // The member's value, or null when it is missing.
    const lkJSONValue* find(const lkString& name) const;
    uint32_t getCount() const;

private:
    friend class lkJSONParser;
    // Moves value in as the named member unless the name is present (the
    // first value stays).
    bool add(const lkString& name, lkJSONValue& value);

    lkHashMap<lkString, lkJSONValue> m_members;
};
