/*
 * Runs two linked festival menus: one where the player picks an act, one where its set list is
 * shown, adjusted and started. The band selection turns the acts of the current festival into
 * options and stores the chosen one in CGameData; the set list reads that act back for its song
 * panel, header, stage and background. Both hand their content to the Flash movie as objects made
 * by the FestivalMenus builders. The set list also settles who plays: entering it adds the local
 * players, and Ready drops those who cannot play. Its dialogs are remembered by ticket, so leaving
 * or destroying the menu can close them.
 */
#include "ui/frontend/festival_menus.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/config/setlists.h"
#include "game/config/touch_play.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/content_data.h"
#include "game/payload/track_payloads.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/concert_select_menus.h"
#include "ui/frontend/difficulty_change_dialogs.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/frontend/player_setup_menus.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/online_connection_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using FlashKit::Value;

namespace {

constexpr const char* kPairedConnected = "EVENT_IOS_PAIRED_GUITAR_CONNECTED";
constexpr const char* kPairedDisconnected = "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED";
constexpr const char* kMicrophoneInfo = "EVENT_GAMEPONENT_DATA_PUBLISH_MICROPHONE_INFO";
constexpr const char* kBackgroundContext = "EVENT_UI_BACKGROUND_CONTEXT_CHANGED";
// Compared with the input code in CFestivalBandSelectMenu::HandleInput to open the festival guide.
constexpr u32 kGuideButton = 15;
// The background's image sets of the two festivals' set lists.
struct SFestivalBackground {
    // Must equal the festival's m_szName exactly, case included, since CreateRenderMember compares
    // the two with strcmp.
    const char* festival;
    // Name of the background image set whose pictures are replaced; it is matched by hash against
    // the names of the controller's backgrounds.
    const char* imageSet;
    // Used twice in the picture's path, as the folder and as the start of the file name, so both
    // must carry the same prefix.
    const char* prefix;
};
constexpr SFestivalBackground kBackgrounds[] = {
    {"STR_DEZUDEDOVUZU", "DezuDedOvuzuSetlist", "RTB"},
    {"STR_VAZARUDE_FESTIVAL", "VazarudeSetlist", "SD"},
};

// Null when there is no game as well as when the game has no current festival, so a festival in
// hand also means that a game exists.
CFestival* CurrentFestival() {
    CGame* game = CFrontEndController::CurrentGame();
    return game ? game->m_pCurrentFestival : nullptr;
}

// The act that CFestivalBandSelectMenu::OnOptionSelected stored. It is null until an act has been
// chosen, and the set list's builders then send nothing.
CAct* SelectedAct() {
    CGameData* data = CGameData::Get();
    return data ? data->m_pCurrentAct : nullptr;
}

// A platform without the idiom hook counts as idiom 0, the same as a phone, and so gets the
// phone's handling of locked acts.
bool IsPhoneIdiom() {
    const SPlatformShell& shell = Platform::GetShell();
    return (shell.getUserInterfaceIdiom ? shell.getUserInterfaceIdiom() : 0) == 0;
}

bool IsGalleryEnabled() {
    const CGameConfig* config = GameConfig::Get();
    return config && config->EnableFestivalGallery == 1;
}

// An act whose set list the game cannot find is not made available in PopulateOptions.
bool HasSetlist(const char* name) {
    CGame* game = CFrontEndController::CurrentGame();
    return game && game->FindSetlist(name) != nullptr;
}

// Gives back a default Value when there is no render data. The movie id is copied to a local
// because CreateObject takes it by address.
Value MakeObject(const CMenuScaleformData* flash, const char* className) {
    Value out;
    if (!flash) return out;
    const u32 id = flash->GetMovieId();
    CScaleformManager::CreateObject(&id, &out, className);
    return out;
}

Value MakeArray(const CMenuScaleformData* flash) {
    Value out;
    if (!flash) return out;
    const u32 id = flash->GetMovieId();
    CScaleformManager::CreateArray(&id, &out);
    return out;
}

// Calls a function of the menu's movie object with exactly one argument, and does nothing while
// that object is not valid.
void Invoke(const CMenuScaleformData* flash, const char* function, const Value& arg) {
    if (flash && flash->IsMemberValid()) flash->GetMemberObject().Invoke(function, nullptr, &arg, 1);
}

CPlayer* PlayerAt(i32 slot) {
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerChecked(slot) : nullptr;
}

// Clears both bits before setting one, so an option that passes through here is either available
// or locked, never both. The cast to u8 is needed because ~ widens the mask to int.
void SetAvailable(CMenuOption* option, bool available) {
    if (!option) return;
    option->flags &= u8(~(CMenuOption::kAvailable | CMenuOption::kLocked));
    option->flags |= available ? CMenuOption::kAvailable : CMenuOption::kLocked;
}

// The stage is an index into m_aStages, the same numbering as an act's m_uStage. One unlocked act
// is enough to open the stage; a stage without acts stays locked.
bool IsActOnStageUnlocked(const CFestival& festival, u32 stage) {
    for (const CAct* act : festival.m_aActs)
        if (act && act->m_uStage == stage && ConcertSelectMenus::IsActUnlocked(*act)) return true;
    return false;
}

// Closes a dialog through its ticket instead of a kept pointer, so a request that has already gone
// is simply not found. The ticket is zeroed in every case, even without a dialog manager, which
// makes a second call harmless.
void CloseQueued(u32& ticket) {
    if (ticket && CDialogManager::Exists()) {
        CDialogManager& dialogs = CDialogManager::Get();
        if (CDialogRequest* queued = dialogs.FindByTicket(ticket)) dialogs.CloseDialog(queued);
    }
    ticket = 0;
}

}  // namespace

