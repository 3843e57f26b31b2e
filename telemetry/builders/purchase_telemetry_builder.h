#pragma once
// The marketplace side of the shop: purchases and consumptions the online
// marketplace answered, App Store transactions and entries into the
// marketplace from the channel guide. The values live in the game session's
// group (opened by the game-session builder); whatever filled them during a
// frame is posted once as "DATASET_PURCHASES" on the next update, after
// which they go back to their starting values.
#include "core/base/types.h"
#include "core/string/string.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/directory/telemetry_values.h"

class PurchaseTelemetryBuilder final : public TelemetryBuilder {
public:
    static constexpr const char* kSession = "SESSION_GAME";
    static constexpr const char* kDataSet = "DATASET_PURCHASES";
    static constexpr const char* kItemQuantity = "TELEMETRY_ITEM_QUANTITY";
    static constexpr const char* kSkuQuantity = "TELEMETRY_SKU_QUANTITY";
    static constexpr const char* kCurrencyQuantity = "TELEMETRY_CURRENCY_QUANTITY";
    static constexpr const char* kItemId = "TELEMETRY_ITEM_ID";
    static constexpr const char* kSkuId = "TELEMETRY_SKU_ID";
    static constexpr const char* kCurrencyId = "TELEMETRY_CURRENCY_ID";
    static constexpr const char* kTransactionId = "TELEMETRY_TRANSACTION_ID";
    static constexpr const char* kMarketplaceAction = "TELEMETRY_MARKETPLACE_ACTION";
    static constexpr const char* kMarketplaceState = "TELEMETRY_MARKETPLACE_STATE";
    static constexpr const char* kShopItemType = "TELEMETRY_SHOP_ITEM_TYPE";
    static constexpr const char* kFirstPartyOfferId = "TELEMETRY_MARKETPLACE_FIRST_PARTY_OFFER_ID";
    static constexpr const char* kFirstPartyEntitlementId = "TELEMETRY_MARKETPLACE_FIRST_PARTY_ENTITLEMENT_ID";

    static constexpr u32 kNotSet = 0xFFFFFFFFu;
    static constexpr i32 kShopItemInvalid = -2;
    enum EMarketplaceAction : i32 { kActionNotSet = 0, kActionPurchase = 1, kActionConsume = 2 };

    // Subscribes its four handlers for the builder's whole life.
    explicit PurchaseTelemetryBuilder(const STelemetryBuilderContext& context);
    ~PurchaseTelemetryBuilder() override;

    void Update(f32 dt) override;
    void Begin() override;
    void End() override;

    void OnEnteredFromGuide(u32 context, u32 kind, u32 reserved, uptr value);
    void OnPurchaseResponse(u32 context, u32 kind, u32 reserved, uptr value);
    void OnConsumeResponse(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCommerceFinished(u32 context, u32 kind, u32 reserved, uptr value);

    bool IsPostPending() const { return m_bPostPending; }

private:
    void Subscribe(bool on);
    void FlushPendingIds();
    void ResetValues();
    void SetTransactionTime();

    TelemetryValue<u32> m_itemQuantity;
    TelemetryValue<u32> m_skuQuantity;
    TelemetryValue<u32> m_currencyQuantity;
    TelemetryValue<u32> m_itemId;
    TelemetryValue<u32> m_skuId;
    TelemetryValue<u32> m_currencyId;
    TelemetryValue<u64> m_transactionId;
    TelemetryCleverEnum m_marketplaceAction;
    TelemetryCleverEnum m_marketplaceState;
    TelemetryCleverEnum m_shopItemType;
    TelemetryString<128> m_firstPartyOfferId;
    CFixedString<128> m_szPendingOfferId;
    TelemetryString<128> m_firstPartyEntitlementId;
    CFixedString<128> m_szPendingEntitlementId;
    bool m_bPostPending = false;
    bool m_bSubscribed = false;
};

// What the host makes its builder with.
TelemetryBuilder* MakePurchaseTelemetryBuilder(const STelemetryBuilderContext& context);
