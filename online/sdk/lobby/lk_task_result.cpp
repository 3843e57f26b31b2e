#include "online/sdk/lobby/lk_task_result.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/json/lk_json.h"

#include <cstring>

uint32_t lkSerializable::getSerializedSize() const {
    // A buffer without data only counts what is written into it.
    lkReference<lkByteBuffer> counter = lkMakeReference<lkByteBuffer>(0u, true);
    if (!serialize(*counter)) return 0xFFFFFFFFu;
    const uint32_t size = counter->getCapacity();
    return size > 0x7FFFFFFFu ? 0xFFFFFFFFu : size;
}

bool lkJSONTaskResult::readUInt32(const lkJSON& object, const char* name, uint32_t& value) {
    lkJSON view = object;
    return view.getUInt32(name, value);
}

bool lkJSONTaskResult::readUInt64(const lkJSON& object, const char* name, uint64_t& value) {
    lkJSON view = object;
    return view.getUInt64(name, value);
}

bool lkJSONTaskResult::readBase64(const lkJSON& object, const char* name, uint8_t* destination,
                                  uint32_t capacity, uint32_t& length) {
    lkJSON view = object;
    lkJSON member;
    if (!view.getMember(name, member) || member.getKind() != LK_JSON_STRING) {
        lkLogMessage("lkJSONTaskResult: no Base64 member %s", name);
        return false;
    }
    const char* first = member.getStart();
    const char* last = member.getEnd();
    while (first < last && (*first == '"' || *first == '\\')) ++first;
    while (last > first && (last[-1] == '"' || last[-1] == '\\')) --last;
    length = lkBase64::decode(first, uint32_t(last - first), destination, capacity);
    return true;
}

bool lkStringResult::deserialize(lkByteBuffer& buffer) {
    // The string always ends inside the caller's buffer, so it needs room for the NUL.
    if (!m_buffer || m_capacity == 0) return false;
    return buffer.readString(m_buffer, m_capacity);
}

bool lkStringResult::serialize(lkByteBuffer& buffer) const { return buffer.writeString(m_buffer, m_capacity); }

namespace {

// The reader wants a terminated text: the value is parsed from a copy.
class JsonText {
public:
    JsonText(const char* text, uint32_t length) {
        if (!text) return;
        m_copy = static_cast<char*>(lkAllocate(size_t(length) + 1));
        if (!m_copy) return;
        std::memcpy(m_copy, text, length);
        m_copy[length] = '\0';
        m_ok = m_value.parse(m_copy);
    }
    ~JsonText() { lkDeallocate(m_copy); }
    JsonText(const JsonText&) = delete;
    JsonText& operator=(const JsonText&) = delete;

    // The parsed value, or null (logged) when the text does not parse.
    const lkJSON* value() const {
        if (m_ok) return &m_value;
        lkLogMessage("JSON value does not parse");
        return nullptr;
    }

private:
    char* m_copy = nullptr;
    lkJSON m_value;
    bool m_ok = false;
};

}  // namespace

bool lkJsonToUInt32(const char* text, uint32_t length, uint32_t& value) {
    JsonText json(text, length);
    return json.value() && json.value()->asUInt32(value);
}

bool lkJsonToInt64(const char* text, uint32_t length, int64_t& value) {
    JsonText json(text, length);
    return json.value() && json.value()->asInt64(value);
}

bool lkJsonToBytes(const char* text, uint32_t length, uint8_t* output, uint32_t outputSize, uint32_t* decodedLength) {
    JsonText json(text, length);
    const lkJSON* value = json.value();
    if (!value || value->getKind() != LK_JSON_STRING) return false;
    const char* first = value->getStart();
    const char* last = value->getEnd();
    while (first < last && (*first == '"' || *first == '\\')) ++first;
    while (last > first && (last[-1] == '"' || last[-1] == '\\')) --last;
    const uint32_t decoded =
        first == last || !output ? 0u : uint32_t(lkBase64::decode(first, size_t(last - first), output, outputSize));
    if (decodedLength) *decodedLength = decoded;
    return true;
}

bool lkFeatureBanInfo::deserialize(lkByteBuffer& buffer) {
    bool ok = buffer.readUInt64(m_firstValue);
    if (ok) ok = buffer.readUInt32(m_secondValue);
    return ok;
}