// ---- the data objects ----

u32 FestivalMenus::AwesomenessRating(const CAct& act) {
    IFestivalManager* festivals = FestivalAccess::Get();
    const IActProgress* progress = festivals ? festivals->GetActProgress(&act) : nullptr;
    const i32 rating = progress ? progress->GetBestRating() : 0;
    // A negative rating becomes 0 before the conversion; -1 would otherwise turn into 4294967295
    // on its way to the movie.
    return rating > 0 ? u32(rating) : 0;
}

// Null when the act's stage index lies outside the festival's list: with three stages, indices 0
// to 2 are looked up and 3 gives null. The slot itself may also hold null, so callers test the
// result.
CFestivalStage* FestivalMenus::StageOfAct(const CFestival& festival, const CAct& act) {
    return act.m_uStage < festival.m_aStages.Count() ? festival.m_aStages[act.m_uStage] : nullptr;
}

// Returns the act's index in the festival's list, or -1 when it is not there. A null act ends the
// loop before the first comparison, so it cannot match an empty slot. CreateRenderMember relies on
// these numbers to choose a picture.
i32 FestivalMenus::ActPosition(const CFestival& festival, const CAct* act) {
    for (u32 i = 0; act && i < festival.m_aActs.Count(); ++i)
        if (festival.m_aActs[i] == act) return i32(i);
    return -1;
}

Value FestivalMenus::MakeStageData(const CMenuScaleformData* flash, const CFestivalStage& stage) {
    Value data = MakeObject(flash, kStageDataClass);
    data.SetMember("m_sIcon", Value(stage.m_szIcon.c_str()));
    data.SetMember("m_sStageName", Value(stage.m_szName.c_str()));
    return data;
}

// Extends the object of MakeStageData with the list's state flags. Available and locked are
// written as opposites, so the movie never receives both as true.
Value FestivalMenus::MakeStageListEntry(const CMenuScaleformData* flash, const CFestivalStage& stage,
                                        bool available) {
    Value data = MakeStageData(flash, stage);
    data.SetMember("m_bVisible", Value(true));
    data.SetMember("m_bAvailable", Value(available));
    data.SetMember("m_bLocked", Value(!available));
    return data;
}

Value FestivalMenus::MakeHeaderData(const CMenuScaleformData* flash, const CFestival& festival) {
    Value data = MakeObject(flash, kHeaderDataClass);
    data.SetMember("m_sText", Value(festival.m_szLocation.c_str()));
    data.SetMember("m_sLogo", Value(festival.m_szLogo.c_str()));
    data.SetMember("m_sIcon", Value(festival.m_szIcon.c_str()));
    return data;
}

