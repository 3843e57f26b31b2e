/*
 * Runs one power per guitar role through its whole life: the power is equipped into the role's
 * slot, its archive is requested, its file is parsed into a gamehaviour, and that gamehaviour is
 * updated while a song plays. Control arrives mostly through events, whose handlers lead to Equip,
 * ArchiveReady, Start, Deactivate or Disable. The slots are the shared state: a gamehaviour is
 * bound to its slot's data, which is copied to the output records. The order matters: ArchiveReady
 * refuses a power its slot does not hold, and Start does nothing without a gamehaviour. The
 * atomics at the top let other code supply tilt, inventory and archive services.
 */
#include "game/rules/vanta/vanta_power.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/game_config.h"
#include "game/config/touch_play.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/rules/vanta/marketplace_queue.h"
#include "game/component/gamehaviour.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/player_data.h"
#include "game/util/event_table.h"
#include "input/guitar_status.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/types/rules_unit.h"
#include "storage/asset/asset_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {
// Compared with the song state machine's current index in UpdateSlot. In other states the tilt is
// still sampled, but no power is updated.
constexpr i32 kPlayingState = 4;  // "Gameplay_Playing"

// A hook is null until it is installed. Readers load it once into a local and test that copy, so a
// hook replaced in between is never called through a null pointer.
std::atomic<VantaPowerHooks::TiltSource> g_tilt{nullptr};
std::atomic<VantaPowerHooks::TouchQuery> g_touch{nullptr};
std::atomic<VantaPowerHooks::TouchRegionDrawer> g_regionDrawer{nullptr};
std::atomic<VantaPowerHooks::EquippedPowerRequest> g_ask{nullptr};
std::atomic<VantaPowerHooks::IHighwaySpeed*> g_speed{nullptr};
std::atomic<VantaPowerHooks::PrimaryUserQuery> g_primary{nullptr};
std::atomic<VantaPowerHooks::UserPowerQuery> g_userPower{nullptr};
std::atomic<VantaPowerHooks::PlayerPowerGrant> g_grant{nullptr};
std::atomic<VantaPowerHooks::EquippedItemQuery> g_equippedItem{nullptr};
std::atomic<VantaPowerHooks::ArchiveRequestFactory> g_archiveFactory{nullptr};

// Drops the event while the event manager is not initialised, so callers need not test for that.
// With a null payload the event goes out with a default argument and word is ignored.
void Post(const char* name, IObject* payload, u32 word) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    if (payload)
        events.Post(CEventName(name), SEventArg::Payload(payload, word));
    else
        events.Post(CEventName(name), SEventArg{});
}

}  // namespace

// ------------------------------------------------------------- tilt history

void SVantaTiltHistory::AddSample(f32 value, u32 frames) {
    // The samples form a ring of n entries, not of kCapacity: with n = 4 the write index runs 0,
    // 1, 2, 3, 0. The modulo here and the division in Test both rely on ClampFrames giving at
    // least 1.
    const u32 n = ClampFrames(frames);
    // Keeps the write inside the array. The window may shrink between two calls: an index of 7
    // left from n = 8 is written once more at 7 when n is 4, then (7 + 1) % 4 brings it back to 0.
    if (m_uWrite >= kCapacity) m_uWrite = 0;
    m_afSamples[m_uWrite] = value;
    m_uWrite = (m_uWrite + 1) % n;
}

// Reads entries 0 to n - 1 without regard to the write index, because neither mean nor range
// depends on the order of the samples. Use the same frame count as AddSample, or the window read
// is not the window written.
bool SVantaTiltHistory::Test(u32 frames, f32 amount, f32 change) {
    const u32 n = ClampFrames(frames);
    f32 sum = 0.0f, lo = m_afSamples[0], hi = m_afSamples[0];
    for (u32 i = 0; i < n; ++i) {
        sum += m_afSamples[i];
        lo = std::min(lo, m_afSamples[i]);
        hi = std::max(hi, m_afSamples[i]);
    }
    const f32 mean = sum / f32(n);
    const f32 range = hi - lo;
    // Both limits are inclusive. Samples 0.5, 0.7 and 0.9 have a mean of 0.7 and a range of 0.4,
    // so they pass an amount of 0.6 with a change of 0.3, but fail a change of 0.5. A failed test
    // leaves the mean and range of the last successful one in place.
    if (mean < amount || range < change) return false;
    m_fMean = mean;
    m_fRange = range;
    return true;
}

// -------------------------------------------------------------------- hooks

void VantaPowerHooks::SetTiltSource(TiltSource source) { g_tilt.store(source); }
// An installed source replaces the controller entirely; the guitar is read only when there is
// none.
f32 VantaPowerHooks::ReadTilt(i32 playerIndex) {
    const TiltSource s = g_tilt.load();
    return s ? s(playerIndex) : GuitarControllerTilt(playerIndex);
}
// A missing player gets port -1 and so ends in the same 0.0 as a missing controller. The port is
// cast to unsigned only after the test has ruled out negative values.
f32 VantaPowerHooks::GuitarControllerTilt(i32 playerIndex) {
    CGamePlayers* players = CGamePlayers::Get();
    const CPlayer* p = players ? players->GetPlayerAtIndex(playerIndex) : nullptr;
    const i32 port = p ? p->GetInputPort() : -1;
    SGuitarState state;
    // Another controller, or none, has no tilt.
    if (port < 0 || port > 1 || !GuitarStatus::IsAttached(u32(port)) || !GetBleGuitarState(u32(port), state)) return 0.0f;
    // Scaled so that 255 becomes 1.0; a reading of 51 gives 0.2.
    return f32(state.m_uTilt) / 255.0f;
}
// The gameponent reads the factory only in Initialise, and only while it has no requests. A
// factory installed after that does not replace requests already made, whereas the other hooks
// take effect at their next use.
void VantaPowerHooks::SetArchiveRequestFactory(ArchiveRequestFactory factory) { g_archiveFactory.store(factory); }
VantaPowerHooks::ArchiveRequestFactory VantaPowerHooks::GetArchiveRequestFactory() { return g_archiveFactory.load(); }
void VantaPowerHooks::SetEquippedPowerRequest(EquippedPowerRequest request) { g_ask.store(request); }
void VantaPowerHooks::SetHighwaySpeed(IHighwaySpeed* speed) { g_speed.store(speed); }
VantaPowerHooks::IHighwaySpeed* VantaPowerHooks::GetHighwaySpeed() { return g_speed.load(); }
void VantaPowerHooks::SetPrimaryUserQuery(PrimaryUserQuery query) { g_primary.store(query); }
VantaPowerHooks::PrimaryUserQuery VantaPowerHooks::GetPrimaryUserQuery() { return g_primary.load(); }
void VantaPowerHooks::SetUserPowerQuery(UserPowerQuery query) { g_userPower.store(query); }
void VantaPowerHooks::SetPlayerPowerGrant(PlayerPowerGrant grant) { g_grant.store(grant); }
void VantaPowerHooks::SetEquippedItemQuery(EquippedItemQuery query) { g_equippedItem.store(query); }
// Null also when no query is installed. ArchiveReady passes the result on as it is, so a power can
// be loaded without an inventory record.
const CInventoryItem* VantaPowerHooks::FindEquippedItem(i32 itemId, i32 playerIndex) {
    const EquippedItemQuery q = g_equippedItem.load();
    return q ? q(itemId, playerIndex) : nullptr;
}
void VantaPowerHooks::SetTouchQuery(TouchQuery query) { g_touch.store(query); }
void VantaPowerHooks::SetTouchRegionDrawer(TouchRegionDrawer drawer) { g_regionDrawer.store(drawer); }
VantaPowerHooks::TouchRegionDrawer VantaPowerHooks::GetTouchRegionDrawer() { return g_regionDrawer.load(); }
// OnEnabled takes the lowest difficulty from this answer, so an installed query also changes which
// powers are blocked.
bool VantaPowerHooks::IsTouchPlay() {
    const TouchQuery q = g_touch.load();
    return q ? q() : TouchPlay::IsActive();
}

