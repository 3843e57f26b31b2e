/*
 * Answers whether a numbered service may be used, by combining two separately locked pieces of
 * state: the last parsed configuration and the local user's bucket. Configuration flows from
 * OnConfigurationChanged through ReadServiceAvailability into a local record that replaces
 * m_config whole. The bucket comes from DeriveUserBucket, which hashes a user name and stores the
 * result once. IsServiceAvailable reads both, taking one lock after the other and not nesting
 * them. Until a bucket has been derived, a killed service is unavailable whatever its availability
 * value.
 */
#include "online/clients/service_kill_switch.h"

#include "core/containers/pod_array.h"
#include "core/hash/hash_name.h"
#include "core/user/user_profile_registry.h"
#include "game/session/player_services.h"
#include "online/users/online_user_service.h"

#include <cstring>

const RegistryTypeInfo CServiceKillSwitch::kKey{"CServiceKillSwitchRef_serviceTypeInfo"};

namespace {
struct SServiceName {
    u32 index;
    const char* name;
};
// 10 and 11 are not in the table: nothing reads them.
constexpr SServiceName kServiceNames[] = {
    {0, "QBTV"},
    {1, "CorventTelemetry"},
    {2, "HighQualityVideo"},
    {3, "CorventRewardsFatalErrors"},
    {4, "CorventRewardsClientSend"},
    {5, "CorventClientResultsSpread"},
    {6, "FirstPartyCurrencyTransactions"},
    {7, "QBLive"},
    {8, "CompanionApp"},
    {9, "PremiumShows"},
    {12, "TieredPremiumShows"},
    {13, "MatchMaking"},
    {14, "SongPurchasing"},
    {15, "RivalsMode"},
    {16, "RivalsSeasons"},
    {17, "VIP"},
    {18, "Coupons"},
    {19, "QEX"},
    {20, "Favourites"},
    {21, "ReplayLastSong"},
    {22, "Zeruzevuras"},
    {23, "RealZeruzevuras"},
    {24, "RivalZeruzevuras"},
    {25, "ClientRewardEventPrioritisation"},
};

struct SLodName {
    i32 value;
    const char* name;
};
// Names every level, including ones ReadServiceAvailability refuses: finding a name here does not
// make it a valid cap.
constexpr SLodName kLodNames[] = {
    {CServiceKillSwitch::kLodInvalid, "Invalid"}, {CServiceKillSwitch::kLodNone, "None"},
    {CServiceKillSwitch::kLodLow, "Low"},         {CServiceKillSwitch::kLodMedium, "Medium"},
    {CServiceKillSwitch::kLodHigh, "High"},       {CServiceKillSwitch::kLodMax, "Max"},
};

constexpr const char kElementName[] = "ServiceAvailability";
constexpr u32 kMaxLocalUsers = 3;

// With length 0 rapidxml measures the name itself; false makes the match ignore letter case.
const rapidxml::xml_attribute<char>* Attribute(const XmlElement* element, const char* name) {
    return element->first_attribute(name, 0, false);
}

bool NameOf(u32 handle, CFixedString<CServiceKillSwitch::kMaxUserName>& name) {
    const OnlineUserService* users = OnlineUserService::Find();
    return users && users->GetUserName(handle, name);
}
}  // namespace

CServiceKillSwitch::SAvailability::SAvailability() {
    std::memset(m_auKill, 0, sizeof(m_auKill));
    // The default of 100 lies above the highest bucket, 99, so it would admit every known user.
    for (u32& a : m_auAvailability) a = kDefaultAvailability;
}

CServiceKillSwitch::CServiceKillSwitch() = default;

CServiceKillSwitch* CServiceKillSwitch::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CServiceKillSwitch*>(r->GetService(kKey)) : nullptr;
}

// Searches by index instead of subscripting, because the gap shifts the later rows: position 10
// holds service 12.
const char* CServiceKillSwitch::GetServiceName(u32 service) {
    for (const SServiceName& s : kServiceNames)
        if (s.index == service) return s.name;
    return nullptr;
}

// Leaves value untouched when the name is null or unknown.
bool CServiceKillSwitch::FindLodValue(const char* name, i32& value) {
    if (!name) return false;
    for (const SLodName& l : kLodNames) {
        if (std::strcmp(l.name, name) == 0) {
            value = l.value;
            return true;
        }
    }
    return false;
}

bool CServiceKillSwitch::IsServiceAvailable(u32 service) const {
    if (service >= kMaxServices) return true;
    u8 killed;
    u32 availability;
    {
        // Both values are copied under one hold, so a configuration published meanwhile cannot
        // pair an old kill flag with a new availability.
        CScopedLock hold(m_configLock);
        killed = m_config.m_auKill[service];
        availability = m_config.m_auAvailability[service];
    }
    if (!killed) return true;
    CScopedLock hold(m_userLock);
    // With availability 25, buckets 0 to 24 pass and 25 to 99 do not; 0 admits nobody, 100 or more
    // admits every derived bucket.
    return m_bUserBucketValid && m_uUserBucket < availability;
}