// The song list travels as four parallel vectors in which one index means one song. The stage may
// be null. Without a set list or track listing the vectors are still sent, but hold no songs.
Value FestivalMenus::MakeSetListData(const CMenuScaleformData* flash, const CAct& act, const CFestivalStage* stage) {
    Value data = MakeObject(flash, kSetListDataClass);
    data.SetMember("m_sTimeText", Value(act.m_szTime.c_str()));
    data.SetMember("m_sBandLogo", Value(act.m_szLogo.c_str()));
    data.SetMember("m_uStageName", Value(stage ? stage->m_szName.c_str() : ""));
    data.SetMember("m_uAwesomenessRating", Value::UInt(AwesomenessRating(act)));
    Value bands = MakeObject(flash, kStringVectorClass);
    Value titles = MakeObject(flash, kStringVectorClass);
    Value intensities = MakeObject(flash, kUIntVectorClass);
    Value stars = MakeObject(flash, kUIntVectorClass);
    CGame* game = CFrontEndController::CurrentGame();
    const CLiveSetlist* setlist = game ? game->FindSetlist(act.m_szSetlist.c_str()) : nullptr;
    CTrackListing* listing = TrackListing::Get();
    if (setlist && listing) {
        const auto& names = setlist->GetTrackNames();
        for (u32 i = 0; i < names.Count(); ++i) {
            const STrackRecord* track = listing->FindTrack(names[i].text);
            // Skipping happens before the first PushBack, so an unknown or tutorial track is
            // missing from all four vectors and the remaining entries stay aligned.
            if (!track || track->tutorialTrack != 0) continue;
            u32 best = 0;
            // The song's stars are its best result over the difficulties: 3 stars on one, 5 on
            // another and 0 elsewhere show as 5.
            for (u32 d = 0; d < ConfigNames::kDifficultyCount; ++d) best = std::max(best, track->bestStars.Get(d));
            bands.PushBack(Value(track->artist.c_str()));
            titles.PushBack(Value(track->trackname.c_str()));
            intensities.PushBack(Value::UInt(track->intensity));
            stars.PushBack(Value::UInt(best));
        }
    }
    data.SetMember("m_vBandNames", bands);
    data.SetMember("m_vSongTitles", titles);
    data.SetMember("m_vIntensities", intensities);
    data.SetMember("m_vStars", stars);
    return data;
}

// The base fills its members first and the festival's are added on top. An option without an act
// still gets its visibility and status text, but none of the act's details.
void CFestivalBandOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const FlashKit::Value* object = GetASObject();
    if (!object->IsObject()) return;
    object->SetMember("m_bVisible", Value(true));
    object->SetMember("m_sPanelStatusText", Value(""));
    if (!act) return;
    object->SetMember("m_sTimeText", Value(act->m_szTime.c_str()));
    object->SetMember("m_sIcon", Value(act->m_szLogo.c_str()));
    object->SetMember("m_sLockedText", Value(act->m_szHowToUnlock.c_str()));
    object->SetMember("m_uStage", Value::UInt(act->m_uStage));
    object->SetMember("VIPText", Value(act->m_szVIPText.c_str()));
    object->SetMember("VIPIcon", Value(act->m_szVIPLogo.c_str()));
    object->SetMember("isVIP", Value(act->m_uBonusStage == 1));
    object->SetMember("m_uAwesomenessRating", Value::UInt(FestivalMenus::AwesomenessRating(*act)));
}

// ---- the band selection ----

void CFestivalBandSelectMenu::PopulateOptions(i32 /*player*/) {
    ClearOptions();
    CFestival* festival = CurrentFestival();
    if (!festival) return;
    title.Assign(festival->m_szName.c_str());
    CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    const bool phone = IsPhoneIdiom();
    // Shared by all the options: whichever act is chosen, the transition goes to the same menu,
    // and the act stored in CGameData tells that menu what to show. An empty Setlist field gives
    // the invalid name instead.
    const HashName target = m_szSetlist.IsEmpty() ? MenuNames::kInvalid : HashName(m_szSetlist.c_str());
    for (CAct* act : festival->m_aActs) {
        if (!act) continue;
        auto* option = new CFestivalBandOption();
        option->id = HashName(act->m_szBand.c_str());
        option->text.Assign(act->m_szBand.c_str());
        option->SetCustomData(act->m_szBand.c_str(), false);
        option->transition.name = target;
        // Borrowed pointer to the festival's own act; the option reads it in FillASObject, and the
        // menu reads it again when the option is selected.
        option->act = act;
        option->festival = festival;
        const bool unlocked = ConcertSelectMenus::IsActUnlocked(*act);
        // A phone shows a locked act as selectable, so its locked answer can be given.
        option->flags = CMenuOption::kVisible;
        // The two flags are decided separately. On a phone a locked act ends up with both
        // kAvailable and kLocked; on other devices it has kLocked alone.
        if (phone || unlocked) option->flags |= CMenuOption::kAvailable;
        if (!unlocked) option->flags |= CMenuOption::kLocked;
        // Comes last so that it overrides the phone rule as well. An unlocked act without a set
        // list is then neither available nor locked, just visible.
        if (!HasSetlist(act->m_szSetlist.c_str())) option->flags &= u8(~CMenuOption::kAvailable);
        AddOption(option);
        option->CreateASObject(flash, FestivalMenus::kBandOptionClass);
    }

    CMenuScaleformData* member = CMenuScaleformData::LiveOf(this);
    // The options already exist at this point; without a live movie object only the stages and the
    // header are left out.
    if (!member) return;
    Value stages = MakeArray(member);
    for (u32 i = 0; i < festival->m_aStages.Count(); ++i)
        if (const CFestivalStage* stage = festival->m_aStages[i])
            stages.PushBack(FestivalMenus::MakeStageListEntry(member, *stage, IsActOnStageUnlocked(*festival, i)));
    Invoke(member, "buildStages", stages);
    Invoke(member, "buildHeader", FestivalMenus::MakeHeaderData(member, *festival));
}

