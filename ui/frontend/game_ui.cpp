/*
 * Builds the game's UI container from an XML definition and runs its Flash movies, menu systems
 * and dynamic content each frame. LoadFromBytes makes the CGameUI with its movie definitions;
 * LoadMovie then brings a definition to life and enters it in m_loaded, the map that Update,
 * Render and the lookups work from. Menu systems are registered by name and also kept in an active
 * list that decides which one takes input. Events create and drop the dynamic content manager, and
 * others change menu options during onboarding. Update also posts events when a menu appears or
 * goes, and these come back to the container's own handlers.
 */
#include "ui/frontend/game_ui.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/type/kept_types.h"
#include "core/type/object_cast.h"
#include "core/serial/property_serialiser.h"
#include "core/type/owned_fields.h"
#include "core/xml/xml_memory_parse.h"
#include "game/front/player_setup.h"
#include "game/game.h"
#include "ui/frontend/game_ui_background.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "render/layer/render_layer.h"
#include "storage/asset/asset_manager.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/dynamic_content_manager.h"
#include "ui/frontend/frontend_callback_sets.h"
#include "ui/frontend/game_ui_header.h"
#include "ui/frontend/game_ui_legend.h"
#include "ui/frontend/game_ui_notifications.h"
#include "ui/frontend/game_ui_onboarding_lessons.h"
#include "ui/frontend/game_ui_social_feed.h"
#include "ui/frontend/game_ui_wallet.h"
#include "ui/frontend/game_ui_subtitles.h"
#include "ui/frontend/touch_regions.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

// ------------------------------------------------------------ name map

template <typename T, u32 N>
bool TGameUINameMap<T, N>::Insert(const char* name, T* value) {
    // A name can be held once: a second insert under it fails and leaves the first value in place,
    // as does an insert into a full map.
    if (!name || Find(name) || m_uCount >= N) return false;
    const SEntry e{name, HashName(name).Value() % 2u, value};
    u32 at = m_uCount;
    // Entries from the end move up one slot until the new one no longer belongs before its
    // neighbour. With three entries, if it belongs before just the last, that one moves from slot
    // 2 to slot 3 and the new one takes slot 2.
    while (at > 0 && Before(e, m_aEntries[at - 1])) {
        m_aEntries[at] = m_aEntries[at - 1];
        --at;
    }
    m_aEntries[at] = e;
    ++m_uCount;
    return true;
}

template <typename T, u32 N>
T* TGameUINameMap<T, N>::Find(const char* name) const {
    // The search compares whole names and walks every entry, so it depends neither on the sort
    // order nor on the hash.
    if (!name) return nullptr;
    for (u32 i = 0; i < m_uCount; ++i)
        if (!std::strcmp(m_aEntries[i].name, name)) return m_aEntries[i].value;
    return nullptr;
}

template <typename T, u32 N>
bool TGameUINameMap<T, N>::Erase(const char* name) {
    if (!name) return false;
    for (u32 i = 0; i < m_uCount; ++i) {
        if (std::strcmp(m_aEntries[i].name, name)) continue;
        // Closing the gap one slot at a time keeps the remaining entries sorted, which Insert
        // relies on. The value itself is not deleted.
        for (u32 k = i + 1; k < m_uCount; ++k) m_aEntries[k - 1] = m_aEntries[k];
        --m_uCount;
        return true;
    }
    return false;
}

// The member templates are defined in this source file, so other sources can link against these
// two instantiations alone. A map of another type or size needs its own line here.
template class TGameUINameMap<CGameUIMovie, CGameUI::kMaxMovies>;
template class TGameUINameMap<CMenuSystem, CGameUI::kMaxMenuSystems>;

// ------------------------------------------------------------ movie definitions

CGameUIMovie::~CGameUIMovie() {
    // The definition owns its elements and callbacks. Deleting it does not unload a movie that is
    // still live in the Flash manager; that is Unload's work.
    for (u32 i = 0; i < GetElementCount(); ++i) delete elements[i];
    for (u32 i = 0; i < GetCallbackCount(); ++i) delete callbacks[i];
    elementCount = callbackCount = 0;
    root.Release();
}

void CGameUIMovie::Load() {
    movieId = 0;
    // A failed load leaves id 0; the elements are bound all the same.
    CScaleformManager::LoadMovie(filename.c_str(), &movieId, true);
    root = FlashKit::Value();
    // The root is fetched before the elements are bound, since Bind is given the whole movie and
    // may look at it.
    CScaleformManager::GetVariable(&movieId, &root, "_root");
    for (u32 i = 0; i < GetElementCount(); ++i)
        if (elements[i]) elements[i]->Bind(*this);
    // Without a root there is no movie to call back from, so no callbacks are installed, though
    // the elements above have been bound.
    if (root.IsUndefined()) return;
    for (u32 i = 0; i < GetCallbackCount(); ++i)
        if (callbacks[i]) callbacks[i]->Install(*this);
}

