// Marketing messages as the lobby delivers them: a reply body of records
// (id, name, content, extra data) read into the marketing service's
// records as a fetch reads them, each record then copied for the listener
// and added to the client's list, whose JSON the CRM reader takes. The
// first byte gives the number of records asked for (0 to 32) and the
// category of each. Whatever the reply holds, every copy keeps to its room
// and stays terminated, and the list keeps to its own.
#include "game/payload/ui_payloads.h"
#include "online/clients/marketing_messages.h"
#include "online/clients/marketing_service.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void check(bool condition) {
    if (!condition) std::abort();
}

void CheckText(const CString& text, u32 room) {
    check(text.Length() <= room);
    check(std::strlen(text.c_str()) == text.Length());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 200000) return 0;
    const u32 asked = data[0] % (MarketingComms::kMaxMessages + 1);
    const u32 bodySize = u32(size - 1);
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(bodySize, true);
    if (bodySize) buffer->writeBytes(data + 1, bodySize);

    static lkMarketingMessage records[MarketingComms::kMaxMessages];
    u32 read = 0;
    for (u32 i = 0; i < asked; ++i) {
        records[i] = lkMarketingMessage(data[0] + i);
        // A record that fails is still handed on, as far as it was read.
        ++read;
        if (!records[i].deserialize(*buffer)) break;
    }

    static CMarketingMessageList list;
    list.Clear();
    MarketingMessage message;
    for (u32 i = 0; i < read; ++i) {
        MarketingComms::CopyMessage(records[i], message);
        check(message.m_auWords[0] == u32(records[i].m_messageId));
        check(message.m_auWords[1] == u32(records[i].m_messageId >> 32));
        check(message.m_auWords[2] == records[i].m_kind);
        CheckText(message.m_tText, lkMarketingMessage::kNameSize - 1);
        CheckText(message.m_tContent, MarketingMessage::kContentSize);
        CheckText(message.m_tExtra, MarketingMessage::kExtraSize);
        check(list.Add(message.m_auWords, message.m_tContent.c_str(), message.m_tContent.Length(),
                       message.m_tExtra.c_str(), message.m_tExtra.Length()));
        const SMarketingMessage& kept = list.Get(i);
        check(kept.m_uContentLength == message.m_tContent.Length());
        check(kept.m_uCustomDataLength == message.m_tExtra.Length());
        CCRMItem item;
        if (item.ReadMessage(kept)) check(item.IsValid());
    }
    check(list.GetCount() == read);
    return 0;
}
