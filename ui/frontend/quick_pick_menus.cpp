/*
 * Shows a list of up to ten tracks as Flash tiles and lets the player preview, remove, clear or
 * start them. Each option first gets its track, act and festival, then its lock state, and from
 * these it fills the tile's Flash object. The page builds its options from the playlist and keeps
 * a table from option to list position, because the two can differ. Removing and clearing go
 * through dialogs that answer later by callback, so the page remembers the entry and the dialog
 * tickets in between. Any removal must rebuild the options, or the table points at the wrong
 * songs.
 */
#include "ui/frontend/quick_pick_menus.h"

#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/services/festival_access.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/util/game_utils.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/song_preview_timer.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

using FlashKit::Value;

namespace {


// Unlocked by the festival's data or by the player's progress.
bool IsActUnlocked(const CAct& act) {
    return act.m_uUnlocked != 0 || act.GetProgress(CAct::PROGRESS_ACT_UNLOCKED_BY_PLAYER) != 0;
}

}  // namespace

bool SQuickPlaylist::Contains(u32 id) const {
    // Only the first count slots are live; slots past them can still hold ids of removed entries.
    for (u32 i = 0; i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

bool SQuickPlaylist::RemoveAt(u32 position) {
    // Also turns away every position on an empty list, so count can't wrap below zero.
    if (position >= count) return false;
    // Removing position 0 from 7, 8, 9 leaves 8, 9, 9 in the array; the lowered count then hides
    // the last 9.
    for (u32 k = position + 1; k < count; ++k) ids[k - 1] = ids[k];
    --count;
    return true;
}

// Only one copy goes: removing 5 from 5, 7, 5 leaves 7, 5.
bool SQuickPlaylist::RemoveFirst(u32 id) {
    for (u32 i = 0; i < count; ++i)
        if (ids[i] == id) return RemoveAt(i);
    return false;
}

// ---- the track option ----

void CQuickPickMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    // A null or an empty name both select the track tile's class.
    CQBLiveMenuOption::CreateASObject(renderData, className && *className ? className : kTrackDetailClass);
}

namespace {
constexpr const char* kHidden = "????";
constexpr const char* kUnknownImage = "Unknown";
constexpr const char* kHowToUnlockSetlist = "QBLive_Quickplay_HowToUnlockTracks";

// The difficulty of the player of the active user; -1 without one.
i32 LocalDifficulty() {
    CGame* game = CGame::GetInstance();
    CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players || !game->HasPrimaryUser()) return -1;
    const CPlayer* player = players->FindPlayerByUserID(game->GetPrimaryUserHandle());
    return player ? player->GetDifficulty() : -1;
}

// The value at the difficulty, or the highest of the five without one.
u32 BestOf(const SDifficultyTable& table, i32 difficulty) {
    // The lower bound matters: the -1 of LocalDifficulty would turn into a huge index once cast to
    // u32.
    if (difficulty >= 0 && difficulty < 5) return table.Get(u32(difficulty));
    u32 best = 0;
    // With values 100, 0, 250, 0, 0 the result is 250; a table of zeros gives 0.
    for (u32 d = 0; d < 5; ++d) best = std::max(best, table.Get(d));
    return best;
}
}  // namespace

void CQuickPickMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    Value detail;
    if (!GetASObject()->GetMember("m_trackDetail", &detail)) return;
    // These three ids mark an option as a command rather than a song; the tile gets state 1 for
    // them and 0 otherwise.
    const bool command = id == HashName("Playlist") || id == HashName("Play") || id == HashName("ClearPlaylist");
    detail.SetMember("m_uState", Value::UInt(command ? 1 : 0));
    // "Play" gives 1 and "ClearPlaylist" 4; "Playlist" and all songs stay at 0.
    u32 action = id == HashName("Play") ? 1 : 0;
    if (id == HashName("ClearPlaylist")) action = 4;
    detail.SetMember("m_uActionType", Value::UInt(action));
    detail.SetMember("m_uItemType", Value::UInt(m_uItemType));
    const STrackRecord* track = m_pTrack;
    // A command ends here, so none of the song members below are written for it.
    if (!track) return;

    detail.SetMember("m_iTrackId", Value::Int(track->id));
    const i32 difficulty = LocalDifficulty();
    detail.SetMember("m_sSongTitle", Value(m_bHidden ? kHidden : track->trackname.c_str()));
    detail.SetMember("m_sBandName", Value(m_bHidden ? kHidden : track->artist.c_str()));
    // Scores past the Int range show as the highest Int rather than negative.
    const auto asInt = [](u32 v) { return Value::Int(i32(std::min<u32>(v, 0x7fffffffu))); };
    // A best score of 3,000,000,000 is sent as 2,147,483,647.
    detail.SetMember("m_uScore", asInt(BestOf(track->bestScores, difficulty)));
    // Blank because the score may be the best of several difficulties; SetPersonalBest writes a
    // name when one is known.
    detail.SetMember("m_sDifficulty", Value(""));
    detail.SetMember("m_uCrowdRating", asInt(BestOf(track->bestCrowdRatings, difficulty)));
    detail.SetMember("m_bSelectedForPlayList", Value(m_bSelectedForPlaylist));
    detail.SetMember("m_bHidden", Value(m_bHidden));
    detail.SetMember("m_uIntensity", Value::UInt(track->intensity));
    CFixedString<64> locked;
    // Reads the lock flag, so ApplyUnlockState has to run before the fill for the text to match
    // the track's state.
    GetLockedInfo(locked);
    detail.SetMember("m_sSongLockedInfo", Value(locked.c_str()));
    const char* image = m_bHidden ? kUnknownImage : track->name.c_str();
    detail.SetMember("m_sIcon", Value(image));

    Value band;
    if (!detail.GetMember("m_bandDetailData", &band)) return;
    // A track without an act or a festival sends empty strings, which replace whatever an earlier
    // fill put there.
    band.SetMember("m_sBandLogo", Value(m_pAct ? m_pAct->m_szLogo.c_str() : ""));
    band.SetMember("m_sBandImage", Value(image));
    band.SetMember("m_sFestivalLogo", Value(m_pFestival ? m_pFestival->m_szLogo.c_str() : ""));
    band.SetMember("m_sFestivalDetails", Value(m_pFestival ? m_pFestival->m_szLocation.c_str() : ""));
    detail.SetMember("m_bandDetailData", band);
}

// Overwrites the figures that FillASObject took from the track record, so it must come after the
// fill; another fill puts the record's values back.
void CQuickPickMenuOption::SetPersonalBest(u64 score, u32 difficulty, u32 crowdRating) {
    Value detail;
    if (!GetASObject()->GetMember("m_trackDetail", &detail)) return;
    // Sent as a floating-point number because a u64 can exceed the Int range; whole numbers stay
    // exact up to 2^53.
    detail.SetMember("m_uScore", Value(f64(score)));
    detail.SetMember("m_uCrowdRating", Value::UInt(crowdRating));
    // Five difficulties exist, 0 to 4; a larger value clears the name.
    detail.SetMember("m_sDifficulty",
                     Value(difficulty < 5 ? GameUtils::GetDifficultyNameId(i32(difficulty)) : ""));
}

void CQuickPickMenuOption::GetLockedInfo(CFixedString<64>& out) const {
    out.Assign("");
    if (!HasFlag(kLocked) || !m_pTrack) return;
    CGame* game = CGame::GetInstance();
    // Without a game the list is null, which LockedInfoIn answers with an empty text.
    const CLiveSetlist* list = game ? game->FindSetlist(kHowToUnlockSetlist) : nullptr;
    LockedInfoIn(list, m_pTrack->name.c_str(), out);
}