// Drives the render data directly, first populating and then updating, and afterwards refreshes
// the highlight so that it applies to the rebuilt options. The highlight is touched only for a
// valid menu player.
void CFestivalBandSelectMenu::UpdateOptions(i32 player) {
    if (IMenuRenderData* render = GetRenderData()) {
        render->PopulateOptions(player);
        render->UpdateOptions(player);
    }
    if (IsMenuPlayer(player)) RefreshHighlight(player, false);
}

void CFestivalBandSelectMenu::SetupLegend(i32 player) {
    CMenu::SetupLegend(player);
    // Depends on the same setting as the guide button in HandleInput, so the legend does not offer
    // the guide when the gallery is switched off. The button also needs a FestivalGuide name.
    if (IsGalleryEnabled()) AddLegendItem("3", "STR_FESTIVAL_GUIDE");
}

void CFestivalBandSelectMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CGame* game = CFrontEndController::CurrentGame();
    // Drops the tracks selected earlier, so that no choice from before is carried into this
    // festival.
    if (game) game->m_aSelectedTrackIds.Clear();
    if (CFestival* festival = CurrentFestival()) {
        festival->m_bIntroSeen = true;
        CGame::SFrontEndArg presence;
        presence.type = 0;
        presence.value = u32(festival->m_ePresence);
        // The game pointer needs no test here, because CurrentFestival gives a festival only when
        // there is a game. The argument carries the festival's own presence value.
        game->SetFrontEndTargetWithArgs(FestivalMenus::kBandSelectTarget, &presence, 1);
    }
    CMenu::OnEnter(fromMenu, player);
    PostEvent(kBackgroundContext);
}

void CFestivalBandSelectMenu::OnExit(CMenu* toMenu, i32 player) {
    // The front end target set on entry is cleared only on the way to this one menu; any other
    // destination, the set list included, keeps it.
    if (toMenu && toMenu->idHash == HashName("ViredArozaz"))
        if (CGame* game = CFrontEndController::CurrentGame()) game->SetFrontEndTarget(0);
    CMenu::OnExit(toMenu, player);
}

void CFestivalBandSelectMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const auto* option = index >= 0 ? ObjectAs<CQBLiveMenuOption>(GetOption(u32(index))) : nullptr;
    // Runs for a failed lookup too: a negative index, or an option that is not a
    // CQBLiveMenuOption, sets the current act to null, so no earlier act stays selected.
    if (CGameData* data = CGameData::Get()) data->m_pCurrentAct = option ? option->act : nullptr;
}

void CFestivalBandSelectMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && IsMenuPlayer(player)) {
        // Needs the gallery setting, a configured guide name and a transition of that name. If one
        // is missing, the press has no effect here and just goes on to the base class.
        if (input->code == kGuideButton && IsGalleryEnabled() && !m_szFestivalGuide.IsEmpty()) {
            if (SMenuReference* record = FindTransition(HashName(m_szFestivalGuide.c_str()))) {
                // Set before the transition is requested, so the record already asks for a push
                // when the menu system comes to use it.
                record->push = 1;
                SetPendingTransition(player, record->name);
            }
        } else if (input->code == SMenuInput::kSelect) {
            // The act comes from the highlighted option of stack 0, not from the current act in
            // CGameData, which OnOptionSelected sets.
            const auto* option = ObjectAs<CQBLiveMenuOption>(GetOption(GetHighlight(0)));
            if (option && option->act) {
                CEventDataSetlistSelected selected;
                selected.m_pszSetlistName.Assign(option->act->m_szSetlist.c_str());
                // The act's start track travels in the event's set list id; the set list itself is
                // identified by name.
                selected.m_uSetlistID = u32(option->act->m_iStartTrack);
                PostEvent("EVENT_FE_SETLIST_SELECTED", &selected);
            }
        }
    }
    // Reached on every path, with the input unchanged, so the base still handles the select that
    // was announced by the event above.
    CMenu::HandleInput(input, player, touch);
}

