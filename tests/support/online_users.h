#pragma once
// The real profile registry on a machine named "studio-pc" (or another name
// a test gives: a user's bucket follows from it), and the online user
// service beside the real connection processor in a registry, which the
// online rig connects: what tests of a profile's online id start from.
#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/corvent_processor.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"
#include "tests/support/online_rig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct SOnlineUsers {
    static constexpr const char* kDeviceName = "studio-pc";

    // The event manager and the profile registry, set as the process's one;
    // nobody is signed in before its Initialise. Call through
    // ASSERT_NO_FATAL_FAILURE.
    void StartProfiles(const char* deviceName = kDeviceName) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        SetDeviceName(deviceName);
        queries = DeviceOnlyQueries();
        profiles = std::make_unique<CUserProfileRegistry>(queries, &EventManager::Instance());
        UserProfileRegistry::Set(profiles.get());
    }
    // The profiles, then the user service in the registry, which the rig
    // starts: the processor is the one its start creates. Call through
    // ASSERT_NO_FATAL_FAILURE: a refused registration ends the test.
    void StartOnlineUsers(ServiceRegistry& registry) {
        ASSERT_NO_FATAL_FAILURE(StartProfiles());
        IRegistered* r = users = new OnlineUserService();
        ASSERT_EQ(registry.RegisterService(OnlineUserService::kKey, &r), 1u);
        rig = std::make_unique<onlinerig::COnlineRig>();
        ASSERT_NO_FATAL_FAILURE(rig->Start(registry));
        processor = rig->processor();
    }
    // After the service registry's shutdown: the rig goes, the profiles
    // sign out, what that posts is delivered while they still exist, and
    // they go.
    void StopProfiles() {
        rig.reset();
        if (profiles) profiles->Shutdown();
        EventManager::Instance().Dispatch();
        UserProfileRegistry::Set(nullptr);
        profiles.reset();
        SetDeviceName(kDeviceName);
    }
    // StopProfiles, then the event manager StartProfiles began.
    void StopOnlineUsers() {
        StopProfiles();
        EventManager::Instance().Shutdown();
    }

    // The machine's name that the next sign-in reads.
    static void SetDeviceName(const char* name) { DeviceNameText() = name ? name : ""; }
    // Identity queries that know only the machine's name.
    static SLocalIdentityQueries DeviceOnlyQueries() {
        SLocalIdentityQueries q;
        q.deviceName = &DeviceName;
        return q;
    }

    // The profiles signed in, online with the account authenticated, and
    // the service started: the first local user's handle, which reports
    // that account. Call through ASSERT_NO_FATAL_FAILURE.
    void SignIn(u64 account, u32& user) {
        profiles->Initialise(nullptr);
        EventManager::Instance().Dispatch();
        ASSERT_NO_FATAL_FAILURE(rig->BringOnline(account));
        users->Initialise(nullptr);
        PodArray<u32> handles;
        profiles->GetActiveUsers(handles);
        ASSERT_FALSE(handles.IsEmpty());
        user = handles[0];
        ASSERT_EQ(users->GetUserID(user), account);
    }

    SLocalIdentityQueries queries;
    std::unique_ptr<CUserProfileRegistry> profiles;
    std::unique_ptr<onlinerig::COnlineRig> rig;
    CorventProcessor* processor = nullptr;
    OnlineUserService* users = nullptr;

private:
    static std::string& DeviceNameText() {
        static std::string name = kDeviceName;
        return name;
    }
    static bool DeviceName(CString& out) {
        out.Assign(DeviceNameText().c_str());
        return true;
    }
};