// The id only matters for a downloaded power; the built-in one has a single fixed path.
CFixedString<260> VantaPowerPath(bool builtIn, u32 powerId) {
    CFixedString<260> path;
    if (builtIn) {
        path.Assign(CGameponentVantaPower::kBuiltInPath);
    } else {
        // As large as the returned string, and snprintf cuts a longer path and still terminates
        // it.
        char text[260];
        std::snprintf(text, sizeof text, CGameponentVantaPower::kDownloadedPath, powerId);
        path.Assign(text);
    }
    return path;
}

// -------------------------------------------------------------- gameponent

CGameponentVantaPower::SItem CGameponentVantaPower::ItemOf(const CInventoryItem& record) {
    SItem item;
    item.m_iItemId = record.m_iItemId;
    // The record counts unsigned, the item signed. A count of 3000000000 becomes 2147483647
    // instead of a negative number, which would be confused with the -1 that Equip uses for
    // unlimited uses.
    item.m_iCount = record.m_uCount > u32(INT32_MAX) ? INT32_MAX : i32(record.m_uCount);
    // A type below 0 is no type: never a vanta power.
    item.m_uItemType = record.m_iItemType < 0 ? ~0u : u32(record.m_iItemType);
    item.m_bHasCount = record.m_bHasCount;
    // Carried through the item so that Equip can hand it to the archive request.
    item.m_uRequest = record.m_uRequest;
    return item;
}

// The defaults are the current players, powers that stay active when their player falls asleep,
// and downloaded rather than built-in powers.
CGameponentVantaPower::CGameponentVantaPower() : CGameponentVantaPower(CGamePlayers::Get(), false, false) {}

// The players are borrowed, not owned: the pointer is used until Shutdown clears it, so they must
// live that long.
CGameponentVantaPower::CGameponentVantaPower(CGamePlayers* players, bool deactivateWhenAsleep, bool builtIn)
    : m_pPlayers(players), m_bDeactivateWhenAsleep(deactivateWhenAsleep), m_bBuiltIn(builtIn) {
    VantaPowerHooks::Install();
    m_output.count = kRoles;
    for (SSlot& s : m_aSlots) ResetSlot(s);
}

// Unsubscribing comes first so that no event reaches a half-destroyed object. The archive requests
// go next, because their completion is bound to this object and would start a power in a slot.
CGameponentVantaPower::~CGameponentVantaPower() {
    Subscribe(false);
    DestroyArchiveRequests();
    for (SSlot& s : m_aSlots) {
        delete s.m_pGamehaviour;
        s.m_pGamehaviour = nullptr;
    }
}

// Used for new slots as well as used ones; deleting a null gamehaviour does nothing. The
// gamehaviour goes before the data it was bound to and before the reference to its file. The item
// is left as it was and means nothing while the slot is free.
void CGameponentVantaPower::ResetSlot(SSlot& slot) {
    delete slot.m_pGamehaviour;
    slot.m_pGamehaviour = nullptr;
    slot.m_bFree = true;
    slot.m_bRevertRequested = false;
    slot.m_bStarted = false;
    slot.m_data = CVantaPowerData();
    slot.m_file.Assign("");
    slot.m_fileRef.Reset();
    slot.m_content = ContentHandle();
}

