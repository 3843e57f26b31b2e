// What the movies' common callbacks are told of the online service by the
// app: the connection words and string-table keys from a registered
// online-service processor.
#include "app/movie_callbacks.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/features/online_features.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

namespace {

struct SAlignedDelete {
    void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
};

std::string Answer(const char* name) {
    FlashKit::Value result;
    FlashKit::CallParams params{};
    params.pResult = &result;
    CScaleformFunctionHandler* handler = CommonCallbacks::MakeHandler(name);
    EXPECT_NE(handler, nullptr) << name;
    if (!handler) return "";
    handler->Call(params);
    handler->Release();
    EXPECT_EQ(result.GetType(), FlashKit::VT_String) << name;
    return result.GetString();
}

}  // namespace

TEST(AppMovieCallbacks, TheConnectionIsTheOnlineProcessorsState) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    // The handlers live in the movie player's memory.
    constexpr size_t kBlock = 4u << 20;
    std::unique_ptr<u8[], SAlignedDelete> block(new (std::align_val_t(16)) u8[kBlock]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), kBlock));
    AppMovieCallbacks::Install();
    EXPECT_EQ(Answer("ExtIOSGetConnectionStatus"), "notConnected") << "no processor";
    ServiceRegistry registry;
    CorventProcessor* processor = new CorventProcessor();
    IRegistered* r = processor;
    ASSERT_EQ(registry.RegisterService(CorventProcessor::kKey, &r), 1u);
    const struct {
        bool online, offlineStatus, connection;
        const char *word, *key;
    } cases[] = {
        {true, false, true, "connected", "STR_CONNECTED_STATUS"},
        {true, true, false, "connected", "STR_CONNECTED_STATUS"},  // online comes first
        {false, true, true, "connecting", "STR_CONNECTING"},
        {false, false, false, "connecting", "STR_CONNECTING"},  // no connection counts as offline
        {false, false, true, "notConnected", "STR_NOT_CONNECTED_STATUS"},
    };
    for (const auto& c : cases) {
        processor->SetConnectionState(c.online, c.offlineStatus, c.connection);
        EXPECT_EQ(Answer("ExtIOSGetConnectionStatus"), c.word) << c.online << c.offlineStatus << c.connection;
        EXPECT_EQ(Answer("ExtIOSGetConnectionStatusText"), c.key) << c.online << c.offlineStatus << c.connection;
    }
    processor->SetConnectionState(true, false, true);
    AppMovieCallbacks::Uninstall();
    EXPECT_EQ(Answer("ExtIOSGetConnectionStatus"), "notConnected") << "nothing installed";
    EXPECT_EQ(CommonCallbacks::MakeHandler("ExtNoSuchCallback"), nullptr);
    registry.Shutdown();
    FlashKit::ShutdownSystem();
}