// Installation goes by movie id, so it has to come after Load has obtained one.
void CCommonScaleformCallbacks::Install(CGameUIMovie& movie) { InstallCommonCallbacks(movie.GetMovieId()); }

void CGameUIMovie::Unload() {
    // Elements and callbacks let go while the movie is still loaded, and the root value is
    // released before the movie it refers to is unloaded. The id is cleared last because
    // UnloadMovie needs it.
    for (u32 i = 0; i < GetElementCount(); ++i)
        if (elements[i]) elements[i]->Unbind();
    for (u32 i = 0; i < GetCallbackCount(); ++i)
        if (callbacks[i]) callbacks[i]->Uninstall(*this);
    root.Release();
    CScaleformManager::UnloadMovie(movieId);
    // This goes by file name and not by id, so it also reaches instances of the same file that
    // another definition loaded.
    CScaleformManager::UnloadMoviesOfFile(filename.c_str());
    movieId = 0;
}

bool CGameUIMovie::IsSuppressed() const {
    // A movie is held back when all of these are true: it has no gameplay update, a song state
    // machine with a controller monitor exists, no controller prompt is in progress, the song is
    // playing and the game type's index is 0. If one of them fails, or an object is missing, the
    // movie runs as usual.
    if (gameplayUpdate) return false;
    CSongStateMachine* machine = CSongStateMachine::Get();
    SControllerMonitor* monitor = machine ? machine->GetControllerMonitor() : nullptr;
    if (!monitor || monitor->IsPromptInProgress()) return false;
    if (machine->GetCurrentIndex() != SongStates::kPlaying) return false;
    return CurrentGameType && CurrentGameType->GetTypeIndex() == 0;
}

void CGameUIMovie::Update(f32 deltaSeconds) {
    // Suppression stops the movie's own timeline. Its elements are still updated, and Render
    // treats them the same way, so an element must not assume that its movie has advanced.
    if (!IsSuppressed()) CScaleformManager::AdvanceMovie(deltaSeconds, movieId);
    for (u32 i = 0; i < GetElementCount(); ++i)
        if (elements[i]) elements[i]->Update(deltaSeconds);
}

void CGameUIMovie::Render() {
    if (!IsSuppressed()) CScaleformManager::QueueMovieRender(movieId, renderOrder, renderLayer);
    for (u32 i = 0; i < GetElementCount(); ++i)
        if (elements[i]) elements[i]->Render();
}

// ------------------------------------------------------------ the container

CGameUI::CGameUI() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) {
        // The result is kept so that the destructor unsubscribes just what was subscribed. A
        // container made before the event manager is initialised gets none of these events, as
        // nothing here tries again.
        m_bSubscribed = events.Subscribe("EVENT_BATTERY_ISSUES", EventDelegate(this, &CGameUI::ShowBatteryDialog));
        SubscribeDynamicContent(true);
    }
}

CGameUI::~CGameUI() {
    // The maps are emptied before the definitions are deleted below, because the keys of m_loaded
    // are the definitions' own name strings.
    m_loaded.Clear();
    m_menuSystems.Clear();
    if (m_bSubscribed && EventManager::Instance().IsInitialised()) {
        EventManager::Instance().Unsubscribe("EVENT_BATTERY_ISSUES", EventDelegate(this, &CGameUI::ShowBatteryDialog));
        SubscribeDynamicContent(false);
    }
    UnsubscribeOnboardingEvents();
    DropDynamicContent();
    // DropDynamicContent may have just parked the manager here, so this delete has to come after
    // it.
    delete m_pRetiredContent;
    m_pRetiredContent = nullptr;
    // Movies still loaded go with the Flash manager's own shutdown.
    for (u32 i = 0; i < GetDefinitionCount(); ++i) delete movies[i];
    movieCount = 0;
    m_pRenderLayer.Reset();
    m_uActiveCount = 0;
}

namespace {
// Carries the file path into the serialiser's error callback, so that each message names its file.
// It lives on the stack of LoadFromBytes, so the callback must not be used after that returns.
struct SReadReport {
    const char* path;
    i32 Report(const char* message) {
        Log::Print(1, "GameUI", "%s: %s\n", path, message);
        return 0;
    }
};
}  // namespace