// One table serves both directions, so whatever is subscribed here is unsubscribed again. Shutdown
// and the destructor both call this with false; m_bSubscribed goes along to record the present
// state.
void CGameponentVantaPower::Subscribe(bool on) {
    using C = CGameponentVantaPower;
    static const SEventHandler<C> kTable[] = {
        {"EVENT_VANTA_POWER_FAR_ARCHIVE_DOWNLOADED", &C::OnArchiveDownloaded},
        {"EVENT_FAR_FILE_NOT_DOWNLOADED", &C::OnArchiveNotDownloaded},
        {"EVENT_VANTAPOWER_ACTIVATED", &C::OnActivated},
        {"EVENT_VANTAPOWER_READY", &C::OnReady},
        {"EVENT_VANTAPOWER_ENABLED", &C::OnEnabled},
        {"EVENT_QBTV_CHANNEL_CHANGE_REQUESTED", &C::OnChannelChangeRequested},
        {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", &C::OnChannelChangeCompleted},
        {"EVENT_STATE_LEADOUT_ENTER", &C::OnLeadOut},
        {"EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &C::OnDifficultyChangeReset},
        {"EVENT_PLAYER_SENT_TO_SLEEP", &C::OnSentToSleep},
        {"EVENT_PLAYER_WOKEN_UP", &C::OnWokenUp},
        {"EVENT_INVENTORY_ITEM_ENABLED", &C::OnItemEnabled},
        {"EVENT_VANTAPOWER_REQUEST_REVERT_TO_DEFAULT", &C::OnRevertRequested},
        {"EVENT_INVENTORY_ITEM_ACQUIRED", &C::OnItemAcquired},
        {"EVENT_QBTV_SONG_SELECTED", &C::OnSongSelected},
        {"EVENT_PLAYER_DEACTIVATED", &C::OnPlayerDeactivated},
        {"EVENT_RIVALS_PLAYER_ACTIVATED", &C::OnRivalActivated},
        {"EVENT_RIVALS_ZERUZEVURA_VANTA_POWER_UPDATED", &C::OnRivalPowerUpdated},
    };
    EventTable::Subscribe(this, kTable, on, m_bSubscribed);
}

// Returns the first failure, from the base or from adding the output. The events are subscribed in
// either case, but the two inputs are added only when the output was accepted.
u32 CGameponentVantaPower::Initialise(IAllocPool* heap) {
    const u32 base = CGameModeGameponentBase::Initialise(heap);
    m_output.SetPublishName(kPublishName);
    u32 result = base;
    if (base == 0) {
        result = m_pOutput->Add(&m_output);
        Subscribe(true);
        if (result == 0) {
            m_pInput->Add(&m_hudInput);
            m_pInput->Add(&m_guitarInput);
        }
    } else {
        Subscribe(true);
    }
    // A new run starts with no failed downloads, so ArchiveFailed has its full number of retries
    // again.
    for (u32& f : m_auFailures) f = 0;
    // Shutdown cancels the requests but keeps them, so a second Initialise finds them and makes no
    // new ones. Without a factory the count stays 0 and the loops over the requests do nothing.
    if (m_uArchiveCount == 0)
        if (const VantaPowerHooks::ArchiveRequestFactory make = g_archiveFactory.load()) {
            for (IVantaPowerArchiveRequest*& a : m_apArchive) a = make();
            m_uArchiveCount = kRoles;
        }
    return result;
}

// The disabled event is posted before the slot is reset, because it carries a copy of the slot's
// info. A slot that was equipped but never loaded is cleared without an event.
u32 CGameponentVantaPower::Shutdown() {
    const u32 base = CGameModeGameponentBase::Shutdown();
    for (SSlot& s : m_aSlots) {
        if (s.m_pGamehaviour) PostSlotEvent("EVENT_VANTAPOWER_DISABLED", s);
        ResetSlot(s);
    }
    for (u32 r = 0; r < m_uArchiveCount; ++r)
        if (m_apArchive[r]) m_apArchive[r]->Cancel();
    Subscribe(false);
    m_bChannelChange = false;
    // From here on no player can be looked up, so a late Equip finds no role and returns, and
    // GameModeStarted does nothing.
    m_pPlayers = nullptr;
    return base;
}

// An index outside 0 to kRoles - 1 becomes -1 as well. One test for a negative result is therefore
// enough before indexing the per-role arrays.
i32 CGameponentVantaPower::RoleOf(const CPlayer* player) const {
    if (!player || !player->HasRole(kRoleGuitar)) return -1;
    const i32 r = player->GetRoleIndex(kRoleGuitar);
    return r >= 0 && r < i32(kRoles) ? r : -1;
}

// The payload's player pointer wins over its index. A returned player always comes with a valid
// role, and null always comes with role -1, so handlers may index by role once the result is not
// null.
CPlayer* CGameponentVantaPower::PlayerOfPayload(u32 kind, uptr payload, i32* role) const {
    *role = -1;
    const CEventDataPlayer* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e || !m_pPlayers) return nullptr;
    CPlayer* p = e->m_pPlayer ? e->m_pPlayer : m_pPlayers->GetPlayerAtIndex(e->m_iPlayerIndex);
    *role = RoleOf(p);
    return *role < 0 ? nullptr : p;
}

// The record is chosen by the role stored in the slot, and a role out of range is skipped. Only
// the slot info and the tilt pointer are written; the record's other fields keep their values.
void CGameponentVantaPower::CopySlotToOutput(const SSlot& slot) {
    const i32 r = slot.m_data.slot.m_iGuitarRoleIndex;
    if (r < 0 || r >= i32(kRoles)) return;
    m_output.records[r].slot = slot.m_data.slot;
    m_output.records[r].m_pTiltHistory = slot.m_data.m_pTiltHistory;
}

// The event takes the slot info as it is at this moment. Callers therefore post before they change
// the state or reset the slot.
void CGameponentVantaPower::PostSlotEvent(const char* name, const SSlot& slot) {
    CEventDataGuitarPlayerVantaPower e;
    e.m_iPlayerIndex = slot.m_data.slot.m_iPlayerIndex;
    e.m_iGuitarIndex = slot.m_data.slot.m_iGuitarRoleIndex;
    e.m_tSlotInfo = slot.m_data.slot;
    Post(name, &e, kEventArgPayload2);
}

// The slots are copied first so that the base publishes this frame's values. Free slots are
// skipped, since Disable has already emptied their records.
u32 CGameponentVantaPower::PublishOutputData() {
    for (const SSlot& s : m_aSlots)
        if (!s.m_bFree) CopySlotToOutput(s);
    return CGameModeGameponentBase::PublishOutputData();
}

// Sets the awake flags that UpdateSlot tests, so a role without a player counts as not awake.
// Later changes come from the sleep and wake events.
void CGameponentVantaPower::GameModeStarted() {
    if (!m_pPlayers) return;
    for (u32 n = 0; n < m_pPlayers->GetRoleCount(kRoleGuitar) && n < kRoles; ++n) {
        CPlayer* p = m_pPlayers->GetPlayerForRole(kRoleGuitar, n);
        m_abAwake[n] = p && !p->IsAsleep();
        if (!p) continue;
        if (m_bBuiltIn) EquipBuiltIn(p->GetPlayerIndex());
        // During onboarding the channel mode asks for the player's power
        // itself; otherwise the inventory's equip events bring it.
        CGameData* data = CGameData::Get();
        if (IsQBTVGameType() && data && data->GetChannelFlags().m_bOnboarding) RequestEquippedPower(p->GetPlayerIndex());
    }
}

void CGameponentVantaPower::RequestEquippedPower(i32 playerIndex) {
    // The inventory answers with "EVENT_INVENTORY_ITEM_ENABLED".
    ++m_uEquipRequests;
    // Without a hook only a built-in gameponent can answer, and it does so within this call.
    // Otherwise nothing happens beyond the counter.
    if (const VantaPowerHooks::EquippedPowerRequest ask = g_ask.load()) {
        ask(playerIndex);
    } else if (m_bBuiltIn) {
        // The concert's inventory holds the built-in power alone.
        EquipBuiltIn(playerIndex);
    }
}

// The count of 0 is what lets a later Initialise make the requests again.
void CGameponentVantaPower::DestroyArchiveRequests() {
    for (IVantaPowerArchiveRequest*& a : m_apArchive) {
        delete a;
        a = nullptr;
    }
    m_uArchiveCount = 0;
}

// True means the archive was asked for, not that it has arrived. False means the role has no
// request object, which tells EquipBuiltIn to load the file itself. Testing r first keeps a
// negative role from turning into a huge unsigned index.
bool CGameponentVantaPower::RequestArchive(i32 r, u32 powerId, bool builtIn, u32 requestNumber, const ContentHandle& content) {
    IVantaPowerArchiveRequest* request = r >= 0 ? GetArchiveRequest(u32(r)) : nullptr;
    if (!request) return false;
    request->Request(u32(r), powerId, builtIn, requestNumber, content,
                     IVantaPowerArchiveRequest::Completion(this, &CGameponentVantaPower::OnArchiveComplete));
    return true;
}

void CGameponentVantaPower::OnArchiveComplete(u32 role, u32 powerId) {
    // The completion of an archive whose power was replaced starts nothing.
    if (role >= kRoles) return;
    // A matching id does not prove that the power was loaded. If its file was refused, the slot
    // has no gamehaviour and Start does nothing.
    const SSlot& slot = m_aSlots[role];
    if (slot.m_bFree || slot.m_data.slot.m_iPowerID != i32(powerId)) return;
    Start(i32(role));
}

// Puts an item into the role's slot in four steps: remember the loaded power as a fallback,
// disable it, fill the slot, and request the archive. The new power does not run until
// ArchiveReady has loaded it and Start was called. Other item types and players without a guitar
// role are ignored, which lets OnItemEnabled pass on whatever item it is told of.
void CGameponentVantaPower::Equip(i32 playerIndex, const SItem& item, const ContentHandle& content) {
    CPlayer* player = m_pPlayers ? m_pPlayers->GetPlayerAtIndex(playerIndex) : nullptr;
    const i32 r = RoleOf(player);
    if (r < 0 || item.m_uItemType != kVantaPowerItemType) return;
    SSlot& slot = m_aSlots[r];
    // The same power already loaded keeps running with its state and uses. While it still waits
    // for its archive, equipping goes through and asks for the archive again.
    if (!slot.m_bFree && slot.m_data.slot.m_iPowerID == item.m_iItemId && slot.m_pGamehaviour) return;
    // A power still waiting for its archive has nothing of its own to fall
    // back on: the loaded power it replaced stays the one to bring back.
    const bool loading = !slot.m_bFree && !slot.m_pGamehaviour && m_aPrevious[r].m_bValid;
    // Suppose A runs, B is equipped and waits, then C is equipped. The entry for A is kept through
    // both changes, so a failure of C brings back A and not the never loaded B.
    if (!loading) m_aPrevious[r] = SPrevious();
    if (!loading && !slot.m_bFree && slot.m_pGamehaviour && !m_bBuiltIn) {
        m_aPrevious[r].m_bValid = true;
        m_aPrevious[r].m_iPlayer = slot.m_data.slot.m_iPlayerIndex;
        m_aPrevious[r].m_item = slot.m_item;
        // Takes the uses left now instead of the count at the time of equipping, which may have
        // changed since, for instance through OnItemAcquired.
        m_aPrevious[r].m_item.m_iCount = slot.m_data.slot.m_iUsesLeft;
        m_aPrevious[r].m_content = slot.m_content;
        m_aPrevious[r].m_uStackedUses = slot.m_data.slot.m_uStackedUses;
    }
    // Must follow the saving above, because it resets the slot, and precede the filling below,
    // because its events describe the old power.
    Disable(r);
    slot.m_item = item;
    slot.m_content = content;
    CVantaPowerSlotInfo& info = slot.m_data.slot;
    info = CVantaPowerSlotInfo();
    info.m_iPowerID = item.m_iItemId;
    info.m_iPlayerIndex = playerIndex;
    info.m_iGuitarRoleIndex = r;
    // An item without a count is unlimited: the flag is 0 and the uses left are -1. A counted item
    // with 5 units gets 1 and 5.
    info.m_bLimitedUses = item.m_bHasCount ? 1 : 0;
    info.m_iUsesLeft = item.m_bHasCount ? item.m_iCount : -1;
    // Charged sections saved by a revert request or by RestorePrevious are handed over once.
    // Clearing them keeps the next power from inheriting them too.
    info.m_uStackedUses = m_auSavedStackedUses[r];
    m_auSavedStackedUses[r] = 0;
    slot.m_data.playerIndex = playerIndex;
    slot.m_data.guitarIndex = r;
    slot.m_data.m_pTiltHistory = &m_aTilt[r];
    slot.m_bFree = false;
    // The first guitarist's power is told to the other players.
    const VantaPowerHooks::PrimaryUserQuery primary = g_primary.load();
    const u64 user = r == 0 && primary ? primary() : 0;
    if (user != 0 && user != UserID::kInvalid) {
        CEventDataVantaPowerChange change;
        change.m_uOnlinePlayerID = user;
        change.VantaPowerID = u32(item.m_iItemId);
        Post("EVENT_MULTIPLAYER_OPTION_CHANGED", &change, kEventArgPayload);
    }
    // The archive arrives as "EVENT_VANTA_POWER_FAR_ARCHIVE_DOWNLOADED". The
    // built-in power's id has no archive of its own to download: it asks
    // for the built-in one.
    RequestArchive(r, u32(item.m_iItemId), item.m_iItemId == 0, item.m_uRequest, content);
}

// Fills the slot much as Equip does, but with id 0, unlimited uses, no item and no fallback. It
// also replaces a built-in power that is already running, which then has to be loaded and started
// again.
void CGameponentVantaPower::EquipBuiltIn(i32 playerIndex) {
    CPlayer* player = m_pPlayers ? m_pPlayers->GetPlayerAtIndex(playerIndex) : nullptr;
    const i32 r = RoleOf(player);
    if (r < 0) return;
    Disable(r);
    SSlot& slot = m_aSlots[r];
    CVantaPowerSlotInfo& info = slot.m_data.slot;
    info = CVantaPowerSlotInfo();
    info.m_iPowerID = 0;
    info.m_iPlayerIndex = playerIndex;
    info.m_iGuitarRoleIndex = r;
    info.m_bLimitedUses = 0;
    info.m_iUsesLeft = -1;
    slot.m_data.playerIndex = playerIndex;
    slot.m_data.guitarIndex = r;
    slot.m_data.m_pTiltHistory = &m_aTilt[r];
    slot.m_bFree = false;
    // Shows the new power in the output at once, without waiting for the next PublishOutputData.
    CopySlotToOutput(slot);
    if (RequestArchive(r, 0, true, kBuiltInRequest, ContentHandle())) return;
    // Without the inventory's archives the built-in power's file is read
    // where it lies and the request completes at once.
    Pointer<CAsset> record;
    // This lookup may load the file, while the one in ArchiveReady only accepts a file already
    // loaded. The record stays in scope across that call so that the file is still held when it is
    // looked up again.
    if (CAssetManager::Exists()) CAssetManager::Get()->FindAsset(kBuiltInPath, true, &record);
    if (ArchiveReady(r, 0)) Start(r);
}

// Turns the role's arrived file into a gamehaviour but leaves starting it to the caller. True
// means the slot holds the new gamehaviour. On false for a valid role, m_lastError holds the
// reason, and the power loaded before may already be back and running.
bool CGameponentVantaPower::ArchiveReady(i32 r, u32 powerId) {
    if (r < 0 || r >= i32(kRoles)) return false;
    // An arrived archive ends the series of failed downloads, even when its power is no longer the
    // one equipped.
    m_auFailures[r] = 0;
    CPlayer* player = m_pPlayers ? m_pPlayers->GetPlayerForRole(kRoleGuitar, u32(r)) : nullptr;
    SSlot& slot = m_aSlots[r];
    if (!player || slot.m_bFree || slot.m_data.slot.m_iPowerID != i32(powerId)) {
        m_lastError.Assign("the power is not equipped on this role");
        return false;
    }
    // A second archive of a power that already runs here (two requests were
    // in flight): the running power ends as an interruption ends it, so
    // nothing of its activation outlives the reload.
    if (slot.m_pGamehaviour) Deactivate(r, false);
    // Deactivate has run by now, so deleting the old gamehaviour leaves no activation behind. The
    // slot itself stays equipped.
    delete slot.m_pGamehaviour;
    slot.m_pGamehaviour = nullptr;
    slot.m_bStarted = false;

    // Kept in a member per role, not in a local, so that the address given to the loader stays
    // valid after this call. The fields are filled before loading because the gamehaviour is bound
    // to them while its text is read.
    CEquipableItemInitParams& params = m_aParams[r];
    params = CEquipableItemInitParams();
    params.m_iPlayerIndex = slot.m_data.slot.m_iPlayerIndex;
    params.m_iGuitarIndex = r;
    params.m_pPlayers = m_pPlayers;
    params.m_iItem = i32(powerId);
    params.m_pInventoryItem = m_bBuiltIn ? nullptr : VantaPowerHooks::FindEquippedItem(i32(powerId), params.m_iPlayerIndex);
    params.m_pTilt = &m_aTilt[r];
    const i32 p = params.m_iPlayerIndex;
    // Input entries go by player index, not by guitar role. An index outside the array gives null
    // instead of an address beyond its end.
    params.m_pInput = p >= 0 && p < i32(CGuitarPlayerInputGameponentData::kSlots) ? &m_guitarInput.entries[p] : nullptr;
    SVantaBindArgs args;
    args.m_pParams = &params;
    args.m_pOwner = &slot.m_data;

    slot.m_file = VantaPowerPath(m_bBuiltIn, powerId);
    // Only a file already loaded: no load is started here.
    Pointer<CAsset> record;
    Pointer<IResource> data;
    if (CAssetManager::Exists()) data = CAssetManager::Get()->FindAsset(slot.m_file.c_str(), false, &record);
    // The type is tested before the static_cast, which checks nothing itself. An asset of another
    // type is then handled like a missing file.
    const CGenericFileContainer* file =
        data && IsKindOf(data->GetTypeInfo(), HashName("CGenericFileContainer")) ? static_cast<const CGenericFileContainer*>(data.Get()) : nullptr;
    // With a fallback the role goes back to its former power. Without one the slot stays equipped
    // but has no gamehaviour, so Start and UpdateSlot pass it over until an archive for it
    // arrives.
    if (!file || !file->GetBuffer() || file->GetSize() == 0) {
        m_lastError.Format("%s: the power's file is not loaded", slot.m_file.c_str());
        Log::Print(1, "VantaPower", "%s\n", m_lastError.c_str());
        RestorePrevious(r);
        return false;
    }
    CGamehaviourFile loader;
    loader.Set(slot.m_file.c_str(), nullptr);
    CGamehaviour* g = nullptr;
    // The loader refuses a first object that is not a gamehaviour.
    if (loader.LoadFromText(file->GetBuffer(), file->GetSize(), g, &args, SVantaBindArgs::kTag) != 0 || !g) {
        m_lastError.Format("%s: the power's file does not hold a gamehaviour", slot.m_file.c_str());
        Log::Print(1, "VantaPower", "%s\n", m_lastError.c_str());
        RestorePrevious(r);
        return false;
    }
    slot.m_pGamehaviour = g;
    // Holds the file for as long as the slot keeps the gamehaviour made from it; ResetSlot lets go
    // of both.
    slot.m_fileRef = record;
    // The fallback is dropped only now that the new power has really loaded.
    m_aPrevious[r] = SPrevious();
    m_lastError.Assign("");
    return true;
}

// Runs inside the ArchiveReady call that failed and calls ArchiveReady again for the former power.
// That power is loaded and started at once if its file is still in memory, without waiting for an
// archive.
void CGameponentVantaPower::RestorePrevious(i32 r) {
    if (r < 0 || r >= i32(kRoles) || !m_aPrevious[r].m_bValid) return;
    // A copy, because Equip takes its item and content by reference and clears m_aPrevious on the
    // way.
    const SPrevious previous = m_aPrevious[r];
    // Cleared before the nested calls. If the former power fails to load too, the inner
    // RestorePrevious finds nothing valid and returns, so the two functions cannot call each other
    // without end.
    m_aPrevious[r] = SPrevious();
    // The nested ArchiveReady overwrites m_lastError, and empties it when it succeeds.
    const CFixedString<160> reason = m_lastError;
    // The power that stays keeps the sections it had charged.
    m_auSavedStackedUses[r] = previous.m_uStackedUses;
    Equip(previous.m_iPlayer, previous.m_item, previous.m_content);
    if (ArchiveReady(r, u32(previous.m_item.m_iItemId))) Start(r);
    // The failed power's reason is what the caller reports.
    m_lastError = reason;
}

// Can be called for any role at any time: a bad index or a power not yet loaded changes nothing.
// UpdateSlot waits for m_bStarted, so a loaded power stands still until this has run.
void CGameponentVantaPower::Start(i32 r) {
    if (r < 0 || r >= i32(kRoles)) return;
    SSlot& slot = m_aSlots[r];
    if (!slot.m_pGamehaviour) return;
    slot.m_pGamehaviour->Start();
    slot.m_bStarted = true;
}

// Ends the current activation but keeps the power equipped and loaded. The order is fixed: note
// the state, give back what an active power changed, restart, post the events, and only then go
// idle. An idle power posts nothing.
void CGameponentVantaPower::Deactivate(i32 r, bool restart) {
    if (r < 0 || r >= i32(kRoles)) return;
    SSlot& slot = m_aSlots[r];
    if (!slot.m_pGamehaviour) return;
    // The event carries the state the power leaves.
    const i32 state = slot.m_data.slot.m_iState;
    // Read while the power is still in the states it was stopped in.
    if (state == CVantaPowerSlotInfo::STATE_ACTIVE) GiveBackActivePower(slot);
    // ArchiveReady passes false because it deletes the gamehaviour right afterwards.
    if (restart) slot.m_pGamehaviour->Restart();
    if (state == CVantaPowerSlotInfo::STATE_READY) PostSlotEvent("EVENT_VANTAPOWER_UNREADY", slot);
    if (state == CVantaPowerSlotInfo::STATE_ACTIVE) PostSlotEvent("EVENT_VANTAPOWER_DEACTIVATED", slot);
    // Comes after the events, which copy the slot info.
    slot.m_data.slot.m_iState = CVantaPowerSlotInfo::STATE_IDLE;
}

namespace {
// The commands of a power's end that put back what its activation changed.
// Its other commands (the report, the next state, anything that awards or
// marks) stay unrun, and so do the relative ones: a difficulty step or a
// speed factor taken from a raise not yet in force would land off.
bool GivesBack(const IGamehaviour_Command& c) {
    static const CTypeInfo* const kinds[] = {
        &CTransitionCommand_ApplyRockMeterIncrementModifier::s_TypeInfo,
        &CTransitionCommand_ApplyRockMeterDecrementModifier::s_TypeInfo,
        &CTransitionCommand_ResetToMenuDifficulty::s_TypeInfo,
        &CTransitionCommand_ResetHighwaySpeedMultiplier::s_TypeInfo,
        &CTransitionCommand_ResetMaxMuliplierLinearModifier::s_TypeInfo,
        &CTransitionCommand_SetMultiplierMultiplier::s_TypeInfo,
    };
    const CTypeInfo* t = c.GetTypeInfo();
    // The test goes by type name hash and also accepts types derived from the listed ones. A
    // command without type info gives nothing back.
    for (const CTypeInfo* k : kinds)
        if (t && t->IsKindOf(k->NameHash())) return true;
    return false;
}

// The place of the deactivate command in the list does not matter. True also guarantees that the
// transition has a command list, which RunEndGiveBacks then uses without testing it.
bool EndsThePower(const CGamehaviour_Transition& t) {
    if (!t.m_pCommands) return false;
    const auto& list = t.m_pCommands->m_commands;
    for (u32 i = 0; i < list.m_uCount; ++i) {
        const CTypeInfo* k = list[i] ? list[i]->GetTypeInfo() : nullptr;
        if (k && k->IsKindOf(CTransitionCommand_Deactivate::s_TypeInfo.NameHash())) return true;
    }
    return false;
}
}  // namespace

// Both steps need the gamehaviour and the player still in place, so this has to run before a
// restart or a delete.
void CGameponentVantaPower::GiveBackActivePower(const SSlot& slot) {
    // Stopped while active, the power never reaches its own end: what that
    // end would give back (the first transition of its current states that
    // deactivates it) is given back here, as the end itself would.
    RunEndGiveBacks(slot);
    EndActiveMultiplier(slot);
}

// Goes through the state stack from entry 0 and through each state's transitions in order. If the
// first ending transition holds a report, a speed reset and a deactivate command, only the speed
// reset is executed.
void CGameponentVantaPower::RunEndGiveBacks(const SSlot& slot) {
    const CGamehaviour_StateContainer* states = slot.m_pGamehaviour ? slot.m_pGamehaviour->m_pStates : nullptr;
    if (!states) return;
    // Bounded by the array's size as well as by the depth, so the loop stays inside the stack
    // array.
    for (u32 s = 0; s < states->m_uDepth && s < CGamehaviour_StateContainer::kMaxStates; ++s) {
        const CGamehaviour_State* state = states->m_apStack[s];
        const CGamehaviour_TransitionContainer* transitions = state ? state->m_pTransitions : nullptr;
        if (!transitions) continue;
        for (u32 i = 0; i < transitions->m_transitions.m_uCount; ++i) {
            const CGamehaviour_Transition* t = transitions->m_transitions[i];
            if (!t || !EndsThePower(*t)) continue;
            const auto& list = t->m_pCommands->m_commands;
            for (u32 c = 0; c < list.m_uCount; ++c)
                if (list[c] && GivesBack(*list[c])) list[c]->Execute();
            // Stops after one ending. A state can have several ways to end, and running them all
            // would give the same changes back more than once.
            return;
        }
    }
}

// Looks the player up anew from the slot's index. Without a guitar score state attached there is
// nothing to put back.
void CGameponentVantaPower::EndActiveMultiplier(const SSlot& slot) {
    // The player's multiplier comes back whatever the end holds.
    CPlayer* p = m_pPlayers ? m_pPlayers->GetPlayerAtIndex(slot.m_data.slot.m_iPlayerIndex) : nullptr;
    CPlayerStatistics* stats = CPlayerStatistics::Of(p);
    CGuitarScoreState* score = stats ? stats->GetScoreState(kRoleGuitar) : nullptr;
    if (!score || !score->IsAttached()) return;
    // The commands run just before may already have set the multiplier back to 1.0, in which case
    // it is not reset again. The freeze is lifted either way.
    if (score->GetMultiplierMultiplier() != 1.0f) score->ResetMultiplierMultiplier();
    score->SetMultiplierFrozen(false);
}

// Empties the role. An active power first gives back its changes and posts its deactivation, then
// the disabled event follows while the slot still has its data. That event is sent only for a
// power that had been loaded. The fallback and the saved charged sections are not touched, and
// Equip relies on that.
void CGameponentVantaPower::Disable(i32 r) {
    if (r < 0 || r >= i32(kRoles)) return;
    SSlot& slot = m_aSlots[r];
    if (slot.m_bFree) return;
    Deactivate(r);
    if (slot.m_pGamehaviour) PostSlotEvent("EVENT_VANTAPOWER_DISABLED", slot);
    ResetSlot(slot);
    m_output.records[r] = CVantaPowerData();
}

// The powers stay equipped and loaded, restarted and idle, so they can charge again without a new
// archive.
void CGameponentVantaPower::DeactivateAll() {
    for (u32 r = 0; r < kRoles; ++r)
        if (!m_aSlots[r].m_bFree) Deactivate(i32(r));
}

// Returns true only after handling a revert request. The request may have been answered within the
// call and have put another power into this slot, so the caller processes it again.
bool CGameponentVantaPower::UpdateSlot(u32 index, f32 frameTime) {
    SSlot& slot = m_aSlots[index];
    const i32 r = slot.m_data.slot.m_iGuitarRoleIndex;
    const i32 p = slot.m_data.slot.m_iPlayerIndex;
    // A role out of range falls back to the first history, so the reference is always valid.
    SVantaTiltHistory& tilt = m_aTilt[r >= 0 && r < i32(kRoles) ? r : 0];
    const CGameConfig* config = GameConfig::Create();
    // The window length comes from the game config when its override is switched on, and is then
    // clamped. Otherwise the history decides.
    const u32 frames = config && config->OverrideCloudConfigTiltValues ? SVantaTiltHistory::ClampFrames(config->VantaPowerTiltNumFramesToTest)
                                                                      : tilt.FramesToTest();
    // Sampled before the song state is tested, so the history is already filled when play begins.
    tilt.AddSample(VantaPowerHooks::ReadTilt(p), frames);
    const CSongStateMachine* song = CSongStateMachine::Get();
    if (!song || song->GetCurrentIndex() != kPlayingState) return false;
    if (slot.m_bRevertRequested) {
        // Saved before the request below: its answer may run Equip within the call, which disables
        // the slot and takes this value.
        if (r >= 0 && r < i32(kRoles)) m_auSavedStackedUses[r] = slot.m_data.slot.m_uStackedUses;
        // Cleared before asking, so the second pass over the slot does not ask again.
        slot.m_bRevertRequested = false;
        RequestEquippedPower(p);
        return true;  // the slot is processed again
    }
    // Visibility goes by player index while the awake flag below goes by guitar role. The two
    // numbers can differ for the same player.
    const bool shown = p >= 0 && p < i32(CHUDToGameGameponentData::kPlayers) && m_hudInput.players[p].highwayVisible != 0;
    // The power's time advances only when it is loaded and started, its guitarist is awake and the
    // highway is shown. Otherwise it keeps its state and simply waits.
    if (slot.m_pGamehaviour && slot.m_bStarted && r >= 0 && r < i32(kRoles) && m_abAwake[r] && shown)
        slot.m_pGamehaviour->Update(frameTime);
    return false;
}

u32 CGameponentVantaPower::Update(f32 frameTime) {
    const u32 base = CGameModeGameponentBase::Update(frameTime);
    // The requests are updated before the slots, so a power whose archive completes in this frame
    // can already be updated in it.
    for (u32 r = 0; r < m_uArchiveCount; ++r)
        if (m_apArchive[r]) m_apArchive[r]->Update();
    for (u32 i = 0; i < kRoles; ++i) {
        if (m_aSlots[i].m_bFree) continue;
        // At most two passes per frame. The slot is tested again in between because the revert
        // request may have left it free.
        if (UpdateSlot(i, frameTime) && !m_aSlots[i].m_bFree) UpdateSlot(i, frameTime);
    }
    return base;
}

// ------------------------------------------------------------------ events

void CGameponentVantaPower::OnArchiveDownloaded(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataVantaPowerFar>(kind, payload);
    if (!e) return;
    // The archive stays in use while its power loads from it.
    if (e->m_piUsers) ++*e->m_piUsers;
    // Checks the role index from the payload itself. When it falls back to the former power it has
    // started that one already and returns false, so nothing is started a second time below.
    const bool loaded = ArchiveReady(e->m_iGuitarIndex, e->m_uVantaPowerID);
    if (e->m_piUsers) --*e->m_piUsers;
    // A role with its own request starts when the request completes.
    const bool requested = e->m_iGuitarIndex >= 0 && GetArchiveRequest(u32(e->m_iGuitarIndex));
    if (loaded && !requested) Start(e->m_iGuitarIndex);
}

// Retries a failed download a limited number of times. With a limit of 3, failures 1 and 2 would
// ask for the power again and failure 3 would show the error dialog.
void CGameponentVantaPower::ArchiveFailed(i32 r) {
    if (m_bBuiltIn || r < 0 || r >= i32(kRoles)) return;
    // The role's guitarist, also when an earlier failure left its slot free.
    const CPlayer* guitarist = m_pPlayers ? m_pPlayers->GetPlayerForRole(kRoleGuitar, u32(r)) : nullptr;
    // Read before Disable, which wipes the player index in the slot.
    const i32 player = guitarist ? guitarist->GetPlayerIndex() : m_aSlots[r].m_data.slot.m_iPlayerIndex;
    Disable(r);
    // Only ArchiveReady and Initialise set this back to 0. Once the limit is reached, each further
    // failure shows the error and does not ask again.
    ++m_auFailures[r];
    if (m_auFailures[r] < kDownloadFailuresBeforeError) {
        RequestEquippedPower(player);
        return;
    }
    CEventDataOnlineError error;
    error.m_iSource = 0;
    error.m_iCode = 0;
    error.m_iValueC = 3;
    error.m_iValueD = 2;
    error.m_szOptionKey.Assign("STR_DIALOGOPTION_DEFAULT_VANTA_POWER_FAR_NOT_DOWNLOADED");
    error.m_szDescriptionKey.Assign("STR_DIALOGDESCRIPTION_DEFAULT_VANTA_POWER_FAR_NOT_DOWNLOADED");
    Post("ERROR_ONLINE", &error, kEventArgPayload2);
}

void CGameponentVantaPower::OnArchiveNotDownloaded(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataVantaPowerFarDownloadFailed>(kind, payload);
    if (e) ArchiveFailed(e->m_iGuitarIndex);
}

void CGameponentVantaPower::OnActivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    // The index comes from the payload and selects the slot directly, so it is tested at both
    // ends.
    if (!e || e->m_iGuitarIndex < 0 || e->m_iGuitarIndex >= i32(kRoles)) return;
    SSlot& slot = m_aSlots[e->m_iGuitarIndex];
    if (slot.m_bFree) return;
    // One unit of the item is consumed in the inventory (item type 11).
    if (slot.m_data.slot.m_bLimitedUses) {
        // Only queues the consumption; the uses left are not lowered here. OnItemAcquired takes
        // over the quantity that the inventory reports.
        ++m_uConsumeRequests;
        CMarketplaceConsumeQueue::Get().QueueConsume(slot.m_item.m_iItemId, slot.m_item.m_uItemType);
    }
    // Deactivate reads this state to decide whether there is anything to give back.
    slot.m_data.slot.m_iState = CVantaPowerSlotInfo::STATE_ACTIVE;
}

