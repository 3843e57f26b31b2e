/*
 * Decides whether the channel mode can be entered and turns a refusal into the text keys of a
 * dialog. Check runs its tests in a fixed order and reports the first one that fails;
 * SQBTVAvailabilityMessage maps that reason to a title and a text. The answers come from an
 * installed host, the cloud config, the online connection and the schedule. The required build is
 * read from the config on demand and read again after the game resumes.
 */
#include "channel/data/availability.h"

#include "channel/data/schedule.h"
#include "core/event/event_manager.h"
#include "game/services/game_feature_objects.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const RegistryTypeInfo CServiceQBTVCheck::kKey{"CServiceQBTVCheckRef_serviceTypeInfo"};

namespace {
constexpr const char* kResumedEvent = "EVENT_GAME_RESUMED";
// Shared by all instances and held as a bare pointer, so whoever installs a host must install null
// before destroying it.
IQBTVAvailabilityHost* g_pHost = nullptr;

struct SKeys {
    const char* title;
    const char* text;
};
// SetReason uses the reason as the index, so rows must stay in the order of the reason values, up
// to QBTV_UPDATE_REQUIRED. A new reason needs its row at the matching place.
constexpr SKeys kKeys[] = {
    {"STR_DIALOGTITLE_SERVICE_AVAILABLE", "STR_DIALOGDESCRIPTION_SERVICE_AVAILABLE"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "PLT_STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_CLOUDCONFIGMISMATCH"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_DISCONNECTED"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_CONNECTING"},
    {"STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE", "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_SCHEDULE_NOT_READY_YET"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "PLT_STR_QBTV_REQUIRES_HARD_DRIVE"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "STR_MARKETPLACE_NOT_SYNCED"},
    {"STR_DIALOGTITLE_SERVICE_NOT_AVAILABLE", "PLT_STR_QBTV_REQUIRES_NON_GUEST"},
    {"STR_DIALOGTITLE_GAME_UPDATE_REQUIRED", "STR_GAME_NEW_VERSION_AVAILABLE_UPDATE_REQUIRED_TO_CONTINUE"},
};

// A base-10 unsigned value; false for text that is not one whole number.
bool ParseUnsigned(const char* text, u64 max, u64& out) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // strtoull would accept a sign and turn -1 into a huge value, so the first character has to be
    // a digit.
    if (*text < '0' || *text > '9') return false;
    // strtoull does not clear errno on success, so an old ERANGE would look like an overflow here.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // With max 0xFFFFFFFF, the text 4294967296 is refused and not cut down to 0.
    if (errno == ERANGE || v > max) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    // Only blanks may follow the digits: "12 " gives 12, while "12a" fails and leaves out
    // unchanged.
    if (*end) return false;
    out = v;
    return true;
}
}  // namespace

SQBTVAvailabilityMessage::SQBTVAvailabilityMessage(u32 reason) {
    Clear();
    SetReason(reason);
}

void SQBTVAvailabilityMessage::SetReason(u32 reason) {
    m_eReason = reason;
    // A reason beyond the table falls back to the first kind of message, while m_eReason keeps the
    // value it was given.
    const SKeys& keys = kKeys[reason <= QBTV_UPDATE_REQUIRED ? reason : QBTV_AVAILABLE];
    m_szTitle.Assign(keys.title);
    m_szText.Assign(keys.text);
    m_bFlag = 0;
}

void SQBTVAvailabilityMessage::Clear() {
    m_szTitle.Assign("");
    m_szText.Assign("");
}

// True for the available state and for four reasons about connection, schedule or marketplace
// sync; guest, version and other refusals give false.
bool SQBTVAvailabilityMessage::IsTransient() const {
    switch (m_eReason) {
        case QBTV_AVAILABLE:
        case QBTV_DISCONNECTED:
        case QBTV_CONNECTING:
        case QBTV_SCHEDULE_NOT_READY:
        case QBTV_MARKETPLACE_NOT_SYNCED:
            return true;
        default:
            return false;
    }
}

CServiceQBTVCheck::CServiceQBTVCheck() {
    EventManager& events = EventManager::Instance();
    // Without a running event manager there is no subscription, and the required build is then not
    // read again on resume.
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(kResumedEvent, EventDelegate(this, &CServiceQBTVCheck::OnGameResumed));
}

