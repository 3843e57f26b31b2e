/*
 * Loads festival files, answers lookups over their stages and acts, and keeps telemetry progress
 * open while a user's save game is loaded. LoadFestivals turns XML into CFestivalFile objects
 * which own what was read, and the manager owns those files until UnloadFestivals. The save game
 * events drive OpenProgress and CloseProgress, which walk the loaded festivals through the
 * FestivalProgress functions, so festivals have to be loaded before progress opens to take part in
 * it. The unlock event feeds a short list of act ids, resolved back to acts on demand. Lookups
 * hand out borrowed pointers that die with the file.
 */
#include "progression/setlists/festival_manager.h"

#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "core/thread/thread.h"
#include "core/type/object_cast.h"
#include "core/xml/xml_memory_parse.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "progression/setlists/festival_telemetry.h"
#include "storage/asset/asset_manager.h"

#include "game/config/setlists.h"

#include <cstdio>
#include <strings.h>

namespace {

constexpr const char* kActUnlocked = "EVENT_FESTIVAL_ACT_UNLOCKED";
constexpr const char* kSaveGameLoaded = "EVENT_SAVEGAME_LOADED";
constexpr const char* kSaveGameUnloaded = "EVENT_SAVEGAME_UNLOADED";

// Null until the first Instance call and again after Destroy.
CFestivalManager* g_pManager = nullptr;

// Lookups compare the first 127 characters without regard to case; a null
// text is the empty one.
bool NamesMatch(const char* stored, const char* wanted) {
    char a[128];
    char b[128];
    std::snprintf(a, sizeof a, "%s", stored ? stored : "");
    std::snprintf(b, sizeof b, "%s", wanted ? wanted : "");
    return strcasecmp(a, b) == 0;
}

// The first of the game's set lists of that name.
const CLiveSetlist* LoadedSetlist(const char* name) {
    // With no game or no set list table yet this gives null, so a search by track finds nothing
    // instead of failing.
    const CGame* game = CGame::GetInstance();
    const CSetlistTable* table = game ? game->GetSetlists() : nullptr;
    if (!table) return nullptr;
    for (u32 i = 0; i < table->Count(); ++i) {
        const CLiveSetlist* setlist = table->Get(i);
        if (setlist && NamesMatch(setlist->m_szID.c_str(), name)) return setlist;
    }
    return nullptr;
}

// Tries the built track names first, then the tracks as they were read; a match in either is
// enough.
bool SetlistHasTrack(const CLiveSetlist& setlist, const char* track) {
    for (const CLiveSetlist::STrackName& name : setlist.GetTrackNames())
        if (NamesMatch(name.text, track)) return true;
    // A set list whose names are not built yet still lists what was read.
    for (u32 i = 0; i < setlist.m_aTracks.Count(); ++i)
        if (NamesMatch(setlist.m_aTracks[i].c_str(), track)) return true;
    return false;
}

// Made the first time a user's progress opens; kept with the object.
IProgressFlags* Flags(IFestivalTelemetry& t, IProgressFlags*& slot, u32 capacity) {
    // The slot is a reference to the festival's own pointer, so a later open reuses the same
    // object. A failed make leaves it null, which OpenFlags and CloseFlags accept, and the next
    // open tries again.
    if (!slot) slot = t.MakeFlags(capacity);
    return slot;
}

void OpenFlags(IProgressFlags* flags, const char* name, const char* group) {
    if (!flags) return;
    flags->Register(name, group);
    flags->Fill();
}

// Undoes OpenFlags in reverse: the flags are cleared while still registered, then unregistered.
void CloseFlags(IProgressFlags* flags) {
    if (!flags) return;
    flags->Clear();
    flags->Unregister();
}

}  // namespace

