/*
 * Turns award definitions read from XML into records, measures progress against them and hands out
 * what a finished award grants. A record's position in m_aAwards is its slot, which also picks its
 * evaluator and its entries in the two telemetry arrays for progress and completion. LoadManifest
 * has to fill the records before Initialise, which opens the session, builds the evaluators and
 * has stored values put back. EvaluateAwards runs one group of awards through UpdateProgress and,
 * at the target, CompleteAward, which unlocks, reports and posts events. Shutdown stores and
 * closes the session but keeps the records for the next Initialise.
 */
#include "progression/awards/awards_manager.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/serial/property_serialiser.h"
#include "core/thread/thread.h"
#include "core/time/ticks.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/services/festival_access.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/util/game_utils.h"
#include "progression/awards/award_telemetry.h"
#include "progression/awards/platform_achievements.h"
#include "storage/asset/data_file_cache.h"
#include "storage/localisation.h"

#include <atomic>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kSaveGameLoaded = "EVENT_SAVEGAME_LOADED";
constexpr const char* kSaveGameUnloaded = "EVENT_SAVEGAME_UNLOADED";
constexpr const char* kQBTVLoaded = "EVENT_QBTV_LOADED";
constexpr const char* kSuperstarLevelUp = "EVENT_PLAYER_SUPERSTAR_LEVEL_UP";
constexpr const char* kProgressUpdated = "EVENT_ACHIEVEMENT_PROGRESS_UPDATED";
constexpr const char* kAwardCompleted = "EVENT_AWARD_COMPLETED";
constexpr const char* kActUnlocked = "EVENT_FESTIVAL_ACT_UNLOCKED";
constexpr const char* kSongPurchased = "EVENT_TELEMETRY_SONG_PURCHASED";
constexpr u32 kFiverAchievement = 13;
// The time awards counted in seconds: shown as hours and minutes, and
// (the third) as whole minutes.
constexpr u32 kHoursMinutesAwardA = 20000033;
constexpr u32 kHoursMinutesAwardB = 20000035;
constexpr u32 kMinutesAward = 20000034;

std::atomic<IPlatformAchievements*> g_pAchievements{nullptr};

// Must stay the same hash as the one behind a record's m_uRewardContextCRC, since EvaluateAwards
// compares the two for equality.
u32 GroupHash(const char* name) { return HashDetail::Crc32Text(name); }

u64 GameClockMs() {
    const u64 perSecond = Time::GetTicksPerSecond();
    if (!perSecond) return 0;
    // Whole seconds and the remainder are scaled apart so that the product with 1000 stays small
    // on a long-running clock. At 10,000,000 ticks a second, 25,000,000 ticks give 2 * 1000 +
    // 5,000,000 * 1000 / 10,000,000 = 2500.
    const u64 ticks = Time::GetTicks();
    return ticks / perSecond * 1000u + ticks % perSecond * 1000u / perSecond;
}

// The current game type's index while a song state machine runs one, else -1.
i32 CurrentGameTypeIndex() {
    // The -1 makes EvaluateAwards leave out its game-type filter, so awards can also be evaluated
    // outside a song.
    if (!CSongStateMachine::Get() || !CurrentGameType) return -1;
    return CurrentGameType->GetTypeIndex();
}

// Player 0 has a song score above 0.
bool PlayerZeroHasScore() {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(0) : nullptr;
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CGuitarTrackScoreState* state = stats ? stats->GetGuitarStatistics() : nullptr;
    return state && state->Record().GetScore() > 0;
}

// The player's position among the active players; -1 when not there.
i32 ActivePosition(i32 playerIndex) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return -1;
    // The result is a place in the activated list, not a player index: with players 0 and 2
    // activated in that order, player 2 gives 1.
    for (u32 i = 0; i < players->CountActivatedPlayers(); ++i) {
        const CPlayer* p = players->GetActivatedPlayer(i);
        if (p && p->GetPlayerIndex() == playerIndex) return i32(i);
    }
    return -1;
}

void Post(const char* name, IObject* payload, u32 kind) {
    EventManager& events = EventManager::Instance();
    // Before the event system is initialised the event is dropped, not kept for later.
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg::Payload(payload, kind));
}

