/*
 * Runs the concert menus, from the festival list and its acts to track lists, extras and the
 * tutorial's handedness question. They share state through the game (current festival, chosen
 * tracks, solo flag) and the game data (route, onboarding flag), so some menus clear on entry what
 * an earlier choice left. Choices go out as set list or track events; the input handlers that post
 * them do so before the base class sees the select. Paths that start play set the pending game
 * type and create player 0 on guitar, and the tutorial paths then fade the front end out.
 */
#include "ui/frontend/concert_select_menus.h"
#include "ui/frontend/touch_tutorial_menu.h"

#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/object_cast.h"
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
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool AnyGuitarAttached() { return GameHost::IsAnyBLEGuitarAttached(); }


// A null name is sent as an empty string. The start track travels in the payload's m_uSetlistID
// field, so a listener finds it there and not an id of the set list.
void PostSetlist(const char* name, u32 startTrack) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CEventDataSetlistSelected payload;
    payload.m_pszSetlistName = CHeapString(name ? name : "");
    payload.m_uSetlistID = startTrack;
    events.Post(CEventName("EVENT_FE_SETLIST_SELECTED"), SEventArg::Payload(&payload));
}

void PostTrack(const char* name) {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CEventDataTrackSelected payload;
    payload.m_pszTrackName = CHeapString(name ? name : "");
    events.Post(CEventName("EVENT_FE_TRACK_SELECTED"), SEventArg::Payload(&payload));
}

FlashKit::Movie* MovieOf(const CMenuScaleformData* flash) {
    return flash ? CScaleformManager::FindMovie(flash->GetMovieId()) : nullptr;
}

// An empty array of the member's movie; undefined without one.
FlashKit::Value MakeArray(FlashKit::Movie* movie) {
    FlashKit::Value out;
    if (movie) movie->CreateArray(&out);
    return out;
}

void CallMember(CMenuScaleformData* flash, const char* function, const FlashKit::Value& arg) {
    if (flash) flash->GetMemberObject().Invoke(function, nullptr, &arg, 1);
}

// The players for the game's current user: player 0, on guitar.
CPlayer* CreateGamePlayers(CGame* game) {
    CGamePlayers* players = CGamePlayers::Get();
    if (!players || !game) return nullptr;
    // The roles are passed as a bit mask, hence the shift. Null comes back without session players
    // or a game; SetGripFromLeftyFlip accepts that null, so its callers need no test of their own.
    return players->AddPlayer(0, 1u << kRoleGuitar, game->GetPrimaryUserHandle());
}

// Left-handed while player 0's lefty flip is on (never without a guitar).
void SetGripFromLeftyFlip(CPlayer* player) {
    if (!player) return;
    const CGameData* data = CGameData::Get();
    // Grip 1 is left-handed and 0 right-handed, the same coding the handedness menu tests. Missing
    // game data counts as right-handed.
    player->SetGrip(data && data->IsLeftyFlipActive(0) ? 1 : 0);
}

// The tutorial track as the next concert, played as an onboarding game;
// the front end fades to black and is left.
void LeaveForTutorial(CGame* game) {
    if (game) {
        // Clearing first leaves the tutorial as the one selected track, whatever was picked
        // before.
        game->m_aSelectedTrackIds.Clear();
        game->m_aSelectedTrackIds.PushBack(ConcertSelectMenus::kTutorialTrackId);
    }
    // The track is given by the id pushed above; the event goes out with an empty name.
    PostTrack("");
    // The flag stays set after this call; CViredArozazMenu::OnEnter is where it is cleared again.
    if (CGameData* data = CGameData::Get()) data->m_bOnboardingSetlist = true;
    CFrontEndController::FadeOutAndExit(ConcertSelectMenus::kFadeSeconds, ConcertSelectMenus::kTutorialFadeDelay, -1);
}

// The key's text in the game's language (the key itself without one).
std::string TranslateText(CGame* game, const char* key) {
    // A null key skips the translation and ends as an empty string. The result is a copy, so it
    // outlives the game's own buffer.
    const char* text = game && key ? game->Translate(key) : key;
    return text ? text : "";
}

