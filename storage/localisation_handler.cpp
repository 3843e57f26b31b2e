/*
 * Connects assets with the "lie" extension to the localisation tables: loading fills the table
 * named by the asset's path and unloading removes it. An asset gets data only after a successful
 * parse, and Unload relies on that mark.
 */
#include "storage/localisation_handler.h"

#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "storage/asset/asset_manager.h"
#include "storage/localisation.h"

namespace {
Pointer<CLocalisationAssetHandler> g_tHandler;
}

CLocalisationAssetHandler::CLocalisationAssetHandler() { CAssetManager::RegisterHandler(this, 1, "lie"); }

CLocalisationAssetHandler::~CLocalisationAssetHandler() = default;

void CLocalisationAssetHandler::Load(const Pointer<CAsset>& asset) {
    if (!asset) return;
    bool opened = false;
    Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(asset->GetPath(), &opened);
    if (!opened || !file) return;
    CLocalisation& loc = CLocalisation::Get();
    // Remembered so that a failed parse removes just a table registered by this call; one that was
    // there before keeps its texts.
    const bool existed = loc.IsTableLoaded(asset->GetPath());
    loc.RegisterTable(asset->GetPath());
    const u32 status = loc.ParseIntoTable(asset->GetPath(), file->GetBuffer(), file->GetSize());
    if (status != LOC_OK) {
        if (!existed) loc.UnloadTable(asset->GetPath());
        return;
    }
    asset->SetData(Pointer<IResource>(file.Get()));
}

void CLocalisationAssetHandler::Unload(CAsset* asset) {
    if (!asset) return;
    // Checked before the base class unloads the asset. An asset whose load failed leaves a table
    // of the same path alone.
    if (asset->HasData()) CLocalisation::Get().UnloadTable(asset->GetPath());
    CDataAssetHandler::Unload(asset);
}

CLocalisationAssetHandler* CLocalisationAssetHandler::Start() {
    if (!g_tHandler) g_tHandler = ResourceRegistry::Instance().Create<CLocalisationAssetHandler>(nullptr);
    return g_tHandler.Get();
}

void CLocalisationAssetHandler::Stop() {
    if (!g_tHandler) return;
    // Unregistered while g_tHandler still holds the handler, so the manager receives a live
    // pointer.
    CAssetManager::UnregisterHandler(g_tHandler.Get());
    g_tHandler.Reset();
}