void ReportAchievement(IPlatformAchievements& service, u32 achievement, u32 user) {
    // The task is released at once, so the outcome of the report is not waited for here; a null
    // task is accepted.
    if (IPlatformAchievementTask* task = service.Report(achievement, user)) task->Release();
}

// Sets the flag of the first entry named so; false when none is.
template <u32 N>
bool UnlockNamed(const CFixedArray<CFestivalGuideContentItem*, N>& items, u32 limit, const char* name,
                 IProgressFlags* flags, u32 base) {
    // The limit keeps base + i inside the range of flags that belongs to this list; entries past
    // it are not searched, as they have no flag of their own.
    const u32 n = items.Count() < limit ? items.Count() : limit;
    for (u32 i = 0; i < n; ++i) {
        const CFestivalGuideContentItem* item = items[i];
        if (!item || strcasecmp(item->m_szContentName.c_str(), name) != 0) continue;
        // A match counts as found even when its flags are absent or unregistered, so the caller
        // stops and does not unlock an entry of the same name in a later list.
        if (flags && flags->IsRegistered()) flags->Set(base + i, true);
        return true;
    }
    return false;
}

// The festival's guide content of that name becomes unlocked: the overview,
// then behind the scenes, then each act's guide content.
void UnlockContent(CFestival& festival, const char* name) {
    if (UnlockNamed(festival.m_aGuideOverviewContent, CFestival::kOverviewFlags, name, festival.m_pOverviewUnlocked, 0))
        return;
    if (UnlockNamed(festival.m_aGuideBTSContent, CFestival::kBehindTheScenesFlags, name,
                    festival.m_pBehindTheScenesUnlocked, 0))
        return;
    for (u32 a = 0; a < festival.m_aActs.Count(); ++a) {
        const CAct* act = festival.m_aActs[a];
        // All acts share one set of flags, each with a block of kFlagsPerAct: entry 3 of act 2 is
        // flag 2 * kFlagsPerAct + 3. A null act is passed over but keeps its block, so the later
        // acts' flags do not move.
        if (act && UnlockNamed(act->m_aGuideContent, CFestival::kFlagsPerAct, name, festival.m_pBandContentUnlocked,
                               a * CFestival::kFlagsPerAct))
            return;
    }
}

}  // namespace

IPlatformAchievements* IPlatformAchievements::Get() { return g_pAchievements.load(); }
void IPlatformAchievements::Install(IPlatformAchievements* service) { g_pAchievements.store(service); }

CAwardsManager::CAwardsManager() : m_tListener(*this) {
    // The player's save brings the awards' progress and takes it away.
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        const ThreadId self = Thread::GetCurrentId();
        events.SubscribeEx(kSaveGameLoaded, EventDelegate(this, &CAwardsManager::OnSaveGameLoaded), self);
        events.SubscribeEx(kSaveGameUnloaded, EventDelegate(this, &CAwardsManager::OnSaveGameUnloaded), self);
        // Set only when the subscriptions were made, and the destructor undoes them by it. A
        // manager built before the event system is up does not hear the save events, and
        // Initialise must then be called directly.
        m_bSaveSubscribed = true;
    }
}

IAwardsManager* CAwardsManager::Create(IAllocPool* heap) {
    void* at = Mem::AllocFromHeap(sizeof(CAwardsManager), heap);
    if (!at && heap) {
        // Cleared along with the retry, because m_pHomeHeap has to name the heap the memory really
        // came from when Destroy gives it back.
        heap = nullptr;
        at = Mem::AllocFromHeap(sizeof(CAwardsManager), nullptr);
    }
    if (!at) return nullptr;
    // Its lists come from the heap it lives in.
    CScopedThreadHeap scope(heap);
    auto* awards = new (at) CAwardsManager();
    awards->m_pHomeHeap = heap;
    return awards;
}

