/*
 * Constructing a handler registers it for its file extensions; the number before them is their
 * count, so adding an extension means raising it too.
 */
#include "render/render_asset_handlers.h"

#include "storage/asset/asset_manager.h"

CTextureHandler::CTextureHandler() : CGenericFileHandler(SNoRegistration{}) {
    CAssetManager::RegisterHandler(this, 2, "img", "imgz");
}

CShaderHandler::CShaderHandler() : CGenericFileHandler(SNoRegistration{}) {
    CAssetManager::RegisterHandler(this, 6, "vsl", "psl", "hsl", "gsl", "dsl", "csl");
}

CModelHandler::CModelHandler() : CGenericFileHandler(SNoRegistration{}) {
    CAssetManager::RegisterHandler(this, 1, "msb");
}
