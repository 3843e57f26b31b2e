#pragma once
// The game object's own services beyond its transitions: the steps that run
// once the save game has loaded, the overlay state and the timed notices of
// every frame, the front-end services' update, and the data files it loads
// for itself (the dialog definitions, the awards manifest, the lighting
// palettes). What the game object, the render scene, the menus, the channel
// mode and the progression layer own comes through IGameServicesHost; the
// game object or the composition root installs it.
#include "core/base/types.h"
#include "core/string/string.h"

#include <memory>

class CPersistentGameData;
class IDialogInputSource;
class IGameDialogs;
class SVideoBasedLightingData;

class IGameServicesHost {
public:
    virtual ~IGameServicesHost() = default;

    // Save game loaded.
    virtual void MarkSaveGameLoaded() = 0;
    virtual i32 GetPrimaryUser() = 0;
    virtual void StartTelemetryDataSetClient() {}
    // The set-list manager: bound once to the primary user (its set lists
    // and their items receive the user).
    virtual bool IsSetlistManagerBound() { return true; }
    virtual void BindSetlistManager(i32 /*user*/) {}
    // The persistent settings' input binding.
    virtual void BindSettingsInput(i32 /*user*/) {}
    // The stored display setting (0 to 1) between the two global limits.
    virtual f32 GetDisplaySetting() { return 0.0f; }
    virtual f32 GetLowerLayerLimit() { return 0.0f; }
    virtual f32 GetUpperLayerLimit() { return 1.0f; }

    // The main render scene's current layer: a value or two modes. Each call
    // counts a change, marks the scene changed and queues it once on the
    // render-update list.
    virtual void SetSceneLayerValue(f32 /*value*/) {}
    virtual void SetSceneLayerModes(u32 /*first*/, u32 /*second*/) {}

    // Timed notices.
    virtual bool IsInventoryReady() { return false; }
    virtual void CreatePlayerRewardSystem() {}
    virtual bool HasCurrentUser() { return false; }
    // The in-game notice panel of a countdown (0 to 3).
    virtual void ShowNoticePanel(u32 /*index*/) {}
    // The first countdown's lists: its entries' content handles go, its id
    // table is built again.
    virtual void RefreshFirstNoticeLists() {}
    virtual void UpdateOverviewFeed() {}

    // The front-end services' own update.
    virtual void UpdateFrontEndServices(f32 /*step*/) {}

    // The channel mode's content manifest.
    virtual bool LoadContentManifest(const char* /*path*/) { return false; }
};

// The per-frame facts the overlay state reads (the game object fills them).
struct SOverlayFacts {
    bool bTablet = false;
    bool bExternalDisplay = false;
    u32 uFrontEndState = 0;
    bool bOverlayRequested = false;
    u8 aFrontEndFlags[2] = {};
    bool bDialogShown = false;  // in a player's queue or pending in the manager
    bool bGameModePaused = false;
    bool bHasGameType = false;
    u32 uGameTypeState = 0;
    bool bChannelGuideShown = false;
    bool aGameFlags[2] = {};
    // Concert mode while the persistent settings stream tracks.
    bool bConcertStreaming = false;
    bool bHasTrack = false;
    bool bTrackHasVideo = false;
    u32 uTrackState = 0;  // 2: the track's assets failed
    CFixedString<260> tTrackPath;
};

namespace VideoBasedLighting {
constexpr const char* kContentManifest = "DynamicContent/DynamicContentManifest.xml";
// The palette of that name from the file (the last of that name wins);
// false when the file or the name is not there, out unchanged.
bool LoadPalette(const char* file, const char* name, SVideoBasedLightingData& out);
// The game session's telemetry of the block, the palette chosen by the
// block's current name into its current record, then the content manifest.
// False when no palette was chosen.
bool SelectPalette(CPersistentGameData* block, IGameServicesHost* host);
}  // namespace VideoBasedLighting

class CGameServices {
public:
    static constexpr u32 kCountdowns = 4;
    static constexpr const char* kDialogFiles[4] = {"UI_Console/Dialogs/Dialogs.xml", "UI_Tablet/Dialogs/Dialogs.xml",
                                                    "UI_Phone/Dialogs/Dialogs.xml", "UI/Dialogs/Dialogs.xml"};
    static constexpr const char* kAwardsFolder = "AwardDefinitions/";
    static constexpr const char* kAwardsFile = "awardsmanifest_offline.xml";
    static constexpr const char* kAwardsHeap = "Awards Manager";

    CGameServices();
    ~CGameServices();
    CGameServices(const CGameServices&) = delete;
    CGameServices& operator=(const CGameServices&) = delete;
    void SetHost(IGameServicesHost* host) { m_pHost = host; }

    // The save game has loaded: the steps in their order.
    void OnSaveGameLoaded();

    // Every frame. Answers whether the overlay is up; on a change the scene
    // layer's modes become (4, 4) going up and (3, 0) going down. A track in
    // its error state posts EVENT_TRACK_ASSET_ERROR with its path.
    bool UpdateOverlayState(const SOverlayFacts& facts);
    bool IsOverlayUp() const { return m_bOverlayUp; }

    // Every frame: the reward state 1 becomes 2 once the inventory is ready
    // (the reward system is made then); in state 2 with a current user the
    // four countdowns run down and each shows its notice panel once it
    // reaches 0. The overview feed is updated last.
    void UpdateTimedNotices(f32 step);
    void SetRewardState(u32 state) { m_uRewardState = state; }
    u32 GetRewardState() const { return m_uRewardState; }
    void SetCountdown(u32 index, f32 seconds) {
        if (index < kCountdowns) m_afCountdowns[index] = seconds;
    }
    f32 GetCountdown(u32 index) const { return index < kCountdowns ? m_afCountdowns[index] : 0.0f; }

    // The monotonic clock's ticks per second (known once), then the front
    // end's services.
    void UpdateFrontEndServices(f32 step);
    static f64 GetTicksPerSecond();

    // The device's dialog definitions through the dialog manager, which gets
    // the front end's menu input source first (made once). False when the
    // file was refused.
    bool LoadDialogDefinitions(bool externalDisplay, i32 idiom);
    IDialogInputSource* GetDialogInputSource() const { return m_pInputSource.get(); }

    // The awards manifest, parsed and handed to the awards manager of the
    // game-data block. False when there is no manager, no file or the file
    // does not parse.
    bool LoadAwardsManifest();

private:
    IGameServicesHost* m_pHost = nullptr;
    bool m_bOverlayUp = false;
    u32 m_uRewardState = 0;
    f32 m_afCountdowns[kCountdowns] = {};
    std::unique_ptr<IDialogInputSource> m_pInputSource;
};