void CAwardsManager::Destroy(IAwardsManager* manager, IAllocPool*) {
    auto* awards = static_cast<CAwardsManager*>(manager);
    if (!awards) return;
    // Read before the destructor runs, as the member is gone afterwards. The heap passed by the
    // caller is ignored, since Create may have fallen back to another one.
    IAllocPool* heap = awards->m_pHomeHeap;
    awards->~CAwardsManager();
    Mem::FreeFromHeap(awards, heap);
}

CAwardsManager::~CAwardsManager() {
    if (m_bSaveSubscribed) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(kSaveGameLoaded, EventDelegate(this, &CAwardsManager::OnSaveGameLoaded));
        events.Unsubscribe(kSaveGameUnloaded, EventDelegate(this, &CAwardsManager::OnSaveGameUnloaded));
    }
    // The evaluators are built on the records and hand out pointers to them, so Shutdown has to
    // destroy them before the records are deleted below.
    Shutdown();
    for (CAwardData* award : m_aAwards) delete award;
    m_aAwards.Release();
    if (m_pCompletedItem) m_pCompletedItem->Unregister();
    if (m_pProgressItem) m_pProgressItem->Unregister();
    m_pCompletedItem.reset();
    m_pProgressItem.reset();
}

// ---- loading

bool CAwardsManager::LoadManifest(const rapidxml::xml_node<char>* manifest) {
    if (!manifest) return false;
    // The boot's configuration step may run again, and the unload forgets
    // the ids: a second read would append every record once more.
    if (m_bManifestRead) return true;
    // Set before the files are read, so a file that fails now is not tried again by a later call.
    m_bManifestRead = true;
    HeapManager* heaps = HeapManager::Instance();
    CScopedThreadHeap scope(heaps ? heaps->FindHeap(kHeapName) : nullptr);
    DataFileCache cache;
    cache.Init();
    for (const XmlElement* file = manifest->first_node("File"); file; file = file->next_sibling("File")) {
        CFixedString<64> path;
        path.Format("%s%s", kFolder, file->value());
        XmlDocument document;
        // A file that cannot be read adds nothing.
        if (!cache.Load(path.c_str(), document) || !document.first_node()) {
            Log::Print(1, "Awards", "The award definitions \"%s\" could not be read\n", path.c_str());
            continue;
        }
        LoadDefinitions(document.first_node());
    }
    return true;
}

namespace {
// Reports the serialiser's message and stops the file's read; remembers
// whether the object it last listed is the one that failed.
struct SReadErrors {
    bool bLastFailed = false;
    i32 OnError(const char* message) {
        Log::Print(1, "Awards", "%s\n", message ? message : "");
        // Only the first 32 characters are compared, which is the length of that text, so whatever
        // follows it in the message does not matter. Each new message overwrites the flag, leaving
        // the verdict on the last one.
        bLastFailed = message && std::strncmp(message, "Failed to deserialise properties", 32) == 0;
        return 0;
    }
};
}  // namespace

void CAwardsManager::LoadDefinitions(const rapidxml::xml_node<char>* root) {
    if (!root) return;
    HeapManager* heaps = HeapManager::Instance();
    CScopedThreadHeap scope(heaps ? heaps->FindHeap(kHeapName) : nullptr);
    ObjectList objects;
    SReadErrors errors;
    const i32 result =
        PropertySerialiser::ReadObject(objects, root, PropertySerialiser::kModeTopLevel, SerialErrorFn(&errors, &SReadErrors::OnError));
    // The object whose property could not be read is listed; it and the
    // rest of the file are not loaded.
    u32 keep = objects.Count();
    // If five objects are listed and the fifth one's properties failed, keep becomes 4 and the
    // fifth is deleted in the loop. After an error of another kind the listed objects are all
    // kept.
    if (result != 1 && errors.bLastFailed && keep > 0) --keep;
    for (u32 i = 0; i < objects.Count(); ++i) {
        IObject* object = objects[i];
        CAwardData* award = i < keep ? ObjectAs<CAwardData>(object) : nullptr;
        // The type must be CAwardData itself; an object of a derived type is deleted like a
        // foreign one. Each object ends up either with AddRecord, which owns it from then on, or
        // deleted here.
        if (award && award->GetTypeInfo() == &CAwardData::s_TypeInfo)
            AddRecord(award);
        else
            delete object;
    }
    objects.Release();
}