bool IsTrack(const char* name) {
    CTrackListing* listing = TrackListing::Get();
    return name && *name && listing && listing->HasTrack(name);
}

}  // namespace

bool ConcertSelectMenus::IsActUnlocked(const CAct& act) {
    // Either source is enough: the act's own unlocked word or its recorded progress. An act with
    // the word at 0 and progress 1 is unlocked.
    return act.m_uUnlocked != 0 || act.GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER) != 0;
}

// ---- the festival list ----

void CViredArozazMenu::PopulateOptions(i32 player) {
    CMenu::PopulateOptions(player);
    IFestivalManager* festivals = FestivalAccess::Get();
    const u32 count = festivals ? festivals->GetFestivalCount() : 0;
    // Festivals are matched to options by position: option 0 gets festival 0. An option of another
    // type still uses up its index, and options past the festival count are not assigned one here.
    for (u32 i = 0; i < count; ++i)
        if (auto* option = ObjectAs<CQBLiveMenuOption>(GetOption(i))) option->festival = festivals->GetFestival(i);
}

void CViredArozazMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    // Coming back to the list drops the earlier festival, act and onboarding flag, so the next
    // choice does not inherit them.
    if (CGame* game = CFrontEndController::CurrentGame()) game->m_pCurrentFestival = nullptr;
    if (CGameData* data = CGameData::Get()) {
        data->m_pCurrentAct = nullptr;
        data->m_bOnboardingSetlist = false;
    }
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        FlashKit::Movie* movie = MovieOf(flash);
        FlashKit::Value images = MakeArray(movie);
        for (u32 i = 0; i < GetOptionCount(); ++i) {
            const auto* option = ObjectAs<CQBLiveMenuOption>(GetOption(i));
            if (!option || !option->festival) {
                // An undefined entry holds the place of an option without a festival, so array
                // index and option index stay equal. A festival followed by the tutorial gives
                // [[icon, logo], undefined].
                images.PushBack(FlashKit::Value());
                continue;
            }
            FlashKit::Value pair = MakeArray(movie);
            pair.PushBack(FlashKit::Value(option->festival->m_szIcon.c_str()));
            pair.PushBack(FlashKit::Value(option->festival->m_szLogo.c_str()));
            images.PushBack(pair);
        }
        CallMember(flash, "buildImages", images);
    }
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CViredArozazMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    const auto* live = ObjectAs<CQBLiveMenuOption>(option);
    // The intro and act menus read their festival from here. Choosing an option that has none, or
    // an index below 0, sets it to null.
    if (CGame* game = CFrontEndController::CurrentGame()) game->m_pCurrentFestival = live ? live->festival : nullptr;
    if (!option || option->id != HashName("Tutorial")) return;
    // With a guitar attached the tutorial starts at once and no menu transition is queued; without
    // one the player is sent to the touch tutorial menu.
    if (AnyGuitarAttached()) {
        StartGuitarTutorial();
        return;
    }
    // The touch tutorial comes back here when it is done.
    if (owner)
        if (auto* tutorial = ObjectAs<CTouchTutorialMenu>(owner->FindMenu(HashName("TouchTutorialMenu"))))
            tutorial->SetExitTransition("ViredArozaz");
    if (SMenuReference* record = FindTransition(HashName("TouchTutorialMenu"))) {
        // With push cleared, this menu is not kept to go back to, which is why the exit transition
        // set above has to name it.
        record->push = 0;
        if (player >= 0 && u32(player) < kMenuPlayers) SetPendingTransition(player, record->name);
    }
}

void CViredArozazMenu::StartGuitarTutorial() {
    CGame* game = CFrontEndController::CurrentGame();
    TakePendingGameType();
    SetPendingGameType(0);
    if (CGameData* data = CGameData::Get()) data->m_uRouteWord = 0;
    CreateGamePlayers(game);
    // The exit kind and the player are set up before LeaveForTutorial, since that call begins the
    // fade and exit.
    if (CFrontEndController* c = CFrontEndController::Find()) c->SetExitKind(ConcertSelectMenus::kConcertModeWord);
    LeaveForTutorial(game);
}

void CViredArozazMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    // Indexes 0 and 1 share one event and 2 and 3 the other; a highlight on index 4 posts nothing.
    if (index == 2 || index == 3)
        PostEvent("EVENT_UI_QBL_ROLLOVER_MED");
    else if (index == 0 || index == 1)
        PostEvent("EVENT_UI_QBL_ROLLOVER_LARGE");
}

// The empty override means CMenu::Update does not run when this menu is updated.
void CViredArozazMenu::Update(f32, i32) {}

// ---- the festival's intro ----

void CFestivalIntroMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    // Restarts the input window on each entry, so that input is refused until Update has run
    // twice.
    m_uWindow = kEntered;
}

// Moves the input window on by one state per call. After OnEnter, the first call gives kWaiting,
// the second kOpen and the third kIdle, so input is accepted only between the second and third
// calls. If HandleInput took one in that gap, the state is kTaken instead and the stored input is
// acted on here.
void CFestivalIntroMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    switch (m_uWindow) {
        case kEntered:
            m_uWindow = kWaiting;
            return;
        case kWaiting:
            m_uWindow = kOpen;
            return;
        case kOpen:
            m_uWindow = kIdle;
            return;
        case kTaken:
            break;
        default:
            return;
    }
    const i32 taken = m_iTakenPlayer;
    // Back skips the transition to the acts and goes straight to the base handler below. The range
    // test protects the per-player transition call from a bad player number.
    if (m_uTakenCode != SMenuInput::kBack && taken >= 0 && u32(taken) < kMenuPlayers) {
        // GetRedirectTransition may have set push to 1 on this same record, so it is put back
        // before use.
        if (SMenuReference* first = GetFirstTransition()) first->push = 0;
        if (SMenuReference* record = FindTransition(HashName("FestivalMenu"))) {
            // The intro is not gone back to from the acts.
            record->push = 0;
            SetPendingTransition(taken, record->name);
        }
    }
    SMenuInput input;
    input.code = m_uTakenCode;
    // This is where the base class finally gets the input HandleInput held back. It is replayed as
    // a non-touch input, since the touch flag was not stored.
    CMenu::HandleInput(&input, taken, false);
    m_uTakenCode = 0;
    m_iTakenPlayer = 0;
}

void CFestivalIntroMenu::HandleInput(SMenuInput* input, i32 player, bool) {
    if (!input) return;
    if (m_uWindow != kOpen) {
        // Input outside the window is blanked, so whoever reads it after this call finds nothing
        // to act on.
        input->code = SMenuInput::kNone;
        return;
    }
    // Only the code and player are kept, and the base class is not called yet. The next Update
    // does the work, and moving to kTaken refuses further input until then.
    m_uTakenCode = input->code;
    m_iTakenPlayer = player;
    m_uWindow = kTaken;
}

SMenuReference CFestivalIntroMenu::GetRedirectTransition() {
    CGame* game = CFrontEndController::CurrentGame();
    const CFestival* festival = game ? game->m_pCurrentFestival : nullptr;
    const CGameData* data = CGameData::Get();
    const bool videos = data && data->AreVideosEnabled();
    // An empty reference leaves the intro in place: it is returned for a festival whose intro is
    // unseen while videos are enabled. CFestivalMenu::OnEnter marks it seen, so a second visit
    // gets the first transition instead, as does a visit with videos off or no festival.
    if (festival && !festival->m_bIntroSeen && videos) return SMenuReference{};
    SMenuReference* first = GetFirstTransition();
    if (!first) return SMenuReference{};
    first->push = 1;
    return *first;
}

// ---- the festival's acts ----