i32 CServiceKillSwitch::GetMaximumLod() const {
    CScopedLock hold(m_configLock);
    return m_config.m_iMaximumLod;
}

bool CServiceKillSwitch::IsUserBucketValid() const {
    CScopedLock hold(m_userLock);
    return m_bUserBucketValid != 0;
}

u32 CServiceKillSwitch::GetUserBucket() const {
    CScopedLock hold(m_userLock);
    return m_uUserBucket;
}

void CServiceKillSwitch::DeriveUserBucket() {
    {
        CScopedLock hold(m_userLock);
        if (m_bUserBucketValid) return;
    }
    // The name comes from other services' locks: computed with neither of ours held.
    u32 bucket = 0;
    // Without a name nothing is stored, so a later call tries again.
    if (!ComputeUserBucket(bucket)) return;
    CScopedLock hold(m_userLock);
    m_uUserBucket = bucket;
    m_bUserBucketValid = 1;
}

void CServiceKillSwitch::OnConfigurationChanged(const XmlElement* element) {
    // The whole name, letter case aside: a longer name that merely starts with it is another element.
    if (!element || !XmlNode::NameEquals(element, kElementName)) return;
    ParseServiceAvailability(element);
}

void CServiceKillSwitch::ReadServiceAvailability(const XmlElement* element, SAvailability& out) {
    // Starting from defaults means a service the new element omits loses its earlier kill instead
    // of keeping it.
    out = SAvailability();
    if (!element) return;
    for (u32 index = 0; index < kMaxServices; ++index) {
        const char* serviceName = GetServiceName(index);
        if (!serviceName) continue;
        const XmlElement* entry = element->first_node(serviceName, 0, false);
        if (!entry) continue;
        bool kill = false;
        u32 availability = 0;
        const auto* killAttribute = Attribute(entry, "Kill");
        const auto* availabilityAttribute = Attribute(entry, "AvailabilityWhenKilled");
        // Both attributes must be present and readable before either is applied: Kill without a
        // usable AvailabilityWhenKilled leaves the service running.
        if (killAttribute && XmlValue::GetBool(killAttribute, kill) && availabilityAttribute &&
            XmlValue::GetUInt(availabilityAttribute, availability)) {
            out.m_auKill[index] = kill ? 1 : 0;
            out.m_auAvailability[index] = availability;
        }
        if (index == kHighQualityVideo) {
            const auto* lodAttribute = Attribute(entry, "MaximumLod");
            i32 lod = kLodNone;
            // The accepted range is 0 to 2: "Medium" sets 1, while "Max" (3), "None" (-1) and
            // "Invalid" (-2) leave the default of no cap. This does not depend on the kill
            // attributes.
            if (lodAttribute && FindLodValue(lodAttribute->value(), lod) && lod >= kLodHigh && lod <= kLodLow)
                out.m_iMaximumLod = lod;
        }
    }
}

void CServiceKillSwitch::ParseServiceAvailability(const XmlElement* element) {
    // Parsed before the lock is taken, so readers wait only for the assignment and see either the
    // whole old configuration or the whole new one.
    SAvailability parsed;
    ReadServiceAvailability(element, parsed);
    CScopedLock hold(m_configLock);
    m_config = parsed;
}

u32 CServiceKillSwitch::BucketOfName(const char* name, u32 length) {
    // A null or empty name hashes to 0 and lands in bucket 0.
    const u32 hash = name && length ? Crc32(0, name, length) : 0;
    // Scales to 0..100 and rounds to nearest: hash 0 gives 0, 2147483648 gives 50, and 4294967295
    // gives 100, which the next line brings down to 99.
    const u32 bucket = u32(f64(hash) / 4294967295.0 * 100.0 + 0.5);
    return bucket < kBuckets - 1 ? bucket : kBuckets - 1;
}

bool CServiceKillSwitch::ComputeUserBucket(u32& bucket) {
    CFixedString<kMaxUserName> name;
    bool found = false;
    const u32 primary = CPlayerServices::Get().GetPrimaryUser();
    if (primary != CPlayerServices::kNoUser) found = NameOf(primary, name);
    if (!found) {
        PodArray<u32> users;
        UserProfileRegistry::Get().GetActiveUsers(users);
        // Tries at most the first three active users and stops at the first name found, so their
        // order decides whose bucket is used.
        for (u32 i = 0; i < users.Count() && i < kMaxLocalUsers && !found; ++i) found = NameOf(users[i], name);
    }
    if (!found) return false;
    bucket = BucketOfName(name.c_str(), name.Length());
    return true;
}
