/*
 * Sets up the surroundings the front-end menu tests run in, advances them frame by frame and
 * records the events posted meanwhile. SetUp makes the event manager, configuration, game data,
 * clock and movie ready before a menu system is loaded, since the menus draw into that movie. Load
 * then hands the menu system the test's input source, and Press feeds a key through it. Frames
 * moves movie and menus on together, with events dispatched on both sides. TearDown starts with
 * the menu system, while the movie and game data it uses still exist.
 */
#include "tests/frontmenus/front_menus_fixture.h"

#include "game/payload/track_payloads.h"
#include "core/type/object_cast.h"
#include "ui/frontend/landing_menus.h"
#include "ui/frontend/main_menu.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_serialisable_menu.h"

namespace frontmenus {

namespace {
// Wraps the static query as a plain function whose address fits the game data hook.
bool AnyGuitar() { return GuitarStatus::IsAnyAttached(); }
}  // namespace

void CEventLog::Watch(const char* name) {
    auto listener = std::make_unique<SListener>(SListener{this, name});
    // The delegate holds the listener's raw address. Each listener lives on the heap behind a
    // unique_ptr, so growth of the vector does not move it.
    EventManager::Instance().Subscribe(name, EventDelegate(listener.get(), &SListener::On));
    m_seen[name];
    m_listeners.push_back(std::move(listener));
}

CEventLog::~CEventLog() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    for (auto& l : m_listeners) events.Unsubscribe(l->name.c_str(), EventDelegate(l.get(), &SListener::On));
}

void CEventLog::SListener::On(u32, u32 kind, u32, uptr value) {
    SSeen& seen = log->m_seen[name];
    ++seen.count;
    seen.kind = kind;
    seen.value = value;
    // An integer argument must not be read as an address, so the cast is made for the two payload
    // kinds alone. The setlist name is copied as text and stays readable after the payload is
    // gone.
    if ((kind == kEventArgPayload || kind == kEventArgPayload2) && value)
        if (auto* s = ObjectAs<CEventDataSetlistSelected>(reinterpret_cast<IObject*>(value)))
            seen.setlist = s->m_pszSetlistName.c_str() ? s->m_pszSetlistName.c_str() : "";
}

// The menu files name these classes; the test keeps them linked in.
const CTypeInfo* const kShippedClasses[] = {&CQBLiveSerialisableMenu::s_TypeInfo,
                                            &CQBLiveSerialisableMenuOption::s_TypeInfo,
                                            &CQBLiveMenuOption::s_TypeInfo, &CMainMenu::s_TypeInfo,
                                            &CGuitarPairingMenu::s_TypeInfo, &CBestExperienceMenu::s_TypeInfo};

void FrontMenusTest::SetUp() {
    for (const CTypeInfo* type : kShippedClasses) ASSERT_NE(type->Name(), nullptr);
    AssetTest::SetUp();
    // TearDown leaves the event manager running, so a later test may find it initialised already.
    if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
    CDialogManager::Destroy();
    GuitarStatus::ResetAll();
    GameConfig::Create()->SetDefaults();
    GameHost::SetSessionHooks(&hooks);
    data = std::make_unique<CGameData>();
    SGameDataHooks dataHooks;
    dataHooks.pIsAnyBLEGuitarAttached = &AnyGuitar;
    CGameData::SetHooks(dataHooks);
    data->SetProfileReady(true);
    CMonotonicStopwatch::SetTickSource(&clock);
    kit.SetUp();
    movie = kit.Load(MovieScript(), "Flash/Output/Persistent.swf");
    ASSERT_TRUE(movie);
    movieId = CScaleformManager::AddMovie(movie);
    CScaleformManager::SetLoader(kit.m_loader.Get());
    SetMainMenuActive(true);
}

void FrontMenusTest::TearDown() {
    system.reset();
    CDialogManager::Destroy();
    CScaleformManager::SetLoader(nullptr);
    CScaleformManager::RemoveMovie(movieId);
    // Delivers what the closing menus posted while the game data and the hooks are still in place.
    EventManager::Instance().Dispatch();
    CMonotonicStopwatch::SetTickSource(nullptr);
    CGameData::SetHooks(SGameDataHooks{});
    data.reset();
    GameHost::SetSessionHooks(nullptr);
    GameConfig::Destroy();
    GuitarStatus::ResetAll();
    SetMainMenuActive(true);
    kit.TearDown();
    AssetTest::TearDown();
}

void FrontMenusTest::WriteShipped() {
    for (const char* m : {"mainmenu", "guitarpairingmenu", "bestwithtvmenu", "bestwithguitarmenu"})
        Write(std::string("ui/frontend/menus/") + m + ".xml",
              ReadSource(std::string("data/bundle/ui/frontend/menus/") + m + ".xml"));
    Write("ui/frontend/frontend.xml", ReadSource("data/bundle/ui/frontend/frontend.xml"));
}

CMenuSystem* FrontMenusTest::Load(const char* path) {
    system.reset(CMenuSystem::LoadFromFile(path));
    if (system) {
        system->EnableAllCodes();
        system->AddInputSource(&input);
    }
    return system.get();
}

void FrontMenusTest::Frames(u32 n) {
    for (u32 i = 0; i < n; ++i) {
        // Events posted between frames reach their listeners before the movie and menus move; the
        // second dispatch delivers what this frame posted, so a test can check the results at
        // once.
        EventManager::Instance().Dispatch();
        movie->Advance(kFrame);
        if (system) system->Update(kFrame);
        EventManager::Instance().Dispatch();
    }
}

void FrontMenusTest::Settle(u32 limit) {
    for (u32 i = 0; i < limit; ++i) {
        Frames(1);
        // Reaching the limit is not reported here; the caller has to check which menu it is on.
        if (system && system->GetStack(0).current && system->GetStack(0).state == CMenuStack::kIdle) return;
    }
}

void FrontMenusTest::Press(u32 code) {
    input.pending = SMenuInput{};
    input.pending.code = code;
    Frames(1);
    // The stack cools down for a tenth of a second after a key.
    Frames(8);
}

}  // namespace frontmenus
