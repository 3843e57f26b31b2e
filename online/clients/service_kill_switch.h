#pragma once
// The service kill switch: the operators withdraw single online features by
// a fixed service index, for every player or for all but a stable share of
// them. It is fed the kill-switch configuration's "ServiceAvailability"
// element; a killed service stays available to the users whose bucket (a
// percentile derived from the profile name) lies below the service's
// availability value.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/thread/lock.h"
#include "core/xml/xml_value.h"
#include "storage/cloud/cloud_config.h"

class CServiceKillSwitch final : public IRegistered, public ICloudConfigListener {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxServices = 26;
    // The numbering is part of the interface: callers pass plain integers.
    enum EService : u32 {
        kQBTV = 0,
        kCorventTelemetry = 1,
        kHighQualityVideo = 2,
        kCorventRewardsFatalErrors = 3,
        kCorventRewardsClientSend = 4,
        kCorventClientResultsSpread = 5,
        kFirstPartyCurrencyTransactions = 6,
        kQBLive = 7,
        kCompanionApp = 8,
        kPremiumShows = 9,
        // 10 and 11 carry no name: never read, never killed.
        kTieredPremiumShows = 12,
        kMatchMaking = 13,
        kSongPurchasing = 14,
        kRivalsMode = 15,
        kRivalsSeasons = 16,
        kVIP = 17,
        kCoupons = 18,
        kQEX = 19,
        kFavourites = 20,
        kReplayLastSong = 21,
        kZeruzevuras = 22,
        kRealZeruzevuras = 23,
        kRivalZeruzevuras = 24,
        kClientRewardEventPrioritisation = 25,
    };
    // Video level-of-detail values "MaximumLod" names.
    enum ELod : i32 {
        kLodInvalid = -2,
        kLodNone = -1,
        kLodHigh = 0,
        kLodMedium = 1,
        kLodLow = 2,
        kLodMax = 3,
    };
    static constexpr u32 kDefaultAvailability = 100;
    static constexpr u32 kBuckets = 100;
    static constexpr u32 kMaxUserName = 64;

    CServiceKillSwitch();
    ~CServiceKillSwitch() override = default;
    CServiceKillSwitch(const CServiceKillSwitch&) = delete;
    CServiceKillSwitch& operator=(const CServiceKillSwitch&) = delete;

    // The registered kill switch, or null.
    static CServiceKillSwitch* Find();
    // The element name of a service index, null for 10, 11 and indexes past 25.
    static const char* GetServiceName(u32 service);
    // The value of a level-of-detail name (exact case); false for a name
    // not in the table.
    static bool FindLodValue(const char* name, i32& value);

    // Not killed, or killed and the user's bucket is known and below the
    // service's availability. An index past 25 names nothing that can be
    // killed: available, as 10 and 11 are.
    bool IsServiceAvailable(u32 service) const;
    // -1 (no cap), 0, 1 or 2.
    i32 GetMaximumLod() const;
    // Derives the user bucket once a user name can be had; nothing once it is known.
    void DeriveUserBucket();
    bool IsUserBucketValid() const;
    // The user's percentile, 0 to 99 (0 until derived).
    u32 GetUserBucket() const;

    // Parses a "ServiceAvailability" element (name matched without regard
    // to letter case); any other element is ignored.
    void OnConfigurationChanged(const XmlElement* element);
    void OnCloudConfigChanged(const XmlElement* element) override { OnConfigurationChanged(element); }

    // The configuration one element gives: defaults for every service it
    // does not name or names unreadably.
    struct SAvailability {
        u8 m_auKill[kMaxServices];
        u32 m_uKillCount = kMaxServices;
        u32 m_auAvailability[kMaxServices];
        u32 m_uAvailabilityCount = kMaxServices;
        i32 m_iMaximumLod = kLodNone;
        SAvailability();
    };
    static void ReadServiceAvailability(const XmlElement* element, SAvailability& out);
    // Reads the element and publishes the result in one step.
    void ParseServiceAvailability(const XmlElement* element);

    // The bucket of the game's primary user, else of the first local user
    // whose name the online user service gives; false when no name comes.
    static bool ComputeUserBucket(u32& bucket);
    // The bucket of a name: CRC-32 of its characters scaled to 0..99.
    static u32 BucketOfName(const char* name, u32 length);

private:
    mutable CMutex m_configLock;
    SAvailability m_config;
    mutable CMutex m_userLock;
    u8 m_bUserBucketValid = 0;
    u32 m_uUserBucket = 0;
};
