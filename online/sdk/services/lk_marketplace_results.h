#pragma once
// The records the marketplace tasks deliver their results into: currency
// balances, inventory items, coupons, and the results of a purchase, a
// consumption and a receipt exchange. Each is read from a task reply in the
// buffer form (type-tagged fields, in the order of its members below); the
// currency, inventory and coupon records also come as JSON and write
// themselves back in the buffer form.
//
// Records live in the caller's memory and must outlive the task they were
// given to.
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;
class lkJSON;

// A price or a balance in one currency.
// Buffer form: UChar8 currency id, UInt32 value.
class lkMarketplaceCurrency : public lkJSONTaskResult, public lkSerializable {
public:
    lkMarketplaceCurrency() = default;
    lkMarketplaceCurrency(uint8_t currencyId, uint32_t value) : m_currencyId(currencyId), m_value(value) {}

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMarketplaceCurrency); }
    // "currency_id", then "price" or else "balance".
    bool readFromJSON(const lkJSON& value) override;
    bool serialize(lkByteBuffer& buffer) const override;

    uint8_t getCurrencyId() const { return m_currencyId; }
    uint32_t getValue() const { return m_value; }

    uint8_t m_currencyId = 0;
    uint32_t m_value = 0;
};

// One item of an account's inventory.
// Buffer form: owner (UInt64, String(10)); UInt32 item id; UInt32 quantity;
// UInt32 item XP; Blob item data; UInt32 expiry time; Int64 expiry duration;
// UInt16 collision field; UInt32 modification time. The custom source type
// comes only in JSON.
class lkMarketplaceInventory : public lkJSONTaskResult, public lkSerializable {
public:
    static constexpr uint32_t kItemDataSize = 64;
    static constexpr uint32_t kNoExpiry = 0xFFFFFFFFu;

    lkMarketplaceInventory() = default;

    // Both read the owner from the stream (or the members "player_id" and
    // "account_type").
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMarketplaceInventory); }
    bool readFromJSON(const lkJSON& value) override;
    bool serialize(lkByteBuffer& buffer) const override;

    // With the invalid account id the owner is read as well; with any other
    // the stream holds no owner and the given one is kept. An item data
    // Blob longer than 64 bytes refuses the record.
    virtual bool deserializeWithOwner(lkByteBuffer& buffer, const lkUserAccountID& owner);
    // Resets every field first. True when the owner (if read) and the five
    // required members were read; the optional members never change that.
    virtual bool readFromJSONWithOwner(const lkJSON& value, const lkUserAccountID& owner);

    // 43 bytes plus the owner's size plus the item data length.
    uint32_t getSerializedSize() const override;

    const lkUserAccountID& getOwner() const { return m_owner; }
    uint32_t getItemId() const { return m_itemId; }
    uint32_t getQuantity() const { return m_quantity; }
    uint32_t getItemXp() const { return m_itemXp; }
    const uint8_t* getItemData() const { return m_itemData; }
    uint8_t getItemDataLength() const { return m_itemDataLength; }
    uint32_t getExpiryTime() const { return m_expiryTime; }
    int64_t getExpiryDuration() const { return m_expiryDuration; }
    uint16_t getCollisionField() const { return m_collisionField; }
    uint32_t getModificationTime() const { return m_modificationTime; }
    uint8_t getCustomSourceType() const { return m_customSourceType; }

    lkUserAccountID m_owner;
    uint32_t m_itemId = 0;
    uint32_t m_quantity = 0;
    uint32_t m_itemXp = 0;
    uint8_t m_itemData[kItemDataSize] = {};
    uint8_t m_itemDataLength = 0;  // at most kItemDataSize
    uint32_t m_expiryTime = kNoExpiry;
    int64_t m_expiryDuration = INT64_MAX;
    uint16_t m_collisionField = 0;
    uint32_t m_modificationTime = 0xFFFFFFFFu;
    uint8_t m_customSourceType = 0;
};

// A coupon an account holds.
// Buffer form: String(25) coupon id; current owner (UInt64, String(10));
// Bool claimed; UInt32 product id; buyer (UInt64, String(10)); UInt32 SKU
// id; UInt32 extra value; UInt32 expiry time; Int32 penalty percentage.
class lkMarketplaceCouponInventory : public lkJSONTaskResult, public lkSerializable {
public:
    static constexpr uint32_t kCouponIdSize = 25;