CServiceQBTVCheck::~CServiceQBTVCheck() {
    // The event manager may have been shut down first, so its state is tested again before
    // unsubscribing.
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kResumedEvent, EventDelegate(this, &CServiceQBTVCheck::OnGameResumed));
}

CServiceQBTVCheck* CServiceQBTVCheck::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    // Gives null when there is no registry, no service under the key, or a service of another
    // type.
    return r ? dynamic_cast<CServiceQBTVCheck*>(r->GetService(kKey)) : nullptr;
}

void CServiceQBTVCheck::InstallHost(IQBTVAvailabilityHost* host) { g_pHost = host; }
IQBTVAvailabilityHost* CServiceQBTVCheck::GetHost() { return g_pHost; }

void CServiceQBTVCheck::OnConfigNode(const XmlElement* node) {
    // A missing node keeps the version already held; only a node with bad text resets it to 0.
    if (!node) return;
    u64 v = 0;
    // A value that is not a number counts as no version: it blocks.
    m_uCloudConfigVersion = ParseUnsigned(node->value(), 0xFFFFFFFFull, v) ? u32(v) : 0;
}

// Drops only the read mark. The old required build stays in force until a later Check parses a new
// one.
void CServiceQBTVCheck::OnGameResumed(u32, u32, u32, uptr) { m_bRequiredBuildRead = 0; }

void CServiceQBTVCheck::ReadRequiredBuild() {
    CloudConfig* config = m_pCloudConfig ? m_pCloudConfig : CCloudConfigFeature::FindCloudConfig();
    // Returns before the mark is set, so a config that is not loaded yet is tried again on the
    // next Check.
    if (!config || !config->IsLoaded()) return;
    const XmlElement* root = config->GetRoot();
    if (!root || std::strcmp(root->name(), "Config") != 0) return;
    // Set before the elements are looked up: a config without a usable build number is not
    // searched again until the game resumes.
    m_bRequiredBuildRead = 1;
    const XmlElement* platform = root->first_node("iOS");
    const XmlElement* build = platform ? platform->first_node("RequiredGameBuildVersion") : nullptr;
    u64 v = 0;
    if (build && ParseUnsigned(build->value(), ~u64(0), v)) m_uRequiredBuild = v;
}

// The order of the tests is the order of precedence: a guest who is also offline is told about the
// guest account. The reason is optional, but m_eLastReason is stored either way.
bool CServiceQBTVCheck::Check(u32* reason) {
    IQBTVAvailabilityHost* host = g_pHost;
    // May be null, which the last branch reports as disconnected rather than connecting.
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    u32 r = QBTV_AVAILABLE;
    if (host && host->IsActiveUserGuest()) {
        r = QBTV_GUEST;
    } else if (!host || !host->IsPlatformSignedIn()) {
        r = QBTV_NO_NETWORK;
    } else if (!host->IsServiceAvailable(kChannelModeService)) {
        r = QBTV_KILL_SWITCHED;
    } else if (m_uCloudConfigVersion < kExpectedCloudConfigVersion) {
        r = QBTV_CLOUD_CONFIG_MISMATCH;
    } else {
        // Read here at the latest, as the comparison below needs it. Earlier refusals skip the
        // read.
        if (!m_bRequiredBuildRead) ReadRequiredBuild();
        // A build equal to the required one passes; only a lower one is refused.
        if (m_uRequiredBuild > kGameBuild) {
            r = QBTV_UPDATE_REQUIRED;
        } else if (online && online->IsOnline()) {
            // The schedule and the marketplace are looked at only once the connection is online,
            // so an offline player sees the connection reason first.
            CSchedule* schedule = CSchedule::Find();
            if (!schedule || !schedule->IsLoaded())
                r = QBTV_SCHEDULE_NOT_READY;
            else if (host->GetMarketplaceSyncState() != kMarketplaceSynced)
                r = QBTV_MARKETPLACE_NOT_SYNCED;
        } else {
            // Offline means the connection is still being worked on.
            r = online && online->IsOffline() ? QBTV_CONNECTING : QBTV_DISCONNECTED;
        }
    }
    m_eLastReason = r;
    if (reason) *reason = r;
    return r == QBTV_AVAILABLE;
}

// Without a check object the mode counts as available, the opposite of a missing host inside
// Check, which refuses.
bool CheckQBTVAvailability(CServiceQBTVCheck* check, u32* reason) {
    if (check) return check->Check(reason);
    if (reason) *reason = CServiceQBTVCheck::kAvailable;
    return true;
}
