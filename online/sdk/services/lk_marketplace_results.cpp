#include "online/sdk/services/lk_marketplace_results.h"

#include "core/memory/mem.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/json/lk_json.h"

#include <cstring>

namespace {

// Sizes of type-checked fields as lkByteBuffer writes them: the values that
// stand for "no value" go out as the bare NaN tag.
uint32_t sizeOfUInt32(uint32_t value) { return value == 0xFFFFFFFFu ? 1u : 5u; }
uint32_t sizeOfInt32(int32_t value) { return value == INT32_MAX ? 1u : 5u; }
uint32_t sizeOfUInt64(uint64_t value) { return value == ~uint64_t(0) ? 1u : 9u; }
uint32_t sizeOfInt64(int64_t value) { return value == INT64_MAX ? 1u : 9u; }
// The tag, at most limit - 1 characters and the NUL.
uint32_t sizeOfString(const char* text, uint32_t limit) {
    const size_t length = strnlen(text, limit);
    return 2u + uint32_t(length < limit ? length : limit - 1);
}
uint32_t sizeOfAccount(const lkUserAccountID& id) {
    return sizeOfUInt64(id.m_userId) + sizeOfString(id.m_accountType, lkUserAccountID::kAccountTypeSize);
}

// The shortest product a reply can carry: two NaN numbers and three NaN
// strings. A count of more than the unread bytes allow is not believed.
constexpr uint32_t kMinProductWireSize = 5;

bool readInt64Member(const lkJSON& object, const char* name, int64_t& value) {
    lkJSON member;
    return object.getMember(name, member) && member.asInt64(value);
}

}  // namespace

// Currency.

bool lkMarketplaceCurrency::deserialize(lkByteBuffer& buffer) {
    return buffer.readUChar8(m_currencyId) && buffer.readUInt32(m_value);
}

bool lkMarketplaceCurrency::readFromJSON(const lkJSON& value) {
    uint32_t id = 0;
    const bool haveId = readUInt32(value, "currency_id", id);
    if (haveId) m_currencyId = uint8_t(id);
    if (value.hasMember("price")) return haveId && readUInt32(value, "price", m_value);
    if (haveId && value.hasMember("balance")) return readUInt32(value, "balance", m_value);
    return false;
}

bool lkMarketplaceCurrency::serialize(lkByteBuffer& buffer) const {
    return buffer.writeUChar8(m_currencyId) && buffer.writeUInt32(m_value);
}

// Inventory.

bool lkMarketplaceInventory::deserialize(lkByteBuffer& buffer) {
    return deserializeWithOwner(buffer, lkUserAccountID::invalid());
}

bool lkMarketplaceInventory::readFromJSON(const lkJSON& value) {
    return readFromJSONWithOwner(value, lkUserAccountID::invalid());
}

bool lkMarketplaceInventory::deserializeWithOwner(lkByteBuffer& buffer, const lkUserAccountID& owner) {
    if (owner == lkUserAccountID::invalid()) {
        if (!lkUserAccountID::deserialize(buffer, m_owner)) return false;
    } else {
        m_owner = owner;
    }
    if (!buffer.readUInt32(m_itemId) || !buffer.readUInt32(m_quantity) || !buffer.readUInt32(m_itemXp)) return false;
    uint32_t length = kItemDataSize;
    const bool read = buffer.readBlob(m_itemData, length);
    m_itemDataLength = uint8_t(length < kItemDataSize ? length : kItemDataSize);
    // The rest of a longer blob stays unread, so nothing after it would
    // read as what it is.
    if (!read || length > kItemDataSize) {
        lkLogMessage("lkMarketplaceInventory: item data of %u bytes", unsigned(length));
        return false;
    }
    return buffer.readUInt32(m_expiryTime) && buffer.readInt64(m_expiryDuration) &&
           buffer.readUInt16(m_collisionField) && buffer.readUInt32(m_modificationTime);
}

bool lkMarketplaceInventory::readFromJSONWithOwner(const lkJSON& value, const lkUserAccountID& owner) {
    // The owner may be this record's own, which the reset clears.
    const lkUserAccountID given = owner;
    *this = lkMarketplaceInventory();
    bool ok = true;
    if (given == lkUserAccountID::invalid()) ok = m_owner.readJSON(value);
    else m_owner = given;

    if (ok) {
        uint32_t collision = 0;
        ok = readUInt32(value, "item_id", m_itemId) && readUInt32(value, "item_quantity", m_quantity) &&
             readUInt32(value, "item_xp", m_itemXp) && readUInt32(value, "mod_date_time", m_modificationTime) &&
             readUInt32(value, "collision_field", collision);
        if (ok) m_collisionField = uint16_t(collision);
    }

    readUInt32(value, "expire_date_time", m_expiryTime);
    readInt64Member(value, "expiry_duration", m_expiryDuration);
    if (value.hasMember("item_data")) {
        uint32_t length = 0;
        if (readBase64(value, "item_data", m_itemData, kItemDataSize, length))
            m_itemDataLength = uint8_t(length < kItemDataSize ? length : kItemDataSize);
    }
    uint32_t source = 0;
    if (readUInt32(value, "custom_source_type", source)) m_customSourceType = uint8_t(source);
    return ok;
}

bool lkMarketplaceInventory::serialize(lkByteBuffer& buffer) const {
    const uint32_t length = m_itemDataLength < kItemDataSize ? m_itemDataLength : kItemDataSize;
    return m_owner.serialize(buffer) && buffer.writeUInt32(m_itemId) && buffer.writeUInt32(m_quantity) &&
           buffer.writeUInt32(m_itemXp) && buffer.writeBlob(m_itemData, length) &&
           buffer.writeUInt32(m_expiryTime) && buffer.writeInt64(m_expiryDuration) &&
           buffer.writeUInt16(m_collisionField) && buffer.writeUInt32(m_modificationTime);
}

