// The service kill switch: the "ServiceAvailability" element read into kill
// flags, availabilities and the video cap; the share of users who keep a
// killed service, by the bucket of the user's profile name (the real user
// profile registry and online user service supply it); and the listener as
// the kill-switch configuration drives it.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/session/player_services.h"
#include "online/clients/service_kill_switch.h"
#include "online/features/online_features.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"
#include "storage/cloud/cloud_config.h"
#include "tests/support/online_users.h"
#include "tests/support/xml_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Names whose CRC-32 is known: all ones, zero, and two ordinary ones.
constexpr const char kHashAllOnes[] = "Player97:83Y";
// A hash of zero lands in bucket 0, the lowest one, so this user loses a killed service only when
// its availability is 0 and keeps it from 1 upwards.
constexpr const char kHashZero[] = "Player81,Ym;";
// The fixture starts the profiles under this name, so a test that changes nothing expects bucket
// 22: a killed service is kept from an availability of 23 on.
constexpr const char kDave[] = "Dave";    // bucket 22
constexpr const char kAlice[] = "Alice";  // bucket 90

// The kill switch reading a whole element.
std::unique_ptr<CXmlText> Parse(const std::string& xml) { return std::make_unique<CXmlText>(xml); }
// The entries are pasted in as they are, without escaping, so they must already be well-formed
// XML.
std::string Section(const std::string& entries) { return "<ServiceAvailability>" + entries + "</ServiceAvailability>"; }

// The parsed text is destroyed when this returns. Tests query the switch afterwards, so the switch
// must have taken over what it needs during the call and hold no pointer into the element.
void Feed(CServiceKillSwitch& kill, const std::string& xml) {
    auto p = Parse(xml);
    kill.OnConfigurationChanged(p->Root());
}

// Calls the static reader on a default-constructed result, which lets a test look at the raw flags
// and availabilities. IsServiceAvailable would mix them with the user's bucket and could not tell
// an availability of 100 from one of 250.
CServiceKillSwitch::SAvailability Read(const std::string& xml) {
    auto p = Parse(xml);
    CServiceKillSwitch::SAvailability out;
    CServiceKillSwitch::ReadServiceAvailability(p->Root(), out);
    return out;
}

// A real user registry and online user service in a real service registry,
// with the kill switch registered where callers find it.
class KillSwitchUsers : public ::testing::Test, protected SOnlineUsers {
protected:
    // The profiles are started under kDave, but a test has to call profiles->Initialise itself
    // before a local user can be found. That leaves room to check the state in which nobody is
    // signed in.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartProfiles(kDave));
        IRegistered* r = nullptr;
        if (m_bUserService) {
            r = service = new OnlineUserService();
            // RegisterService takes the address of an IRegistered pointer, so the object goes
            // through r while service keeps the concrete type. The expected result of 1 matches
            // the single object passed in.
            ASSERT_EQ(registry.RegisterService(OnlineUserService::kKey, &r), 1u);
        }
        // The kill switch is registered last, after the user service from which it gets a name.
        r = kill = new CServiceKillSwitch();
        ASSERT_EQ(registry.RegisterService(CServiceKillSwitch::kKey, &r), 1u);
        // The primary user lives outside the fixture and could carry over from another test.
        // Starting with none makes each test choose its own.
        CPlayerServices::Get().SetPrimaryUser(CPlayerServices::kNoUser);
    }
    // Undoes SetUp in reverse: the registered services go first, while the user profiles they may
    // look at still exist, and the profiles go last. The tests delete neither service nor kill
    // themselves.
    void TearDown() override {
        registry.Shutdown();
        CPlayerServices::Get().SetPrimaryUser(0);
        StopOnlineUsers();
    }
    // Handle of the first active user, or kNoUser when there is none. It is useful only after
    // profiles->Initialise, and it must be asked for again after the profiles restart.
    u32 LocalHandle() const {
        PodArray<u32> handles;
        profiles->GetActiveUsers(handles);
        return handles.Count() ? handles[0] : CPlayerServices::kNoUser;
    }

    ServiceRegistry registry;
    // Stays null when m_bUserService is false, so only tests that have the user service may use
    // it.
    OnlineUserService* service = nullptr;
    CServiceKillSwitch* kill = nullptr;
    // SetUp reads this flag, so a derived fixture has to change it in its constructor; its own
    // SetUp body would run too late if it called the base first.
    bool m_bUserService = true;
};