void CFestivalMenu::PopulateOptions(i32 player) {
    // The acts are added by hand below, so without this a second call would list them twice.
    ClearOptions();
    CMenu::PopulateOptions(player);
    CGame* game = CFrontEndController::CurrentGame();
    CFestival* festival = game ? game->m_pCurrentFestival : nullptr;
    if (!festival) {
        title.Assign("");
        return;
    }
    title.Assign(festival->m_szName.c_str());
    IFestivalManager* festivals = FestivalAccess::Get();
    // The count and the acts must come from the same source: the manager when there is one, else
    // the festival's own list. Mixing them could index past the shorter one.
    const u32 count = festivals ? festivals->GetActCount(festival) : festival->m_aActs.Count();
    for (u32 i = 0; i < count; ++i) {
        CAct* act = festivals ? festivals->GetAct(festival, i) : festival->m_aActs[i];
        if (!act) continue;
        auto* option = new CQBLiveMenuOption();
        option->flags = CMenuOption::kVisible | CMenuOption::kAvailable;
        // A locked act is still listed as visible and available; the extra flag marks it, and
        // OnEnter passes that on to the movie.
        if (!ConcertSelectMenus::IsActUnlocked(*act)) option->flags |= CMenuOption::kLocked;
        // The band name serves as id, text and custom data. The set list name is not copied: it is
        // read through the act pointer when the movie is filled or a selection is posted.
        option->id = HashName(act->m_szBand.c_str());
        option->text.Assign(act->m_szBand.c_str());
        option->SetCustomData(act->m_szBand.c_str(), false);
        option->act = act;
        option->festival = festival;
        option->transition.name = HashName(kActTransition);
        AddOption(option);
    }
}

void CFestivalMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CGame* game = CFrontEndController::CurrentGame();
    // Reaching the acts is what counts as having seen the intro, including when it was skipped by
    // the redirect.
    if (CFestival* festival = game ? game->m_pCurrentFestival : nullptr) festival->m_bIntroSeen = true;
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        FlashKit::Movie* movie = MovieOf(flash);
        FlashKit::Value tracks = MakeArray(movie);
        for (u32 i = 0; i < GetOptionCount(); ++i) {
            const CMenuOption* option = GetOption(i);
            const auto* live = ObjectAs<CQBLiveMenuOption>(option);
            FlashKit::Value row = MakeArray(movie);
            // Rows are positional: set list, text, locked. An option without an act still sends a
            // row, with an empty set list, so row and option numbers agree.
            row.PushBack(FlashKit::Value(live && live->act ? live->act->m_szSetlist.c_str() : ""));
            row.PushBack(FlashKit::Value(option->text.c_str()));
            row.PushBack(FlashKit::Value(option->HasFlag(CMenuOption::kLocked)));
            tracks.PushBack(row);
        }
        CallMember(flash, "buildTracks", tracks);
    }
    CMenu::OnEnter(fromMenu, player);
}

void CFestivalMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect) {
        // The highlight of player 0 decides, whichever player sent the select. An option without
        // an act posts nothing and is left to the base class.
        const auto* option = ObjectAs<CQBLiveMenuOption>(GetOption(GetHighlight(0)));
        if (option && option->act) PostSetlist(option->act->m_szSetlist.c_str(), u32(option->act->m_iStartTrack));
    }
    CMenu::HandleInput(input, player, touch);
}

// ---- the showcase ----

void CShowcaseMenu::UpdateOptions(i32 player) {
    // The flag is raised again on every update, before the base class works through the options.
    if (CMenuOption* option = FindOption("QBTV Meta Game")) option->flags |= CMenuOption::kAvailable;
    CMenu::UpdateOptions(player);
}

void CShowcaseMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    // Choosing PilotShoot turns this on; entering the menu again turns it off, so it does not
    // carry over to another choice.
    if (CGameData* data = CGameData::Get()) data->GetFrontEndRoute().m_uDynamicMusic = 0;
}

void CShowcaseMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    CGame* game = CFrontEndController::CurrentGame();
    // The players and the route's sub-word are reset for whatever was selected, even an option
    // that matches neither branch below.
    if (CGamePlayers* players = CGamePlayers::Get()) players->ResetAllPlayers();
    CGameData* route = CGameData::Get();
    if (route) route->GetFrontEndRoute().m_uRouteSub = 0;
    TakePendingGameType();
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!option) return;
    if (option->id == HashName("PilotShoot")) {
        // This option sets up its concert right here: game type, route flags, the set list event
        // and player 0 with its grip.
        SetPendingGameType(0);
        if (route) {
            route->m_uRouteWord = 0;
            route->GetFrontEndRoute().m_uDirectSetlist = 1;
            route->GetFrontEndRoute().m_uDynamicMusic = 1;
        }
        PostSetlist(kDynamicMusicSetlist, 0);
        SetGripFromLeftyFlip(CreateGamePlayers(game));
    } else if (option->id == HashName("Solo")) {
        // An earlier PilotShoot choice may have left this at 1.
        if (route) route->GetFrontEndRoute().m_uDirectSetlist = 0;
    }
}