void CGameponentVantaPower::OnReady(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayer>(kind, payload);
    if (!e || e->m_iGuitarIndex < 0 || e->m_iGuitarIndex >= i32(kRoles)) return;
    if (!m_aSlots[e->m_iGuitarIndex].m_bFree) m_aSlots[e->m_iGuitarIndex].m_data.slot.m_iState = CVantaPowerSlotInfo::STATE_READY;
}

void CGameponentVantaPower::OnEnabled(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, payload);
    i32 r = -1;
    CPlayer* player = PlayerOfPayload(kind, payload, &r);
    if (!e || !player) return;
    CVantaPowerSlotInfo& info = m_aSlots[r].m_data.slot;
    // A power that shifts the difficulty is blocked where there is no step left: harder at 4,
    // easier at the lowest. At difficulty 1 the easier power is blocked in touch play, where 1 is
    // the lowest, but works otherwise, where 0 is.
    const i32 lowest = VantaPowerHooks::IsTouchPlay() ? 1 : 0;
    const i32 d = player->GetMenuDifficulty();
    const i32 icon = e->m_tSlotInfo.m_iIcon;
    if ((icon == VantaPowerIcon_MakeItHard && d == 4) || (icon == VantaPowerIcon_MakeItEasy && d == lowest)) {
        info.m_bNotesActive = 0;
        info.m_bBlockedByDifficulty = 1;
    } else {
        info.m_bNotesActive = e->m_tSlotInfo.m_bUsesVantaPowerNotes;
        info.m_bBlockedByDifficulty = 0;
    }
}