// ---- the set list ----

CFestivalSetlistMenu::CFestivalSetlistMenu() { Subscribe(true); }

CFestivalSetlistMenu::~CFestivalSetlistMenu() {
    Subscribe(false);
    // Their answers would reach a menu that is gone.
    CloseQueued(m_uDifficultyDialogId);
    CloseQueued(m_uOfflineDialogId);
}

// The flag makes repeated calls harmless. If the event manager is not initialised when the
// constructor runs, the flag stays false, and the destructor's Subscribe(false) then finds nothing
// to undo. The delegates are rebuilt from the same object and methods each time, so the ones
// removed match the ones added.
void CFestivalSetlistMenu::Subscribe(bool on) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || on == m_bSubscribed) return;
    const EventDelegate connected(this, &CFestivalSetlistMenu::OnGuitarConnected);
    const EventDelegate disconnected(this, &CFestivalSetlistMenu::OnGuitarDisconnected);
    const EventDelegate microphone(this, &CFestivalSetlistMenu::OnMicrophoneInfo);
    if (on) {
        events.Subscribe(kPairedConnected, connected);
        events.Subscribe(kPairedDisconnected, disconnected);
        events.Subscribe(kMicrophoneInfo, microphone);
    } else {
        events.Unsubscribe(kPairedConnected, connected);
        events.Unsubscribe(kPairedDisconnected, disconnected);
        events.Unsubscribe(kMicrophoneInfo, microphone);
    }
    m_bSubscribed = on;
}

// Keeps the latest microphone state in m_MicrophoneData; KeepPlayablePlayers asks it whether a
// vocalist may play.
void CFestivalSetlistMenu::OnMicrophoneInfo(u32 context, u32 kind, u32 reserved, uptr value) {
    m_MicrophoneData.Receive(context, kind, reserved, value);
}

// Goes from menu stack to input port to player, since the port is what ties the two together. Null
// without players, without an owner or for an invalid menu player, so callers must test it.
CPlayer* CFestivalSetlistMenu::StackPlayer(i32 player) const {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !owner || !IsMenuPlayer(player)) return nullptr;
    return players->FindPlayerByInputPort(owner->GetStack(player).port);
}

void CFestivalSetlistMenu::CallMember(const char* function, const Value* args, u32 count) const {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) flash->GetMemberObject().Invoke(function, nullptr, args, count);
}

// Without a player the old text stays. A long translation is cut to fit the buffer, at 127
// characters and the terminator.
void CFestivalSetlistMenu::SetDifficultyText(const CPlayer* player) {
    CMenuOption* option = FindOption("Difficulty");
    if (!option || !player) return;
    char text[128];
    std::snprintf(text, sizeof text, "%s: %s", CFrontEndController::Translate("STR_DIFFICULTY"),
                  CFrontEndController::Translate(PlayerSetupMenus::DifficultyName(player->GetMenuDifficulty())));
    option->text.Assign(text);
}

// Lefty flip can be chosen only while a Bluetooth guitar is attached; otherwise the option shows
// as locked.
void CFestivalSetlistMenu::RefreshLeftyFlipFlags() { SetAvailable(FindOption("LeftyFlip"), GameHost::IsAnyBLEGuitarAttached()); }

void CFestivalSetlistMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    RefreshLeftyFlipFlags();
    SetDifficultyText(PlayerAt(0));
    // Calls the base version by name. This class's own UpdateOptions would rebuild the song list,
    // header and stage on each update, while here just the option flags and the difficulty text
    // can have changed.
    CMenu::UpdateOptions(player);
    CallMember("updateLeftyStatus");
}

// The full refresh: option texts first, then the three data panels, then the base update. Use it
// when the act's data must be sent again; Update covers the cheaper per-frame part.
void CFestivalSetlistMenu::UpdateOptions(i32 player) {
    const CPlayer* bound = StackPlayer(player);
    if (CMenuOption* lefty = FindOption("LeftyFlip")) {
        const CGameData* data = CGameData::Get();
        lefty->text.Assign(data && data->IsLeftyFlip(0) ? "STR_LEFTYFLIP_DISABLE" : "STR_LEFTYFLIP_ENABLE");
        RefreshLeftyFlipFlags();
    }
    SetDifficultyText(bound);
    BuildSetListData(player);
    BuildHeaderData(player);
    BuildStageData(player);
    CMenu::UpdateOptions(player);
    CallMember("updateLeftyStatus");
}

