// JSON texts come from the lobby and the account service: the in-place
// reader must stay inside the text whatever it holds, while every member and
// element is walked and every number and string read; the document parser,
// the escaper and the writer must keep to their buffers.
#include "online/sdk/json/lk_json.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Depth 32 is still read in full and 33 is the first to stop, so hostile nesting such as a long
// run of '[' can't exhaust the stack.
constexpr int kMaxWalkDepth = 32;
// Caps one array or one object in the in-place walk; walkDocument doesn't use it and visits every
// child.
constexpr uint32_t kMaxElements = 64;

// Uses abort rather than assert, which would vanish in a build with NDEBUG.
void check(bool condition) {
    if (!condition) std::abort();
}

// Escapes text and checks the result: pure ASCII, of the announced length.
void escapeChecked(const char* text) {
    // A null buffer of size 0 asks for the length alone, without the terminator. With needed 5,
    // out has 7 bytes and 6 are offered: out[5] must become NUL and out[6] must keep its '#'.
    const size_t needed = lkJSON::escapeString(text, nullptr, 0);
    std::string out(needed + 2, '#');
    check(lkJSON::escapeString(text, out.data(), needed + 1) == needed);
    check(out[needed] == '\0' && out[needed + 1] == '#');
    // Where char is signed, a byte of 0x80 or more fails the first test; where it is unsigned, the
    // cast comparison catches it. NUL inside the announced length fails too.
    for (size_t i = 0; i < needed; ++i) check(out[i] > 0 && static_cast<unsigned char>(out[i]) < 0x80);
    // One byte short writes nothing.
    if (needed > 0) {
        std::string shortOut(needed, '#');
        lkJSON::escapeString(text, shortOut.data(), needed);
        check(shortOut == std::string(needed, '#'));
    }
}

// Results and return values are ignored, since a view may well not convert; what matters is that
// the conversions run. Strings come here as well as numbers.
void readNumbers(const lkJSON& view) {
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    view.asInt32(i32);
    view.asUInt32(u32);
    view.asInt64(i64);
    view.asUInt64(u64);
}

// The text between a string view's quotes, unescaped.
std::string stringOf(const lkJSON& view) {
    const char* begin = view.getStart() + 1;
    const char* end = view.getEnd();
    // The last byte is dropped if it is a quote. A view of one lone quote has begin == end;
    // without the first test, end would step back before begin and length would wrap to a huge
    // value.
    if (end > begin && end[-1] == '"') --end;
    const size_t length = static_cast<size_t>(end - begin);
    const size_t needed = lkJSON::unescapeString(begin, length, nullptr, 0);
    std::string out(needed + 2, '#');
    check(lkJSON::unescapeString(begin, length, out.data(), needed + 1) == needed);
    check(out[needed] == '\0' && out[needed + 1] == '#');
    out.resize(needed);
    return out;
}

void walk(const lkJSON& view, const char* textEnd, int depth);

void walkMembers(const lkJSON& object, const char* textEnd, int depth) {
    // Member names are found by stepping over name, ':', value and ','.
    const char* p = object.getStart() + 1;
    for (uint32_t n = 0; n < kMaxElements && p < object.getEnd(); ++n) {
        lkJSON name;
        // The parser isn't told where the object ends, so a name starting at or past that point
        // belongs to the surrounding text. An empty name would leave p where it is.
        if (!name.parse(p) || name.getEnd() <= name.getStart() || name.getStart() >= object.getEnd()) return;
        if (name.getKind() == LK_JSON_STRING) {
            const std::string text = stringOf(name);
            const char* key = text.c_str();
            lkJSON member;
            // The lookup goes by name, so with duplicate names the member found need not be the
            // one at p. Hence the check asks for a place inside the object, not for an exact
            // position.
            if (object.getMember(key, member)) {
                check(member.getStart() >= object.getStart() && member.getStart() < object.getEnd());
                walk(member, textEnd, depth + 1);
            }
            check(object.hasMember(key) == member.isValid());
            bool flag;
            int32_t i32;
            uint32_t u32;
            uint64_t u64;
            // Room for 7 characters and the terminator, so ordinary strings already meet the case
            // of a buffer that is too small.
            char small[8];
            char large[512];
            object.getBool(key, flag);
            object.getInt32(key, i32);
            object.getUInt32(key, u32);
            object.getUInt64(key, u64);
            object.getString(key, small, sizeof small);
            if (object.getString(key, large, sizeof large)) check(std::memchr(large, 0, sizeof large) != nullptr);
        }
        // The blank-skipping loops need no end test: the text's final NUL is neither blank, ':'
        // nor ',', so q stops there.
        const char* q = name.getEnd();
        while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r') ++q;
        if (*q == ':') ++q;
        lkJSON value;
        // An empty value would stall the loop. The value is parsed here to find its end; its
        // content is walked through the lookup above.
        if (!value.parse(q) || value.getEnd() <= value.getStart()) return;
        q = value.getEnd();
        while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r') ++q;
        if (*q == ',') ++q;
        p = q;
    }
}