void CGameponentVantaPower::OnChannelChangeRequested(u32, u32, u32, uptr) {
    m_bChannelChange = true;
    // The powers are stopped when the change is requested, not when it completes, so an activation
    // does not last through it.
    DeactivateAll();
}
void CGameponentVantaPower::OnChannelChangeCompleted(u32, u32, u32, uptr) { m_bChannelChange = false; }
void CGameponentVantaPower::OnLeadOut(u32, u32, u32, uptr) { DeactivateAll(); }
void CGameponentVantaPower::OnSongSelected(u32, u32, u32, uptr) { DeactivateAll(); }

void CGameponentVantaPower::OnDifficultyChangeReset(u32, u32 kind, u32, uptr payload) {
    i32 r = -1;
    if (PlayerOfPayload(kind, payload, &r)) Deactivate(r);
}

void CGameponentVantaPower::OnSentToSleep(u32, u32 kind, u32, uptr payload) {
    i32 r = -1;
    if (!PlayerOfPayload(kind, payload, &r)) return;
    // Clearing the flag already halts the power's updates. Without m_bDeactivateWhenAsleep an
    // active power is only paused and goes on after waking.
    m_abAwake[r] = false;
    if (m_bDeactivateWhenAsleep) Deactivate(r);
}

void CGameponentVantaPower::OnWokenUp(u32, u32 kind, u32, uptr payload) {
    i32 r = -1;
    if (PlayerOfPayload(kind, payload, &r)) m_abAwake[r] = true;
}