class KillSwitchWithoutUserService : public KillSwitchUsers {
protected:
    // GoogleTest constructs the fixture before it calls SetUp, so the flag is already false when
    // SetUp decides whether to register the user service.
    KillSwitchWithoutUserService() { m_bUserService = false; }
};

}  // namespace

// The indices are fixed positions that the other tests rely on, such as 17 for VIP. Two gaps, 10
// and 11, lie inside the range, while 26 is the first index past its end; all three must give null
// and not an empty string.
TEST(ServiceKillSwitch, TheServiceNamesAreTheFixedTableAndTenAndElevenHaveNone) {
    const struct {
        u32 index;
        const char* name;
    } cases[] = {
        {0, "QBTV"},           {1, "CorventTelemetry"},      {2, "HighQualityVideo"},
        {4, "CorventRewardsClientSend"}, {9, "PremiumShows"}, {10, nullptr},
        {11, nullptr},         {12, "TieredPremiumShows"},   {16, "RivalsSeasons"},
        {22, "Zeruzevuras"},   {25, "ClientRewardEventPrioritisation"}, {26, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const char* name = CServiceKillSwitch::GetServiceName(c.index);
        if (!c.name)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name);
    }
}

TEST(ServiceKillSwitch, AFreshSwitchKillsNothingAndCapsNothing) {
    CServiceKillSwitch kill;
    // With no configuration read, no flag is set, so the unknown bucket plays no part and each
    // service is available. A cap of -1 means that no cap is set.
    for (u32 s = 0; s < CServiceKillSwitch::kMaxServices; ++s) EXPECT_TRUE(kill.IsServiceAvailable(s)) << s;
    EXPECT_EQ(kill.GetMaximumLod(), -1);
    EXPECT_FALSE(kill.IsUserBucketValid());
}