void CAwardsManager::AddRecord(CAwardData* award) {
    // A record without an id counts as a duplicate. Among equal ids the first one read wins and
    // the later record is deleted.
    bool duplicate = award->m_uId == kNoId;
    for (u32 i = 0; i < m_uAwardIdCount && !duplicate; ++i) duplicate = m_auAwardIds[i] == award->m_uId;
    if (duplicate) {
        delete award;
        return;
    }
    if (m_uAwardIdCount < kMaxSlots) m_auAwardIds[m_uAwardIdCount++] = award->m_uId;
    award->BuildDerivedValues();
    // The place in the list becomes the award's slot, and progress is stored by slot and not by
    // id. Inserting a definition before the record at index 5 moves that record to slot 6, where
    // it would pick up the values stored for another award. A record the list cannot take is freed
    // here.
    if (!m_aAwards.PushBack(award)) delete award;
}

// ---- life cycle

u32 CAwardsManager::GetLocalUser() const {
    // The game keeps its primary user in the game data as well.
    if (const CGameData* data = CGameData::Get()) return data->GetPrimaryUser() < 0 ? kNoId : u32(data->GetPrimaryUser());
    // Asked only when there is no game data; a negative primary user there has already given
    // kNoId.
    const CGame* game = CGame::GetInstance();
    return game && game->HasPrimaryUser() ? game->GetPrimaryUserHandle() : kNoId;
}

void CAwardsManager::Initialise() {
    // A second call during a running session must not get past here, or the loop below would set
    // its progress back to 0.
    if (m_bEnabled) return;
    EventManager& events = EventManager::Instance();
    // If the event system is not up yet, the flag stays false and the next Initialise tries again.
    if (!m_bSubscribed && events.IsInitialised()) {
        events.Subscribe(kQBTVLoaded, EventDelegate(this, &CAwardsManager::OnQBTVLoaded));
        events.Subscribe(kSuperstarLevelUp, EventDelegate(this, &CAwardsManager::OnSuperstarLevelUp));
        m_bSubscribed = true;
    }
    IAwardTelemetry* telemetry = IAwardTelemetry::Get();
    const u32 user = GetLocalUser();
    void* context = nullptr;
    if (telemetry) {
        telemetry->PostSession(0, user, kSession, "");
        context = telemetry->CreateContext(user, kSession, "");
        // The arrays are made once and reused by later sessions; Shutdown only takes them out of
        // the directory. They must be registered before anything is written, because SetAt refuses
        // an unregistered array.
        if (!m_pCompletedItem) m_pCompletedItem.reset(telemetry->MakeArray(EAwardValueType::UInt32, kMaxSlots));
        if (!m_pProgressItem) m_pProgressItem.reset(telemetry->MakeArray(EAwardValueType::UInt32, kMaxSlots));
        const char* group = telemetry->GetContextId(context);
        if (m_pCompletedItem) {
            m_pCompletedItem->Register(kCompletedItem, group);
            m_pCompletedItem->Resize(kMaxSlots);
        }
        if (m_pProgressItem) {
            m_pProgressItem->Register(kProgressItem, group);
            m_pProgressItem->Resize(kMaxSlots);
        }
    }
    // Reused arrays may still hold the previous session's values, and a slot with nothing stored
    // must start at 0. This has to come before PostSessionData below, or it would wipe the values
    // just put back.
    for (u32 slot = 0; slot < kMaxSlots; ++slot) {
        SetCompleted(slot, false);
        SetStoredProgress(slot, 0);
    }
    BuildEvaluators();
    m_tListener.Initialise();
    // The stored values of the session's registered items come back here.
    if (telemetry) telemetry->PostSessionData(0, user, kSession, "");
    if (m_tListener.HasStatistics()) m_tListener.StartStatisticsSession();
    // Set even when there is no telemetry layer: a slot without its array reads as progress 0 and
    // not completed.
    m_bEnabled = true;
    // The context is held until here because its id is the group the arrays were registered under,
    // and that group has to last through the restore.
    if (telemetry && context) telemetry->ReleaseContext(context);
}