void CGameponentVantaPower::OnItemEnabled(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataInventoryItemEnabled>(kind, payload);
    if (!e) return;
    const i32 player = e->m_pPlayer ? e->m_pPlayer->GetPlayerIndex() : e->m_iPlayerIndex;
    SItem item;
    // Without an inventory record only the id is known and the other fields keep their defaults.
    // With one, the whole item is replaced, id included.
    item.m_iItemId = i32(e->m_uItem);
    if (e->m_pItem) item = ItemOf(*e->m_pItem);
    // The concert's inventory answers with the default power: the built-in one.
    if (m_bBuiltIn && item.m_iItemId == 0) {
        EquipBuiltIn(player);
        return;
    }
    Equip(player, item, e->m_pItem ? e->m_pItem->m_content : ContentHandle());
}

void CGameponentVantaPower::OnRevertRequested(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e) return;
    // Only marks the slot. UpdateSlot carries the revert out during play, so no gamehaviour is
    // deleted from within this event, which a running power could have raised.
    for (SSlot& s : m_aSlots)
        if (!s.m_bFree && s.m_data.slot.m_iPlayerIndex == e->m_iPlayerIndex) s.m_bRevertRequested = true;
}

void CGameponentVantaPower::OnItemAcquired(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataInventoryItemAcquired>(kind, payload);
    if (!e) return;
    for (SSlot& s : m_aSlots)
        if (!s.m_bFree && s.m_data.slot.m_iPowerID == e->m_iItemId) {
            // The quantity replaces the old number and is not added: 3 uses left and a quantity of
            // 5 give 5.
            s.m_data.slot.m_iUsesLeft = i32(e->m_uQuantity);
            return;
        }
}