void CQuickPickMenuOption::LockedInfoIn(const CLiveSetlist* list, const char* key, CFixedString<64>& out) {
    out.Assign("");
    if (!list || !key || !*key) return;
    const size_t keyLength = std::min<size_t>(std::strlen(key), 15);
    for (const CLiveSetlist::STrackName& entry : list->GetTrackNames()) {
        // The length is bounded by the array's size, so an entry that fills it without a
        // terminator isn't read past its end.
        const std::string_view text(entry.text, strnlen(entry.text, sizeof entry.text));
        if (text.find(key) == std::string_view::npos) continue;
        // For the key "abcd", the entry "abcd:" has 5 characters, no more than 4 + 1, so the
        // search ends with an empty text; "abcd:hint" goes on to yield "hint".
        if (text.size() <= keyLength + 1) return;
        out.Assign(std::string(text.substr(keyLength + 1)).c_str());
        return;
    }
}

CQuickPickMenuOption* CQuickPickMenuOption::HighlightedOf(const CMenu& menu) {
    auto* option = ObjectAs<CQuickPickMenuOption>(menu.GetOption(menu.GetHighlight(0)));
    // Command options have the right type but no track, so they give null as well.
    return option && option->m_bHasTrack ? option : nullptr;
}

void CQuickPickMenuOption::BindTrack(STrackRecord* track) {
    SetTrack(track);
    const IFestivalManager* festivals = FestivalAccess::Get();
    m_pAct = track && festivals ? festivals->FindActOfTrack(track->name.c_str()) : nullptr;
    // m_pAct can be set only when festivals was non-null, so festivals needs no second test here.
    m_pFestival = m_pAct ? festivals->FindFestivalOfAct(m_pAct) : nullptr;
}

// Needs the act from BindTrack; with no act bound, only the track's own two unlock flags count.
void CQuickPickMenuOption::ApplyUnlockState() {
    if (!m_pTrack) return;
    m_bHidden = false;
    bool unlocked = m_pTrack->unlockedInQBLiveByDefault || m_pTrack->savedUnlocked;
    // The act overrules the track: a song unlocked by default still ends up locked and masked
    // while its act is locked.
    if (m_pAct && !IsActUnlocked(*m_pAct)) {
        m_bHidden = true;
        unlocked = false;
    }
    // Changes the lock bit alone; the visible and available bits set by PopulateOptions stay.
    flags = unlocked ? u8(flags & ~kLocked) : u8(flags | kLocked);
}

// Leaves the act and festival as they are, so a caller that changes the track this way must deal
// with them itself; BindTrack does both.
void CQuickPickMenuOption::SetTrack(STrackRecord* track) {
    m_pTrack = track;
    m_bHasTrack = track != nullptr;
    // An id of 0 doesn't prove that there is no track; m_bHasTrack tells that.
    m_uTrackId = track ? u32(track->id) : 0;
}

// ---- the playlist pages ----

CQuickPlayPlaylistCommonMenu::~CQuickPlayPlaylistCommonMenu() {
    delete m_pPreviewTimer;
    m_pPreviewTimer = nullptr;
}

void CQuickPlayPlaylistCommonMenu::FormatStats(u32 count, CFixedString<64>& out) {
    // Three songs give the translated word followed by "3/10".
    out.Format("%s %d/%d", CFrontEndController::Translate("STR_PLAYLIST"), i32(count), i32(SQuickPlaylist::kMax));
}

void CQuickPlayPlaylistCommonMenu::UpdatePlaylistStats(i32) {
    CFixedString<64> text;
    FormatStats(m_playlist.count, text);
    QuickPickMenus::SendPlaylistStats(*this, m_playlist.count, text.c_str(), nullptr);
}

void CQuickPlayPlaylistCommonMenu::OnEnter(CMenu* fromMenu, i32 player) {
    CMenu::OnEnter(fromMenu, player);
    UpdatePlaylistStats(player);
}

void CQuickPlayPlaylistCommonMenu::Update(f32 dt, i32 player) {
    CMenu::Update(dt, player);
    if (m_pPreviewTimer) m_pPreviewTimer->Update(dt, false);
}

void CQuickPlayPlaylistCommonMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    // A negative index means that nothing is highlighted and is treated like an option without a
    // track.
    const auto* option = index >= 0 ? ObjectAs<CQuickPickMenuOption>(GetOption(u32(index))) : nullptr;
    const STrackRecord* track = option ? option->GetTrack() : nullptr;
    if (!m_pPreviewTimer) return;
    // A song queues its preview; any other row stops one that is waiting or playing.
    if (track)
        m_pPreviewTimer->SetPendingTrack(track->name.c_str(), false, track->previewStartTime);
    else if (m_pPreviewTimer->HasPending() || m_pPreviewTimer->IsPlaying())
        m_pPreviewTimer->Stop();
}

void CQuickPlayPlaylistCommonMenu::OnExit(CMenu* toMenu, i32 player) {
    auto* pick = ObjectAs<CQuickPickMenu>(toMenu);
    // The list is copied only to the quick-pick menu itself and only when it holds songs;
    // otherwise that menu's list and flag stay untouched.
    if (pick && pick->idHash == HashName(kQuickPickMenu) && m_playlist.count) {
        pick->m_playlist = m_playlist;
        // Without this the quick-pick menu would empty the list it was just given when it is
        // entered.
        pick->m_bClearPlaylistOnEntry = false;
    }
    if (m_pPreviewTimer) m_pPreviewTimer->Reset();
    CMenu::OnExit(toMenu, player);
}

CQuickPlayPlaylistMenu::~CQuickPlayPlaylistMenu() {
    // The dialog manager may already be gone when menus are destroyed, so its existence is tested
    // before Get.
    if (!CDialogManager::Exists()) return;
    CDialogManager& dialogs = CDialogManager::Get();
    for (u32 ticket : {m_uSongDialog, m_uClearDialog}) {
        // Looked up by ticket rather than by a kept pointer, since the dialog may have been
        // answered and closed long ago.
        CDialogRequest* stored = ticket ? dialogs.FindByTicket(ticket) : nullptr;
        if (!stored) continue;
        // The callback is bound to this menu, so it is dropped before closing; otherwise closing
        // could call into an object being destroyed.
        stored->resultCallback.Reset();
        dialogs.CloseDialog(stored);
    }
}

void CQuickPlayPlaylistMenu::PopulateOptions(i32 player) {
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        CMenuOption* o = GetOption(i);
        o->flags = u8(o->flags & ~CMenuOption::kVisible);
        if (auto* q = ObjectAs<CQuickPickMenuOption>(o)) {
            q->m_pAct = nullptr;
            q->m_pFestival = nullptr;
            q->SetTrack(nullptr);
        }
    }
    ClearOptions();
    auto* flash = ObjectAs<CMenuScaleformData>(GetRenderData());
    auto* clear = new CQuickPickMenuOption();
    clear->id = HashName(kClearOptionId);
    clear->flags = CMenuOption::kVisible | CMenuOption::kAvailable;
    clear->CreateASObject(flash, nullptr);
    AddOption(clear);
    // Option 0 is the clear command and stands for no list entry.
    m_aOptionEntry[0] = -1;

    CTrackListing* listing = TrackListing::Get();
    for (u32 i = 0; i < m_playlist.count && listing; ++i) {
        STrackRecord* track = listing->FindTrackById(i32(m_playlist.ids[i]));
        // The id stays in the playlist but gets no tile, so from here on option numbers and list
        // positions drift apart.
        if (!track) continue;
        auto* song = new CQuickPickMenuOption();
        song->flags = CMenuOption::kVisible | CMenuOption::kAvailable;
        song->CreateASObject(flash, CQuickPickMenuOption::kTrackDetailClass);
        // Written before AddOption, while the option count still equals the index this song will
        // get. If the second of three ids is unknown, option 1 maps to entry 0 and option 2 to
        // entry 2.
        m_aOptionEntry[GetOptionCount()] = i32(i);
        AddOption(song);
        // The track and act must be bound before UpdateOptions below, which works out the lock
        // state from them.
        song->BindTrack(track);
    }
    UpdateOptions(player);
    CMenu::PopulateOptions(player);
}

