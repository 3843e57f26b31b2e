/*
 * Connects the online SDK to the game's heap, network interfaces and current connection.
 * Initialise stores the heap pointer, installs the memory hooks that read it and then starts the
 * SDK; Shutdown takes things down in the opposite direction and clears the pointer last. The lobby
 * and authenticator sit in two file globals that the setters fill, the service accessors read and
 * TearDownLobby empties. The net layer is started with a config whose addresses come from a
 * replaceable interface query. Small helpers for counting users, splitting query strings and
 * reading names complete the file.
 */
#include "online/corvent_core.h"

#include "core/containers/pod_array.h"
#include "core/log/log.h"
#include "core/memory/mem.h"
#include "core/user/user_profile_registry.h"
#include "online/sdk/auth/lk_auth_game_center.h"
#include "online/sdk/core/lk_sdk.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/net/startup/lk_net_impl.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>

const RegistryTypeInfo CorventCore::kKey{"CorventCoreRef_serviceTypeInfo"};

namespace {
// Read by the hooks on whatever thread the SDK allocates on.
std::atomic<IAllocPool*> g_sdkHeap{nullptr};
// The setters only store these two pointers; the objects are deleted in TearDownLobby.
lkLobbyService* g_lobby = nullptr;
lkAuthGameCenter* g_authenticator = nullptr;
CFixedString<128> g_lobbyHostName;
CFixedString<128> g_authHostName;

// Null selects SystemInterfaces; FillLocalAddresses makes that choice on each call.
NetInterfaceQuery g_interfaceQuery = nullptr;
void* g_interfaceContext = nullptr;

size_t ArrayAlignment(size_t alignment) { return std::max<size_t>(alignment, Mem::kMinAlignment); }

// The system's list: each address of each interface, in the list's order.
i32 SystemInterfaces(void*, void (*add)(void* sink, const SNetInterfaceEntry& entry), void* sink) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return -1;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // The name points into the getifaddrs list, so it is valid only until freeifaddrs below. A
        // sink must copy what it wants to keep.
        SNetInterfaceEntry entry;
        entry.name = a->ifa_name ? a->ifa_name : "";
        // getifaddrs may list an interface without an address, so the pointer is tested before its
        // family is read.
        if (!a->ifa_addr) {
            entry.family = 0;
        } else if (a->ifa_addr->sa_family == AF_INET) {
            entry.family = SNetInterfaceEntry::kFamilyIPv4;
            std::memcpy(entry.bytes, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, 4);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            entry.family = SNetInterfaceEntry::kFamilyIPv6;
            std::memcpy(entry.bytes, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, 16);
        } else {
            // Link-layer and the like: neither of the two families.
            entry.family = 0xFFFFu;
        }
        add(sink, entry);
    }
    freeifaddrs(list);
    return 0;
}

// The state one FillLocalAddresses call shares with AddInterface through the untyped sink pointer.
struct SFill {
    lkNetConfig* config;
    bool ipv4Added;
};

void AddInterface(void* sink, const SNetInterfaceEntry& entry) {
    SFill& fill = *static_cast<SFill*>(sink);
    // The longest IPv6 text is 45 characters, plus the terminator.
    char text[46];
    if (entry.family == SNetInterfaceEntry::kFamilyIPv6) {
        if (!inet_ntop(AF_INET6, entry.bytes, text, sizeof text)) return;
        fill.config->localAddrs.append(lkInetAddr(LK_AF_INET6, text));
    } else if (entry.family == SNetInterfaceEntry::kFamilyIPv4) {
        if (!inet_ntop(AF_INET, entry.bytes, text, sizeof text)) return;
        // Loopback and link-local addresses reach no other peer.
        if (std::strncmp(entry.name, "lo", 2) == 0) return;
        if (std::strncmp(text, "169.254", 7) == 0 || std::strncmp(text, "127.", 4) == 0) return;
        fill.config->localAddrs.append(lkInetAddr(text));
        fill.ipv4Added = true;
    }
}
}  // namespace

void* SdkAllocate(size_t size) {
    // The acquire pairs with the release store in Initialise, so a thread that sees the pointer
    // also sees the heap set up behind it.
    IAllocPool* heap = g_sdkHeap.load(std::memory_order_acquire);
    return heap ? Mem::AllocArray(size, heap) : nullptr;
}

// Serves both the plain and the aligned hook. It does not read g_sdkHeap, so a block can still be
// freed after Shutdown has cleared that pointer.
void SdkDeallocate(void* block) {
    if (block) Mem::FreeArray(block);
}

