/*
 * Answers the session logger's questions about the shop, the storage log and the online users from
 * one static object without state. Services are looked up at each call, so a missing one gives
 * false, 0 or empty text.
 */
#include "app/external_logger_services.h"

#include "online/clients/user_storage_log.h"
#include "online/users/online_user_service.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace_manager.h"

namespace {

class CAppExternalLoggerServices final : public IExternalLoggerServices {
public:
    bool IsMarketplaceReady() const override {
        const CQbtvMarketplace* manager = CQbtvMarketplace::Get();
        return manager && manager->GetState() == CQbtvMarketplace::kStateReceived;
    }
    bool IsLogWritePending() const override {
        const CUserStorageLog* log = CUserStorageLog::Find();
        return log && log->IsWritePending();
    }
    u64 GetOnlineUserID(u32 userIndex) const override {
        const OnlineUserService* users = OnlineUserService::Find();
        return users ? users->GetUserID(userIndex) : 0;
    }
    void GetGamerTag(u32 userIndex, CFixedString<64>& out) const override {
        const OnlineUserService* users = OnlineUserService::Find();
        // Clears the output on failure, so no name from an earlier call is left in it.
        if (!users || !users->GetUserName(userIndex, out)) out.Assign("");
    }
    const char* GetGameTitle() const override { return "engine"; }
    // Both macros are fixed when this file is compiled; a build that does not recompile it keeps
    // the earlier date and time.
    const char* GetBuildDate() const override { return __DATE__; }
    const char* GetBuildTime() const override { return __TIME__; }
    // No online-service connection exists on this platform yet, so neither
    // server has an address.
    const char* GetAuthServerAddress() const override { return ""; }
    const char* GetRxnServerAddress() const override { return ""; }
    // The cast checks no range, so ToName receives unknown numbers as they are.
    const char* GetShopItemTypeName(i32 type) const override { return ShopItemNames::ToName(EShopItem(type)); }
};

CAppExternalLoggerServices g_services;

}  // namespace

namespace AppExternalLoggerServices {
IExternalLoggerServices& Get() { return g_services; }
void Install() { ExternalLoggerHooks::SetServices(&g_services); }
void Uninstall() {
    // Clears the hook only while it still points here, leaving services installed by someone else
    // in place.
    if (ExternalLoggerHooks::GetServices() == &g_services) ExternalLoggerHooks::SetServices(nullptr);
}
}  // namespace AppExternalLoggerServices