namespace FestivalProgress {

// Starts a session for the act, registers its progress values in that session's context, then
// posts the session's data. Without telemetry the act stays unregistered, and CloseAct will then
// do nothing.
void OpenAct(CAct& act, u32 user) {
    IFestivalTelemetry* t = IFestivalTelemetry::Get();
    if (!t) return;
    // An act still open is closed under the user it was opened for, not the new one, so the old
    // session's end matches its start.
    if (act.m_bProgressRegistered) CloseAct(act, act.m_uProgressUser);
    // Set before the values are made, so that CloseAct still ends the session when some of them
    // could not be made.
    act.m_bProgressRegistered = true;
    act.m_uProgressUser = user;
    // A copy of the name is kept for CloseAct, which has to name the same session instance it is
    // ending.
    act.m_szProgressInstance.Format("%s", act.m_szSetlist.c_str());
    const char* instance = act.m_szProgressInstance.c_str();
    t->PostSession(0, user, kActSession, instance);
    void* context = t->CreateContext(user, kActSession, instance);
    const char* group = t->GetContextId(context);
    for (u32 i = 0; i < CAct::PROGRESS_COUNT; ++i) {
        IProgressValue*& v = act.m_apProgress[i];
        // Values outlive a close, which unregisters them without deleting, so reopening registers
        // the same objects again.
        if (!v) v = t->MakeValue();
        if (!v) continue;
        // Only the unlocked-by-player value can start at 1. For example, m_uUnlocked of 3 gives 1
        // there and 0 for the other values; m_uUnlocked of 0 gives 0 throughout.
        const i32 first = i == CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER && act.m_uUnlocked != 0 ? 1 : 0;
        v->Register(CAct::kProgressNames[i], group, first);
    }
    t->PostSessionData(0, user, kActSession, instance);
    // Released last, since the group id used in the registrations above was obtained from this
    // context.
    t->ReleaseContext(context);
}

void CloseAct(CAct& act, u32 user) {
    if (!act.m_bProgressRegistered) return;
    // Cleared first, so a second close returns at once and does not post the session's end twice.
    act.m_bProgressRegistered = false;
    IFestivalTelemetry* t = IFestivalTelemetry::Get();
    const char* instance = act.m_szProgressInstance.c_str();
    // What the session gained while open is stored before the values go:
    // ending the session alone would lose it.
    if (t) t->PostSessionData(1, user, kActSession, instance);
    // Runs even when telemetry has gone, so the values don't stay registered.
    for (IProgressValue* v : act.m_apProgress)
        if (v) v->Unregister();
    if (t) t->PostSession(1, user, kActSession, instance);
}

void OpenFestival(CFestival& festival, u32 user) {
    // Unlike OpenAct, a festival already open is left as it is, even for another user; it has to
    // be closed first.
    if (festival.m_bTelemetryOpen) return;
    IFestivalTelemetry* t = IFestivalTelemetry::Get();
    if (!t) return;
    const char* instance = festival.m_szName.c_str();
    t->PostSession(0, user, kFestivalSession, instance);
    void* context = t->CreateContext(user, kFestivalSession, instance);
    const char* group = t->GetContextId(context);
    OpenFlags(Flags(*t, festival.m_pOverviewUnlocked, CFestival::kOverviewFlags), kOverviewUnlocked, group);
    OpenFlags(Flags(*t, festival.m_pBehindTheScenesUnlocked, CFestival::kBehindTheScenesFlags),
              kBehindTheScenesUnlocked, group);
    OpenFlags(Flags(*t, festival.m_pBandContentUnlocked, CFestival::kBandContentFlags), kBandContentUnlocked, group);
    t->PostSessionData(0, user, kFestivalSession, instance);
    // Reached only with telemetry present, so a festival opened without it can be opened later.
    festival.m_bTelemetryOpen = true;
    t->ReleaseContext(context);
}

// Same order as CloseAct: store the data, take the flags down, then end the session. The user has
// to be the one given to OpenFestival, as the festival doesn't remember it.
void CloseFestival(CFestival& festival, u32 user) {
    if (!festival.m_bTelemetryOpen) return;
    IFestivalTelemetry* t = IFestivalTelemetry::Get();
    const char* instance = festival.m_szName.c_str();
    if (t) t->PostSessionData(1, user, kFestivalSession, instance);
    CloseFlags(festival.m_pOverviewUnlocked);
    CloseFlags(festival.m_pBehindTheScenesUnlocked);
    CloseFlags(festival.m_pBandContentUnlocked);
    if (t) t->PostSession(1, user, kFestivalSession, instance);
    festival.m_bTelemetryOpen = false;
}

}  // namespace FestivalProgress

CFestivalFile::~CFestivalFile() {
    // Referrers before what they refer to: the reader lists nested objects
    // first.
    for (u32 i = m_objects.Count(); i > 0; --i) delete m_objects[i - 1];
    m_objects.Clear();
    // Pointed at one of the objects just deleted, so there is nothing more to free.
    m_pFestival = nullptr;
}