CGameUI* CGameUI::LoadFromFile(const char* path) {
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    // The pointer is held until this function returns, which keeps the buffer alive while
    // LoadFromBytes parses it.
    Pointer<CGenericFileContainer> file = assets && path ? assets->GetGenericFile(path) : Pointer<CGenericFileContainer>();
    if (!file || !file->GetBuffer() || !file->GetSize()) {
        Log::Print(1, "GameUI", "%s: no such file\n", path ? path : "");
        return nullptr;
    }
    return LoadFromBytes(file->GetBuffer(), file->GetSize(), path);
}

namespace {
// The elements the definition files make by name. The engine's libraries are
// static, so a class no code names would be left out of the program.
const CTypeInfo* const kElementClasses[] = {
    &CGameUILegend::s_TypeInfo,
    &CGameUIHeader::s_TypeInfo,
    &CGameUISubtitles::s_TypeInfo,
    &CGameUINotifications::s_TypeInfo,
    &CFrontEndScaleformCallbacks::s_TypeInfo,
    &CQBTVScaleformCallbacks::s_TypeInfo,
    &CGameUIBackgroundController::s_TypeInfo,
    &CGameUIBackgroundImageSet::s_TypeInfo,
    &CGameUIBackgroundVideo::s_TypeInfo,
    &CGameUIBackgroundNone::s_TypeInfo,
    &CGameUIOnboardingLesson::s_TypeInfo,
    &CGameUIOnboardingLessons::s_TypeInfo,
    &CGameUIWallet::s_TypeInfo,
    &CGameUISocialFeed::s_TypeInfo,
};
}  // namespace

// Returns a new container that the caller owns, or null if the bytes are empty, do not parse or do
// not yield a game UI.
CGameUI* CGameUI::LoadFromBytes(const char* bytes, u32 size, const char* path) {
    path = path ? path : "";
    if (!bytes || !size) return nullptr;
    KeptTypes::Check(kElementClasses, "GameUI", path);
    XmlDocument doc;
    // The parser takes a mutable pointer, hence the cast. Callers should not count on the bytes
    // being unchanged afterwards.
    if (!ParseXmlFromMemory(doc, const_cast<char*>(bytes), size)) {
        Log::Print(1, "GameUI", "%s: not well-formed XML\n", path);
        return nullptr;
    }
    const XmlElement* root = nullptr;
    // The first element node is taken as the root; other nodes before it, such as a declaration or
    // a comment, are stepped over.
    for (const XmlElement* c = doc.first_node(); c && !root; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) root = c;
    if (!root) return nullptr;
    ObjectList created;
    SReadReport report{path};
    PropertySerialiser::ReadObject(created, root, PropertySerialiser::kModeTopLevel,
                                   SerialErrorFn(&report, &SReadReport::Report));
    // The last object the serialiser made is the sole candidate. If it is not a CGameUI, ui stays
    // null and the loop below deletes everything in the list.
    IObject* last = created.IsEmpty() ? nullptr : created.Back();
    CGameUI* ui = last && last->GetTypeInfo()->IsKindOf(CGameUI::s_TypeInfo.NameHash()) ? dynamic_cast<CGameUI*>(last)
                                                                                         : nullptr;
    // Whatever else the file made has no owner.
    for (u32 i = 0; i < created.Count(); ++i)
        if (created[i] != ui) delete created[i];
    created.Release();
    if (!ui) Log::Print(1, "GameUI", "%s: holds no game UI\n", path);
    return ui;
}

void CGameUI::CreateRenderLayer(CRenderLayerManager* layers, CTexture* colour, CTexture* depth) {
    if (!layers) return;
    // Clears nothing: it draws over what the earlier layers drew.
    m_pRenderLayer = layers->AddLayer("GameUIRenderLayer", colour, depth, 0, 2, CRenderLayer::DrawCallback(), 0);
    // AddLayer may give no layer. Render checks for the same null before it submits.
    if (m_pRenderLayer) {
        const f32 black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        m_pRenderLayer->SetClearColour(black);
    }
}

// Looks among all the definitions read from the file, loaded or not, whereas m_loaded.Find sees
// just the live ones. If two share a name, the first is returned.
CGameUIMovie* CGameUI::FindDefinition(const char* name) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < GetDefinitionCount(); ++i)
        if (movies[i] && movies[i]->name == name) return movies[i];
    return nullptr;
}

void CGameUI::LoadMovie(const char* name) {
    CGameUIMovie* movie = FindDefinition(name);
    // A second load would orphan the first instance, still live in the
    // Flash manager but never advanced, drawn or unloaded.
    if (!movie || m_loaded.Find(name)) return;
    movie->Load();
    // The key is the definition's own string, so it does not depend on how long the caller's
    // lives. The entry is made even if the load failed with id 0, so another LoadMovie of that
    // name does nothing until UnloadMovie has removed it.
    m_loaded.Insert(movie->name.c_str(), movie);
}