void CGameponentVantaPower::OnPlayerDeactivated(u32, u32 kind, u32, uptr payload) {
    i32 r = -1;
    // Disable, not Deactivate: a player who leaves loses the power altogether, and the slot
    // becomes free.
    if (PlayerOfPayload(kind, payload, &r)) Disable(r);
}


// A rival's power comes from the options it announced; the inventory's
// answer equips it as a local one.
void CGameponentVantaPower::OnRivalActivated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataPlayer>(kind, payload);
    if (!e) return;
    // The look-up by index needs m_pPlayers, which is null after Shutdown; the payload's own
    // pointer does not.
    const CPlayer* p = e->m_pPlayer ? e->m_pPlayer : m_pPlayers ? m_pPlayers->GetPlayerAtIndex(e->m_iPlayerIndex) : nullptr;
    const u64 user = p ? p->CopyUserID() : u64(UserID::kInvalid);
    const VantaPowerHooks::UserPowerQuery query = g_userPower.load();
    const VantaPowerHooks::PlayerPowerGrant grant = g_grant.load();
    u32 power = 0;
    // Both hooks must be installed, and the query must know the user. Nothing is equipped here:
    // the slot is filled later by OnItemEnabled, as for a local player.
    if (query && grant && query(user, &power)) grant(p ? p->GetPlayerIndex() : -1, i32(power));
}

void CGameponentVantaPower::OnRivalPowerUpdated(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataZeruzevuraRivalVantaPowerUpdated>(kind, payload);
    const VantaPowerHooks::PlayerPowerGrant grant = g_grant.load();
    // No player index is no player: not every player's power.
    if (!e || !grant || e->m_iPlayerIndex < 0 || e->m_iPlayerIndex >= 3 || e->m_iVantaPowerID == -1) return;
    grant(e->m_iPlayerIndex, e->m_iVantaPowerID);
}
