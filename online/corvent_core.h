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
#include "online/users/user_profile_registry.h"

#include <cstddef>

class IAllocPool;
class lkAuthGameCenter;
class lkFriends;
class lkLobbyService;
class lkMarketing;
class lkMessaging;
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

    // The start result of the net layer (its status after the start),
    // created on first use; 0 (not started) when it cannot be created.
    static i32 StartNet(const lkNetConfig& config);
    // 1 while the net layer is started or starting.
    static u32 IsNetRunning();
    // 1 when an IPv4 address was added, 0 when none was; the interface
    // query's own result when the list could not be read.
    static i32 FillLocalAddresses(lkNetConfig& config);
};

// The SDK's memory hooks: the stored heap's array blocks (null while no heap
// is stored); frees go through the engine's current allocator, which finds
// each block's heap.
void* SdkAllocate(size_t size);
void SdkDeallocate(void* block);
void* SdkReallocate(void* block, size_t size);
void* SdkAllocateAligned(size_t size, uint32_t alignment);
void* SdkReallocateAligned(void* block, size_t size, uint32_t alignment);

// One entry of the device's interface list, as the address filler reads it.
struct SNetInterfaceEntry {
    static constexpr u32 kFamilyIPv4 = 2;
    static constexpr u32 kFamilyIPv6 = 30;
    // The interface's name; never null.
    const char* name = "";
    // kFamilyIPv4, kFamilyIPv6, anything else skipped; 0: no address.
    u32 family = 0;
    // The address bytes in network order: 4 for IPv4, 16 for IPv6.
    u8 bytes[16] = {};
};

// Where the interface list comes from: getifaddrs unless a test installs a
// list of its own (null restores the system's). A query hands each entry to
// add(sink, entry), in list order, and returns 0, or its nonzero failure
// without handing any.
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
// The lobby's teardown: disconnects the lobby service, waits until it has
// left its disconnecting status, releases and deletes it, then deletes the
// authenticator; both globals end null. Nothing when neither exists.
void TearDownLobby();
// The host names the host lookup chose (at most 127 characters).
void SetLobbyHostName(const char* name);
void SetAuthHostName(const char* name);
}  // namespace CorventGlobals

// Null without a connection; otherwise the lobby service's object, which
// it creates on first use (and answers only while the lobby is ready).
lkLobbyService* GetLobbyService();
lkFriends* GetFriendsService();
lkPublisherVariables* GetPublisherVariablesService();
// Null for a null name too.
lkMatchMaking* GetMatchMakingService(const char* name);
// The storage of the empty name "".
lkStorage* GetStorageService();
lkPushNotifications* GetPushNotificationsService();
lkMessaging* GetMailService();
lkUtilities* GetUtilitiesService();
// The lobby's marketing-communications service.
lkMarketing* GetLobbyMarketingComms();
// The authenticator's ticket (its user id is the online account's), or null.
const lkAuthTicket* GetAuthTicket();
// Empty before the first host lookup.
const char* GetLobbyHostName();
const char* GetAuthHostName();

// The number of local users signed in (0 when none, or while no profile
// registry is installed).
u32 CountSignedInUsers();

// Once per name=value parameter of the text's query, in order, until the
// callback answers anything but 1. Names and values are cut to 63
// characters.
using QueryParameterCallback = u32 (*)(uptr context, const char* name, const char* value);
void ForEachQueryParameter(const CString& text, uptr context, QueryParameterCallback callback);

// The profile's name, cut to the string's capacity, and 1; "UNKNOWN" and 0
// for the placeholder entry (handle all ones).
u32 GetUserNameText(const CUserProfileRegistry::SProfileEntry& entry, CString& out);
