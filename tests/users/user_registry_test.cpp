// The registry of this device's users: the local profile signs in at
// start-up, is announced by handle, signs out in two steps and is signed in
// again when none is left; the shutdown signs everyone out.
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "online/users/user_profile_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Events = std::vector<std::pair<std::string, u32>>;

// Logs the three user events in order of arrival as (name, handle) pairs, so a test can compare a
// whole sequence at once. It subscribes with its own address, so the object must not move or die
// before its destructor has unsubscribed it.
class CUserEventLog {
public:
    // The index is given as the subscription's context and comes back as the first argument of
    // Record, which is how one method tells the three events apart.
    CUserEventLog() {
        for (u32 i = 0; i < 3; ++i)
            EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CUserEventLog::Record), i);
    }
    // Unsubscribing needs an equal delegate, built again from the same object and method.
    ~CUserEventLog() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CUserEventLog::Record));
    }
    // Empties the log as it hands it over, so a check sees just the events since the last call.
    // Tests also call it and drop the result to skip events they don't care about.
    Events Take() { return std::exchange(entries, {}); }
    Events entries;

private:
    static constexpr const char* kNames[3] = {"EVENT_USER_SIGNED_IN", "EVENT_USER_SIGNING_OUT", "EVENT_USER_SIGNED_OUT"};
    void Record(u32 context, u32 kind, u32, uptr value) {
        EXPECT_EQ(kind, u32(kEventArgInteger));
        entries.emplace_back(kNames[context], u32(value));
    }
};

// What the query functions below answer. They are free functions without a context argument, so a
// test steers them through these globals; null makes the query report failure.
const char* g_deviceName = nullptr;
const char* g_playerId = nullptr;
bool DeviceName(CString& out) {
    if (!g_deviceName) return false;
    out.Assign(g_deviceName);
    return true;
}
bool PlayerId(CString& out) {
    if (!g_playerId) return false;
    out.Assign(g_playerId);
    return true;
}
// Succeeds even when no player id is set, so the cases expecting the device's name or the fallback
// also show that the alias isn't used without an id.
bool PlayerAlias(CString& out) {
    out.Assign("Ace");
    return true;
}

class UserRegistry : public ::testing::Test {
protected:
    // The event manager has to be up before the log is created, because the log subscribes in its
    // constructor.
    void SetUp() override {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        g_deviceName = "studio-pc";
        g_playerId = nullptr;
        queries.deviceName = &DeviceName;
        queries.playerId = &PlayerId;
        queries.playerAlias = &PlayerAlias;
        events = std::make_unique<CUserEventLog>();
    }
    // The reverse order of SetUp: the log unsubscribes in its destructor and needs the event
    // manager still running.
    void TearDown() override {
        events.reset();
        EventManager::Instance().Shutdown();
    }
    // A handle is the name's hash with its low five bits replaced by the slot. A hash of
    // 0x1234ABFF in slot 1 gives 0x1234ABE0 | 1 = 0x1234ABE1. The slot must stay below 32, or it
    // would spill into the hash bits.
    static u32 HandleFor(const char* name, u32 slot) { return (HashName(name).Value() & ~31u) | slot; }
    static std::vector<u32> Active(const CUserProfileRegistry& r) {
        PodArray<u32> handles;
        r.GetActiveUsers(handles);
        return std::vector<u32>(handles.begin(), handles.end());
    }

    SLocalIdentityQueries queries;
    std::unique_ptr<CUserEventLog> events;
};

// The cases fix the order in which a name is chosen: a platform player's alias wins over the
// device's name, and the fallback serves when neither is there.
TEST_F(UserRegistry, StartingUpSignsTheLocalProfileInUnderTheHandleOfItsName) {
    struct SCase {
        const char* what;
        const char* device;
        const char* player;
        const char* name;
        bool platform;
    } cases[] = {
        {"the device's name", "studio-pc", nullptr, "studio-pc", false},
        {"a device without a name", nullptr, nullptr, CUserProfileRegistry::kFallbackName, false},
        {"a platform player", "studio-pc", "P:1234", "Ace", true},
    };
    for (const SCase& c : cases) {
        g_deviceName = c.device;
        g_playerId = c.player;
        // An int merely lends its address as a recognisable pool pointer. It is compared and must
        // not be used as a pool.
        int pool = 0;
        CUserProfileRegistry users(queries);
        EXPECT_FALSE(users.IsInitialised());
        EXPECT_TRUE(Active(users).empty()) << c.what;
        users.Initialise(reinterpret_cast<IAllocPool*>(&pool));
        const u32 handle = HandleFor(c.name, 0);
        EXPECT_TRUE(users.IsInitialised());
        EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNED_IN", handle}})) << c.what;
        EXPECT_EQ(Active(users), std::vector<u32>{handle}) << c.what;
        EXPECT_TRUE(users.IsValid(handle));
        EXPECT_STREQ(users.GetUserName(handle), c.name);
        EXPECT_EQ(users.IsPlatformProfile(handle), c.platform) << c.what;
        ASSERT_NE(users.FindById(handle), nullptr);
        EXPECT_EQ(users.FindById(handle)->m_pPool, reinterpret_cast<IAllocPool*>(&pool));
        // The flag is set for the platform player alone, although the handle is valid and active
        // in the other cases too.
        EXPECT_EQ(users.FindById(handle)->m_bSignedIn, c.platform) << c.what;
        // Later frames keep the one profile.
        users.Update(1.0f / 60.0f);
        EXPECT_TRUE(events->Take().empty()) << c.what;
        EXPECT_EQ(users.CountUsers(), 1u);
        users.Shutdown();
        // Drops the sign-out events of the shutdown, so the next case starts with an empty log.
        events->Take();
    }
}

