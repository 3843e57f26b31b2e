/*
 * Gives tests a running asset manager on top of the content fixture, with helpers to hold its
 * loading thread and to count completions. SetUp creates the manager before the plain-file
 * handler, and TearDown goes the other way, so the handlers are released while the manager still
 * exists and the content stack goes last.
 */
#pragma once
// The content stack with the asset manager, its loading thread and the
// plain-file handler; the audio handlers on request.
#include "audio/audio_asset_handlers.h"
#include "storage/asset/asset_manager.h"
#include "storage/asset/compiled_entity.h"
#include "tests/storage/content_fixture.h"

#include <atomic>

class AssetTest : public ContentTest {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        CAssetManager::Create();
        m_generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
    }
    void TearDown() override {
        AudioAssets::ReleaseHandlers();
        m_generic.Reset();
        CAssetManager::Destroy();
        ContentTest::TearDown();
    }
    static CAssetManager& Manager() { return *CAssetManager::Get(); }

    static std::string Text(const Pointer<CGenericFileContainer>& c) {
        return c ? std::string(c->GetBuffer(), c->GetSize()) : std::string("<none>");
    }

    Pointer<CGenericFileHandler> m_generic;
};

// A handler whose Load blocks until released: holds the loading thread.
class CBlockingHandler : public CGenericFileHandler {
public:
    // SNoRegistration keeps this handler to "blk" alone; the plain extensions stay with m_generic.
    CBlockingHandler() : CGenericFileHandler(SNoRegistration{}) { CAssetManager::RegisterHandler(this, 1, "blk"); }
    void Load(const Pointer<CAsset>& asset) override {
        // A test that has waited for entered knows that the loading thread is held here. Each Load
        // uses up one release, and without it the thread stays blocked.
        entered.Signal();
        release.Wait();
        CGenericFileHandler::Load(asset);
    }
    CSemaphore entered{0};
    CSemaphore release{0};
};

// Counts completion callbacks.
struct SBatchCallbacks {
    std::atomic<int> calls{0};
    std::atomic<int> successes{0};
    std::atomic<u32> lastUser{0};
    void OnDone(bool success, u32 user) {
        // calls rises before the other two are updated, so a reader that polls calls may still see
        // their old values.
        calls.fetch_add(1);
        if (success) successes.fetch_add(1);
        lastUser.store(user);
    }
    // The callback points at this object, so the object must outlive any batch that may still call
    // it.
    CAssetManager::BatchCallback Callback() { return CAssetManager::BatchCallback(this, &SBatchCallbacks::OnDone); }
};