// Sends nothing without a selected act or render data. A missing festival or stage does not stop
// it: the songs are still sent, with a null stage.
void CFestivalSetlistMenu::BuildSetListData(i32 /*player*/) {
    const CAct* act = SelectedAct();
    CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!act || !flash) return;
    const CFestival* festival = CurrentFestival();
    const CFestivalStage* stage = festival ? FestivalMenus::StageOfAct(*festival, *act) : nullptr;
    const Value data = FestivalMenus::MakeSetListData(flash, *act, stage);
    if (flash->IsMemberValid()) flash->GetMemberObject().Invoke("buildSetList", nullptr, &data, 1);
}

// Waits for a selected act although the header's content comes from the festival alone.
void CFestivalSetlistMenu::BuildHeaderData(i32 /*player*/) {
    const CFestival* festival = CurrentFestival();
    CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!SelectedAct() || !festival || !flash) return;
    const Value data = FestivalMenus::MakeHeaderData(flash, *festival);
    if (flash->IsMemberValid()) flash->GetMemberObject().Invoke("buildHeader", nullptr, &data, 1);
}

// Unlike the song list, this panel needs the stage itself, so an act whose stage index is out of
// range sends no stage data.
void CFestivalSetlistMenu::BuildStageData(i32 /*player*/) {
    const CAct* act = SelectedAct();
    const CFestival* festival = CurrentFestival();
    const CFestivalStage* stage = act && festival ? FestivalMenus::StageOfAct(*festival, *act) : nullptr;
    CMenuScaleformData* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    if (!stage || !flash) return;
    const Value data = FestivalMenus::MakeStageData(flash, *stage);
    if (flash->IsMemberValid()) flash->GetMemberObject().Invoke("buildStage", nullptr, &data, 1);
}

// Points the shared front end background at the selected act's picture. Festivals that are not in
// kBackgrounds, or a background element that is missing or of another type, leave the images as
// they are.
void CFestivalSetlistMenu::CreateRenderMember() {
    CMenu::CreateRenderMember();
    const CFestival* festival = CurrentFestival();
    const SFestivalBackground* known = nullptr;
    for (const SFestivalBackground& b : kBackgrounds)
        if (festival && std::strcmp(festival->m_szName.c_str(), b.festival) == 0) known = &b;
    if (!known) return;
    CGameUI* ui = CommonCallbacks::GetGameUI();
    CGameUIElement* element = ui ? ui->FindElement("FrontEnd", "Background") : nullptr;
    // The element was found by name alone, so its type is checked before the static_cast; the
    // backgrounds in the loop get the same check.
    if (!element || !IsKindOf(element->GetTypeInfo(), HashName("CGameUIBackgroundController"))) return;
    auto* controller = static_cast<CGameUIBackgroundController*>(element);
    const HashName wanted(known->imageSet);
    for (CGameUIBackground* background : controller->backgrounds) {
        if (!background || !IsKindOf(background->GetTypeInfo(), HashName("CGameUIBackgroundImageSet")) ||
            HashName(background->name.c_str()) != wanted)
            continue;
        auto* set = static_cast<CGameUIBackgroundImageSet*>(background);
        // The festival guide's picture of the act: the first two are the guide's own.
        const i32 number = FestivalMenus::ActPosition(*festival, SelectedAct()) + 3;
        CFixedString<260> path;
        path.Format("art/ui/images/Backgrounds/%s/%sFestivalGuide%02d.img", known->prefix, known->prefix, number);
        // Both of the first two images get the same path, and the count is checked in case the set
        // holds fewer.
        for (u32 i = 0; i < 2 && i < set->images.Count(); ++i) set->images[i] = path;
        return;
    }
}

void CFestivalSetlistMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Player setup happens once, for the first stack, and before the base class enters the menu.
    // The stack is put on port 0 first, which is also the port by which the first player is looked
    // up below.
    if (player == 0) {
        if (owner) owner->GetStack(0).port = 0;
        if (CGame* game = CFrontEndController::CurrentGame()) game->ReleaseInactiveUserControllers();
        if (CGamePlayers* players = CGamePlayers::Get()) {
            CGamePlayers::SPlayerSetupRecord records[CGamePlayers::kSlots];
            PlayerSetupMenus::GetConcertSetupRecords(records);
            // Mode 1: of the guitarists only the first joins.
            players->AddLocalPlayers(1, records);
            // Touch play has no Beginner.
            CPlayer* first = players->FindPlayerByInputPort(0);
            // Only difficulty 0 is raised, to 1; a higher choice is kept. The same rule applies in
            // OnGuitarDisconnected.
            if (TouchPlay::IsActive() && first && first->GetMenuDifficulty() == 0) first->SetMenuDifficulty(1);
        }
    }
    CMenu::OnEnter(fromMenu, player);
    PostEvent(kBackgroundContext);
}

