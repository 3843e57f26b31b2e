#include "ui/flash_asset_handler.h"

#include "storage/asset/asset_manager.h"

namespace {
Pointer<CFlashAssetHandler> s_handler;
}

CFlashAssetHandler::CFlashAssetHandler() : CGenericFileHandler(SNoRegistration{}) {
    CAssetManager::RegisterHandler(this, 6, "swf", "gfx", "dds", "pvr", "gtx", "gnf");
}

void CFlashAssetHandler::CreateHandler() {
    if (!s_handler) s_handler = ResourceRegistry::Instance().Create<CFlashAssetHandler>(nullptr);
}

void CFlashAssetHandler::ReleaseHandler() { s_handler.Reset(); }

CFlashAssetHandler* CFlashAssetHandler::GetHandler() { return s_handler.Get(); }