// ---- tracks and set lists by name ----

void CTrackSelectMenu::OnEnter(CMenu* fromMenu, i32 player) {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this)) {
        FlashKit::Movie* movie = MovieOf(flash);
        FlashKit::Value tracks = MakeArray(movie);
        CTrackListing* listing = TrackListing::Get();
        for (u32 i = 0; i < GetOptionCount(); ++i) {
            const CMenuOption* option = GetOption(i);
            const char* name = option->GetCustomData();
            // Options that are not known tracks are left out, so there can be fewer rows than
            // options: a track, a set list and Back give one row. Passing IsTrack also proves the
            // listing is not null, which the next line relies on.
            if (option->id == HashName("Back") || !IsTrack(name)) continue;
            const STrackRecord* track = listing->FindTrack(name);
            FlashKit::Value row = MakeArray(movie);
            row.PushBack(FlashKit::Value(name));
            row.PushBack(FlashKit::Value(option->text.c_str()));
            row.PushBack(FlashKit::Value(option->HasFlag(CMenuOption::kLocked)));
            row.PushBack(FlashKit::Value::UInt(track ? track->intensity : 0));
            tracks.PushBack(row);
        }
        CallMember(flash, "buildTracks", tracks);
    }
    CMenu::OnEnter(fromMenu, player);
}

// The custom data of player 0's highlighted option decides the event: a name in the track listing
// is posted as a track, any other non-empty name as a set list starting at track 0.
void CTrackSelectMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect) {
        const CMenuOption* option = GetOption(GetHighlight(0));
        const char* name = option ? option->GetCustomData() : nullptr;
        // An option that names nothing selects nothing.
        if (IsTrack(name))
            PostTrack(name);
        else if (name && *name)
            PostSetlist(name, 0);
    }
    CMenu::HandleInput(input, player, touch);
}

// ---- the solo track list ----

void CSoloSelectMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    CGame* game = CFrontEndController::CurrentGame();
    // Backing out withdraws the solo flag that a select here sets.
    if (input && input->code == SMenuInput::kBack && game) game->m_bSoloPlay = false;
    if (input && input->code == SMenuInput::kSelect) {
        // Everything down to the grip is done before the track list's handler runs, because that
        // handler posts the selection. A listener then finds game type, solo flag and player in
        // place.
        SetPendingGameType(0);
        if (game) game->m_bSoloPlay = true;
        if (CGameData* data = CGameData::Get()) data->m_uRouteWord = 0;
        // A solo concert: nobody else stays in a slot.
        if (CGamePlayers* players = CGamePlayers::Get()) players->RemoveAllPlayers();
        SetGripFromLeftyFlip(CreateGamePlayers(game));
    }
    CTrackSelectMenu::HandleInput(input, player, touch);
}

// ---- the extras ----

void CExtrasMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    // Other options get the base handling alone; no player is created for them.
    if (!option || option->id != HashName("PrevDemoContent")) return;
    CGame* game = CFrontEndController::CurrentGame();
    SetPendingGameType(0);
    // The slots are not emptied first.
    SetGripFromLeftyFlip(CreateGamePlayers(game));
    if (game) game->m_bPrevDemoContent = true;
}

// ---- the tutorial's handedness question ----

void CTutorialHandednessMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    if (auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData())) {
        const u32 movie = flash->GetMovieId();
        const FlashKit::Value info[2] = {FlashKit::Value("STR_TUTORIAL_HANDEDNESS_TITLE"),
                                         FlashKit::Value("STR_TUTORIAL_HANDEDNESS_SUBTITLE")};
        // Called by its path from the movie's root, with the movie's id, and not on the member
        // object as the lists do.
        CScaleformManager::Invoke(&movie, "_root.buildBGInfo", info, 2);
    }
    const CGameData* data = CGameData::Get();
    // The value is an option index, so the menu relies on right-handed being option 0 and
    // left-handed option 1.
    SetHighlightedOption(player, data && data->IsLeftyFlipActive(0) ? 1 : 0, false);
}

void CTutorialHandednessMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    CGame* game = CFrontEndController::CurrentGame();
    TakePendingGameType();
    SetPendingGameType(0);
    if (CGameData* data = CGameData::Get()) data->m_uRouteWord = 0;
    // The player has to exist before the choice is applied, as its current grip decides whether to
    // toggle. If none could be made, the tutorial is still started below.
    CPlayer* first = CreateGamePlayers(game);
    if (first) {
        first->SetMenuDifficulty(kTutorialDifficulty);
        // The new player's grip (its saved handedness) is turned to the
        // chosen hand; without a guitar that grip need not match the lefty
        // flip, which then counts as off.
        const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
        // The grip is read once, before either test, and the two ids differ, so at most one toggle
        // happens. A left-handed player choosing RightHanded is toggled; the same player choosing
        // LeftHanded is left alone.
        const bool lefty = first->GetGrip() == 1;
        if (option && option->id == HashName("RightHanded") && lefty) TogglePlayerHandedness(first);
        if (option && option->id == HashName("LeftHanded") && !lefty) TogglePlayerHandedness(first);
    }
    LeaveForTutorial(game);
}

// ---- the concert set lists ----

void CQLSetlistsMenu::OnEnter(CMenu* fromMenu, i32 player) {
    // Announces each newly unlocked act in a dialog of its own, then empties the list so the next
    // entry does not repeat them.
    CMenu::OnEnter(fromMenu, player);
    IFestivalManager* festivals = FestivalAccess::Get();
    if (!festivals) return;
    CGame* game = CFrontEndController::CurrentGame();
    for (u32 i = 0; i < festivals->GetUnlockedActCount(); ++i) {
        const CAct* act = festivals->GetUnlockedAct(i);
        if (!act) continue;
        // Each translation lives only until the next one: the first is kept.
        const std::string unlocked = TranslateText(game, "STR_DLG_ACT_UNLOCKED");
        const std::string setlist = TranslateText(game, act->m_szSetlist.c_str());
        char message[kMaxMessage + 1];
        // Text beyond kMaxMessage characters is cut off; the extra byte in the buffer is for the
        // terminator.
        std::snprintf(message, sizeof message, "%s%s", unlocked.c_str(), setlist.c_str());
        CDialogRequest r;
        r.title.Assign("STR_DLG_TITLE_ACT_UNLOCKED");
        r.message.Assign(message);
        r.panel.Assign("GenericDialog");
        r.AddOptionById(DialogOptions::kOk);
        CDialogManager& dialogs = CDialogManager::Get();
        // When the manager does not take the dialog, the options added above are released here.
        if (!dialogs.ShowDialog(r)) r.ReleaseOptions();
    }
    festivals->ClearUnlockedActs();
}

void CQLSetlistsMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (input && input->code == SMenuInput::kSelect) {
        const CMenuOption* option = GetOption(GetHighlight(0));
        // Without a highlighted option the event is still posted, with an empty set list name.
        PostSetlist(option ? option->GetCustomData() : nullptr, 0);
    }
    CMenu::HandleInput(input, player, touch);
}

ENGINE_REGISTER_TYPE(CViredArozazMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CViredArozazMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CFestivalIntroMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CFestivalIntroMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CFestivalMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CFestivalMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CShowcaseMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CShowcaseMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTrackSelectMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CTrackSelectMenu>, &DeclareNoFields);
// The parent type is the track list, matching the class whose handlers it inherits and calls; the
// other menus here are registered directly under CMenu.
ENGINE_REGISTER_TYPE(CSoloSelectMenu, &CTrackSelectMenu::s_TypeInfo, 0, &MakeInstance<CSoloSelectMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CExtrasMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CExtrasMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CTutorialHandednessMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CTutorialHandednessMenu>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGLSetlistsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CGLSetlistsMenu>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQLSetlistsMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CQLSetlistsMenu>, &DeclareNoFields);