void CGameUI::UnloadMovie(const char* name) {
    CGameUIMovie* movie = m_loaded.Find(name);
    if (!movie) return;
    // A movie leaves no touch regions behind.
    CTouchRegionRegistry* regions = CTouchRegionRegistry::Get();
    // The regions are found by movie id, so they must be freed before Unload sets it to 0. An id
    // of 0 means the load failed.
    if (regions && movie->movieId != 0) regions->FreeMovieRegions(movie->movieId);
    movie->Unload();
    m_loaded.Erase(name);
}

bool CGameUI::IsMovieLoaded(const char* name) const {
    const CGameUIMovie* movie = FindDefinition(name);
    // Asks the Flash manager about the file and not m_loaded about the name, so two definitions
    // that share a file give the same answer.
    return movie && CScaleformManager::IsMovieFileLoaded(movie->filename.c_str());
}

bool CGameUI::GetMovieId(const char* name, u32* outId) const {
    const CGameUIMovie* movie = m_loaded.Find(name);
    // The output is written in both cases, with 0 for a movie not in the map. True with an id of 0
    // is possible too: the movie is in the map but its load failed.
    if (outId) *outId = movie ? movie->movieId : 0;
    return movie != nullptr;
}

CGameUIElement* CGameUI::FindElement(const char* movieName, const char* elementName) const {
    // Elements are found just for movies in m_loaded; a definition that has not been loaded gives
    // null.
    const CGameUIMovie* movie = m_loaded.Find(movieName);
    if (!movie || !elementName) return nullptr;
    for (u32 i = 0; i < movie->GetElementCount(); ++i)
        if (CGameUIElement* e = movie->elements[i]; e && e->name == elementName) return e;
    return nullptr;
}

// ------------------------------------------------------------ menu systems

void CGameUI::RegisterMenuSystem(const char* name, CMenuSystem* system) {
    if (!system) return;
    // Insert fails both for a name already present and for a full map; the Find tells them apart,
    // so the log line is kept for a system that really was left out. A second system under a known
    // name is not stored, and the push below then acts on the first.
    if (!m_menuSystems.Insert(name, system) && !m_menuSystems.Find(name))
        Log::Print(1, "GameUI", "Menu system \"%s\" not registered: %u are\n", name ? name : "", kMaxMenuSystems);
    // Registering also brings the system to the front for player 0. If it was not stored, the push
    // finds no such name and does nothing.
    PushMenuSystem(name, 0);
}

void CGameUI::SetInputForTop(const char* name, i32 player) {
    // An unknown name gives null, which matches no active system, so input is then disabled in all
    // of them for this player. The player index is not checked here; PushMenuSystem does that
    // before it calls.
    CMenuSystem* named = m_menuSystems.Find(name);
    for (u32 i = 0; i < m_uActiveCount; ++i)
        m_apActive[i]->GetStack(player).inputDisabled = m_apActive[i] == named ? 0 : 1;
}

void CGameUI::PushMenuSystem(const char* name, i32 player) {
    CMenuSystem* system = m_menuSystems.Find(name);
    if (!system || player < 0 || player >= i32(kMenuPlayers)) return;
    bool listed = false;
    for (u32 i = 0; i < m_uActiveCount && !listed; ++i) listed = m_apActive[i] == system;
    // A system already in the list keeps its place and just receives the input. With A and B
    // active, pushing A leaves the order A, B but gives A the input and takes it from B. The list
    // is shared by the players, while the input flag belongs to each player's stack.
    if (!listed && m_uActiveCount < kMaxMenuSystems) m_apActive[m_uActiveCount++] = system;
    SetInputForTop(name, player);
}

void CGameUI::PopMenuSystem(const char* name, i32 player) {
    CMenuSystem* system = m_menuSystems.Find(name);
    if (!system || player < 0 || player >= i32(kMenuPlayers)) return;
    u32 at = m_uActiveCount;
    for (u32 i = 0; i < m_uActiveCount; ++i)
        if (m_apActive[i] == system) {
            at = i;
            break;
        }
    // A system that is not active changes nothing, so the input flags of the others stay as they
    // were.
    if (at == m_uActiveCount) return;
    for (u32 k = at + 1; k < m_uActiveCount; ++k) m_apActive[k - 1] = m_apActive[k];
    m_apActive[--m_uActiveCount] = nullptr;
    system->GetStack(player).inputDisabled = 1;
    // The last system left in the list gets this player's input and the others lose it. Popping B
    // from A, B, C leaves A, C with the input at C, and popping C after that hands it to A.
    for (u32 i = 0; i < m_uActiveCount; ++i)
        m_apActive[i]->GetStack(player).inputDisabled = i + 1 == m_uActiveCount ? 0 : 1;
}

