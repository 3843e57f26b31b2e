#pragma once
// Least stand-in for the HUD system as the game's boot uses it: the HUD
// common archive loaded as an asset batch on the "HUD" heap.
#include "game/game_host.h"
#include "storage/asset/asset_manager.h"

class CStandInHUDSystem final : public IHUDSystem {
public:
    static constexpr const char* kCommonArchive = "FAR/HUDCommon.FAR";
    void LoadCommonArchive() override;
    i32 GetCommonArchiveState() const override { return m_batch ? m_batch->GetState() : -1; }
    void Shutdown() override { m_batch.Reset(); }

private:
    Pointer<CAssetManager::CBatch> m_batch;
};
