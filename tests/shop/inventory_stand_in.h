#pragma once
// A published inventory with nothing owned, for tests that need one behind
// InventoryCache: no play pass, no tokens, nothing enabled. Tests override
// what they exercise (readiness, the request table).
#include "game/rules/inventory.h"

#include <vector>

class CInventoryStandIn : public IInventory {
public:
    bool IsPlayPassActive() const override { return false; }
    u64 GetPlayPassRemainingTime() const override { return 0; }
    bool GetPlayPassStatus(SPlayPassStatus&) const override { return false; }
    void SetPlayPassProductId(const CFixedString<135>&) override {}
    i64 GetPlayPassEndTime() const override { return 0; }
    bool PlayPassEndsWithin(u64) const override { return false; }
    bool PlayPassEndsBefore(u64) const override { return false; }
    u32 GetPlayTokens() const override { return 0; }
    const SGuitarModifierSettings* GetGuitarModifierSettings() const override { return nullptr; }
    void EnableItem(const CSqlShopItemBase&, i32, bool) override {}
    bool IsItemEnabled(const CSqlShopItemBase&, i32) const override { return false; }
    const SEnabledItem* FindEnabledItem(i32, i32) const override { return nullptr; }
    const SEnabledItem* FindEnabledItemOfType(i32, i32) const override { return nullptr; }
    const SEnabledItem* FindItemOfType(i32, i32) const override { return nullptr; }
    bool IsReady() const override { return false; }
    // The request is refused: out stays empty.
    void SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>&) override { out = Pointer<SqlRequest>(); }
    void CancelRequests(std::vector<Pointer<SqlRequest>>& requests) override {
        for (const Pointer<SqlRequest>& r : requests) CancelRequest(r);
        requests.clear();
    }
    void CancelRequest(const Pointer<SqlRequest>&) override {}
    void LoadDefaultVantaPower(i32) override {}
    void SelectVantaPower(i32, i32) override {}
};