void CFestivalSetlistMenu::OnExit(CMenu* toMenu, i32 player) {
    // True only when going back to the menu this one was entered from: the players added on entry
    // are then reset. Leaving in any other direction keeps them.
    if (player == 0 && toMenu && toMenu == enteredFrom) {
        if (CGamePlayers* players = CGamePlayers::Get())
            for (i32 slot = 0; slot < i32(CGamePlayers::kSlots); ++slot) players->ResetPlayer(slot);
        if (owner) owner->GetStack(0).port = 0;
    }
    // Done whatever the destination, because an answer given after the exit would act on a menu
    // that is no longer shown.
    CloseQueued(m_uDifficultyDialogId);
    CloseQueued(m_uOfflineDialogId);
    CMenu::OnExit(toMenu, player);
}

// Dispatches on the option's id, so the ids in the menu's data must stay Ready, LeftyFlip and
// Difficulty. An index without an option is ignored.
void CFestivalSetlistMenu::OnOptionSelected(i32 index, i32 player) {
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!option) return;
    if (option->id == HashName("Ready")) {
        // Comes before the online check, so the players are sorted out on both ways to the
        // concert, directly or through the offline warning.
        KeepPlayablePlayers();
        // Without the connection status the game counts as offline.
        IOnlineConnectionLink* link = OnlineConnection::GetLink();
        if (link && link->IsOnline())
            Leave();
        else
            ShowOfflineWarning();
    } else if (option->id == HashName("LeftyFlip")) {
        CPlayer* bound = StackPlayer(player);
        if (!bound) return;
        TogglePlayerHandedness(bound);
        const CGameData* data = CGameData::Get();
        // The player's index, which hides the option index of the same name. It is tested for
        // being negative before the cast, as -1 would become a huge unsigned index.
        const i32 index = bound->GetPlayerIndex();
        const bool active = data && index >= 0 && data->IsLeftyFlipActive(u32(index));
        if (CMenuOption* lefty = FindOption("LeftyFlip"))
            lefty->text.Assign(active ? "STR_LEFTYFLIP_DISABLE" : "STR_LEFTYFLIP_ENABLE");
        UpdateOptions(player);
    } else if (option->id == HashName("Difficulty")) {
        ShowDifficultyDialog(player);
    }
}

// Guitarists play; a vocalist only with a microphone; nobody else.
void CFestivalSetlistMenu::KeepPlayablePlayers() {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    const bool microphone = m_MicrophoneData.IsConnected();
    for (i32 slot = 0; slot < i32(CGamePlayers::kSlots); ++slot) {
        const CPlayer* p = players->GetPlayerChecked(slot);
        if (!p || p->HasRole(kRoleGuitar) || (p->HasRole(kRoleVocals) && microphone)) continue;
        // A reset player would still join the concert: it leaves its slot.
        players->RemovePlayer(slot);
    }
}

void CFestivalSetlistMenu::ShowOfflineWarning() {
    if (!CDialogManager::Exists()) return;
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    r.title.Assign("STR_WARNING");
    r.message.Assign("STR_OFFLINE_PLAYER_SCORE_ONLY_SAVED_LOCALLY");
    r.AddOptionById(DialogOptions::kOk);
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kOk;
    r.player = 0;
    r.port = owner ? owner->GetStack(0).port : 0;
    // The answer arrives later in OnOfflineWarningAnswer, so Ready ends here without leaving the
    // menu.
    r.resultCallback = DialogResultFn(this, &CFestivalSetlistMenu::OnOfflineWarningAnswer);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    // The ticket outlives this local request and lets OnExit or the destructor find the dialog; 0
    // means that none was stored.
    m_uOfflineDialogId = stored ? dialogs.GetTicket(stored) : 0;
}

void CFestivalSetlistMenu::OnOfflineWarningAnswer(CDialogRequest* /*dialog*/, u32 answer) {
    // Cleared before anything else, since Leave may lead to OnExit, which would otherwise look for
    // a dialog that has been answered. Any answer other than OK stays in the menu.
    m_uOfflineDialogId = 0;
    if (answer == DialogOptions::kOk) Leave();
}