void CAwardsManager::Shutdown() {
    // Only a running session is stored and closed. The clean-up after this block runs in either
    // case, so the destructor may call Shutdown again after an unload.
    if (m_bEnabled) {
        IAwardTelemetry* telemetry = IAwardTelemetry::Get();
        const u32 user = GetLocalUser();
        // What the session gained is stored before its items go.
        if (telemetry) telemetry->PostSessionData(1, user, kSession, "");
        // The statistics store the session again as they go: the two arrays
        // must still be in it then, or that store drops them.
        m_tListener.Shutdown();
        if (m_pCompletedItem) m_pCompletedItem->Unregister();
        if (m_pProgressItem) m_pProgressItem->Unregister();
        if (telemetry) telemetry->PostSession(1, user, kSession, "");
    }
    DestroyEvaluators();
    // Only the ids used to spot duplicates are forgotten. The records stay in m_aAwards, and the
    // next Initialise builds evaluators from them without reading the manifest again.
    m_uAwardIdCount = 0;
    // Waiting entries name evaluators that have just been deleted, so they are skipped and not
    // delivered. With 3 waiting and readIndex 10, readIndex becomes 13 and the count drops by 3.
    // Subtracting the number read, instead of storing 0, keeps the count right if an entry is
    // pushed in between.
    const i32 pending = m_tRecent.count.load();
    if (pending > 0) {
        m_tRecent.readIndex.fetch_add(u64(pending));
        m_tRecent.count.fetch_sub(pending);
    }
    if (m_bSubscribed) {
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(kQBTVLoaded, EventDelegate(this, &CAwardsManager::OnQBTVLoaded));
        events.Unsubscribe(kSuperstarLevelUp, EventDelegate(this, &CAwardsManager::OnSuperstarLevelUp));
        m_bSubscribed = false;
    }
    m_bEnabled = false;
}

void CAwardsManager::Update() { m_tListener.Update(); }

void CAwardsManager::BuildEvaluators() {
    // This is the size of the table and not the number of evaluators made, so code that walks it
    // must accept null entries.
    m_uEvaluatorCount = kMaxSlots;
    // Records past kMaxSlots stay in the list but get no evaluator, and so are not evaluated.
    const u32 n = m_aAwards.Count() < kMaxSlots ? m_aAwards.Count() : kMaxSlots;
    for (u32 slot = 0; slot < n; ++slot) {
        if (m_apEvaluators[slot]) continue;
        CAwardEvaluator* evaluator = m_tListener.MakeEvaluator(slot, *m_aAwards[slot]);
        // The slot then stays empty: GetAward gives null for it and EvaluateAwards passes it over.
        if (!evaluator) continue;
        // The event-driven kinds start listening; the others answer no.
        evaluator->Subscribe();
        m_apEvaluators[slot] = evaluator;
    }
}

void CAwardsManager::DestroyEvaluators() {
    for (CAwardEvaluator*& evaluator : m_apEvaluators) {
        delete evaluator;
        // Clearing the entry is what lets BuildEvaluators fill the slot again, as it leaves any
        // non-null slot alone.
        evaluator = nullptr;
    }
    m_uEvaluatorCount = 0;
}

void CAwardsManager::OnSaveGameLoaded(u32, u32, u32, uptr) { Initialise(); }
void CAwardsManager::OnSaveGameUnloaded(u32, u32, u32, uptr) { Shutdown(); }

void CAwardsManager::UnloadUser(u32) {
    // The user argument is not looked at: whichever user is unloaded, the running session ends.
    if (m_bEnabled) Shutdown();
}

void CAwardsManager::OnQBTVLoaded(u32, u32, u32, uptr) { EvaluateAwards(GroupHash("qbtv_loaded")); }

void CAwardsManager::OnSuperstarLevelUp(u32, u32, u32, uptr) {
    // An award carries a single group hash, so the two passes look at different awards and none is
    // evaluated twice.
    EvaluateAwards(GroupHash("immediate_achievement"));
    EvaluateAwards(GroupHash("achievements"));
}

// ---- slots

