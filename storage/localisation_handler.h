#pragma once
// The asset handler for ".lie" string tables: loading an asset reads the
// file into a localisation table named by the asset's path; unloading the
// asset removes the table.
#include "storage/asset/asset.h"

class CLocalisationAssetHandler final : public CDataAssetHandler {
public:
    // Registers "lie" with the asset manager.
    CLocalisationAssetHandler();
    ~CLocalisationAssetHandler() override;
    void Load(const Pointer<CAsset>& asset) override;
    void Unload(CAsset* asset) override;

    // The one handler, made when localisation starts.
    static CLocalisationAssetHandler* Start();
    static void Stop();
};
