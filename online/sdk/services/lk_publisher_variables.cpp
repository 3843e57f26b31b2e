#include "online/sdk/services/lk_publisher_variables.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_string.h"

bool lkPublisherVariablesInfo::deserialize(lkByteBuffer& buffer) {
    uint16_t major = 0;
    uint16_t minor = 0;
    char name[kNameSize];
    char text[kTextSize];
    if (!buffer.readUInt16(major) || !buffer.readUInt16(minor) || !buffer.readString(name, kNameSize) ||
        !buffer.readString(text, kTextSize)) {
        lkLogMessage("lkPublisherVariablesInfo: record cut short");
        return false;
    }
    lkJSONValue parsed;
    if (!parsed.parse(text)) {
        lkLogMessage("lkPublisherVariablesInfo: %s is not JSON", name);
        return false;
    }
    if (!m_store) return false;
    lkJSONObject* object = parsed.getObject();
    if (!object) lkLogMessage("lkPublisherVariablesInfo: %s is not an object", name);
    return m_store->setVariables(name, object, major, minor);
}

lkPublisherVariablesStore::lkPublisherVariablesStore()
    : m_variables(LK_JSON_OBJECT), m_target(m_variables.getObject()), m_record(this) {}

bool lkPublisherVariablesStore::setVariables(const char* name, lkJSONObject* object, uint32_t majorVersion,
                                             uint32_t minorVersion) {
    if (!m_target) return false;
    const lkString key(name ? name : "");
    if (!object) {
        (*m_target)[key] = lkJSONValue(LK_JSON_OBJECT);
        lkLogMessage("lkPublisherVariablesStore: %s filed empty", key.getBuffer());
        return false;
    }
    (*object)[lkString(kMajorVersionMember)].setUInt64(majorVersion);
    (*object)[lkString(kMinorVersionMember)].setUInt64(minorVersion);
    (*m_target)[key].setObject(*object);
    return true;
}
