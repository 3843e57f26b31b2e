#include "app/online_connection_link.h"

#include "app/results_menu_hooks.h"
#include "core/service/service_registry.h"
#include "online/features/online_features.h"
#include "ui/menus/online_connection_check.h"

namespace {

// Nothing on this platform reports reachability or a ban: the network
// counts as there and the player as not banned, so the check goes on to
// the sign-in and the connection, which do fail when they must.
class CAppOnlineConnectionLink final : public IOnlineConnectionLink {
public:
    bool IsOnline() override { return AppResultsMenuHooks::IsOnline(); }
    bool IsBanned() override { return false; }
    bool IsNetworkAvailable() override { return true; }
    bool IsPlatformSignedIn() override { return PlatformProcessor::IsSignedIn(); }
    void Connect() override {
        if (ServiceRegistry* registry = ServiceRegistry::Instance()) registry->ReconnectOnline();
    }
};

CAppOnlineConnectionLink g_link;

}  // namespace

namespace AppOnlineConnectionLink {
void Install() { OnlineConnection::InstallLink(&g_link); }
void Uninstall() {
    if (OnlineConnection::GetLink() == &g_link) OnlineConnection::InstallLink(nullptr);
}
}  // namespace AppOnlineConnectionLink
