#pragma once
// The game mode of the menus: it loads the front end's Flash and menu
// archives and its movies, opens the menus, runs the front end's date-time
// and credits gameponents, keeps the front end's telemetry session open
// while a save game is loaded, and answers a loss of the online service in
// the menus that need it by sending the player back to the main menu.
#include "game/session/game_dialogs.h"
#include "game/session/game_mode_qb.h"
#include "game/session/go_to_channel_dialog.h"

#include <memory>

class CGameModeFrontEnd : public CGameModeQB {
    ENGINE_TYPE(CGameModeFrontEnd)
public:
    // Credits numbers by display.
    static constexpr u32 kCreditsExternal = 1055;
    static constexpr u32 kCreditsTablet = 1053;
    static constexpr u32 kCreditsPhone = 1054;
    static constexpr const char* kMenuArchive = "FAR/DiscOnly/FE_Menus.FAR";

    // The flow behind the main menu's live option; the menu layer above
    // installs its factory (without one the mode has none).
    class IEntryFlow {
    public:
        virtual ~IEntryFlow() = default;
        virtual void Update(f32 step) = 0;
    };
    using EntryFlowFactory = IEntryFlow* (*)();
    // Modes made from now on get an entry flow from the factory (null: none).
    static void SetEntryFlowFactory(EntryFlowFactory factory);

    CGameModeFrontEnd();
    ~CGameModeFrontEnd() override;

    i32 GetGameModeId() const override { return GameModeIds::kFrontEnd; }
    CGameModeQB* Clone() const override { return new CGameModeFrontEnd(); }

    void Initialise() override;
    u32 IsLoaded() override;
    void OnLoadComplete() override;
    void Start() override;
    void Update(f32 step) override;
    void Stop() override;
    void BeginUnload() override;
    u32 IsUnloaded() override;
    void OnUnloadComplete() override;
    void CreateGameponents();

    bool IsWatchingService() const { return m_uServiceWatch != 0; }
    const CQBLIveGoToQBTVDialog& GetGoToChannelDialog() const { return m_goToChannel; }
    IEntryFlow* GetEntryFlow() const { return m_pEntry.get(); }
    bool HasMenuArchiveBatch() const { return m_menuBatch.Get() != nullptr; }
    CAssetManager::CBatch* GetBatch(u32 which) const { return m_batches[which & 1].Get(); }
    void OnServiceLostDialogEvent(const SSessionDialog& dialog, u32 code);

private:
    void OnSaveGameLoaded(u32, u32, u32, uptr);
    void OnSaveGameUnloaded(u32, u32, u32, uptr);
    void OnDelayedShutdown(u32, u32, u32, uptr);
    void OnServiceMenuEntered(u32, u32, u32, uptr);
    void OnServiceWatchEnded(u32, u32, u32, uptr);
    void OnServiceLost(u32, u32, u32, uptr);
    void SetServiceWatch(bool on);
    void SetTelemetrySession(i32 action);
    void Subscribe(bool on);
    void PostModeEvent(const char* name, CEventDataGameMode* payload = nullptr);

    CQBLIveGoToQBTVDialog m_goToChannel;
    // After the go-to-channel dialog: it goes first.
    std::unique_ptr<IEntryFlow> m_pEntry;
    u32 m_uServiceWatch = 0;
    // The service-loss dialogs still queued with this mode as their answer.
    CQueuedDialogs<4> m_serviceLostDialogs;
    Pointer<CAssetManager::CBatch> m_menuBatch;
    bool m_bSubscribed = false;
    bool m_bDelayedShutdownPosted = false;
};