u32 CAwardsManager::GetStoredProgress(u32 slot) const {
    // A slot out of range or a missing array gives 0, which callers cannot tell from an award not
    // yet begun.
    return slot < kMaxSlots && m_pProgressItem ? m_pProgressItem->GetAt(slot).AsU32() : 0;
}

bool CAwardsManager::IsSlotCompleted(u32 slot) const {
    return slot < kMaxSlots && m_pCompletedItem && m_pCompletedItem->GetAt(slot).AsU32() != 0;
}

void CAwardsManager::SetCompleted(u32 slot, bool completed) {
    // SetAt refuses while the array is unregistered or the slot is past its capacity, and the
    // result is ignored, so such a write is simply lost. SetStoredProgress behaves the same way.
    if (m_pCompletedItem) m_pCompletedItem->SetAt(slot, SAwardValue::Of(completed ? 1u : 0u));
}

void CAwardsManager::SetStoredProgress(u32 slot, u32 progress) {
    if (m_pProgressItem) m_pProgressItem->SetAt(slot, SAwardValue::Of(progress));
}

CAwardEvaluator* CAwardsManager::GetEvaluator(u32 slot) const { return slot < kMaxSlots ? m_apEvaluators[slot] : nullptr; }

const CAwardData* CAwardsManager::GetAward(u32 slot) const {
    const CAwardEvaluator* evaluator = GetEvaluator(slot);
    return evaluator ? evaluator->GetAward() : nullptr;
}

// Only player 0's completions are kept.
RecentAwardQueue* CAwardsManager::GetRecentAwards(i32 playerIndex) { return playerIndex == 0 ? &m_tRecent : nullptr; }

// ---- evaluation

void CAwardsManager::EvaluateAwards(u32 groupHash) {
    // A request that comes before the statistics are ready is dropped, not queued; the awards wait
    // for the next trigger of their group.
    if (!m_bEnabled || !m_tListener.AreStatisticsReady()) return;
    const i32 gameType = CurrentGameTypeIndex();
    for (u32 slot = 0; slot < kMaxSlots; ++slot) {
        CAwardEvaluator* evaluator = m_apEvaluators[slot];
        const CAwardData* award = evaluator ? evaluator->GetAward() : nullptr;
        if (!award) continue;
        const bool completed = IsSlotCompleted(slot);
        u32 mask = award->m_uGameTypeMask;
        // With game type 3, a mask of binary 1010 leaves 1000 and the award is evaluated; with
        // type 2 it leaves 0 and the award is skipped. An index of 32 or more gives 0, because
        // shifting a 32-bit value that far is undefined. Without a game type the whole mask
        // stands, so only an empty mask is skipped.
        if (gameType >= 0) mask = gameType < 32 ? mask & (1u << u32(gameType)) : 0;
        if (award->m_uRewardContextCRC != groupHash || mask == 0) continue;
        // A completed award is looked at again only for the song-score
        // achievement, which re-reports it while the platform shows it open.
        if (completed &&
            !(i32(award->m_eAchievementId) == i32(kFiverAchievement) && PlayerZeroHasScore()))
            continue;
        if (UpdateProgress(evaluator, 0, slot)) CompleteAward(slot, 0);
    }
}

bool CAwardsManager::UpdateProgress(CAwardEvaluator* evaluator, u32 argument, u32 slot) {
    if (slot >= kMaxSlots || !evaluator || !evaluator->GetAward()) return false;
    const CAwardData& award = *evaluator->GetAward();
    const u32 progress = evaluator->GetProgress(argument, slot);
    // The event tells of a change, so the comparison needs the old stored value and must come
    // before SetStoredProgress. Awards without a platform achievement post nothing here.
    if (award.m_eAchievementId != EACHIEVEMENTID_INVALID && progress != GetStoredProgress(slot)) {
        CEventAchievementProgressUpdated payload;
        payload.m_uAchievement = u32(award.m_eAchievementId);
        payload.m_uProgress = progress;
        payload.m_bComplete = progress == award.m_uCompletionTarget;
        Post(kProgressUpdated, &payload, kEventArgPayload);
    }
    SetStoredProgress(slot, progress);
    // Progress that jumps past the target still completes the award: 12 against a target of 10
    // returns true.
    return progress >= award.m_uCompletionTarget;
}