void CGameUI::UnregisterMenuSystem(const char* name) {
    if (!m_menuSystems.Find(name)) return;
    // The pops come before the erase because PopMenuSystem finds the system by its name in the
    // map.
    PopMenuSystem(name, 0);
    PopMenuSystem(name, 1);
    m_menuSystems.Erase(name);
}

CMenuSystem* CGameUI::GetMenuSystem(const char* name) const { return m_menuSystems.Find(name); }

// ------------------------------------------------------------ dynamic content

void CGameUI::SubscribeDynamicContent(bool on) {
    using C = CGameUI;
    // The same rows serve to subscribe and to unsubscribe, so an event added here is also taken
    // off again. The hide and show events at the end are among those that Update posts itself.
    static const TEventHandlerRow<CGameUI> kRows[] = {
        {"EVENT_FE_ENTERED", &C::CreateDynamicContent},
        {"EVENT_GAMEMODE_VIREDAROZAZ_STARTED", &C::CreateDynamicContent},
        {"EVENT_GAMEMODE_QBTV_STARTED", &C::CreateDynamicContent},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", &C::CreateDynamicContent},
        {"EVENT_FE_UNLOADING", &C::DeleteDynamicContent},
        {"EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED", &C::DeleteDynamicContent},
        {"EVENT_GAMEMODE_QBTV_UNLOAD_STARTED", &C::DeleteDynamicContent},
        {"EVENT_GAMEMODE_VIREDAROZAZ_UNLOAD_STARTED", &C::DeleteDynamicContent},
        {"EVENT_UIDYNAMICCONTENT_SHUTDOWN", &C::DeleteDynamicContent},
        {"EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED", &C::ResetDynamicContent},
        {"EVENT_SCHEDULED_ASSET_HIDE", &C::HideDynamicContent},
        {"EVENT_SCHEDULED_ASSET_SHOW", &C::ShowDynamicContent},
    };
    SubscribeRows(EventManager::Instance(), this, kRows, on);
}

// ------------------------------------------------ onboarding option requests

void CGameUI::SubscribeOnboardingEvents() {
    // Repeated calls are harmless: the flag lets a single subscription through. It stays clear
    // while the event manager is not initialised, so a later call can still succeed.
    if (m_bOnboardingSubscribed || !EventManager::Instance().IsInitialised()) return;
    SubscribeOnboarding(true);
    m_bOnboardingSubscribed = true;
}

void CGameUI::UnsubscribeOnboardingEvents() {
    if (!m_bOnboardingSubscribed) return;
    // The flag is cleared even if the event manager has already gone, as there is then nothing
    // left to unsubscribe from.
    m_bOnboardingSubscribed = false;
    if (EventManager::Instance().IsInitialised()) SubscribeOnboarding(false);
}

void CGameUI::SubscribeOnboarding(bool on) {
    using C = CGameUI;
    static const TEventHandlerRow<CGameUI> kRows[] = {
        {"EVENT_ONBOARDING_DISABLE_MENU_OPTIONS", &C::OnOnboardingDisableOptions},
        {"EVENT_ONBOARDING_ENABLE_MENU_OPTIONS", &C::OnOnboardingEnableOptions},
        {"EVENT_ONBOARDING_LOCK_MENU_OPTIONS", &C::OnOnboardingLockOptions},
        {"EVENT_ONBOARDING_MENU_OPTION_INTRO_ENTERED", &C::OnOnboardingOptionIntro},
        {"EVENT_ONBOARDING_MENU_OPTION_OUTRO_ENTERED", &C::OnOnboardingOptionOutro},
    };
    SubscribeRows(EventManager::Instance(), this, kRows, on);
}

CMenu* CGameUI::FindOnboardingMenu(const char* system, const char* menu) const {
    CMenuSystem* found = GetMenuSystem(system);
    // A null menu name is looked up as the empty one. A null result is expected by the callers,
    // which then leave the request without effect.
    return found ? found->FindMenu(HashName(menu ? menu : "")) : nullptr;
}