// The common way out for an online Ready and for an accepted offline warning, so both start the
// concert with the same fade and mode.
void CFestivalSetlistMenu::Leave() {
    CFrontEndController::FadeOutAndExit(FestivalMenus::kFadeSeconds, 0.0f, i32(ConcertSelectMenus::kConcertModeWord));
}

void CFestivalSetlistMenu::ShowDifficultyDialog(i32 player) {
    if (!CDialogManager::Exists() || !IsMenuPlayer(player)) return;
    const CPlayer* bound = StackPlayer(player);
    // -1 stands for no current difficulty when no player is bound to the stack.
    const i32 current = bound ? bound->GetMenuDifficulty() : -1;
    CDialogRequest r;
    r.panel.Assign("GenericDialog");
    // The choices are fixed here by whether touch play is active at this moment. A guitar that
    // comes or goes can change that, and both guitar handlers close the open dialog.
    PlayerSetupMenus::FillDifficultyRequest(r, current, TouchPlay::IsActive());
    r.player = u32(player);
    // Stored in the request because OnDifficultyAnswer finds the player by this port, not by the
    // stack's port at the time of the answer.
    r.port = owner ? owner->GetStack(player).port : 0;
    r.resultCallback = DialogResultFn(this, &CFestivalSetlistMenu::OnDifficultyAnswer);
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uDifficultyDialogId = stored ? dialogs.GetTicket(stored) : 0;
}

// A cancelled dialog changes nothing but the ticket. For another answer the new difficulty is set
// before UpdateOptions, which reads it back from the player for the option's text.
void CFestivalSetlistMenu::OnDifficultyAnswer(CDialogRequest* dialog, u32 answer) {
    m_uDifficultyDialogId = 0;
    if (!dialog || answer == DialogOptions::kCancel) return;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* bound = players ? players->FindPlayerByInputPort(dialog->port) : nullptr;
    if (!bound) return;
    // An id that names no difficulty is -1, which the player ignores.
    bound->SetMenuDifficulty(PlayerSetupMenus::DifficultyOfAnswer(answer));
    // Reached only when a player was found, so a cancelled or unmatched answer leaves dynamic
    // difficulty as it was.
    DifficultyChangeDialogs::SwitchDynamicDifficultyOff();
    UpdateOptions(i32(dialog->player));
}

// Closes the dialog only if it is the one being shown to some menu player. One that is still
// waiting stays queued and keeps its ticket, so CloseQueued can still remove it on exit.
void CFestivalSetlistMenu::CloseDifficultyDialog() {
    if (!m_uDifficultyDialogId || !CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest* asked = dialogs.FindByTicket(m_uDifficultyDialogId);
    for (i32 p = 0; asked && p < i32(kMenuPlayers); ++p) {
        if (dialogs.GetShownRequest(p) != asked) continue;
        dialogs.CloseDialog(asked);
        m_uDifficultyDialogId = 0;
        return;
    }
}

void CFestivalSetlistMenu::OnGuitarDisconnected(u32, u32, u32, uptr value) {
    // A nonzero value ends the handler before it touches the dialog or the difficulty.
    if (value != 0) return;
    CloseDifficultyDialog();
    // The touch screen takes over, and it has no Beginner.
    if (CPlayer* first = PlayerAt(0); first && first->GetMenuDifficulty() == 0) first->SetMenuDifficulty(1);
}

void CFestivalSetlistMenu::OnGuitarConnected(u32, u32, u32, uptr) { CloseDifficultyDialog(); }

namespace {
// Binds the names used in the menu's data to the members. Left empty, Setlist gives the options an
// invalid transition, and FestivalGuide turns the guide button off.
void DeclareBandSelectFields(FieldList& f) {
    Fields::Text(f, "Setlist", &CFestivalBandSelectMenu::m_szSetlist);
    Fields::Text(f, "FestivalGuide", &CFestivalBandSelectMenu::m_szFestivalGuide);
}
}  // namespace

// The base type given here is what lets type checks by class, such as ObjectAs to
// CQBLiveMenuOption in the band selection, recognise these options.
ENGINE_REGISTER_TYPE(CFestivalBandOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CFestivalBandOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CFestivalBandSelectMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CFestivalBandSelectMenu>,
                     &DeclareBandSelectFields);
ENGINE_REGISTER_TYPE(CFestivalSetlistMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CFestivalSetlistMenu>,
                     &DeclareNoFields);
