// Readers of the event log's category filter, the Base64-encoded data
// messages and the user record. The Base64 texts and their decoded bytes
// sit in the reader's frame for the one call; nothing is allocated.
#include "online/sdk/foundation/lk_base64.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_foundation_clients.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"
#include "online/sdk/lobby/lk_lobby_service.h"

#include <cstring>

namespace {

constexpr uint8_t kEncodedVersion = 1;

// The decoder stops at the text's NUL; it never writes past capacity.
void decodeText(const char* text, uint8_t* destination, uint32_t capacity) {
    lkBase64::decode(text, std::strlen(text), destination, capacity);
}

// The message's length field, never beyond the buffer handed on with it.
uint32_t bounded(uint32_t length, uint32_t capacity) { return length < capacity ? length : capacity; }

}  // namespace

// The category filter of an event log created with its filter flag set:
// the list is rebuilt from the message, and marked complete only when every
// category was read and kept. Handled with or without an event handler.
bool lkReadEventLogFilterMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkEventLog* eventLog = service.findEventLog();
    if (eventLog == nullptr || !eventLog->isCategoryFilterOn() || !message) return false;
    eventLog->clearCategoryFilter();
    lkByteBuffer& buffer = *message;
    uint32_t count = 0;
    if (!buffer.readUInt32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t category = 0;
        if (!buffer.readUInt32(category) || !eventLog->addFilteredCategory(category)) return false;
    }
    eventLog->setCategoryFilterReceived(true);
    return true;
}

// A version other than 1 is read through and not acted on.
bool lkReadDecodedDataMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    uint8_t version = 0;
    char text[kLkEncodedTextSize];
    uint32_t length = 0;
    if (!buffer->readUChar8(version) || !buffer->readString(text, kLkEncodedTextSize) || !buffer->readUInt32(length))
        return false;
    if (version != kEncodedVersion) return true;
    uint8_t data[kLkDecodedDataSize] = {};
    decodeText(text, data, kLkDecodedDataSize);
    handler->onDecodedData(data, bounded(length, kLkDecodedDataSize));
    return true;
}

bool lkReadDecodedDataPairMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    uint8_t version = 0;
    uint32_t firstValue = 0;
    uint32_t secondValue = 0;
    char firstText[kLkEncodedPairTextSize];
    char secondText[kLkEncodedPairTextSize];
    uint32_t firstLength = 0;
    uint32_t secondLength = 0;
    if (!buffer->readUChar8(version) || !buffer->readUInt32(firstValue) || !buffer->readUInt32(secondValue) ||
        !buffer->readString(firstText, kLkEncodedPairTextSize) || !buffer->readUInt32(firstLength) ||
        !buffer->readString(secondText, kLkEncodedPairTextSize) || !buffer->readUInt32(secondLength))
        return false;
    if (version != kEncodedVersion) return true;
    uint8_t firstData[kLkDecodedPairDataSize] = {};
    uint8_t secondData[kLkDecodedPairDataSize] = {};
    decodeText(firstText, firstData, kLkDecodedPairDataSize);
    decodeText(secondText, secondData, kLkDecodedPairDataSize);
    handler->onDecodedDataPair(firstValue, secondValue, firstData, bounded(firstLength, kLkDecodedPairDataSize),
                               secondData, bounded(secondLength, kLkDecodedPairDataSize));
    return true;
}

// The limit field caps the data kept (never more than 512 bytes); a longer
// Blob is handed on cut to what was kept.
bool lkReadUserRecordMessage(lkLobbyService& service, const lkMessageRef& message) {
    lkLobbyEventHandler* handler = nullptr;
    lkByteBuffer* buffer = nullptr;
    if (!lkPushedReaderTarget(service, message, handler, buffer)) return false;
    uint64_t userId = 0;
    uint32_t value = 0;
    char name[kLkUserRecordNameSize] = {};
    uint32_t limit = 0;
    if (!buffer->readUInt64(userId) || !buffer->readUInt32(value) || !buffer->readString(name, kLkUserRecordNameSize) ||
        !buffer->readUInt32(limit))
        return false;
    uint8_t data[kLkUserRecordDataSize] = {};
    uint32_t length = 0;
    if (!lkReadPushedBlob(*buffer, data, bounded(limit, kLkUserRecordDataSize), length)) return false;
    handler->onUserRecord(userId, value, name, length, data);
    return true;
}