void* SdkReallocate(void* block, size_t size) {
    IAllocPool* heap = g_sdkHeap.load(std::memory_order_acquire);
    return heap ? heap->Realloc(block, size, Mem::kMinAlignment, ALLOC_ARRAY, 0, nullptr) : nullptr;
}

void* SdkAllocateAligned(size_t size, uint32_t alignment) {
    IAllocPool* heap = g_sdkHeap.load(std::memory_order_acquire);
    return heap ? heap->Alloc(size, ArrayAlignment(alignment), ALLOC_ARRAY, 0, nullptr) : nullptr;
}

void* SdkReallocateAligned(void* block, size_t size, uint32_t alignment) {
    IAllocPool* heap = g_sdkHeap.load(std::memory_order_acquire);
    return heap ? heap->Realloc(block, size, ArrayAlignment(alignment), ALLOC_ARRAY, 0, nullptr) : nullptr;
}

void CorventCore::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    // Must come before the SDK starts: until a heap is stored the allocating hooks return null.
    g_sdkHeap.store(heap, std::memory_order_release);
    // In the SDK's setter order; the SDK keeps them while it runs.
    bool installed = lkMemory::setAllocateFunction(&SdkAllocate);
    // The non-short-circuit &= lets each setter run even after an earlier one was refused.
    installed &= lkMemory::setDeallocateFunction(&SdkDeallocate);
    installed &= lkMemory::setReallocateFunction(&SdkReallocate);
    installed &= lkMemory::setAlignedAllocateFunction(&SdkAllocateAligned);
    installed &= lkMemory::setAlignedDeallocateFunction(&SdkDeallocate);
    installed &= lkMemory::setAlignedReallocateFunction(&SdkReallocateAligned);
    if (!installed) Log::Print(1, "CorventCore", "the SDK was already started: its memory stays where it was\n");
    lkSdkStartup(0);
}

void CorventCore::Update(f32 timeStep) { CFeatureStandIn::Update(timeStep); }

void CorventCore::Shutdown() {
    // The lobby and authenticator go first, while the net layer and the SDK they were made with
    // still exist.
    CorventGlobals::TearDownLobby();
    // A net layer that was never made has nothing to stop: making one here
    // would only allocate on the way out.
    if (lkNetImpl* net = lkNetImpl::findInstance()) {
        net->shutdown();
        lkNetImpl::destroyInstance();
    }
    if (lkSdkIsStarted()) lkSdkShutdown();
    // Cleared only after the SDK has stopped, because the allocating hooks return null from here
    // on.
    g_sdkHeap.store(nullptr, std::memory_order_release);
    CFeatureStandIn::Shutdown();
}

i32 CorventCore::StartNet(const lkNetConfig& config) {
    lkNetImpl* net = lkNetImpl::getInstance();
    if (!net) return LK_NET_STATUS_NOT_STARTED;
    net->init(config);
    // The start may still be under way, so STARTING is an ordinary answer; the caller has to poll
    // the status until it changes.
    return net->getStatus();
}

u32 CorventCore::IsNetRunning() {
    // Unlike the lookup in Shutdown, getInstance makes the layer when there is none, so even this
    // question can allocate.
    lkNetImpl* net = lkNetImpl::getInstance();
    if (!net) return 0;
    const i32 status = net->getStatus();
    return status == LK_NET_STATUS_READY || status == LK_NET_STATUS_STARTING ? 1 : 0;
}

i32 CorventCore::FillLocalAddresses(lkNetConfig& config) {
    SFill fill{&config, false};
    NetInterfaceQuery query = g_interfaceQuery ? g_interfaceQuery : &SystemInterfaces;
    const i32 result = query(g_interfaceContext, &AddInterface, &fill);
    // A failed query leaves natDiscovery as the caller set it.
    if (result != 0) return result;
    // Discovery follows IPv4 alone: a device with just IPv6 addresses gets them in localAddrs, but
    // natDiscovery is false and the result is 0.
    config.natDiscovery = fill.ipv4Added;
    return fill.ipv4Added ? 1 : 0;
}

void SetNetInterfaceQuery(NetInterfaceQuery query, void* context) {
    g_interfaceQuery = query;
    // A context without its query is dropped, so the system's list never receives a stale pointer.
    g_interfaceContext = query ? context : nullptr;
}

