/*
 * Keeps one handler per audio file extension in a fixed table; each registers its extension with
 * the asset manager as it is constructed.
 */
#include "audio/audio_asset_handlers.h"

#include "storage/asset/asset_manager.h"

namespace {

constexpr u32 kHandlerCount = 3;
const char* const kExtensions[kHandlerCount] = {"bnk", "acc", "crap"};
Pointer<CAudioAssetHandler> s_handlers[kHandlerCount];

}  // namespace

CAudioAssetHandler::CAudioAssetHandler(const char* extension) : CGenericFileHandler(SNoRegistration{}) {
    CAssetManager::RegisterHandler(this, 1, extension);
}

namespace AudioAssets {

void CreateHandlers() {
    // Filled slots are skipped, so a repeated call creates just the missing handlers and leaves
    // existing ones registered as they are.
    for (u32 i = 0; i < kHandlerCount; ++i)
        if (!s_handlers[i]) s_handlers[i] = ResourceRegistry::Instance().Create<CAudioAssetHandler>(nullptr, kExtensions[i]);
}

void ReleaseHandlers() {
    for (Pointer<CAudioAssetHandler>& handler : s_handlers) handler.Reset();
}

CAssetHandler* GetHandler(u32 index) { return index < kHandlerCount ? s_handlers[index].Get() : nullptr; }

}  // namespace AudioAssets
