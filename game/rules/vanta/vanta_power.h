#pragma once
// Vanta powers: the gameponent that owns each guitar role's equipped power,
// loads the power's gamehaviour from its folder, runs it while the song
// plays, follows the events its rule objects post and publishes the two
// power records for the HUD and telemetry.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/config/cloud_config.h"
#include "game/payload/content_handle.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/score/stats_payloads.h"
#include "game/types/rules_unit.h"
#include "game/session/game_mode_base.h"
#include "game/session/event_callback.h"
#include "game/session/game_to_hud.h"
#include "game/session/hud_gameponents.h"
#include "storage/asset/asset_manager.h"

class CGamehaviour;
class CGamePlayers;
class CPlayer;

// One role's tilt samples and the values of its activation test.
struct SVantaTiltHistory {
    static constexpr u32 kCapacity = 128;
    SVantaTiltHistory() = default;
    // The cloud values listen under their section: one listener each.
    SVantaTiltHistory(const SVantaTiltHistory&) = delete;
    SVantaTiltHistory& operator=(const SVantaTiltHistory&) = delete;

    // Tuning values as the cloud configuration delivers them.
    CCloudConfigValues m_cloud;
    f32 m_afSamples[kCapacity] = {};
    u32 m_uWrite = 0;
    f32 m_fMean = 0.0f;
    f32 m_fRange = 0.0f;

    // 0 would divide by zero and more than the ring holds would run past it.
    static u32 ClampFrames(i64 n) { return n < 1 ? 1u : n > i64(kCapacity) ? kCapacity : u32(n); }
    void SetFramesToTest(i64 n) { m_cloud.NumFramesToTest = ClampFrames(n); }
    // The cloud's frame count, kept within the ring whatever it delivered.
    u32 FramesToTest() const { return ClampFrames(m_cloud.NumFramesToTest); }
    f32 AmountOfTilt() const { return m_cloud.TiltToActivate; }
    f32 AmountOfTiltChange() const { return m_cloud.TiltAccelerationToActivate; }
    void AddSample(f32 value, u32 frames);
    // Mean of the first n samples at least amount and their range at least
    // change; the mean and range are then kept.
    bool Test(u32 frames, f32 amount, f32 change);
};

// One guitar role's request for its power's archive, as the inventory makes
// it: the archive is announced with "EVENT_VANTA_POWER_FAR_ARCHIVE_DOWNLOADED"
// (or "EVENT_FAR_FILE_NOT_DOWNLOADED" when it fails) and the completion is
// told (role, power id) once nothing holds the archive any more.
class IVantaPowerArchiveRequest {
public:
    using Completion = Delegate<void(u32 role, u32 powerId)>;
    virtual ~IVantaPowerArchiveRequest() = default;
    virtual void Request(u32 role, u32 powerId, bool builtIn, u32 requestNumber, const ContentHandle& content,
                         const Completion& completion) = 0;
    virtual void Update() = 0;
    virtual void Cancel() = 0;
};

namespace VantaPowerHooks {
// Makes one role's archive request (owned by the caller); the inventory
// installs it. Without it the powers' files are read where they lie.
using ArchiveRequestFactory = IVantaPowerArchiveRequest* (*)();
void SetArchiveRequestFactory(ArchiveRequestFactory factory);
ArchiveRequestFactory GetArchiveRequestFactory();
// Installs the chord-point operation of the gem stream's statistics and the
// reader of the shared gem list; idempotent.
void Install();
// A chord's full-score points (streak and score configuration).
u32 ChordPoints(u32 chordIndex, const SChordRecord& chord, const SGemArray& gems, u32 multiplier);
// The tilt of a player's guitar controller, 0 without one. Input installs it.
using TiltSource = f32 (*)(i32 playerIndex);
void SetTiltSource(TiltSource source);
// The installed source's tilt; without one the player's guitar controller's.
f32 ReadTilt(i32 playerIndex);
// The tilt (0 to 1) of the guitar controller on the player's input port.
f32 GuitarControllerTilt(i32 playerIndex);
// Whether the game is in touch-screen play (lowest difficulty Easy); the
// game data's flag unless a query is installed.
using TouchQuery = bool (*)();
void SetTouchQuery(TouchQuery query);
bool IsTouchPlay();
// Draws a touch region (two corners of x, y, 0, 1 in touch-screen units)
// as a debug rectangle for this frame; asked for while the configuration's
// "ShowTouchRegions" is set. The HUD installs it.
using TouchRegionDrawer = void (*)(const f32* region);
void SetTouchRegionDrawer(TouchRegionDrawer drawer);
TouchRegionDrawer GetTouchRegionDrawer();
// Asks the inventory to send a player's equipped power; it answers with
// "EVENT_INVENTORY_ITEM_ENABLED". The inventory installs it; without it
// the built-in mode equips the built-in power again.
using EquippedPowerRequest = void (*)(i32 playerIndex);
void SetEquippedPowerRequest(EquippedPowerRequest request);
// The HUD's highway speeds, which the HUD installs: a guitar role's speed
// moves from its value to value x factor at the rate (speed per second);
// Reset puts both roles back to the track's speed for their difficulty.
class IHighwaySpeed {
public:
    virtual ~IHighwaySpeed() = default;
    virtual void StartChange(i32 guitarRole, f32 factor, f32 rate) = 0;
    virtual void Reset() = 0;
};
void SetHighwaySpeed(IHighwaySpeed* speed);
IHighwaySpeed* GetHighwaySpeed();
// The primary user's online id while the game has one whose player plays
// (0: none); the multiplayer option of an equipped power names it.
using PrimaryUserQuery = u64 (*)();
void SetPrimaryUserQuery(PrimaryUserQuery query);
PrimaryUserQuery GetPrimaryUserQuery();
// The power a user's options announced (by online id); false when it
// announced none. The composition root installs it over the options model.
using UserPowerQuery = bool (*)(u64 onlineUserId, u32* powerId);
void SetUserPowerQuery(UserPowerQuery query);
// Tells the inventory that a player (-1: every player) has a power; the
// inventory answers with "EVENT_INVENTORY_ITEM_ENABLED". The inventory
// installs it; without it there is no inventory to tell.
using PlayerPowerGrant = bool (*)(i32 playerIndex, i32 powerId);
void SetPlayerPowerGrant(PlayerPowerGrant grant);
// The inventory's record of an item a player has equipped, or null; the
// inventory installs it.
using EquippedItemQuery = const CInventoryItem* (*)(i32 itemId, i32 playerIndex);
void SetEquippedItemQuery(EquippedItemQuery query);
const CInventoryItem* FindEquippedItem(i32 itemId, i32 playerIndex);
}  // namespace VantaPowerHooks


