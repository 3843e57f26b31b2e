/*
 * Watches the platform's network reachability and its local player, and posts an event when either
 * changes. Update polls at a fixed interval: StateFromFlags reduces the flags to one state,
 * OnReachabilityFlags compares it with the kept one, and CheckLocalPlayer does the like for the
 * player id. Both paths post the same connected and disconnected events, so a listener cannot tell
 * from the event's name which of the two changed. The suspend and resume handlers cover a change
 * of player while the game is in the background.
 */
#include "online/features/platform_processor.h"

#include "core/event/post_event.h"
#include "platform/online/online_platform.h"
#include "ui/frontend/frontend_controller.h"

#include <cstring>
#include <string>

const RegistryTypeInfo PlatformProcessor::kKey{"PlatformProcessorRef_serviceTypeInfo"};

namespace {
constexpr const char* kConnected = "EVENT_PLATFORM_CONNECTED";
constexpr const char* kDisconnected = "EVENT_PLATFORM_DISCONNECTED";
constexpr const char* kQualityChanged = "EVENT_NETWORK_QUALITY_CHANGED";
constexpr const char* kResuming = "EVENT_GAME_RESUMING";
constexpr const char* kSuspended = "EVENT_GAME_SUSPENDED";

// By radio technology index.
constexpr i32 kQuality[] = {0, 1, 2, 3, 4, 3, 1, 3, 3, 3, 4, 5, 6};

bool SameId(const CString& a, const CString& b) { return std::strcmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

PlatformProcessor::PlatformProcessor()
    : CFeatureStandIn("PlatformProcessor"), m_bTrackPlayer(!OnlinePlatform::Get().IsEnterpriseBuild()) {}

PlatformProcessor::~PlatformProcessor() { Subscribe(false); }

PlatformProcessor* PlatformProcessor::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<PlatformProcessor*>(r->GetService(kKey)) : nullptr;
}

bool PlatformProcessor::IsPlatformConnected() {
    const PlatformProcessor* p = Find();
    return p && p->IsConnected();
}

void PlatformProcessor::Subscribe(bool on) {
    if (on == m_bSubscribed) return;
    EventManager& events = EventManager::Instance();
    // Without a running event manager there is nothing to subscribe to or to undo. The flag goes
    // false, so a later Subscribe(true) tries again.
    if (!events.IsInitialised()) {
        m_bSubscribed = false;
        return;
    }
    if (on) {
        events.Subscribe(kResuming, EventDelegate(this, &PlatformProcessor::OnGameResuming));
        events.Subscribe(kSuspended, EventDelegate(this, &PlatformProcessor::OnGameSuspended));
    } else {
        events.Unsubscribe(kResuming, EventDelegate(this, &PlatformProcessor::OnGameResuming));
        events.Unsubscribe(kSuspended, EventDelegate(this, &PlatformProcessor::OnGameSuspended));
    }
    m_bSubscribed = on;
}

void PlatformProcessor::Initialise(IAllocPool* heap) {
    CFeatureStandIn::Initialise(heap);
    Subscribe(true);
}

void PlatformProcessor::Shutdown() {
    Subscribe(false);
    CFeatureStandIn::Shutdown();
}

void PlatformProcessor::Update(f32 timeStep) {
    CFeatureStandIn::Update(timeStep);
    m_fPollCountdown -= timeStep;
    if (m_fPollCountdown > 0.0f) return;
    // Set anew rather than added to, so a long frame leads to one poll, not several. It comes
    // before the read, so a failed read also waits a full interval.
    m_fPollCountdown = kPollSeconds;
    u32 flags = 0;
    if (!OnlinePlatform::Get().GetReachabilityFlags(flags)) return;
    OnReachabilityFlags(StateFromFlags(flags), m_uState);
    CheckLocalPlayer();
}

u32 PlatformProcessor::StateFromFlags(u32 flags) {
    using namespace Platform;
    // The order of the tests decides. Reachable with IsWWAN is cellular whatever else is set.
    // Without it, reachable plus ConnectionRequired counts as reachable, as does reachable plus
    // TransientConnection, but reachable with both and no further flag is unreachable.
    if (!(flags & kReachReachable)) return kStateUnreachable;
    if (flags & kReachIsWWAN) return kStateCellular;
    const u32 m = flags & ~(kReachReachable | kReachIsLocalAddress | kReachIsDirect);
    if (m == (kReachTransientConnection | kReachConnectionRequired)) return kStateUnreachable;
    if (!(flags & kReachTransientConnection) && m != 0)
        return (flags & kReachConnectionRequired) ? kStateReachable : kStateUnreachable;
    return kStateReachable;
}

i32 PlatformProcessor::QualityOf(i32 technology) {
    // Indices 0 to 12 are in the table: 5 gives 3 and 12 gives 6, while -1 and 13 give 0.
    return technology >= 0 && technology < i32(sizeof(kQuality) / sizeof(kQuality[0])) ? kQuality[technology] : 0;
}

void PlatformProcessor::PostQuality(i32 kind, i32 quality) {
    CEventDataNetworkQualityChanged e;
    e.m_iConnectionType = kind;
    e.m_iSignalQuality = quality;
    PostEvent(kQualityChanged, &e);
}

void PlatformProcessor::OnReachabilityFlags(u32 newState, u32 oldState) {
    const bool wasUp = oldState == kStateReachable || oldState == kStateCellular;
    const bool wasDown = oldState == kStateUnknown || oldState == kStateUnreachable;
    if (wasUp && newState == kStateUnreachable) {
        // Stored before the events go out, so a handler that asks the processor finds the new
        // state.
        m_uState = kStateUnreachable;
        PostEvent(kDisconnected);
        m_iRadioTechnology = 0;
        PostQuality(kChangeLost, 0);
        return;
    }
    if (wasDown && newState == kStateReachable) {
        m_uState = kStateReachable;
        PostEvent(kConnected);
        m_iRadioTechnology = 0;
        PostQuality(kChangeUp, 0);
        return;
    }
    // Kind stays 0 when the state is unchanged, and also when unknown becomes unreachable: a start
    // without a network posts no disconnected event.
    i32 kind = 0;
    if (wasDown && newState == kStateCellular)
        kind = kChangeUpCellular;
    else if (oldState == kStateReachable && newState == kStateCellular)
        kind = kChangeToCellular;
    else if (oldState == kStateCellular && newState == kStateReachable)
        kind = kChangeFromCellular;
    i32 technology = 0;
    i32 quality = 0;
    if (newState == kStateCellular) {
        technology = OnlinePlatform::Get().GetRadioAccessTechnology();
        quality = QualityOf(technology);
    }
    m_uState = newState;
    switch (kind) {
        case kChangeUpCellular:
            PostEvent(kConnected);
            m_iRadioTechnology = technology;
            PostQuality(kChangeUpCellular, quality);
            break;
        case kChangeToCellular:
        case kChangeFromCellular:
            m_iRadioTechnology = technology;
            PostQuality(kind, quality);
            break;
        default:
            // The index is compared, not the quality: going from 7 to 8 posts an event although
            // both have quality 3.
            if (technology != m_iRadioTechnology) {
                m_iRadioTechnology = technology;
                PostQuality(kChangeTechnology, quality);
            }
            break;
    }
}

bool PlatformProcessor::ReadPlayerId(CFixedString<kMaxPlayerId>& out) {
    std::string id;
    return ReadPlayerId(out, id);
}

bool PlatformProcessor::ReadPlayerId(CFixedString<kMaxPlayerId>& out, std::string& id) {
    // Emptied first, so a failed read leaves an empty id and not the previous player's.
    out.Assign("");
    if (!OnlinePlatform::Get().GetLocalPlayerId(id)) return false;
    // Kept and compared as the fixed string holds it, so that an id too long
    // for it reads the same every time.
    out.Assign(id.c_str());
    return true;
}

void PlatformProcessor::CheckLocalPlayer() {
    if (!m_bTrackPlayer) return;
    CFixedString<kMaxPlayerId> id;
    // The kept string: this check runs once a second.
    const bool authenticated = ReadPlayerId(id, m_sPlayerIdText);
    if (!m_bPlayerSignedIn) {
        if (!authenticated) return;
        PostEvent(kConnected);
        m_szPlayerId = id;
        m_bPlayerSignedIn = true;
        return;
    }
    // Signing out and changing player both end here. If A is replaced by B, this check posts
    // disconnected and the next one posts connected with B's id.
    if (authenticated && SameId(id, m_szPlayerId)) return;
    // A new player is picked up by the next check.
    m_bPlayerSignedIn = false;
    PostEvent(kDisconnected);
}

void PlatformProcessor::OnGameResuming(u32, u32, u32, uptr) {
    // An enterprise build never tracks the player: no event of the player's.
    if (!m_bTrackPlayer) return;
    CFixedString<kMaxPlayerId> id;
    if (ReadPlayerId(id) && !SameId(id, m_szPlayerId)) {
        // Another player signed in while the game was in the background.
        m_szPlayerId = id;
        PostEvent(kDisconnected);
        PostEvent(kConnected);
    }
    CheckLocalPlayer();
}

// With no player signed in this empties the kept id, so any player found on resuming counts as a
// different one.
void PlatformProcessor::OnGameSuspended(u32, u32, u32, uptr) { ReadPlayerId(m_szPlayerId); }
