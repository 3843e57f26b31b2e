#pragma once
// Largest entry counts of the marketplace and reward notification messages
// (types 49 to 57, 59, 61). A larger count on the wire is lowered to these
// and the entries beyond stay unread. The readers themselves are declared
// with the other pushed-message readers.
#include "online/sdk/lobby/lk_lobby_message_readers.h"

#include <cstdint>

constexpr uint32_t kLkMarketplaceMessageMaxEntries = 6;
constexpr uint32_t kLkInventoryItemListMaxEntries = 32;  // type 51
constexpr uint32_t kLkTextEntryMaxEntries = 64;          // type 56
constexpr uint32_t kLkTextEntrySize = 128;               // type 56, terminator included
constexpr uint32_t kLkTextPairSize = 16;                 // type 59, terminator included
constexpr uint8_t kLkNotificationVersion = 1;            // types 56, 57
constexpr int32_t kLkRewardEventFormatJSON = 1;          // type 57
