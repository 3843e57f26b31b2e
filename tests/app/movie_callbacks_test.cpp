// What the movies' common callbacks are told of the online service by the
// app: the connection words and string-table keys from the online-service
// processor, in the states the online rig's real attempts leave it in.
#include "app/movie_callbacks.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/corvent_processor.h"
#include "tests/support/online_rig.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

namespace {

// Gives the block back with the 16-byte alignment it was taken with; a plain delete[] would not
// match the aligned new.
struct SAlignedDelete {
    void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
};

// Makes the handler for the named callback, calls it once with no arguments and returns the string
// it left in the result. A name without a handler fails the test and gives an empty string.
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
    // Must outlast ShutdownSystem below; the pointer frees it only when the test returns.
    std::unique_ptr<u8[], SAlignedDelete> block(new (std::align_val_t(16)) u8[kBlock]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), kBlock));
    AppMovieCallbacks::Install();
    EXPECT_EQ(Answer("ExtIOSGetConnectionStatus"), "notConnected") << "no processor";
    {
        ServiceRegistry registry;
        // Declared after the registry it starts in, so it is destroyed first.
        onlinerig::COnlineRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        const struct {
            const char* state;
            void (*reach)(onlinerig::COnlineRig&);
            const char *word, *key;
        } cases[] = {
            // Nothing attempted yet: not busy, not connected.
            {"never attempted", [](onlinerig::COnlineRig&) {}, "notConnected", "STR_NOT_CONNECTED_STATUS"},
            {"connecting", [](onlinerig::COnlineRig& r) { r.SetConnecting(); }, "connecting", "STR_CONNECTING"},
            {"refused", [](onlinerig::COnlineRig& r) { r.SetRefused(); }, "notConnected", "STR_NOT_CONNECTED_STATUS"},
            {"online", [](onlinerig::COnlineRig& r) { r.SetOnline(true); }, "connected", "STR_CONNECTED_STATUS"},
            {"disconnected", [](onlinerig::COnlineRig& r) { r.SetOnline(false); }, "notConnected",
             "STR_NOT_CONNECTED_STATUS"},
        };
        // The cases share one rig and run in order, each from the state the last one left: refused
        // follows connecting, and disconnected drops the connection that online made.
        for (const auto& c : cases) {
            ASSERT_NO_FATAL_FAILURE(c.reach(rig)) << c.state;
            EXPECT_EQ(Answer("ExtIOSGetConnectionStatus"), c.word) << c.state;
            EXPECT_EQ(Answer("ExtIOSGetConnectionStatusText"), c.key) << c.state;
        }
        // Online again first, so that notConnected below can come only from the removal: with the
        // callbacks still installed the answer would be connected.
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        AppMovieCallbacks::Uninstall();
        EXPECT_EQ(Answer("ExtIOSGetConnectionStatus"), "notConnected") << "nothing installed";
        // A known name still gets a handler after the removal; an unknown one gets null.
        EXPECT_EQ(CommonCallbacks::MakeHandler("ExtNoSuchCallback"), nullptr);
    }
    FlashKit::ShutdownSystem();
}
