#pragma once
// The archives every HUD shares, and the boot's view of them.
#include "core/thread/lock.h"
#include "game/game_host.h"
#include "storage/asset/asset_manager.h"

// The archives of every HUD, loaded once at boot on the "HUD" heap.
class CHUDCommonArchives {
public:
    static constexpr const char* kArchives[3] = {"FAR/HUDCommon.FAR", "FAR/HUDVocal_Common.FAR",
                                                 "FAR/HUDGuitar_Common.FAR"};
    virtual ~CHUDCommonArchives() = default;

    // The singleton, made on first use under its lock.
    static CHUDCommonArchives& Get();
    static void DestroyInstance();

    // A new batch with the three archives, handed to the loading thread
    // (refused at once while the manager is stopping).
    void Load();
    bool IsLoaded() const;
    // The batch's state, -1 when none is held.
    i32 GetState() const;
    void Release();

private:
    mutable CMutex m_lock;
    CBatchPtr m_batch;
};

// The boot's view of the HUD: the common archives.
class CHUDBootArchives final : public IHUDSystem {
public:
    void LoadCommonArchive() override { CHUDCommonArchives::Get().Load(); }
    i32 GetCommonArchiveState() const override { return CHUDCommonArchives::Get().GetState(); }
    void Shutdown() override { CHUDCommonArchives::Get().Release(); }
};