    lkMarketplaceCouponInventory();

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMarketplaceCouponInventory); }
    // Resets every field first; false at the first member that fails.
    bool readFromJSON(const lkJSON& value) override;
    bool serialize(lkByteBuffer& buffer) const override;
    // 52 bytes plus the sizes of the two account ids.
    uint32_t getSerializedSize() const override;

    const char* getCouponId() const { return m_couponId; }
    const lkUserAccountID& getCurrentOwner() const { return m_currentOwner; }
    bool isClaimed() const { return m_claimed; }
    uint32_t getProductId() const { return m_productId; }
    const lkUserAccountID& getBuyer() const { return m_buyer; }
    uint32_t getSkuId() const { return m_skuId; }
    uint32_t getExtraValue() const { return m_extraValue; }
    uint32_t getExpiryTime() const { return m_expiryTime; }
    int32_t getPenaltyPercentage() const { return m_penaltyPercentage; }

    char m_couponId[kCouponIdSize] = {};
    lkUserAccountID m_currentOwner;
    bool m_claimed = false;
    uint32_t m_productId = 0;
    lkUserAccountID m_buyer;
    uint32_t m_skuId = 0xFFFFFFFFu;
    uint32_t m_extraValue = 0xFFFFFFFFu;  // buffer form only; no JSON member
    uint32_t m_expiryTime = 0xFFFFFFFFu;
    int32_t m_penaltyPercentage = 0;
};

// The reference text of purchases, consumptions and exchanges: at most 24
// characters and the NUL.
constexpr uint32_t kLkMarketplaceReferenceSize = 25;

// The result of a purchase: its reference and the coupons it made.
// Buffer form: String(25) reference; UInt32 coupon count; that many coupons.
class lkMarketplacePurchaseSkusResult : public lkTaskResult {
public:
    lkMarketplacePurchaseSkusResult() = default;

    // Refused when the reply announces more coupons than the array given
    // with setCoupons holds (any coupon when none was given).
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMarketplacePurchaseSkusResult); }

    // The caller's coupon array (not owned), set before the task starts.
    void setCoupons(lkMarketplaceCouponInventory* coupons, uint32_t capacity) {
        m_coupons = coupons;
        m_couponCapacity = coupons ? capacity : 0;
    }

    const char* getReference() const { return m_reference; }
    uint32_t getCouponCount() const { return m_couponCount; }
    lkMarketplaceCouponInventory* getCoupons() const { return m_coupons; }
    uint32_t getCouponCapacity() const { return m_couponCapacity; }

    char m_reference[kLkMarketplaceReferenceSize] = {};
    uint32_t m_couponCount = 0;
    lkMarketplaceCouponInventory* m_coupons = nullptr;
    uint32_t m_couponCapacity = 0;
};

// One product of a receipt exchange; a plain record, zero-filled when the
// exchange result allocates it.
struct lkProductInfo {
    static constexpr uint32_t kTransactionTextSize = 20;
    static constexpr uint32_t kTextSize = 25;

    uint32_t m_status;  // 0 when this product was exchanged, else an error code
    char m_transactionText[kTransactionTextSize];
    uint32_t m_productId;
    char m_firstText[kTextSize];
    char m_secondText[kTextSize];
};

// The result of a receipt exchange: one product record per transaction the
// service applied or refused. The product array is the record's own.
// Buffer form: UInt32 product count; per product UInt32 status, String(20)
// transaction text, UInt32 product id, String(25), String(25).
class lkExchangeTransactionMultipleResults : public lkTaskResult {
public:
    lkExchangeTransactionMultipleResults() = default;
    ~lkExchangeTransactionMultipleResults() override;
    lkExchangeTransactionMultipleResults(const lkExchangeTransactionMultipleResults&) = delete;
    lkExchangeTransactionMultipleResults& operator=(const lkExchangeTransactionMultipleResults&) = delete;

    // A count of more products than the rest of the reply could carry is
    // refused before anything is allocated. After the first product that
    // fails, the rest stay zero-filled and the result is false.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkExchangeTransactionMultipleResults); }

    uint32_t getProductCount() const { return m_productCount; }
    const lkProductInfo* getProducts() const { return m_products; }
    const lkProductInfo* getProduct(uint32_t index) const {
        return index < m_productCount ? &m_products[index] : nullptr;
    }

private:
    void freeProducts();

    uint32_t m_productCount = 0;
    lkProductInfo* m_products = nullptr;
};

// The result of a consumption: its reference. Buffer form: String(25).
class lkMarketplaceAuditLogResult : public lkTaskResult {
public:
    lkMarketplaceAuditLogResult() = default;

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMarketplaceAuditLogResult); }

    const char* getReference() const { return m_reference; }

    char m_reference[kLkMarketplaceReferenceSize] = {};
};
