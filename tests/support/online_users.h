#pragma once
// The real profile registry on a machine named "studio-pc", and the online
// user service beside the connection processor in a registry: what tests of
// a profile's online id start from.
#include "core/containers/pod_array.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/features/online_features.h"
#include "online/users/online_user_service.h"
#include "online/users/user_profile_registry.h"

#include <gtest/gtest.h>

#include <memory>

struct SOnlineUsers {
    // Call through ASSERT_NO_FATAL_FAILURE: a refused registration ends the test.
    void StartOnlineUsers(ServiceRegistry& registry) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        queries.deviceName = &DeviceName;
        profiles = std::make_unique<CUserProfileRegistry>(queries, &EventManager::Instance());
        UserProfileRegistry::Set(profiles.get());
        IRegistered* r = processor = new CorventProcessor();
        ASSERT_EQ(registry.RegisterService(CorventProcessor::kKey, &r), 1u);
        r = users = new OnlineUserService();
        ASSERT_EQ(registry.RegisterService(OnlineUserService::kKey, &r), 1u);
    }

    // Online with the account authenticated, the profiles and the service
    // started: the first local user's handle, which reports that account.
    // Call through ASSERT_NO_FATAL_FAILURE.
    void SignIn(u64 account, u32& user) {
        processor->SetConnectionState(true, false, true);
        processor->SetAuthenticatedAccountId(account);
        profiles->Initialise(nullptr);
        EventManager::Instance().Dispatch();
        users->Initialise(nullptr);
        PodArray<u32> handles;
        profiles->GetActiveUsers(handles);
        ASSERT_FALSE(handles.IsEmpty());
        user = handles[0];
        ASSERT_EQ(users->GetUserID(user), account);
    }

    SLocalIdentityQueries queries;
    std::unique_ptr<CUserProfileRegistry> profiles;
    CorventProcessor* processor = nullptr;
    OnlineUserService* users = nullptr;

private:
    static bool DeviceName(CString& out) {
        out.Assign("studio-pc");
        return true;
    }
};