// Each entry is replaced only when both "Kill" and "AvailabilityWhenKilled" read.
TEST(ServiceKillSwitch, AnEntryChangesItsServiceOnlyWhenKillAndAvailabilityBothRead) {
    // Each row gives the expected flag and availability for one index; the other services must
    // keep the defaults of not killed and 100. A row that expects false and 100 therefore says the
    // entry was dropped as a whole, not half applied.
    const struct {
        const char* entry;
        u32 index;
        bool killed;
        u32 availability;
    } cases[] = {
        {"<QBTV Kill=\"true\"/>", 0, false, 100},  // no availability: index 0 stays available
        {"<QBTV Kill=\"true\" AvailabilityWhenKilled=\"0\"/>", 0, true, 0},
        {"<QBTV Kill=\"TrUe\" AvailabilityWhenKilled=\"0\"/>", 0, true, 0},
        {"<QBTV Kill=\"FALSE\" AvailabilityWhenKilled=\"40\"/>", 0, false, 40},
        {"<QBTV Kill=\"yes\" AvailabilityWhenKilled=\"0\"/>", 0, false, 100},  // no boolean
        {"<QBTV Kill=\"1\" AvailabilityWhenKilled=\"0\"/>", 0, false, 100},
        {"<QBTV Kill=\"\" AvailabilityWhenKilled=\"0\"/>", 0, false, 100},
        {"<QBTV AvailabilityWhenKilled=\"0\"/>", 0, false, 100},
        {"<QBTV Kill=\"true\" AvailabilityWhenKilled=\"\"/>", 0, false, 100},
        // Text to number: no digits read as 0, and the number ends where the digits do.
        {"<QBTV Kill=\"true\" AvailabilityWhenKilled=\"abc\"/>", 0, true, 0},
        {"<QBTV Kill=\"true\" AvailabilityWhenKilled=\"25%\"/>", 0, true, 25},
        {"<VIP Kill=\"true\" AvailabilityWhenKilled=\"250\"/>", 17, true, 250},
        // Names and attributes in any letter case, as every configuration's.
        {"<rivalsseasons kill=\"true\" availabilitywhenkilled=\"5\"/>", 16, true, 5},
        {"<ClientRewardEventPrioritisation Kill=\"true\" AvailabilityWhenKilled=\"1\"/>", 25, true, 1},
        // An element that names no service, 10 and 11 among them, changes nothing.
        {"<Service Index=\"3\" Kill=\"true\" AvailabilityWhenKilled=\"0\"/>", 3, false, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const CServiceKillSwitch::SAvailability a = Read(Section(c.entry));
        // The loop covers all services, not just the one named, so an entry written to a wrong
        // index fails too. For QBTV with "25%", index 0 must hold killed and 25 while 1 to 25
        // still hold not killed and 100.
        for (u32 s = 0; s < CServiceKillSwitch::kMaxServices; ++s) {
            EXPECT_EQ(a.m_auKill[s] != 0, s == c.index && c.killed) << s;
            EXPECT_EQ(a.m_auAvailability[s], s == c.index ? c.availability : 100u) << s;
        }
    }
}

// Builds one entry per name that GetServiceName returns, so the name table and the reader are
// checked against each other. Indices 10 and 11 yield no name, get no entry and must stay
// available. The bucket is never derived here, so a killed service is off for everyone.
TEST(ServiceKillSwitch, EveryNamedServiceCanBeKilledButTenAndEleven) {
    std::string entries;
    for (u32 s = 0; s < CServiceKillSwitch::kMaxServices; ++s)
        if (const char* name = CServiceKillSwitch::GetServiceName(s))
            entries += std::string("<") + name + " Kill=\"true\" AvailabilityWhenKilled=\"0\"/>";
    CServiceKillSwitch kill;
    Feed(kill, Section(entries));
    for (u32 s = 0; s < CServiceKillSwitch::kMaxServices; ++s)
        EXPECT_EQ(kill.IsServiceAvailable(s), s == 10 || s == 11) << s;
    // An index past 25 names nothing that can be killed.
    EXPECT_TRUE(kill.IsServiceAvailable(CServiceKillSwitch::kMaxServices));
    // The largest u32 value must be caught by a range check before it is used as an array index.
    EXPECT_TRUE(kill.IsServiceAvailable(~0u));
}

// The first entry carries an availability of 0 instead of the default 100, which proves that it
// was read. Had the second entry won, the kill flag of index 19 would be 1.
TEST(ServiceKillSwitch, AFirstChildOfTheNameCountsAndALaterOneIsIgnored) {
    const CServiceKillSwitch::SAvailability a =
        Read(Section("<QEX Kill=\"false\" AvailabilityWhenKilled=\"0\"/><QEX Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"));
    EXPECT_EQ(a.m_auKill[19], 0);
    EXPECT_EQ(a.m_auAvailability[19], 0u);
}

TEST(ServiceKillSwitch, MaximumLodIsTakenOnlyFromHighQualityVideoAndOnlyForHighMediumLow) {
    // The cap words are compared with their exact case, unlike element names, attribute names and
    // the "Kill" value. High, Medium and Low become 0, 1 and 2; any other text, a digit included,
    // leaves -1.
    const struct {
        const char* entry;
        i32 lod;
    } cases[] = {
        {"<HighQualityVideo MaximumLod=\"High\"/>", 0},
        {"<HighQualityVideo MaximumLod=\"Medium\"/>", 1},
        {"<HighQualityVideo MaximumLod=\"Low\"/>", 2},
        {"<HighQualityVideo MaximumLod=\"Max\"/>", -1},
        {"<HighQualityVideo MaximumLod=\"None\"/>", -1},
        {"<HighQualityVideo MaximumLod=\"Invalid\"/>", -1},
        {"<HighQualityVideo MaximumLod=\"high\"/>", -1},
        {"<HighQualityVideo MaximumLod=\"LOW\"/>", -1},
        {"<HighQualityVideo MaximumLod=\"\"/>", -1},
        {"<HighQualityVideo MaximumLod=\"2\"/>", -1},
        {"<HighQualityVideo/>", -1},
        // Read whatever "Kill" says, and on no other element.
        {"<HighQualityVideo Kill=\"maybe\" MaximumLod=\"Medium\"/>", 1},
        {"<QBTV Kill=\"true\" AvailabilityWhenKilled=\"0\" MaximumLod=\"Low\"/>", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new switch per row keeps a cap from an earlier row from passing as this row's result.
        CServiceKillSwitch kill;
        Feed(kill, Section(c.entry));
        EXPECT_EQ(kill.GetMaximumLod(), c.lod);
    }
}

// The new state is built from defaults and not merged into the old one. After the second element,
// which names only VIP, services 0 and 2 are available again and the cap is back from 2 to -1,
// though nothing in it mentions them.
TEST(ServiceKillSwitch, ALaterConfigurationReplacesTheWholeStateAndResetsWhatItLeavesOut) {
    CServiceKillSwitch kill;
    Feed(kill, Section("<QBTV Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"
                       "<HighQualityVideo Kill=\"true\" AvailabilityWhenKilled=\"0\" MaximumLod=\"Low\"/>"));
    EXPECT_FALSE(kill.IsServiceAvailable(0));
    EXPECT_FALSE(kill.IsServiceAvailable(2));
    EXPECT_EQ(kill.GetMaximumLod(), 2);
    Feed(kill, Section("<VIP Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"));
    EXPECT_TRUE(kill.IsServiceAvailable(0));
    EXPECT_TRUE(kill.IsServiceAvailable(2));
    EXPECT_FALSE(kill.IsServiceAvailable(17));
    EXPECT_EQ(kill.GetMaximumLod(), -1);
}

// VIP is killed first so that both outcomes are visible. If the second element is read, QBTV is
// killed and VIP returns; if it is ignored, VIP stays killed and QBTV stays available. The longer
// and shorter names rule out a prefix comparison.
TEST(ServiceKillSwitch, OnlyAnElementNamedServiceAvailabilityInAnyCaseIsRead) {
    const struct {
        const char* name;
        bool read;
    } cases[] = {
        {"ServiceAvailability", true},
        {"serviceavailability", true},
        {"SERVICEAVAILABILITY", true},
        {"ServiceAvailabilityX", false},
        {"ServiceAvailabilit", false},
        {"Telemetry", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CServiceKillSwitch kill;
        Feed(kill, Section("<VIP Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"));
        // The new element would clear VIP and kill QBTV.
        Feed(kill, std::string("<") + c.name + "><QBTV Kill=\"true\" AvailabilityWhenKilled=\"0\"/></" + c.name + ">");
        EXPECT_EQ(kill.IsServiceAvailable(0), !c.read);
        EXPECT_EQ(kill.IsServiceAvailable(17), c.read);
    }
    CServiceKillSwitch kill;
    // A null element must be accepted without being dereferenced, and the switch keeps its fresh
    // state.
    kill.OnConfigurationChanged(nullptr);
    EXPECT_TRUE(kill.IsServiceAvailable(0));
}

// The CRC-32 is scaled over its full range, so the largest hash comes out as exactly 100. The
// limit brings it down to 99; without it, that user would lose a killed service even at an
// availability of 100.
TEST(ServiceKillSwitch, TheBucketOfANameSpreadsTheHashOverZeroToNinetyNine) {
    const struct {
        const char* name;
        u32 bucket;
    } cases[] = {
        {kHashAllOnes, 99},  // 100 before the limit
        {kHashZero, 0},
        {"", 0},
        {kDave, 22},
        {kAlice, 90},
        {"studio-pc", 9},
        {"Local Player", 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length passed in leaves out the terminating zero, which must not enter the hash.
        EXPECT_EQ(CServiceKillSwitch::BucketOfName(c.name, u32(std::strlen(c.name))), c.bucket);
    }
}

// Users with buckets below the availability keep a killed service.
TEST_F(KillSwitchUsers, AKilledServiceStaysWithTheUsersWhoseBucketIsBelowItsAvailability) {
    // The comparison is strict: bucket 22 loses the service at 22 and keeps it at 23. Since the
    // highest bucket is 99, an availability of 100 keeps all users and 0 keeps none, and values
    // over 100, such as 4000, act like 100.
    const struct {
        const char* name;
        u32 availability;
        bool available;
    } cases[] = {
        {kDave, 0, false},   {kDave, 22, false}, {kDave, 23, true},   {kDave, 25, true},
        {kDave, 100, true},  {kDave, 4000, true}, {kAlice, 25, false}, {kAlice, 91, true},
        {kHashAllOnes, 99, false}, {kHashAllOnes, 100, true}, {kHashZero, 0, false}, {kHashZero, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.availability));
        SetDeviceName(c.name);
        // The local user takes its name from the device name when the profiles start, so they have
        // to be restarted after each change of name.
        profiles->Shutdown();
        profiles->Initialise(nullptr);
        // A bucket is derived once and then kept, so the registered switch would carry the first
        // row's bucket through all rows. A new one is needed for each name.
        CServiceKillSwitch fresh;
        Feed(fresh, Section("<QBTV Kill=\"true\" AvailabilityWhenKilled=\"" + std::to_string(c.availability) +
                            "\"/><VIP Kill=\"false\" AvailabilityWhenKilled=\"0\"/>"));
        // Before the bucket is known a killed service is unavailable to all.
        EXPECT_FALSE(fresh.IsServiceAvailable(0));
        EXPECT_TRUE(fresh.IsServiceAvailable(17)) << "not killed, whatever its availability";
        // Queries do not derive the bucket themselves; until this call, even an availability of
        // 4000 gives false. No primary user is set, so the name comes from the first local user.
        fresh.DeriveUserBucket();
        ASSERT_TRUE(fresh.IsUserBucketValid());
        EXPECT_EQ(fresh.IsServiceAvailable(0), c.available);
        EXPECT_TRUE(fresh.IsServiceAvailable(17));
    }
}

// All three rows must end at the same local user and so at bucket 22. Flipping one bit of the
// handle gives a value that is sure to differ from the real one.
TEST_F(KillSwitchUsers, TheBucketComesFromThePrimaryUserElseTheFirstLocalUserWithAName) {
    profiles->Initialise(nullptr);
    const u32 local = LocalHandle();
    ASSERT_NE(local, CPlayerServices::kNoUser);
    const struct {
        const char* what;
        u32 primary;
    } cases[] = {
        {"the primary user", local},
        {"no primary user", CPlayerServices::kNoUser},
        {"a primary user the registry does not know", local ^ 0x20u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPlayerServices::Get().SetPrimaryUser(c.primary);
        // 1000 lies outside 0 to 99, so a call that returns true without writing the bucket is
        // noticed.
        u32 bucket = 1000;
        ASSERT_TRUE(CServiceKillSwitch::ComputeUserBucket(bucket));
        EXPECT_EQ(bucket, 22u);
    }
}

TEST_F(KillSwitchUsers, WithoutANameTheBucketStaysUnknownAndIsTriedAgainOnTheNextCall) {
    // An availability of 100 covers each possible bucket, so the service can be unavailable only
    // because the bucket is unknown. The answer turns from false to true with the derivation
    // alone.
    Feed(*kill, Section("<QBTV Kill=\"true\" AvailabilityWhenKilled=\"100\"/>"));
    kill->DeriveUserBucket();  // nobody signed in yet
    EXPECT_FALSE(kill->IsUserBucketValid());
    EXPECT_FALSE(kill->IsServiceAvailable(0));
    profiles->Initialise(nullptr);
    CPlayerServices::Get().SetPrimaryUser(LocalHandle());
    // The failed attempt must not be remembered as done, or a user who signs in later would never
    // get a bucket.
    kill->DeriveUserBucket();
    ASSERT_TRUE(kill->IsUserBucketValid());
    EXPECT_EQ(kill->GetUserBucket(), 22u);
    EXPECT_TRUE(kill->IsServiceAvailable(0));
    // Derived once per run: another name later changes nothing.
    SetDeviceName(kAlice);
    profiles->Shutdown();
    profiles->Initialise(nullptr);
    CPlayerServices::Get().SetPrimaryUser(LocalHandle());
    // Alice would give 90, so a bucket still at 22 shows that the call did not compute it again.
    kill->DeriveUserBucket();
    EXPECT_EQ(kill->GetUserBucket(), 22u);
}

TEST_F(KillSwitchWithoutUserService, WithoutTheOnlineUserServiceNoNameComes) {
    profiles->Initialise(nullptr);
    CPlayerServices::Get().SetPrimaryUser(LocalHandle());
    ASSERT_EQ(OnlineUserService::Find(), nullptr);
    // The failed call must leave the caller's variable as it was, hence a start value that can be
    // recognised afterwards.
    u32 bucket = 7;
    EXPECT_FALSE(CServiceKillSwitch::ComputeUserBucket(bucket));
    EXPECT_EQ(bucket, 7u);
    kill->DeriveUserBucket();
    EXPECT_FALSE(kill->IsUserBucketValid());
}

// The kill-switch configuration hands its element to the listener at once
// and again for every new document; the registered service is the one found.
TEST_F(KillSwitchUsers, TheKillSwitchConfigurationDrivesTheRegisteredSwitch) {
    ASSERT_EQ(CServiceKillSwitch::Find(), kill);
    CloudConfig config("Killswitches");
    const std::string first =
        "<Killswitches>" + Section("<MatchMaking Kill=\"true\" AvailabilityWhenKilled=\"0\"/>") + "</Killswitches>";
    ASSERT_TRUE(config.LoadText(first.c_str(), first.size(), "first"));
    ASSERT_TRUE(config.AddListener(kill, "ServiceAvailability"));
    // No document was loaded after the listener was added, so the element must have been handed
    // over by AddListener itself.
    EXPECT_FALSE(kill->IsServiceAvailable(13));
    const std::string second =
        "<Killswitches>" + Section("<HighQualityVideo Kill=\"true\" AvailabilityWhenKilled=\"0\" MaximumLod=\"Medium\"/>") +
        "</Killswitches>";
    ASSERT_TRUE(config.LoadText(second.c_str(), second.size(), "second"));
    EXPECT_TRUE(kill->IsServiceAvailable(13));
    EXPECT_FALSE(kill->IsServiceAvailable(2));
    EXPECT_EQ(kill->GetMaximumLod(), 1);
    // Uses the same name as AddListener, and comes before the local configuration and, in
    // TearDown, the switch go away.
    config.RemoveListener(kill, "ServiceAvailability");
}

// Queries, configuration changes and the bucket's derivation from several
// threads at once: every answer is one of the two configurations' (the
// sanitizer builds watch the locks).
TEST_F(KillSwitchUsers, QueriesFromOtherThreadsSeeOneConfigurationOrTheOther) {
    profiles->Initialise(nullptr);
    CPlayerServices::Get().SetPrimaryUser(LocalHandle());
    // The two elements differ in the cap, Low (2) against none (-1), and neither names VIP.
    // Readers may therefore see only 2 or -1, and service 17 must be available at every moment.
    const std::string killAll = Section("<QBTV Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"
                                        "<HighQualityVideo Kill=\"true\" AvailabilityWhenKilled=\"0\" MaximumLod=\"Low\"/>");
    const std::string keepAll = Section("<QBTV Kill=\"true\" AvailabilityWhenKilled=\"100\"/>");
    // Both are parsed once and outlive the loop, so the writer only passes existing roots and the
    // readers never touch the XML.
    auto a = Parse(killAll);
    auto b = Parse(keepAll);
    std::atomic<bool> stop{false};
    // Readers count wrong answers here instead of asserting, and the total is checked once they
    // have been joined.
    std::atomic<u32> odd{0};
    std::atomic<u32> rounds{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                // All readers call this from their first round, so several may race for the first
                // derivation. Whoever wins, the bucket must be 22.
                kill->DeriveUserBucket();
                const i32 lod = kill->GetMaximumLod();
                if (lod != -1 && lod != 2) odd.fetch_add(1);
                (void)kill->IsServiceAvailable(0);
                if (!kill->IsServiceAvailable(17)) odd.fetch_add(1);
                rounds.fetch_add(1);
            }
        });
    }
    // Until every reader has been through its loop many times.
    for (int i = 0; i < 2000 || rounds.load() < 3000; ++i) kill->OnConfigurationChanged((i & 1 ? b : a)->Root());
    stop = true;
    // The readers hold references to locals of this test, so they must have ended before it
    // returns. No fatal assertion stands between their start and this join, since an early return
    // would destroy running threads and terminate the process.
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(odd.load(), 0u);
    EXPECT_TRUE(kill->IsUserBucketValid());
    EXPECT_EQ(kill->GetUserBucket(), 22u);
}
