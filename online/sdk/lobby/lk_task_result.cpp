#include "online/sdk/lobby/lk_task_result.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/json/lk_json.h"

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

bool lkFeatureBanInfo::deserialize(lkByteBuffer& buffer) {
    bool ok = buffer.readUInt64(m_firstValue);
    if (ok) ok = buffer.readUInt32(m_secondValue);
    return ok;
}
