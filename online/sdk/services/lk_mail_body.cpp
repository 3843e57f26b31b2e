#include "online/sdk/services/lk_mail_body.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/services/lk_task_request.h"

bool lkMailBody::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt64(m_mailId)) return false;
    return lkReadBlobInto(buffer, m_body, m_bodySize, m_bodySize);
}