namespace {
// Every option of the menu gets the flag set to `all`; the named ones get
// the opposite. The visible bit is never touched.
template <typename Payload>
void ApplyOptionFlag(CMenu* menu, const Payload& request, u8 flag, bool all) {
    if (!menu) return;
    // The first pass puts every option in the same state and the second turns the named ones
    // round. With options A, B and C, B named and `all` false, the flag is cleared on all three
    // and then set on B; with `all` true, A and C end up with it and B without.
    for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
        CMenuOption* option = menu->GetOption(i);
        option->flags = u8(all ? option->flags | flag : option->flags & ~flag);
    }
    // The count comes with the event, so it is limited to the size of the payload's array before
    // it is used as an index bound.
    const u32 count = request.m_uOptionCount < Payload::kMaxOptions ? request.m_uOptionCount : Payload::kMaxOptions;
    for (u32 n = 0; n < count; ++n) {
        for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
            CMenuOption* option = menu->GetOption(i);
            // Options are matched by the hash of their id. A requested id that the menu does not
            // have is passed over.
            if (option->id.Value() != request.m_auOptions[n]) continue;
            option->flags = u8(all ? option->flags & ~flag : option->flags | flag);
            break;  // the first option of that name
        }
    }
}
}  // namespace

void CGameUI::OnOnboardingDisableOptions(u32, u32 kind, u32, uptr value) {
    const auto* request = PayloadAs<CEventDataUIOnboardingDisableOptionsRequested>(kind, value);
    // An event that carries another kind of payload is ignored; the other onboarding handlers do
    // the same.
    if (!request) return;
    // Only the named options stay available.
    ApplyOptionFlag(FindOnboardingMenu(request->m_szMenuSystem.c_str(), request->m_szMenu.c_str()), *request,
                    CMenuOption::kAvailable, false);
}

void CGameUI::OnOnboardingEnableOptions(u32, u32 kind, u32, uptr value) {
    // The enable event carries the same payload type as the disable event; the last argument of
    // ApplyOptionFlag is what reverses the meaning.
    const auto* request = PayloadAs<CEventDataUIOnboardingDisableOptionsRequested>(kind, value);
    if (!request) return;
    // Only the named options are made unavailable.
    ApplyOptionFlag(FindOnboardingMenu(request->m_szMenuSystem.c_str(), request->m_szMenu.c_str()), *request,
                    CMenuOption::kAvailable, true);
}

void CGameUI::OnOnboardingLockOptions(u32, u32 kind, u32, uptr value) {
    const auto* request = PayloadAs<CEventDataUIOnboardingLockOptionsRequested>(kind, value);
    // Each request replaces the one before it: an option locked earlier and not named now is
    // unlocked by the first pass.
    if (!request) return;
    // Only the named options are locked.
    ApplyOptionFlag(FindOnboardingMenu(request->m_szMenuSystem.c_str(), request->m_szMenu.c_str()), *request,
                    CMenuOption::kLocked, false);
}

void CGameUI::OnOnboardingOptionIntro(u32, u32 kind, u32, uptr value) {
    const auto* request = PayloadAs<CEventDataOnboardingMenuOptionIntroEntered>(kind, value);
    if (!request) return;
    CMenu* menu = FindOnboardingMenu(request->m_szMenuSystem.c_str(), request->m_szMenu.c_str());
    if (!menu) return;
    i32 index = -1;
    const HashName wanted(request->m_szOption.c_str());
    for (u32 i = 0; i < menu->GetOptionCount(); ++i) {
        // The movie is given the option's position in the menu and not its name, so the loop stops
        // at the first option with that id.
        if (menu->GetOption(i)->id == wanted) {
            index = i32(i);
            break;
        }
    }
    const auto* flash = ObjectAs<CMenuScaleformData>(menu->GetRenderData());
    // A menu whose render data is not Flash data has no movie to call, and the request ends here.
    if (!flash) return;
    // The movie takes the index unsigned: an option not found arrives as
    // 4294967295.
    const FlashKit::Value args[3] = {FlashKit::Value::UInt(u32(index)), FlashKit::Value(1.0),
                                     FlashKit::Value(f64(request->m_fValue))};
    InvokeMemberFunction(flash, "onboardingHighlightOption", args, 3, nullptr);
}

void CGameUI::OnOnboardingOptionOutro(u32, u32 kind, u32, uptr value) {
    // The payload type is the one used for the intro, but just the system and menu names are read:
    // stopping the highlight needs no option.
    const auto* request = PayloadAs<CEventDataOnboardingMenuOptionIntroEntered>(kind, value);
    if (!request) return;
    CMenu* menu = FindOnboardingMenu(request->m_szMenuSystem.c_str(), request->m_szMenu.c_str());
    const auto* flash = menu ? ObjectAs<CMenuScaleformData>(menu->GetRenderData()) : nullptr;
    if (flash) InvokeMemberFunctionNoArgs(flash, "onboardingHighlightStop", nullptr);
}

