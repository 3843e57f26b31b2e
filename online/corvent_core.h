#pragma once
// The online layer's process-wide set-up: the SDK's memory through the
// game's heap, the SDK's start and stop, the net layer's start with the
// device's own addresses, and the accessors through which the game reaches
// the SDK objects of the current connection. Every accessor answers null
// (or empty) instead of creating anything when there is no connection.
// Game-loop thread.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/services/feature_stand_in.h"

class IAllocPool;
class lkAuthGameCenter;
class lkFriends;
class lkLobbyService;
class lkMail;
class lkMatchMaking;
class lkPublisherVariables;
class lkPushNotifications;
class lkStorage;
class lkUtilities;
struct lkAuthTicket;
struct lkNetConfig;

class CorventCore final : public CFeatureStandIn {
public:
    static const RegistryTypeInfo kKey;
    CorventCore() : CFeatureStandIn("CorventCore") {}

    // Stores the heap, installs the six memory hooks, starts the SDK.
    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    // The lobby and authenticator, the net layer, then the SDK.
    void Shutdown() override;

    // The start result of the net layer, created on first use.
    static i32 StartNet(const lkNetConfig& config);
    // 1 while the net layer is started or starting.
    static u32 IsNetRunning();
    // 1 when an IPv4 address was added, 0 when none was; the interface
    // query's own result when the list could not be read.
    static i32 FillLocalAddresses(lkNetConfig& config);
};

// One entry of the device's interface list, as the address filler reads it.
struct SNetInterfaceEntry {
    CString name;
    // 2 IPv4, 30 IPv6, anything else skipped; 0 entry without an address.
    u32 family = 0;
    // The address bytes: 4 for IPv4, 16 for IPv6.
    u8 bytes[16] = {};
};

// Where the interface list comes from: getifaddrs unless a test installs a
// list of its own (null restores the system's). Returns 0 or the query's
// nonzero failure.
using NetInterfaceQuery = i32 (*)(void* context, void (*add)(void* sink, const SNetInterfaceEntry& entry), void* sink);
void SetNetInterfaceQuery(NetInterfaceQuery query, void* context);

namespace CorventGlobals {
// The heap handed to the online core's Initialise; null before.
IAllocPool* GetSdkHeap();
// The lobby service and the authenticator of the current connection; the
// connect steps set them, the lobby's teardown deletes them and sets null.
lkLobbyService* GetLobby();
void SetLobby(lkLobbyService* lobby);
lkAuthGameCenter* GetAuthenticator();
void SetAuthenticator(lkAuthGameCenter* authenticator);
// The host names the host lookup chose (at most 127 characters).
void SetLobbyHostName(const char* name);
void SetAuthHostName(const char* name);
}  // namespace CorventGlobals

lkLobbyService* GetLobbyService();
lkFriends* GetFriendsService();
lkPublisherVariables* GetPublisherVariablesService();
lkMatchMaking* GetMatchMakingService(const char* name);
lkStorage* GetStorageService();
lkPushNotifications* GetPushNotificationsService();
lkMail* GetMailService();
lkUtilities* GetUtilitiesService();
const lkAuthTicket* GetAuthTicket();
const char* GetLobbyHostName();
const char* GetAuthHostName();

// Once per name=value parameter of the text's query, in order, until the
// callback answers anything but 1.
using QueryParameterCallback = u32 (*)(uptr context, const char* name, const char* value);
void ForEachQueryParameter(const CString& text, uptr context, QueryParameterCallback callback);

// GetUserNameText (a profile entry of the user-profile registry, a fixed
// string) lives here too; its entry type is the online user registry's.