CFestivalFile* LoadFestival(const char* path) {
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    Pointer<CGenericFileContainer> file =
        assets && path ? assets->GetGenericFile(path) : Pointer<CGenericFileContainer>();
    // No festival files ship with every build: a missing one is no error.
    if (!file || !file->GetBuffer() || file->GetSize() == 0) return nullptr;
    return LoadFestivalFromBytes(file->GetBuffer(), file->GetSize(), path);
}

// The caller owns the result. Null means empty input, malformed XML, no root element or no
// festival among the objects; objects that could not all be read are logged, and the rest is still
// used.
CFestivalFile* LoadFestivalFromBytes(const char* bytes, u32 size, const char* path) {
    if (!bytes || size == 0) return nullptr;
    if (!path) path = "";
    XmlDocument doc;
    if (!ParseXmlFromMemory(doc, const_cast<char*>(bytes), size)) {
        Log::Print(1, "Festival", "%s: not well-formed XML\n", path);
        return nullptr;
    }
    const XmlElement* root = doc.first_node();
    if (!root) return nullptr;
    auto* loaded = new CFestivalFile();
    // Nested guide items join the list too, so that the file owns them.
    if (PropertySerialiser::ReadObject(loaded->m_objects, root, PropertySerialiser::kModeAll, SerialErrorFn()) != 1)
        Log::Print(1, "Festival", "%s: the objects could not all be read\n", path);
    // The objects form one flat list, so stages and acts are tied to their festival here, in list
    // order. The festival borrows these pointers; the file's list owns them. With several
    // festivals in a file, each gets all the stages and acts, and the last one becomes the file's
    // festival.
    for (IObject* o : loaded->m_objects) {
        CFestival* festival = ObjectAs<CFestival>(o);
        if (!festival) continue;
        for (IObject* other : loaded->m_objects) {
            if (CFestivalStage* stage = ObjectAs<CFestivalStage>(other))
                festival->m_aStages.PushBack(stage);
            else if (CAct* act = ObjectAs<CAct>(other))
                festival->m_aActs.PushBack(act);
        }
        loaded->m_pFestival = festival;
    }
    if (!loaded->m_pFestival) {
        // Also frees the objects that were read.
        delete loaded;
        return nullptr;
    }
    // Record i belongs to act i. GetActProgress relies on this when it uses an act's position as
    // the record's index.
    for (u32 i = 0; i < loaded->m_pFestival->m_aActs.Count(); ++i)
        loaded->m_aRecords[i].Bind(loaded->m_pFestival->m_aActs[i]);
    return loaded;
}

// One value that could not be made is enough to keep the whole act not ready.
bool CActProgressRecord::IsReady() const {
    if (!m_pAct || !m_pAct->m_bProgressRegistered) return false;
    for (const IProgressValue* v : m_pAct->m_apProgress)
        if (!v) return false;
    return true;
}

bool CActProgressRecord::Raise(CAct::EProgress which, i32 value) {
    // IsReady is tested first, as it guarantees both the act and the value used after it.
    return IsReady() && m_pAct->m_apProgress[which]->Raise(value);
}

CFestivalManager& CFestivalManager::Instance() {
    if (!g_pManager) {
        g_pManager = new CFestivalManager();
        // Makes the manager reachable through FestivalAccess as well; Destroy takes it out again.
        FestivalAccess::Install(g_pManager);
    }
    return *g_pManager;
}

bool CFestivalManager::Exists() { return g_pManager != nullptr; }

void CFestivalManager::Destroy() {
    if (!g_pManager) return;
    // Withdrawn before the delete, and only if this manager is still the installed one, so another
    // installed in its place stays.
    if (FestivalAccess::Get() == g_pManager) FestivalAccess::Install(nullptr);
    delete g_pManager;
    g_pManager = nullptr;
}

CFestivalManager::CFestivalManager() { Subscribe(true); }

CFestivalManager::~CFestivalManager() {
    // The handlers are detached before the festivals they work on are deleted.
    Subscribe(false);
    UnloadFestivals();
}