// The vanta-power file of a power id: the built-in one, or the folder of a
// downloaded one ("vp000<id>").
CFixedString<260> VantaPowerPath(bool builtIn, u32 powerId);

class CGameponentVantaPower : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentVantaPower)
public:
    static constexpr u32 kRoles = 2;
    static constexpr u32 kDownloadFailuresBeforeError = 5;
    static constexpr u32 kVantaPowerItemType = 11;
    // The request number of the built-in power's archive.
    static constexpr u32 kBuiltInRequest = 1000;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_VANTA_POWER";
    static constexpr const char* kBuiltInPath = "QBLive/VantaPowers/VPL000001/Gameplay/gamehaviour.xml";
    static constexpr const char* kDownloadedPath = "qbtv/vantapowers/vp000%u/gameplay/gamehaviour.xml";

    // What the inventory says of an item a player equips.
    struct SItem {
        i32 m_iItemId = -1;
        i32 m_iCount = 0;
        u32 m_uItemType = kVantaPowerItemType;
        bool m_bHasCount = false;
        u32 m_uRequest = CInventoryItem::kDefaultRequest;
    };
    // The item of an inventory record (its count kept within a signed word).
    static SItem ItemOf(const CInventoryItem& record);

    struct SSlot {
        SItem m_item;  // what was equipped, to come back to when a new power fails to load
        CGamehaviour* m_pGamehaviour = nullptr;
        bool m_bFree = true;
        bool m_bRevertRequested = false;
        bool m_bStarted = false;
        CVantaPowerData m_data;
        CFixedString<260> m_file;
        Pointer<CAsset> m_fileRef;  // the loaded file's record, held while the power is
        ContentHandle m_content;
    };

    // A loaded power replaced by one whose file then fails to load.
    struct SPrevious {
        bool m_bValid = false;
        i32 m_iPlayer = -1;
        SItem m_item;
        ContentHandle m_content;
        u32 m_uStackedUses = 0;
    };

    CGameponentVantaPower();
    CGameponentVantaPower(CGamePlayers* players, bool deactivateWhenAsleep, bool builtIn);
    ~CGameponentVantaPower() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    void OnActivate() override { GameModeStarted(); }

    // Each guitar player's wake state; the built-in power equipped in the
    // concert mode.
    void GameModeStarted();
    // Equips an item for a player; the previous power of the role is
    // disabled first (nothing happens for the power already loaded).
    // The slot holds a reference on the item's content while it is equipped.
    void Equip(i32 playerIndex, const SItem& item, const ContentHandle& content = ContentHandle());
    void EquipBuiltIn(i32 playerIndex);
    // The power's file is among the loaded files: load and bind it; a late
    // answer for a power no longer equipped is dropped. False (the slot
    // keeps no gamehaviour) for a missing or damaged file; the reason is
    // in GetLastError.
    bool ArchiveReady(i32 role, u32 powerId);
    // Back to the power a failed load replaced, when there was one.
    void RestorePrevious(i32 role);
    void ArchiveFailed(i32 role);
    void Start(i32 role);
    // Without the restart the power is left in the states it was stopped
    // in, for a caller that deletes it next.
    void Deactivate(i32 role, bool restart = true);
    void Disable(i32 role);

    const SSlot& GetSlot(u32 role) const { return m_aSlots[role < kRoles ? role : 0]; }
    SSlot& GetSlot(u32 role) { return m_aSlots[role < kRoles ? role : 0]; }
    const CGameponentVantaPowerData& GetOutput() const { return m_output; }
    CGuitarPlayerInputGameponentData& GetGuitarInput() { return m_guitarInput; }
    CHUDToGameGameponentData& GetHUDInput() { return m_hudInput; }
    SVantaTiltHistory& GetTilt(u32 role) { return m_aTilt[role < kRoles ? role : 0]; }
    // The role's archive request; null without an installed factory.
    IVantaPowerArchiveRequest* GetArchiveRequest(u32 role) const { return role < m_uArchiveCount ? m_apArchive[role] : nullptr; }
    u32 GetArchiveRequestCount() const { return m_uArchiveCount; }
    u32 GetDownloadFailures(u32 role) const { return m_auFailures[role < kRoles ? role : 0]; }
    u32 GetConsumeRequests() const { return m_uConsumeRequests; }
    u32 GetEquipRequests() const { return m_uEquipRequests; }
    bool IsAwake(u32 role) const { return m_abAwake[role < kRoles ? role : 0]; }
    const char* GetLastError() const { return m_lastError.c_str(); }
    bool IsBuiltIn() const { return m_bBuiltIn; }
    // The parameters the loaded power of the role was bound with.
    const CEquipableItemInitParams& GetBindParams(u32 role) const { return m_aParams[role < kRoles ? role : 0]; }
    const InventoryUpdatedCallback& GetInventoryCallback() const { return m_inventory; }
    bool DeactivatesWhenAsleep() const { return m_bDeactivateWhenAsleep; }