void CQuickPlayPlaylistMenu::UpdateOptions(i32 player) {
    for (u32 i = 0; i < GetOptionCount(); ++i) {
        auto* o = ObjectAs<CQuickPickMenuOption>(GetOption(i));
        if (!o) continue;
        o->m_bHidden = false;
        o->m_uItemType = kTrackItemType;
        const STrackRecord* track = o->GetTrack();
        if (!track) continue;
        o->ApplyUnlockState();
        o->m_bSelectedForPlaylist = m_playlist.Contains(u32(track->id));
    }
    CMenu::UpdateOptions(player);
    RefreshHighlight(0, false);
}

void CQuickPlayPlaylistMenu::OnOptionSelected(i32 index, i32 player) {
    CMenu::OnOptionSelected(index, player);
    const CMenuOption* option = index >= 0 ? GetOption(u32(index)) : nullptr;
    if (!option) return;
    if (option->id == HashName(kPlaylistOptionId)) {
        StartPlaylist();
    } else if (option->id == HashName(kClearOptionId)) {
        CDialogRequest r;
        r.panel.Assign("GenericDialog");
        r.title.Assign("STR_CLEAR_PLAYLIST");
        r.message.Assign("STR_CONFIRM_CLEAR_PLAYLIST");
        r.AddOptionById(kConfirmOption);
        r.AddOptionById(kDeclineOption);
        // The request's player is unsigned, so a negative player becomes 0.
        r.player = u32(player < 0 ? 0 : player);
        r.port = owner && IsMenuPlayer(player) ? owner->GetStack(player).port : 0;
        r.resultCallback = DialogResultFn(this, &CQuickPlayPlaylistMenu::OnConfirmClear);
        CDialogManager& dialogs = CDialogManager::Get();
        CDialogRequest* stored = dialogs.ShowDialog(r);
        // Kept so that the destructor can find and close the dialog; 0 means none was shown.
        m_uClearDialog = stored ? dialogs.GetTicket(stored) : 0;
    } else {
        const i32 shown = ShowSongDialog(0, i32(GetHighlight(0)));
        if (shown && m_pPreviewTimer) m_pPreviewTimer->OnPreviewDialogShown(u32(shown));
    }
}

void CQuickPlayPlaylistMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    // Starting bypasses both the access check below and the base menu's input handling.
    if (input && input->code == kStartCode) {
        StartPlaylist();
        return;
    }
    if (CFrontEndController* c = CFrontEndController::Find()) c->RestartChannelAccessCheck();
    CMenu::HandleInput(input, player, touch);
}

void CQuickPlayPlaylistMenu::StartPlaylist() {
    if (m_playlist.count == 0) return;
    if (CGame* game = CFrontEndController::CurrentGame()) {
        // Replaces the selection of an earlier start; the ids then go in by list order, repeated
        // songs included.
        game->m_aSelectedTrackIds.Clear();
        for (u32 i = 0; i < m_playlist.count; ++i) game->m_aSelectedTrackIds.PushBack(i32(m_playlist.ids[i]));
    }
    CFrontEndController::FadeOutAndExit(kFadeSeconds, 0.0f, i32(kConcertMode));
}