void CFestivalManager::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    // Does nothing when already in the wanted state or when the event manager isn't initialised;
    // m_bSubscribed then keeps its value.
    if (on == m_bSubscribed || !events.IsInitialised()) return;
    const EventDelegate unlocked(this, &CFestivalManager::OnActUnlocked);
    const EventDelegate loaded(this, &CFestivalManager::OnSaveGameLoaded);
    const EventDelegate unloaded(this, &CFestivalManager::OnSaveGameUnloaded);
    if (on) {
        // The subscriptions are tied to the calling thread, so the thread that first calls
        // Instance matters.
        const ThreadId self = Thread::GetCurrentId();
        events.SubscribeEx(kActUnlocked, unlocked, self);
        events.SubscribeEx(kSaveGameLoaded, loaded, self);
        events.SubscribeEx(kSaveGameUnloaded, unloaded, self);
    } else {
        events.Unsubscribe(kActUnlocked, unlocked);
        events.Unsubscribe(kSaveGameLoaded, loaded);
        events.Unsubscribe(kSaveGameUnloaded, unloaded);
    }
    m_bSubscribed = on;
}

// Takes ownership whatever the outcome: a refused file is deleted, so the caller must not touch it
// after false. Since files without a festival are refused, the loops over m_festivals use
// GetFestival without a null test.
bool CFestivalManager::AddFestival(CFestivalFile* file) {
    if (!file || !file->GetFestival() || m_festivals.IsFull()) {
        delete file;
        return false;
    }
    m_festivals.PushBack(file);
    return true;
}

u32 CFestivalManager::LoadFestivals() {
    // The boot's configuration step may run again: the files are read once.
    if (m_bLoaded) return 0;
    m_bLoaded = true;
    u32 added = 0;
    // A file that is missing or holds no festival is skipped; if two of the listed files load and
    // are accepted, the result is 2.
    for (const char* path : kFestivalFiles)
        if (CFestivalFile* file = LoadFestival(path)) added += AddFestival(file) ? 1u : 0u;
    return added;
}

void CFestivalManager::UnloadFestivals() {
    // Has to come first, as closing progress walks the festivals deleted next.
    CloseProgress();
    for (CFestivalFile* f : m_festivals) delete f;
    m_festivals.Clear();
    // Lets LoadFestivals read the files again. The unlocked list is kept: it holds ids, not
    // pointers, so it doesn't dangle.
    m_bLoaded = false;
}

CFestival* CFestivalManager::GetFestival(u32 index) const {
    return index < m_festivals.Count() ? m_festivals[index]->GetFestival() : nullptr;
}

u32 CFestivalManager::GetStageCount(const CFestival* festival) const {
    return festival ? festival->m_aStages.Count() : 0;
}

CFestivalStage* CFestivalManager::GetStage(const CFestival* festival, u32 index) const {
    return festival && index < festival->m_aStages.Count() ? festival->m_aStages[index] : nullptr;
}

u32 CFestivalManager::GetActCount(const CFestival* festival) const { return festival ? festival->m_aActs.Count() : 0; }

CAct* CFestivalManager::GetAct(const CFestival* festival, u32 index) const {
    return festival && index < festival->m_aActs.Count() ? festival->m_aActs[index] : nullptr;
}

// Finds an act by address, not by name. The position is written only on success: the third act of
// a festival gives 2.
CFestivalFile* CFestivalManager::FileOfAct(const CAct* act, u32& position) const {
    if (!act) return nullptr;
    for (CFestivalFile* file : m_festivals) {
        const CFestival& f = *file->GetFestival();
        for (u32 i = 0; i < f.m_aActs.Count(); ++i)
            if (f.m_aActs[i] == act) {
                position = i;
                return file;
            }
    }
    return nullptr;
}

CFestival* CFestivalManager::GetFestivalOfAct(const CAct* act) const {
    u32 position = 0;
    CFestivalFile* file = FileOfAct(act, position);
    return file ? file->GetFestival() : nullptr;
}

// Compares whole names without regard to case, where FindActByName stops at 127 characters. The
// first match in load order wins, and the festival output is null when nothing is found.
CAct* CFestivalManager::FindActBySetlist(const char* setlist, CFestival** festival) const {
    if (festival) *festival = nullptr;
    if (!setlist) return nullptr;
    for (CFestivalFile* file : m_festivals)
        for (CAct* act : file->GetFestival()->m_aActs)
            if (act && strcasecmp(act->m_szSetlist.c_str(), setlist) == 0) {
                if (festival) *festival = file->GetFestival();
                return act;
            }
    return nullptr;
}

// A null name counts as the empty one, so it can match a festival without a name.
CFestival* CFestivalManager::FindFestivalByName(const char* name) const {
    for (CFestivalFile* file : m_festivals)
        if (NamesMatch(file->GetFestival()->m_szName.c_str(), name)) return file->GetFestival();
    return nullptr;
}