uint32_t lkMarketplaceInventory::getSerializedSize() const {
    const uint32_t length = m_itemDataLength < kItemDataSize ? m_itemDataLength : kItemDataSize;
    return sizeOfAccount(m_owner) + sizeOfUInt32(m_itemId) + sizeOfUInt32(m_quantity) + sizeOfUInt32(m_itemXp) +
           6u + length + sizeOfUInt32(m_expiryTime) + sizeOfInt64(m_expiryDuration) + 3u +
           sizeOfUInt32(m_modificationTime);
}

// Coupon.

lkMarketplaceCouponInventory::lkMarketplaceCouponInventory() : m_currentOwner(lkUserAccountID::invalid()) {}

bool lkMarketplaceCouponInventory::deserialize(lkByteBuffer& buffer) {
    return buffer.readString(m_couponId, kCouponIdSize) && lkUserAccountID::deserialize(buffer, m_currentOwner) &&
           buffer.readBool(m_claimed) && buffer.readUInt32(m_productId) &&
           lkUserAccountID::deserialize(buffer, m_buyer) && buffer.readUInt32(m_skuId) &&
           buffer.readUInt32(m_extraValue) && buffer.readUInt32(m_expiryTime) &&
           buffer.readInt32(m_penaltyPercentage);
}

bool lkMarketplaceCouponInventory::readFromJSON(const lkJSON& value) {
    *this = lkMarketplaceCouponInventory();
    return value.getString("coupon_id", m_couponId, kCouponIdSize) && value.getBool("claimed", m_claimed) &&
           readUInt32(value, "product_id", m_productId) &&
           value.getInt32("penalty_percentage", m_penaltyPercentage) &&
           m_currentOwner.readJSON(value, "current_owner_id", "current_owner_account_type") &&
           m_buyer.readJSON(value, "buyer_player_id", "buyer_account_type") &&
           readUInt32(value, "sku_id", m_skuId) && readUInt32(value, "expire_date_time", m_expiryTime);
}

bool lkMarketplaceCouponInventory::serialize(lkByteBuffer& buffer) const {
    return buffer.writeString(m_couponId, kCouponIdSize) && m_currentOwner.serialize(buffer) &&
           buffer.writeBool(m_claimed) && buffer.writeUInt32(m_productId) && m_buyer.serialize(buffer) &&
           buffer.writeUInt32(m_skuId) && buffer.writeUInt32(m_extraValue) && buffer.writeUInt32(m_expiryTime) &&
           buffer.writeInt32(m_penaltyPercentage);
}

uint32_t lkMarketplaceCouponInventory::getSerializedSize() const {
    return sizeOfString(m_couponId, kCouponIdSize) + sizeOfAccount(m_currentOwner) + 2u + sizeOfUInt32(m_productId) +
           sizeOfAccount(m_buyer) + sizeOfUInt32(m_skuId) + sizeOfUInt32(m_extraValue) +
           sizeOfUInt32(m_expiryTime) + sizeOfInt32(m_penaltyPercentage);
}

// Purchase.

bool lkMarketplacePurchaseSkusResult::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readString(m_reference, kLkMarketplaceReferenceSize) || !buffer.readUInt32(m_couponCount))
        return false;
    if (m_couponCount > m_couponCapacity) {
        lkLogMessage("lkMarketplacePurchaseSkusResult: %u coupons for room of %u", unsigned(m_couponCount),
                     unsigned(m_couponCapacity));
        m_couponCount = 0;
        return false;
    }
    for (uint32_t i = 0; i < m_couponCount; ++i) {
        if (!m_coupons[i].deserialize(buffer)) return false;
    }
    return true;
}

// Exchange.

lkExchangeTransactionMultipleResults::~lkExchangeTransactionMultipleResults() { freeProducts(); }

void lkExchangeTransactionMultipleResults::freeProducts() {
    if (m_products) Mem::FreeArray(m_products);
    m_products = nullptr;
    m_productCount = 0;
}

bool lkExchangeTransactionMultipleResults::deserialize(lkByteBuffer& buffer) {
    freeProducts();
    uint32_t count = 0;
    if (!buffer.readUInt32(count)) return false;
    if (count == 0) return true;
    if (count > buffer.getUnreadSize() / kMinProductWireSize) {
        lkLogMessage("lkExchangeTransactionMultipleResults: %u products in %u bytes", unsigned(count),
                     unsigned(buffer.getUnreadSize()));
        return false;
    }
    // An array past 32 bits of bytes could not be had whole.
    const uint64_t bytes = uint64_t(count) * sizeof(lkProductInfo);
    if (bytes > 0xFFFFFFFFu) return false;
    void* block = Mem::AllocArrayDefault(size_t(bytes));
    if (!block) return false;
    std::memset(block, 0, size_t(bytes));
    m_products = static_cast<lkProductInfo*>(block);
    m_productCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        lkProductInfo& product = m_products[i];
        if (!buffer.readUInt32(product.m_status) ||
            !buffer.readString(product.m_transactionText, lkProductInfo::kTransactionTextSize) ||
            !buffer.readUInt32(product.m_productId) ||
            !buffer.readString(product.m_firstText, lkProductInfo::kTextSize) ||
            !buffer.readString(product.m_secondText, lkProductInfo::kTextSize))
            return false;
    }
    return true;
}

// Consumption.

bool lkMarketplaceAuditLogResult::deserialize(lkByteBuffer& buffer) {
    return buffer.readString(m_reference, kLkMarketplaceReferenceSize);
}