u32 CQuickPlayPlaylistMenu::ShowSongDialog(i32 player, i32 optionIndex) {
    const auto* option = optionIndex >= 0 ? ObjectAs<CQuickPickMenuOption>(GetOption(u32(optionIndex))) : nullptr;
    const STrackRecord* track = option ? option->GetTrack() : nullptr;
    if (!track) return 0;
    CDialogRequest r;
    r.panel.Assign("SongDialog");
    r.title.Assign(track->trackname.c_str());
    r.message.Assign(track->artist.c_str());
    r.image.Format("img://art/ui/images/Covers/%s.img", track->name.c_str());
    r.AddOptionById(kRemoveOption);
    if (CDialogOption* o = r.FindOptionById(kRemoveOption)) o->text.Assign("STR_REMOVE_FROM_PLAYLIST");
    r.record = track;
    r.player = u32(IsMenuPlayer(player) ? player : 0);
    r.port = owner ? owner->GetStack(i32(r.player)).port : 0;
    r.resultCallback = DialogResultFn(this, &CQuickPlayPlaylistMenu::OnConfirmRemove);
    // The entry the option was made from: options are not made for songs
    // the track listing lacks, so the option's place alone can name another.
    m_iDialogEntry = u32(optionIndex) <= SQuickPlaylist::kMax ? m_aOptionEntry[optionIndex] : -1;
    CDialogManager& dialogs = CDialogManager::Get();
    // The entry to remove is already stored by now, so the callback finds it however soon the
    // answer comes.
    CDialogRequest* stored = dialogs.ShowDialog(r);
    m_uSongDialog = stored ? dialogs.GetTicket(stored) : 0;
    return m_uSongDialog;
}

void CQuickPlayPlaylistMenu::OnConfirmRemove(CDialogRequest* request, u32 chosen) {
    if (chosen != kRemoveOption) return;
    const i32 entry = m_iDialogEntry;
    // Forgotten before the removal, so a repeated answer finds -1 and can't take out a second
    // song.
    m_iDialogEntry = -1;
    const i32 player = request && IsMenuPlayer(i32(request->player)) ? i32(request->player) : 0;
    if (entry < 0) return;
    RemoveEntry(u32(entry), player);
}

void CQuickPlayPlaylistMenu::OnConfirmClear(CDialogRequest*, u32 chosen) {
    if (chosen == kConfirmOption) ClearPlaylist();
}

void CQuickPlayPlaylistMenu::RemoveEntry(u32 position, i32 player) {
    if (!m_playlist.RemoveAt(position)) return;
    if (m_playlist.count == 0) {
        // An empty list leaves the page instead of rebuilding it with nothing but the clear
        // command.
        if (owner) owner->Back(player);
        return;
    }
    // Later entries have moved up by one, so the tiles and the option table are made anew.
    PopulateOptions(player);
    UpdatePlaylistStats(player);
}

void CQuickPlayPlaylistMenu::RemoveHighlightedTrack() {
    CQuickPickMenuOption* option = CQuickPickMenuOption::HighlightedOf(*this);
    if (!option) return;
    for (u32 i = 0; i < m_playlist.count; ++i)
        if (m_playlist.ids[i] == option->m_uTrackId) {
            RemoveEntry(i, 0);
            // RemoveEntry has rebuilt the options or left the page, so option must not be touched
            // after it.
            return;
        }
}

void CQuickPlayPlaylistMenu::ClearPlaylist() {
    // Stops a second call from going back one menu too many.
    if (m_playlist.count == 0) return;
    // The ids themselves stay in the array; a count of 0 is what makes the list empty.
    m_playlist.count = 0;
    UpdateOptions(0);
    UpdatePlaylistStats(0);
    if (owner) owner->Back(0);
}

namespace {
void DeclareCommonFields(FieldList& f) {
    // The menu's methods never create the timer, only use and delete it, which is why each of them
    // first checks for null.
    Fields::Object(f, "Song Preview Timer", &CQuickPlayPlaylistCommonMenu::m_pPreviewTimer);
}
}  // namespace

ENGINE_REGISTER_TYPE(CQuickPickMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CQuickPickMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CQuickPlayPlaylistCommonMenu, &CMenu::s_TypeInfo, 0,
                     &MakeInstance<CQuickPlayPlaylistCommonMenu>, &DeclareCommonFields);
ENGINE_REGISTER_TYPE(CQuickPlayPlaylistMenu, &CQuickPlayPlaylistCommonMenu::s_TypeInfo, 0,
                     &MakeInstance<CQuickPlayPlaylistMenu>, &DeclareNoFields);