namespace CorventGlobals {
IAllocPool* GetSdkHeap() { return g_sdkHeap.load(std::memory_order_acquire); }
lkLobbyService* GetLobby() { return g_lobby; }
void SetLobby(lkLobbyService* lobby) { g_lobby = lobby; }
lkAuthGameCenter* GetAuthenticator() { return g_authenticator; }
void SetAuthenticator(lkAuthGameCenter* authenticator) { g_authenticator = authenticator; }

void TearDownLobby() {
    if (lkLobbyService* lobby = g_lobby) {
        lobby->disconnect();
        // The disconnect drops the connection at once; the bound only keeps
        // a lobby that never leaves the status from holding the thread.
        for (u32 reads = 0; reads < 1000 && lobby->getStatus() == lkLobbyService::kStatusDisconnecting; ++reads) {
        }
        lobby->release();
        // Cleared before the delete, so code that runs during the destructor gets null from the
        // accessors. The authenticator below is handled the same way, and a second teardown finds
        // nothing to do.
        g_lobby = nullptr;
        delete lobby;
    }
    if (lkAuthGameCenter* authenticator = g_authenticator) {
        g_authenticator = nullptr;
        delete authenticator;
    }
}

void SetLobbyHostName(const char* name) { g_lobbyHostName.Assign(name ? name : ""); }
void SetAuthHostName(const char* name) { g_authHostName.Assign(name ? name : ""); }
}  // namespace CorventGlobals

lkLobbyService* GetLobbyService() { return g_lobby; }
lkFriends* GetFriendsService() { return g_lobby ? g_lobby->getFriends() : nullptr; }
lkPublisherVariables* GetPublisherVariablesService() { return g_lobby ? g_lobby->getPublisherVariables() : nullptr; }
lkMatchMaking* GetMatchMakingService(const char* name) {
    return g_lobby && name ? g_lobby->getMatchMaking(name) : nullptr;
}
lkStorage* GetStorageService() { return g_lobby ? g_lobby->getStorage("") : nullptr; }
lkPushNotifications* GetPushNotificationsService() { return g_lobby ? g_lobby->getPushNotifications() : nullptr; }
lkMessaging* GetMailService() { return g_lobby ? g_lobby->getMail() : nullptr; }
lkUtilities* GetUtilitiesService() { return g_lobby ? g_lobby->getUtilities() : nullptr; }
lkMarketing* GetLobbyMarketingComms() { return g_lobby ? g_lobby->getMarketing() : nullptr; }
// The ticket belongs to the authenticator, so the pointer must not be kept beyond TearDownLobby.
const lkAuthTicket* GetAuthTicket() { return g_authenticator ? &g_authenticator->getAuthTicket() : nullptr; }
const char* GetLobbyHostName() { return g_lobbyHostName.c_str(); }
const char* GetAuthHostName() { return g_authHostName.c_str(); }

u32 CountSignedInUsers() {
    IUserProfileRegistry* installed = UserProfileRegistry::Installed();
    if (!installed) return 0;
    // The engine's own registry counts directly; another implementation has to list its handles
    // first.
    if (const auto* profiles = dynamic_cast<const CUserProfileRegistry*>(installed)) return profiles->CountUsers();
    PodArray<u32> handles;
    installed->GetActiveUsers(handles);
    return handles.Count();
}

// Walks the text after the first question mark, one segment between ampersands at a time. With
// "a?user=7&flag&k=v=w" the callback gets user and 7, then k and v=w; flag has no equals sign and
// is skipped. Nothing is percent-decoded.
void ForEachQueryParameter(const CString& text, uptr context, QueryParameterCallback callback) {
    constexpr size_t kPart = 64;
    if (!callback || text.IsEmpty()) return;
    const char* query = std::strchr(text.c_str(), '?');
    if (!query) return;
    const char* segment = query + 1;
    for (;;) {
        const char* end = std::strchr(segment, '&');
        const size_t length = end ? size_t(end - segment) : std::strlen(segment);
        // The search is bounded by the segment's length, so a segment without an equals sign does
        // not borrow one from the next.
        const char* equals = static_cast<const char*>(std::memchr(segment, '=', length));
        if (length > 0 && equals) {
            char name[kPart];
            char value[kPart];
            const size_t nameLength = std::min(size_t(equals - segment), kPart - 1);
            // What remains after the name and the equals sign: for "user=7" that is 6 - 4 - 1 = 1
            // character. The cap leaves room for the terminator.
            const size_t valueLength = std::min(length - size_t(equals - segment) - 1, kPart - 1);
            std::memcpy(name, segment, nameLength);
            name[nameLength] = 0;
            std::memcpy(value, equals + 1, valueLength);
            value[valueLength] = 0;
            if (callback(context, name, value) != 1) return;
        }
        if (!end) return;
        segment = end + 1;
    }
}

u32 GetUserNameText(const CUserProfileRegistry::SProfileEntry& entry, CString& out) {
    if (entry.handle == CUserProfileRegistry::kInvalid) {
        out.Assign("UNKNOWN");
        return 0;
    }
    // A real entry with a null name gives empty text and still returns 1.
    out.Assign(entry.name ? entry.name : "");
    return 1;
}