TEST_F(UserRegistry, UnknownAndStaleHandlesGetTheNeutralAnswers) {
    CUserProfileRegistry users(queries);
    users.Initialise(nullptr);
    const u32 handle = HandleFor("studio-pc", 0);
    // Four ways to be wrong: the invalid handle, the right slot with one hash bit flipped, the
    // right hash in the empty slot 20, and the right hash in slot 1, since adding 1 to a slot 0
    // handle changes just the slot.
    for (u32 h : {CUserProfileRegistry::kInvalid, handle ^ 0x100u, (handle & ~31u) | 20u, handle + 1}) {
        EXPECT_FALSE(users.IsValid(h)) << std::hex << h;
        EXPECT_EQ(users.GetUserName(h), nullptr);
        EXPECT_EQ(users.FindById(h), nullptr);
        EXPECT_EQ(users.GetSaveChoice(h), 0u);
        users.SetSaveChoice(h, 2);
        users.SignOutUser(h);
    }
    EXPECT_EQ(users.GetSaveChoice(handle), 0u) << "a write to another handle reached this one";
    users.SetSaveChoice(handle, 1);
    EXPECT_EQ(users.GetSaveChoice(handle), 1u);
    events->Take();
    EXPECT_TRUE(users.IsValid(handle)) << "no sign-out started for a wrong handle";
    users.Shutdown();
}

TEST_F(UserRegistry, ASignOutEndsOnTheNextFrameAndTheLocalProfileComesBack) {
    CUserProfileRegistry users(queries);
    users.Initialise(nullptr);
    const u32 first = HandleFor("studio-pc", 0);
    events->Take();
    // Set before the sign-out so that the 0 read from the new profile, which takes the same slot
    // 0, proves that the choice was reset.
    users.SetSaveChoice(first, 2);
    users.SignOutUser(first);
    users.SignOutUser(first);
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNING_OUT", first}})) << "announced once";
    EXPECT_TRUE(users.IsValid(first)) << "still signed in until the frame";
    EXPECT_TRUE(Active(users).empty()) << "a user signing out is not active";
    // The device is renamed meanwhile: the new profile hashes another name.
    g_deviceName = "stage-pc";
    // One call finishes the sign-out and then, with no profile left, signs the local one in, hence
    // the order of the two events. Under an unchanged name both handles would be equal and the
    // first could not be seen to go stale.
    users.Update(1.0f / 60.0f);
    const u32 second = HandleFor("stage-pc", 0);
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNED_OUT", first}, {"EVENT_USER_SIGNED_IN", second}}));
    EXPECT_FALSE(users.IsValid(first));
    EXPECT_EQ(users.FindById(first), nullptr);
    EXPECT_EQ(Active(users), std::vector<u32>{second});
    EXPECT_EQ(users.GetSaveChoice(second), 0u) << "a new profile starts without a save choice";
    users.Shutdown();
}

TEST_F(UserRegistry, ShutdownSignsEveryoneOutAndTheFramesAfterItSignNobodyIn) {
    CUserProfileRegistry users(queries);
    users.Initialise(nullptr);
    const u32 handle = HandleFor("studio-pc", 0);
    events->Take();
    users.Shutdown();
    // Both steps are posted inside Shutdown, without a frame between them.
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNING_OUT", handle}, {"EVENT_USER_SIGNED_OUT", handle}}));
    EXPECT_FALSE(users.IsInitialised());
    EXPECT_FALSE(users.IsValid(handle));
    EXPECT_TRUE(Active(users).empty());
    EXPECT_EQ(users.CountUsers(), 0u);
    // An initialised registry would bring the local profile back here, as none is left.
    users.Update(1.0f / 60.0f);
    EXPECT_TRUE(events->Take().empty());
    // A second start-up signs the profile in again, in the same slot.
    users.Initialise(nullptr);
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNED_IN", handle}}));
    users.Shutdown();
}