void CAwardsManager::CompleteAward(u32 slot, i32 playerIndex) {
    CAwardEvaluator* evaluator = GetEvaluator(slot);
    const CAwardData* award = evaluator ? evaluator->GetAward() : nullptr;
    if (!award) return;
    const u32 user = GetLocalUser();
    const bool platform = award->m_eAchievementId != EACHIEVEMENTID_INVALID;
    const u32 achievement = u32(award->m_eAchievementId) & 0xFFu;
    IPlatformAchievements* service = IPlatformAchievements::Get();
    // An award that is not one-shot is not marked completed here, so every evaluation that finds
    // it at its target unlocks, reports and posts again.
    if (award->m_bOneShot) {
        if (IsSlotCompleted(slot)) {
            // Only re-reported while the platform does not show it complete.
            SPlatformAchievement record;
            // Both calls must return 0 before the record is read; after any other result nothing
            // is reported.
            if (platform && service && service->GetStatus(user) == 0 &&
                service->Lookup(user, achievement, record) == 0 && !record.bCompleted)
                ReportAchievement(*service, achievement, user);
            // Leaving here keeps a repeated completion from running the unlocks and posting the
            // completion event again.
            return;
        }
        // Marked before the unlocks and events below, so that a handler which triggers another
        // evaluation finds the award completed and does not grant it twice.
        SetCompleted(slot, true);
    }
    UnlockActs(*evaluator);
    UnlockTracks(*evaluator);
    UnlockFestivalContent(*evaluator);
    // Only awards without a platform achievement enter the queue. A platform award without an
    // installed service is neither queued nor reported, but its unlocks are done and the
    // completion event is still posted.
    if (!platform) {
        m_tRecent.Push(evaluator, GameClockMs());
    } else if (service) {
        ReportAchievement(*service, achievement, user);
    }
    CEventDataAwardCompleted payload;
    payload.m_iPlayerIndex = playerIndex;
    payload.m_pPlayer = nullptr;
    // This is -1 when the player is not activated, so receivers must check it before using it as
    // an index.
    payload.m_iGuitarIndex = ActivePosition(playerIndex);
    payload.m_pEvaluator = evaluator;
    Post(kAwardCompleted, &payload, kEventArgPayload2);
}

// ---- unlocks

void CAwardsManager::UnlockActs(const CAwardEvaluator& evaluator) {
    const CAwardData* award = evaluator.GetAward();
    IFestivalManager* festivals = FestivalAccess::Get();
    if (!award || !festivals) return;
    for (u32 hash : award->m_aActsToUnlockHashes) {
        CAct* found = nullptr;
        // The search ends at the first act whose setlist name has this hash, in festival order; a
        // null festival is passed over by the inner loop's condition.
        for (u32 f = 0; f < festivals->GetFestivalCount() && !found; ++f) {
            const CFestival* festival = festivals->GetFestival(f);
            for (u32 a = 0; festival && a < festivals->GetActCount(festival) && !found; ++a) {
                CAct* act = festivals->GetAct(festival, a);
                if (act && HashDetail::Crc32Text(act->m_szSetlist.c_str()) == hash) found = act;
            }
        }
        // An act that is already unlocked is left alone, so a repeatable award does not announce
        // it again.
        if (!found || found->GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER) != 0) continue;
        IProgressValue* unlocked = found->m_apProgress[CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER];
        // The event below goes out even when the value is absent or unregistered and nothing could
        // be saved.
        if (unlocked && unlocked->IsRegistered()) unlocked->Set(1);
        Post(kActUnlocked, found, kEventArgPayload);
    }
}

void CAwardsManager::UnlockTracks(const CAwardEvaluator& evaluator) {
    const CAwardData* award = evaluator.GetAward();
    if (!award) return;
    // Track records hold no saved unlocked state yet: the purchase event
    // alone tells the rest of the game.
    for (i32 id : award->m_aTracksToUnlock) {
        // Nothing here checks whether the song was unlocked before; only the one-shot test in
        // CompleteAward keeps the event from being repeated.
        CEventDataSongUnlocked payload;
        payload.m_iSongID = id;
        Post(kSongPurchased, &payload, kEventArgPayload2);
    }
}