void CGameUI::DropDynamicContent() {
    CDynamicContentManager* manager = m_pDynamicContent;
    if (!manager) return;
    // The member is cleared before Shutdown runs, so a handler reached from inside it finds no
    // manager and does not act on one that is closing.
    m_pDynamicContent = nullptr;
    manager->Shutdown();
    // Inside one of its calls into a movie, it is still on the stack.
    if (manager->IsBusy()) {
        delete m_pRetiredContent;
        // Update deletes the parked manager in a later frame, once it is no longer busy.
        m_pRetiredContent = manager;
        return;
    }
    delete manager;
}

void CGameUI::CreateDynamicContent(u32, u32, u32, uptr) {
    // A start without the unload before it replaces the manager: the older
    // one's content would otherwise be left running unowned.
    DropDynamicContent();
    m_pDynamicContent = new CDynamicContentManager();
    // The manager subscribes for itself, apart from the container's own rows, which go on
    // forwarding reset, hide and show to it.
    m_pDynamicContent->Subscribe();
}

void CGameUI::DeleteDynamicContent(u32, u32, u32, uptr) { DropDynamicContent(); }

void CGameUI::ResetDynamicContent(u32, u32, u32, uptr) {
    if (m_pDynamicContent) m_pDynamicContent->Reset();
}

void CGameUI::HideDynamicContent(u32, u32, u32, uptr) {
    if (m_pDynamicContent) m_pDynamicContent->SetShown(false);
}

void CGameUI::ShowDynamicContent(u32, u32, u32, uptr) {
    if (m_pDynamicContent) m_pDynamicContent->SetShown(true);
}

bool CGameUI::ShouldShowWallet() {
    if (!m_pDynamicContent) return false;
    const char* name = m_pDynamicContent->GetActiveContentName();
    // These three contents show the wallet without their movie being asked; for any other content
    // the movie decides. The name goes straight into strcmp, so the manager must give a string,
    // never null.
    for (const char* results : {"1001", "results", "resultsonboard"})
        if (std::strcmp(name, results) == 0) return true;
    return m_pDynamicContent->InvokeOnActiveMovie("ShouldShowWallet");
}

// ------------------------------------------------------------ frame

void CGameUI::Update(f32 deltaSeconds) {
    // A manager that was dropped during one of its own calls is freed here, at the start of a
    // frame and outside that call.
    if (m_pRetiredContent && !m_pRetiredContent->IsBusy()) {
        delete m_pRetiredContent;
        m_pRetiredContent = nullptr;
    }
    for (u32 i = 0; i < m_loaded.Count(); ++i) m_loaded.At(i)->Update(deltaSeconds);
    if (m_pDynamicContent) m_pDynamicContent->Update(deltaSeconds);

    bool menuShown = false;
    for (u32 i = 0; i < m_menuSystems.Count(); ++i) {
        CMenuSystem* system = m_menuSystems.At(i);
        system->Update(deltaSeconds);
        // Every registered system counts, active or not, but just player 0's stack is looked at. A
        // current menu without render data does not count as shown.
        const CMenu* current = system->GetStack(0).current;
        if (current && current->GetRenderData()) menuShown = true;
    }
    // Events are posted on a change and not every frame. When a menu opens, one hide event goes
    // out with blur state 1; nothing more is posted until no menu is shown, and then one show
    // event follows with blur state 0.
    if (menuShown != m_bScheduledAssetsHidden) {
        EventManager& events = EventManager::Instance();
        CEventDataVideoTransitionChangeBlurState blur;
        blur.m_uState = menuShown ? 1 : 0;
        blur.m_uValue = 64;
        if (events.IsInitialised()) {
            events.Post(CEventName(menuShown ? "EVENT_SCHEDULED_ASSET_HIDE" : "EVENT_SCHEDULED_ASSET_SHOW"),
                        EventArgNone);
            // The payload is a local passed by address, so a handler that needs it later has to
            // copy it.
            events.Post(CEventName("EVENT_UI_CHANGE_TRANSITION_BLUR_STATE"), SEventArg::Payload(&blur));
        }
        // The new state is stored even if the events could not be posted, so a change that happens
        // before the event manager is ready is not announced later.
        m_bScheduledAssetsHidden = menuShown;
    }

    m_unlockLevels.Update();
    m_tDailyAward.Update();
}

void CGameUI::Render() {
    // Drawing goes from the layer through the movies and the dynamic content to the menu systems.
    // The renderer check covers just the movies; the dynamic content and the menus are called
    // regardless.
    if (m_pRenderLayer) m_pRenderLayer->Submit();
    if (CScaleformManager::IsRendererReady())
        for (u32 i = 0; i < m_loaded.Count(); ++i) m_loaded.At(i)->Render();
    if (m_pDynamicContent) m_pDynamicContent->Render();
    for (u32 i = 0; i < m_menuSystems.Count(); ++i) m_menuSystems.At(i)->Render();
}