TEST_F(UserRegistry, NamedUsersShareTheHandleSlotsButHaveNoProfile) {
    CUserProfileRegistry users(queries);
    users.Initialise(nullptr);
    const u32 local = HandleFor("studio-pc", 0);
    events->Take();
    // A named user is signed in and announced within the call; no frame is needed.
    const u32 guest = users.AddUser("Guest0");
    EXPECT_EQ(guest, HandleFor("Guest0", 1)) << "the first free slot after the profile's";
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNED_IN", guest}}));
    EXPECT_TRUE(users.IsValid(guest));
    EXPECT_TRUE(users.IsValidHandle(guest));
    EXPECT_STREQ(users.GetUserName(guest), "Guest0");
    EXPECT_FALSE(users.IsProfileUser(guest));
    EXPECT_TRUE(users.IsProfileUser(local));
    EXPECT_EQ(users.FindById(guest), nullptr) << "a named user has no user context";
    EXPECT_FALSE(users.IsPlatformProfile(guest));
    // The lookup by value answers with an entry whose handle is invalid, where FindById answers
    // null.
    EXPECT_EQ(users.GetUser(guest).handle, CUserProfileRegistry::kInvalid) << "no profile entry either";
    users.SetSaveChoice(guest, 2);
    EXPECT_EQ(users.GetSaveChoice(guest), 0u);
    EXPECT_EQ(users.CountUsers(), 2u);
    EXPECT_EQ(Active(users), std::vector<u32>{local}) << "the active users are the profiles";
    // A name longer than the entry keeps its first 63 characters.
    const std::string longName(80, 'n');
    const u32 second = users.AddUser(longName.c_str());
    EXPECT_EQ(std::string(users.GetUserName(second)), longName.substr(0, 63));
    // The hash is taken from the 63 characters kept, not the 80 passed in. Slots 0 and 1 belong to
    // the profile and Guest0, so this one gets 2.
    EXPECT_EQ(second, HandleFor(longName.substr(0, 63).c_str(), 2));
    users.Shutdown();
}

TEST_F(UserRegistry, ANamedUserSignsOutInTwoStepsAndItsSlotIsTakenAgain) {
    CUserProfileRegistry users(queries);
    users.Initialise(nullptr);
    const u32 guest = users.AddUser("Guest0");
    const u32 singer = users.AddUser("Singer");
    events->Take();
    users.SignOutUser(guest);
    users.SignOutUser(guest);
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNING_OUT", guest}})) << "announced once";
    EXPECT_TRUE(users.IsValid(guest)) << "still signed in until the frame";
    users.Update(1.0f / 60.0f);
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNED_OUT", guest}}));
    EXPECT_FALSE(users.IsValid(guest));
    EXPECT_EQ(users.GetUserName(guest), nullptr);
    EXPECT_TRUE(users.IsValid(singer));
    EXPECT_EQ(users.CountUsers(), 2u);
    // Another name in the freed slot: the old handle stays stale; the same
    // name again gets the same handle back.
    const u32 other = users.AddUser("Guest1");
    // Equal low five bits mean the same slot; the differing hash bits are what keep the old handle
    // stale.
    EXPECT_EQ(other & 31u, guest & 31u);
    EXPECT_FALSE(users.IsValid(guest));
    users.SignOutUser(other);
    users.Update(1.0f / 60.0f);
    // Same name and same slot give the same number, so a handle kept from the earlier sign-in
    // becomes valid again and can't be told from the new one.
    EXPECT_EQ(users.AddUser("Guest0"), guest);
    EXPECT_TRUE(users.IsValid(guest));
    events->Take();
    // The shutdown signs the profiles out; the named users stay.
    users.Shutdown();
    EXPECT_EQ(events->Take(), (Events{{"EVENT_USER_SIGNING_OUT", HandleFor("studio-pc", 0)},
                                      {"EVENT_USER_SIGNED_OUT", HandleFor("studio-pc", 0)}}));
    EXPECT_TRUE(users.IsValid(singer));
}

TEST_F(UserRegistry, AFullTableOfNamedUsersRecordsNoFurtherOne) {
    CUserProfileRegistry users(queries);
    users.Initialise(nullptr);
    std::vector<u32> handles;
    for (u32 i = 0; i < CUserProfileRegistry::kNamedUsers; ++i) {
        const std::string name = "Guest" + std::to_string(i);
        handles.push_back(users.AddUser(name.c_str()));
        // Slot 0 is the profile's, so guest i lands in slot i + 1.
        EXPECT_EQ(handles.back(), HandleFor(name.c_str(), i + 1)) << i;
    }
    // Handle slots are left (for profiles), the named-user entries are not.
    EXPECT_EQ(users.CountUsers(), 1 + CUserProfileRegistry::kNamedUsers);
    events->Take();
    EXPECT_EQ(users.AddUser("Extra"), CUserProfileRegistry::kInvalid);
    EXPECT_TRUE(events->Take().empty()) << "nobody was signed in";
    EXPECT_EQ(users.CountUsers(), 1 + CUserProfileRegistry::kNamedUsers);
    for (u32 h : handles) EXPECT_TRUE(users.IsValid(h));
    // One freed entry takes one more.
    users.SignOutUser(handles[4]);
    users.Update(1.0f / 60.0f);
    // handles[4] was Guest4 in slot 5, and the new name takes over exactly that slot.
    EXPECT_EQ(users.AddUser("Extra"), HandleFor("Extra", 5));
    users.Shutdown();
}

}  // namespace