void walk(const lkJSON& view, const char* textEnd, int depth) {
    check(view.isValid());
    // Tested ahead of the depth limit, so even a view too deep to open has its bounds checked.
    check(view.getStart() <= view.getEnd() && view.getEnd() <= textEnd);
    if (depth > kMaxWalkDepth) return;
    switch (view.getKind()) {
        case LK_JSON_NUMBER:
            readNumbers(view);
            break;
        case LK_JSON_STRING:
            readNumbers(view);
            escapeChecked(stringOf(view).c_str());
            break;
        case LK_JSON_ARRAY:
            for (uint32_t i = 0; i < view.getCount() && i < kMaxElements; ++i) {
                lkJSON element;
                // A count doesn't promise that each element can be read; a failed read ends the
                // array without being an error.
                if (!view.getElement(i, element)) break;
                walk(element, textEnd, depth + 1);
            }
            break;
        case LK_JSON_OBJECT:
            walkMembers(view, textEnd, depth);
            break;
        default:
            break;
    }
}

void walkDocument(const lkJSONValue& value, int depth) {
    if (depth > kMaxWalkDepth) return;
    if (const lkString* text = value.getText()) escapeChecked(text->getBuffer());
    // Every index below the count must give an element, as the pointer is dereferenced untested;
    // the index just past the last must give null.
    for (uint32_t i = 0; i < value.getCount(); ++i) walkDocument(*value.getElement(i), depth + 1);
    check(value.getElement(value.getCount()) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size > 8192 ? 8192 : size);
    // The parsers take a C string, so the text ends at its first NUL. Ten bytes with a NUL at
    // index 4 put textEnd at offset 4, not 10.
    const char* textEnd = text.c_str() + std::strlen(text.c_str());

    lkJSON view;
    if (view.parse(text.c_str())) walk(view, textEnd, 0);

    lkJSONValue document;
    const char* end = nullptr;
    if (document.parse(text.c_str(), &end)) {
        // A successful parse must have consumed at least one byte.
        check(end > text.c_str() && end <= textEnd);
        walkDocument(document, 0);
        // Copy construction first, then assignment onto a value that is already filled.
        lkJSONValue copy(document);
        copy = document;
        if (lkJSONObject* object = copy.getObject()) (*object)["MajorVersion"].setUInt64(size);
    } else {
        // A failed parse must not leave a half-built tree behind.
        check(document.getKind() == LK_JSON_NULL);
    }

    // The text as member names and values of a small writer.
    char buffer[96];
    std::memset(buffer, '#', sizeof buffer);
    // Ranges from 1 to 80: size 79 gives 80, size 80 gives 1. At least 16 of the 96 bytes thus
    // stay behind the capacity as guards.
    const size_t capacity = 1 + (size % 80);
    lkJSONWriter writer(buffer, capacity);
    if (writer.beginObject()) {
        // Return values are ignored because the writer may run out of room at any step; the checks
        // below must hold wherever it stopped.
        writer.addString(text.c_str(), text.c_str());
        writer.addUInt64(text.c_str(), size, (size & 1) != 0);
        writer.endObject();
    }
    check(writer.getLength() < capacity || writer.getLength() == 0);
    for (size_t i = capacity; i < sizeof buffer; ++i) check(buffer[i] == '#');
    if (writer.getLength() > 0) check(buffer[writer.getLength()] == '\0');
    return 0;
}