void CAwardsManager::UnlockFestivalContent(const CAwardEvaluator& evaluator) {
    const CAwardData* award = evaluator.GetAward();
    IFestivalManager* festivals = FestivalAccess::Get();
    if (!award || !festivals) return;
    // Unlike the search for acts, this does not stop at the first hit: content of that name is
    // unlocked in each festival that has it. A name found nowhere changes nothing.
    for (u32 f = 0; f < festivals->GetFestivalCount(); ++f) {
        CFestival* festival = festivals->GetFestival(f);
        if (!festival) continue;
        for (const CFixedString<32>& name : award->m_aFestivalContentList) {
            const CFixedString<128> wide(name.c_str());
            UnlockContent(*festival, wide.c_str());
        }
    }
}

// ---- progress text

i32 CAwardsManager::FindAwardForAchievement(i32 achievementId) const {
    // The lowest matching slot wins. The id should be a real achievement, because
    // EACHIEVEMENTID_INVALID would match the first award that has none.
    for (u32 slot = 0; slot < kMaxSlots; ++slot) {
        const CAwardData* award = GetAward(slot);
        if (award && i32(award->m_eAchievementId) == achievementId) return i32(slot);
    }
    return -1;
}

// Seconds are cut off, not rounded: 59 gives "0:00" and 3599 gives "0:59". For 3725, hours is 1
// and minutes is 62 - 60 = 2, giving "1:02". The largest u32 gives "1193046:28", which still fits
// the 16 characters.
CFixedString<16> CAwardsManager::FormatHoursMinutes(u32 seconds) {
    CFixedString<16> text;
    if (seconds == 0) {
        text.Assign("0:00");
    } else if (seconds < 3600) {
        text.Format("0:%02u", seconds / 60);
    } else {
        const u32 hours = seconds / 3600;
        const u32 minutes = seconds / 60 - 60 * hours;
        if (minutes == 0)
            text.Format("%u:00", hours);
        else
            text.Format("%u:%02u", hours, minutes);
    }
    return text;
}

bool CAwardsManager::FormatAwardProgress(u32 slot, CFixedString<64>& out) const {
    const CAwardData* award = slot < kMaxSlots ? GetAward(slot) : nullptr;
    // On false the output is left untouched, so the caller must not show it.
    if (!award || !award->m_bAwardProgressEnabled) return false;
    // This is the value stored by the last evaluation; nothing is measured anew for the text.
    const u32 value = GetStoredProgress(slot);
    const u32 target = award->m_uCompletionTarget;
    CFixedString<16> valueText, targetText;
    if (award->m_uId == kHoursMinutesAwardA || award->m_uId == kHoursMinutesAwardB) {
        valueText = FormatHoursMinutes(value);
        targetText = FormatHoursMinutes(target);
    } else if (award->m_uId == kMinutesAward) {
        // Whole minutes, again cut off: 150 seconds are shown as 2, and anything from 1 to 59 as
        // 0.
        auto minutes = [](CFixedString<16>& text, u32 seconds) {
            if (seconds == 0)
                text.Assign("0");
            else
                text.Format("%u", seconds / 60);
        };
        minutes(valueText, value);
        minutes(targetText, target);
    } else {
        // Unsigned: a progress past 2^31 is not shown negative.
        valueText.Format("%u", value);
        targetText.Format("%u", target);
    }
    // Declared out here because the returned text may lie in this string, which must therefore
    // live until the text is copied into out.
    std::string translated;
    const char* key = award->m_szAwardProgress.c_str();
    const char* text = CLocalisation::Get().TranslateInto(key, translated);
    // Without a translation the key itself is shown.
    out.Assign(text ? text : key);
    const GameUtils::STextToken tokens[] = {{"VALUE", valueText.c_str()}, {"TARGET", targetText.c_str()}};
    // Replaced only after the translation, so each language's text decides where the two numbers
    // stand.
    GameUtils::ReplaceTextTokens(out, 2, tokens);
    return true;
}
