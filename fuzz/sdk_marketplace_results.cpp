// The marketplace result records over arbitrary lobby answers. The first
// byte picks the reader (bits 0-2), the rest is its input: a type-tagged reply body
// read record after record until one fails, or (reader 7) a JSON text read
// by every record that reads JSON. A record that reads and writes itself
// must report the size it writes and read back from what it wrote.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/services/lk_marketplace_results.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

lkReference<lkByteBuffer> BufferOf(const uint8_t* data, uint32_t size) {
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(size, true);
    if (size) buffer->writeBytes(data, size);
    return buffer;
}

template <class Record>
void CheckRoundTrip(const Record& record) {
    lkReference<lkByteBuffer> out = lkMakeReference<lkByteBuffer>(1024u, true);
    if (!record.serialize(*out)) abort();
    if (record.getSerializedSize() != out->getDataSize()) abort();
    Record back;
    if (!back.deserialize(*out)) abort();
    if (uint32_t(out->getReadPosition() - out->getData()) != out->getDataSize()) abort();
}

template <class Record>
void ReadAll(lkByteBuffer& buffer) {
    for (int i = 0; i < 64 && buffer.getUnreadSize() != 0; ++i) {
        Record record;
        if (!record.deserialize(buffer)) return;
        CheckRoundTrip(record);
    }
}

void ReadJSON(const lkJSON& value) {
    lkMarketplaceCurrency currency;
    currency.readFromJSON(value);
    lkMarketplaceInventory item;
    item.readFromJSON(value);
    if (item.getItemDataLength() > lkMarketplaceInventory::kItemDataSize) abort();
    item.readFromJSONWithOwner(value, lkUserAccountID(1, "a"));
    lkMarketplaceCouponInventory coupon;
    coupon.readFromJSON(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const uint8_t which = data[0] & 7;
    // Bit 3 of the first byte gives the purchase result a coupon array.
    const bool withCoupons = (data[0] & 8) != 0;
    ++data;
    --size;
    lkReference<lkByteBuffer> buffer = BufferOf(data, uint32_t(size));
    switch (which) {
        case 0: ReadAll<lkMarketplaceCurrency>(*buffer); break;
        case 1: ReadAll<lkMarketplaceInventory>(*buffer); break;
        case 2: {
            lkMarketplaceInventory item;
            if (item.deserializeWithOwner(*buffer, lkUserAccountID(7, "psn"))) CheckRoundTrip(item);
            if (item.getItemDataLength() > lkMarketplaceInventory::kItemDataSize) abort();
            break;
        }
        case 3: ReadAll<lkMarketplaceCouponInventory>(*buffer); break;
        case 4: {
            lkMarketplaceCouponInventory coupons[4];
            lkMarketplacePurchaseSkusResult purchase;
            purchase.setCoupons(withCoupons ? coupons : nullptr, 4);
            purchase.deserialize(*buffer);
            if (purchase.getCouponCount() > purchase.getCouponCapacity()) abort();
            break;
        }
        case 5: {
            lkExchangeTransactionMultipleResults exchange;
            exchange.deserialize(*buffer);
            for (uint32_t i = 0; i < exchange.getProductCount(); ++i) {
                const lkProductInfo* product = exchange.getProduct(i);
                if (product->m_transactionText[lkProductInfo::kTransactionTextSize - 1] != '\0' ||
                    product->m_firstText[lkProductInfo::kTextSize - 1] != '\0' ||
                    product->m_secondText[lkProductInfo::kTextSize - 1] != '\0')
                    abort();
            }
            // A second read replaces the first.
            lkReference<lkByteBuffer> again = BufferOf(data, uint32_t(size));
            exchange.deserialize(*again);
            break;
        }
        case 6: {
            lkMarketplaceAuditLogResult audit;
            audit.deserialize(*buffer);
            break;
        }
        default: {
            const std::string text(reinterpret_cast<const char*>(data), size);
            lkJSON document;
            if (!document.parse(text.c_str())) break;
            ReadJSON(document);
            if (document.getKind() == LK_JSON_ARRAY) {
                for (uint32_t i = 0; i < document.getCount() && i < 16; ++i) {
                    lkJSON element;
                    if (document.getElement(i, element)) ReadJSON(element);
                }
            }
            break;
        }
    }
    return 0;
}