// ------------------------------------------------------------ unlock levels

namespace {
bool TouchGuitarEnabled() {
    CPlayerSetupState* setup = CPlayerSetupState::Get();
    return setup && setup->IsTouchGuitarEnabled();
}

u32 LocalSuperstarLevel() {
    CGame* game = CGame::GetInstance();
    CGamePlayers* players = CGamePlayers::Get();
    // Every missing link on the way, from the game to the player's statistics, gives level 0,
    // which unlocks just the features whose required level is 0.
    if (!game || !players || !game->HasPrimaryUser()) return 0;
    CPlayer* player = players->FindPlayerByUserID(game->GetPrimaryUserHandle());
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    // Until the level has been received the status is not used, and the player counts as level 0.
    return superstar && superstar->IsLevelReceived() ? superstar->GetStatus() : 0;
}
}  // namespace

u32 CGameUI::GetUIUnlockLevel(u32 feature) const {
    // While the touch guitar is enabled its feature reports a fixed level in place of the one in
    // the table.
    if (feature == kTouchGuitarFeature && TouchGuitarEnabled()) return kTouchGuitarLevel;
    return m_unlockLevels.Get(feature);
}

bool CGameUI::IsUIUnlocked(u32 feature) const {
    const u32 level = LocalSuperstarLevel();
    // With the touch guitar enabled this feature counts as locked whatever the player's level.
    if (feature == kTouchGuitarFeature && TouchGuitarEnabled()) return false;
    // Reaching the required level is enough: a player at level 5 has a feature that needs 5, but
    // not one that needs 6.
    return level >= m_unlockLevels.Get(feature);
}

// ------------------------------------------------------------ battery

void CGameUI::ShowBatteryDialog(u32, u32, u32, uptr) {
    // Without a dialog manager the event is dropped; the dialog is not kept for later.
    if (!CDialogManager::Exists()) return;
    CDialogRequest request;
    request.player = 0;
    request.title.Assign("Battery Issues");
    request.message.Assign("The battery may have been removed or run out");
    request.panel.Assign("QBLiveGenericDialog");
    request.priority = 0;
    request.AddOptionById(kBatteryOption);
    // The option is looked up again after being added, and the check covers the case where it was
    // not.
    if (CDialogOption* ok = request.FindOptionById(kBatteryOption)) ok->text.Assign("STR_OK");
    request.defaultOption = kBatteryOption;
    // A stored request owns its options from now on; one refused leaves them here.
    if (!CDialogManager::Get().ShowDialog(request)) request.ReleaseOptions();
}

// ------------------------------------------------------------ registrations

namespace {
void DeclareMovieFields(FieldList& f) {
    using C = CGameUIMovie;
    // The quoted names are the ones the definition file uses, so changing one here stops existing
    // files from setting that field.
    Fields::Text(f, "Name", &C::name);
    Fields::Text(f, "Filename", &C::filename);
    Fields::Value(f, "Render Order", &C::renderOrder);
    Fields::Value(f, "Render Layer", &C::renderLayer);
    Fields::Value(f, "Scaleform Gameplay Update", &C::gameplayUpdate);
    // The field fills the fixed array and its count together. The movie owns what is read into it,
    // and its destructor deletes it.
    f.PushBack(new TOwnedFixedObjectArrayField<C, CGameUIElement, C::kMaxElements>("UI Elements", &C::elements,
                                                                                  &C::elementCount));
    f.PushBack(new TOwnedFixedObjectArrayField<C, CGameUICallbacks, C::kMaxCallbacks>("Game Callbacks", &C::callbacks,
                                                                                     &C::callbackCount));
}

void DeclareGameUIFields(FieldList& f) {
    // Reading a CGameUI through this field creates its movie definitions, but none is loaded until
    // LoadMovie is called.
    f.PushBack(new TOwnedFixedObjectArrayField<CGameUI, CGameUIMovie, CGameUI::kMaxMovies>(
        "Scaleform Movies", &CGameUI::movies, &CGameUI::movieCount));
}
}  // namespace

ENGINE_REGISTER_TYPE(CGameUIMovie, nullptr, 0, &MakeInstance<CGameUIMovie>, &DeclareMovieFields);
ENGINE_REGISTER_TYPE(CGameUI, nullptr, 0, &MakeInstance<CGameUI>, &DeclareGameUIFields);
// The class is registered under the CGameUICallbacks base, the element type of the movie's "Game
// Callbacks" array, so a definition file can list it there.
ENGINE_REGISTER_TYPE(CCommonScaleformCallbacks, &CGameUICallbacks::s_TypeInfo, 0,
                     &MakeInstance<CCommonScaleformCallbacks>, &DeclareNoFields);