private:
    void Subscribe(bool on);
    i32 RoleOf(const CPlayer* player) const;
    CPlayer* PlayerOfPayload(u32 kind, uptr payload, i32* role) const;
    void ResetSlot(SSlot& slot);
    void CopySlotToOutput(const SSlot& slot);
    void PostSlotEvent(const char* name, const SSlot& slot);
    void RequestEquippedPower(i32 playerIndex);
    // Asks for the role's archive; false when there is no request to ask.
    bool RequestArchive(i32 role, u32 powerId, bool builtIn, u32 requestNumber, const ContentHandle& content);
    void OnArchiveComplete(u32 role, u32 powerId);
    void DestroyArchiveRequests();
    void DeactivateAll();
    // What an active power took, given back when it is stopped before its end.
    void GiveBackActivePower(const SSlot& slot);
    void RunEndGiveBacks(const SSlot& slot);
    void EndActiveMultiplier(const SSlot& slot);
    bool UpdateSlot(u32 index, f32 frameTime);

    void OnArchiveDownloaded(u32, u32, u32, uptr);
    void OnArchiveNotDownloaded(u32, u32, u32, uptr);
    void OnActivated(u32, u32, u32, uptr);
    void OnReady(u32, u32, u32, uptr);
    void OnEnabled(u32, u32, u32, uptr);
    void OnChannelChangeRequested(u32, u32, u32, uptr);
    void OnChannelChangeCompleted(u32, u32, u32, uptr);
    void OnLeadOut(u32, u32, u32, uptr);
    void OnDifficultyChangeReset(u32, u32, u32, uptr);
    void OnSentToSleep(u32, u32, u32, uptr);
    void OnWokenUp(u32, u32, u32, uptr);
    void OnItemEnabled(u32, u32, u32, uptr);
    void OnRevertRequested(u32, u32, u32, uptr);
    void OnItemAcquired(u32, u32, u32, uptr);
    void OnSongSelected(u32, u32, u32, uptr);
    void OnPlayerDeactivated(u32, u32, u32, uptr);
    void OnRivalActivated(u32, u32, u32, uptr);
    void OnRivalPowerUpdated(u32, u32, u32, uptr);

    SSlot m_aSlots[kRoles];
    SPrevious m_aPrevious[kRoles];
    CEquipableItemInitParams m_aParams[kRoles];
    CGamePlayers* m_pPlayers = nullptr;
    bool m_bChannelChange = false;
    CHUDToGameGameponentData m_hudInput;
    CGameponentVantaPowerData m_output;
    bool m_bDeactivateWhenAsleep = false;
    bool m_bBuiltIn = false;
    bool m_abAwake[kRoles] = {};
    u32 m_auFailures[kRoles] = {};
    IVantaPowerArchiveRequest* m_apArchive[kRoles] = {};
    u32 m_uArchiveCount = 0;
    SVantaTiltHistory m_aTilt[kRoles];
    u32 m_auSavedStackedUses[kRoles] = {};
    CGuitarPlayerInputGameponentData m_guitarInput;
    // Keeps the inventory cache subscribed while the powers need it.
    InventoryUpdatedCallback m_inventory;
    u32 m_uConsumeRequests = 0;
    u32 m_uEquipRequests = 0;
    bool m_bSubscribed = false;
    CFixedString<160> m_lastError;
};
