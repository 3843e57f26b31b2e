// Marketing messages come from the online service: a content JSON text and,
// after a zero byte, an optional custom JSON text. Whatever they hold, the
// reader must stay inside them and a record it accepts must keep its rules
// and its fixed sizes.
#include "game/payload/ui_payloads.h"
#include "online/clients/marketing_messages.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(data, 0, size);
    const size_t contentLength = zero ? size_t(static_cast<const uint8_t*>(zero) - data) : size;
    const char* custom = zero ? text + contentLength + 1 : nullptr;
    const size_t customLength = zero ? size - contentLength - 1 : 0;

    static CMarketingMessageList list;
    list.Clear();
    const u32 key[3] = {1, 2, 3};
    check(list.Add(key, text, u32(contentLength), custom, u32(customLength)));
    const SMarketingMessage& message = list.Get(0);
    check(message.m_uContentLength <= CMarketingMessageList::kMaxContent);
    check(message.m_uCustomDataLength <= CMarketingMessageList::kMaxCustomData);

    CCRMItem item;
    if (!item.ReadMessage(message)) return 0;
    check(item.IsValid());
    check(item.m_iMessageType == CRM_TYPE_CUSTOM_ITEM || item.m_iMessageType == CRM_TYPE_DYNAMIC_TEXT);
    check(item.m_uOperation <= CRM_OPERATION_VIEW);
    check(item.m_uActionTargetIdCount <= 1);
    check(item.m_tDisplay.m_uEntryCount == SCrmData::kMaxEntries && item.m_tDisplay.m_uTextCount == SCrmData::kMaxTexts);
    for (const SCrmContentEntry& e : item.m_tDisplay.m_aEntries) {
        check(e.m_szImagePath.Length() <= 259 && std::strlen(e.m_szImagePath.c_str()) == e.m_szImagePath.Length());
        check(e.m_iTargetType >= CRM_TARGET_NONE && e.m_iTargetType <= CRM_TARGET_PLAYER_CARD);
    }
    for (const CFixedString<256>& t : item.m_tDisplay.m_aszTexts) check(t.Length() <= 255);
    CEventDataCRM payload;
    item.FillPayload(payload);
    check(payload.m_uValueD == item.m_uId);
    return 0;
}