CAct* CFestivalManager::FindActByName(const char* name) const {
    for (CFestivalFile* file : m_festivals)
        for (CAct* act : file->GetFestival()->m_aActs)
            if (act && NamesMatch(act->m_szSetlist.c_str(), name)) return act;
    return nullptr;
}

CFestival* CFestivalManager::FindFestivalOfAct(const CAct* act) const {
    if (!act) return nullptr;
    for (CFestivalFile* file : m_festivals)
        for (CAct* held : file->GetFestival()->m_aActs)
            if (held == act) return file->GetFestival();
    return nullptr;
}

CAct* CFestivalManager::FindActOfTrack(const char* trackName) const {
    for (CFestivalFile* file : m_festivals)
        for (CAct* act : file->GetFestival()->m_aActs) {
            if (!act) continue;
            // Goes through the game's own set lists; an act whose set list isn't loaded there is
            // passed over.
            const CLiveSetlist* setlist = LoadedSetlist(act->m_szSetlist.c_str());
            if (setlist && SetlistHasTrack(*setlist, trackName)) return act;
        }
    return nullptr;
}

IActProgress* CFestivalManager::GetActProgress(const CAct* act) const {
    u32 position = 0;
    CFestivalFile* file = FileOfAct(act, position);
    // The record is part of the file, so it must not be kept past UnloadFestivals. It may exist
    // before progress is open; its IsReady tells.
    return file ? file->GetRecord(position) : nullptr;
}

u32 CFestivalManager::ActId(const CAct& act) { return HashName(act.m_szSetlist.c_str()).Value(); }

void CFestivalManager::OpenProgress(u32 user) {
    // A second user doesn't replace the first: progress has to be closed before it can open for
    // someone else.
    if (m_bOpen || user == kNoUser) return;
    m_uUser = user;
    for (CFestivalFile* file : m_festivals) {
        CFestival& f = *file->GetFestival();
        for (CAct* act : f.m_aActs)
            if (act) FestivalProgress::OpenAct(*act, user);
        FestivalProgress::OpenFestival(f, user);
    }
    m_bOpen = true;
}

void CFestivalManager::CloseProgress() {
    if (!m_bOpen) return;
    for (CFestivalFile* file : m_festivals) {
        CFestival& f = *file->GetFestival();
        for (CAct* act : f.m_aActs)
            if (act) FestivalProgress::CloseAct(*act, m_uUser);
        FestivalProgress::CloseFestival(f, m_uUser);
    }
    m_bOpen = false;
    // Reset after the loop, which needs the user to end the sessions it began.
    m_uUser = kNoUser;
}

CAct* CFestivalManager::GetUnlockedAct(u32 index) const {
    if (index >= m_unlocked.Count()) return nullptr;
    // The list holds ids, so the act is searched anew on each call; null when the index is past
    // the end or no loaded act has that id.
    for (CFestivalFile* file : m_festivals)
        for (CAct* act : file->GetFestival()->m_aActs)
            if (act && ActId(*act) == m_unlocked[index]) return act;
    return nullptr;
}

void CFestivalManager::RecordUnlocked(u32 id) {
    // A repeated unlock is dropped, so an act takes one place and the list keeps the order of
    // first unlocks.
    for (u32 listed : m_unlocked)
        if (listed == id) return;
    m_unlocked.PushBack(id);  // ignored when four are listed
}

void CFestivalManager::OnActUnlocked(u32, u32 kind, u32, uptr value) {
    // An integer payload is taken as the act's id itself, cut to 32 bits and not checked against
    // the loaded acts; an act payload is turned into its id by ActId.
    if (kind == kEventArgInteger) {
        RecordUnlocked(u32(value));
        return;
    }
    // A payload of another class counts as absent.
    if (const CAct* act = PayloadAs<CAct>(kind, value)) RecordUnlocked(ActId(*act));
}

void CFestivalManager::OnSaveGameLoaded(u32, u32, u32, uptr) {
    const CGame* game = CGame::GetInstance();
    // Without a primary user nothing opens, and nothing is retried until the next load event.
    if (game && game->HasPrimaryUser()) OpenProgress(game->GetPrimaryUserHandle());
}

void CFestivalManager::OnSaveGameUnloaded(u32, u32, u32, uptr) { CloseProgress(); }
