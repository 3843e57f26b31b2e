#pragma once
// Readers of the pushed-message payloads the dispatcher does not read
// itself. Each gets the buffer positioned after the message type, makes its
// handler calls and reports whether it read the message through.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/services/lk_messaging_channels.h"

#include <cstddef>
#include <cstdint>

class lkLobbyEventHandler;
class lkLobbyService;

using lkMessageRef = lkReference<lkByteBuffer>;

// A Blob of which at most capacity bytes are kept in destination; the rest
// of a longer one is stepped over, so the fields after it read in place.
// length gets the bytes kept. False, the read position unchanged, when the
// field is not a Blob or its declared bytes are not all in the message.
bool lkReadPushedBlob(lkByteBuffer& buffer, void* destination, uint32_t capacity, uint32_t& length);

// What a reader works on: the service's registered handler and the message
// buffer. False when either is missing; then nothing is read.
bool lkPushedReaderTarget(lkLobbyService& service, const lkMessageRef& message, lkLobbyEventHandler*& handler,
                          lkByteBuffer*& buffer);

// Sizes the pushed messages are read with, terminators included.
constexpr uint32_t kLkPushedNameSize = 64;
constexpr uint32_t kLkPushedContextSize = 16;
constexpr uint32_t kLkPushedDataSize = 1024;       // types 7, 8, 13, 15, 16, 34, 35
constexpr uint32_t kLkPushedLargeDataSize = 4096;  // type 21
constexpr uint32_t kLkPushedLongTextSize = 1024;   // type 1005
constexpr uint32_t kLkAccountValueCapacity = 128;  // type 48
constexpr uint32_t kLkUserRecordNameSize = 45;     // type 1003
constexpr uint32_t kLkUserRecordDataSize = 512;    // type 1003
// Types 1001 and 1002 carry Base64 texts of these many characters at most,
// the encoded form of the decoded sizes.
constexpr uint32_t kLkEncodedTextSize = 43693;
constexpr uint32_t kLkDecodedDataSize = 32768;
constexpr uint32_t kLkEncodedPairTextSize = 10925;
constexpr uint32_t kLkDecodedPairDataSize = 8192;

bool lkReadSessionInviteMessage(lkLobbyService& service, const lkMessageRef& message);             // 6
bool lkReadUserDataWithIdMessage(lkLobbyService& service, const lkMessageRef& message);            // 7, 8
bool lkReadChannelMemberMessage(lkLobbyService& service, const lkMessageRef& message, uint32_t type); // 9, 10
bool lkReadUserPairNoticeMessage(lkLobbyService& service, const lkMessageRef& message, uint32_t type); // 11, 12
bool lkReadUserDataPairMessage(lkLobbyService& service, const lkMessageRef& message);              // 16
bool lkReadSessionPlayerLeftMessage(lkLobbyService& service, const lkMessageRef& message);         // 17
bool lkReadChannelMemberPairMessage(lkLobbyService& service, const lkMessageRef& message);         // 31
bool lkReadChannelMemberPairUpdateMessage(lkLobbyService& service, const lkMessageRef& message);   // 32
bool lkReadFeatureBanMessage(lkLobbyService& service, const lkMessageRef& message);                // 33
bool lkReadUserDataNumberedMessage(lkLobbyService& service, const lkMessageRef& message, uint32_t type); // 34, 35
bool lkReadTencentAASRecordMessage(lkLobbyService& service, const lkMessageRef& message);          // 36
bool lkReadYouTubeRegistrationMessage(lkLobbyService& service, const lkMessageRef& message);       // 37
bool lkReadAccount42Message(lkLobbyService& service, const lkMessageRef& message);                 // 42
bool lkReadAccount43Message(lkLobbyService& service, const lkMessageRef& message);                 // 43
bool lkReadEventLogFilterMessage(lkLobbyService& service, const lkMessageRef& message);            // 45
bool lkReadAccountTextsMessage(lkLobbyService& service, const lkMessageRef& message);              // 46
bool lkReadAccountValuesMessage(lkLobbyService& service, const lkMessageRef& message);             // 48
bool lkReadInventoryItemsMessage(lkLobbyService& service, const lkMessageRef& message);            // 49
bool lkReadCouponInventoryMessage(lkLobbyService& service, const lkMessageRef& message);           // 50
bool lkReadInventoryItemListMessage(lkLobbyService& service, const lkMessageRef& message);         // 51
bool lkReadCurrenciesMessage(lkLobbyService& service, const lkMessageRef& message);                // 52
bool lkReadCurrenciesGrantedMessage(lkLobbyService& service, const lkMessageRef& message);         // 53
bool lkReadValueListAMessage(lkLobbyService& service, const lkMessageRef& message);                // 54
bool lkReadValueListBMessage(lkLobbyService& service, const lkMessageRef& message);                // 55
bool lkReadTextEntryMessage(lkLobbyService& service, const lkMessageRef& message);                 // 56
bool lkReadRewardEventMessage(lkLobbyService& service, const lkMessageRef& message);               // 57
bool lkReadTextPairMessage(lkLobbyService& service, const lkMessageRef& message);                  // 59
bool lkReadItemsGrantedMessage(lkLobbyService& service, const lkMessageRef& message);              // 61
bool lkReadDecodedDataMessage(lkLobbyService& service, const lkMessageRef& message);               // 1001
bool lkReadDecodedDataPairMessage(lkLobbyService& service, const lkMessageRef& message);           // 1002
bool lkReadUserRecordMessage(lkLobbyService& service, const lkMessageRef& message);                // 1003
