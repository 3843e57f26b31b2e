/*
 * Shows the current festival's guide as pages in a Flash movie and lets the player open images,
 * videos and credits from them. OnEnter builds the pages and records an item count for each; the
 * highlighted option is the page number. HandleInput works on two levels, first choosing a page
 * and then an item on it, and SelectPageItem and CloseItemContent open and close the item. A video
 * also runs through a fade sequence that SelectPageItem starts and Update carries on, with
 * m_nVideoFadeState, m_bVideoShown and m_bItemShown shared between them.
 */
#include "ui/frontend/festival_guide_menu.h"

#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/event/post_event.h"
#include "core/type/object_cast.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/payload/track_payloads.h"
#include "game/services/game_data.h"
#include "render/fade/screen_fade.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/concert_select_menus.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/menus/menu_system.h"
#include "video/media_player.h"

#include <cstring>

ENGINE_REGISTER_TYPE(CFestivalGuideMenu, &CMenu::s_TypeInfo, 0, &MakeInstance<CFestivalGuideMenu>, &DeclareNoFields);

namespace {

// These names go to CreateObject as they stand, so they have to match the classes in the movie.
// Band and item options are pushed into a vector of MenuOption, which in ActionScript takes that
// class and its subclasses.
constexpr const char* kHeaderClass = "tdg.frontend.menus.data.HeaderData";
constexpr const char* kCoverClass = "tdg.frontend.menus.data.FGCoverPageData";
constexpr const char* kStageClass = "tdg.frontend.menus.data.StageData";
constexpr const char* kStageVector = "Vector.<tdg.frontend.menus.data.StageData>";
constexpr const char* kBandOptionClass = "tdg.frontend.menus.data.BandOption";
constexpr const char* kOptionVector = "Vector.<tdg.ui.menusystem.MenuOption>";
constexpr const char* kPageClass = "tdg.frontend.menus.data.FGPageData";
constexpr const char* kPageVector = "Vector.<tdg.frontend.menus.data.FGPageData>";
constexpr const char* kItemOptionClass = "tdg.frontend.menus.data.FGItemOption";
constexpr const char* kItemContentClass = "tdg.frontend.menus.data.FGItemContentData";

// The numbers are sent to the movie as m_uTemplate, so a change here needs the same change there.
enum ETemplate : u32 { kCoverTemplate = 0, kOverviewTemplate = 1, kEvenActTemplate = 2, kOddActTemplate = 3, kBTSTemplate = 4 };

const f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

const CFestival* CurrentFestival() {
    const CGame* game = CFrontEndController::CurrentGame();
    return game ? game->m_pCurrentFestival : nullptr;
}

bool CreditsShown() {
    const CGameData* data = CGameData::Get();
    return data && data->IsCreditsPlaying();
}

// An object of the named class in the member's movie; undefined without one.
FlashKit::Value MakeObject(const CMenuScaleformData* flash, const char* className) {
    FlashKit::Value out;
    if (!flash) return out;
    const u32 id = flash->GetMovieId();
    CScaleformManager::CreateObject(&id, &out, className);
    return out;
}

// A null arg calls the function without arguments. Without a live movie the call does nothing.
void Call(const CMenu& menu, const char* function, const FlashKit::Value* arg) {
    if (CMenuScaleformData* flash = CMenuScaleformData::LiveOf(&menu)) flash->GetMemberObject().Invoke(function, nullptr, arg, arg ? 1 : 0);
}

void CallIndex(const CMenu& menu, const char* function, u32 index) {
    const FlashKit::Value arg = FlashKit::Value::UInt(index);
    Call(menu, function, &arg);
}

void SetText(const FlashKit::Value& object, const char* member, const char* text) {
    object.SetMember(member, FlashKit::Value(text ? text : ""));
}

void SetUInt(const FlashKit::Value& object, const char* member, u32 value) {
    object.SetMember(member, FlashKit::Value::UInt(value));
}

void SetBool(const FlashKit::Value& object, const char* member, bool value) {
    object.SetMember(member, FlashKit::Value(value));
}

enum EPageKind { kOverviewItems, kActItems, kBTSItems };

// An item unlocked by default needs no entry in the festival's records. For the others the page
// kind chooses which record is asked, by content name; act items take the default branch.
bool IsItemUnlocked(const CFestival& festival, const CFestivalGuideContentItem& item, EPageKind kind) {
    if (item.m_bUnlockedByDefault) return true;
    const char* name = item.m_szContentName.c_str();
    switch (kind) {
        case kOverviewItems:
            return festival.IsOverviewUnlocked(name);
        case kBTSItems:
            return festival.IsBehindTheScenesUnlocked(name);
        default:
            return festival.IsBandContentUnlocked(name);
    }
}

// One page of items in the list's order; the count of its items.
template <u32 N>
u32 AppendItemPage(const CMenuScaleformData* flash, const FlashKit::Value& pages, const CFestival& festival,
                   const CFixedArray<CFestivalGuideContentItem*, N>& items, EPageKind kind, u32 layout,
                   const char* logo, const char* text, const char* title) {
    // Without a movie the objects are skipped but the count is still returned, so that the
    // caller's list keeps one entry per page.
    if (flash) {
        const FlashKit::Value page = MakeObject(flash, kPageClass);
        const FlashKit::Value options = MakeObject(flash, kOptionVector);
        for (u32 i = 0; i < items.Count(); ++i) {
            const CFestivalGuideContentItem* item = items[i];
            if (!item) continue;
            const FlashKit::Value option = MakeObject(flash, kItemOptionClass);
            const FlashKit::Value content = MakeObject(flash, kItemContentClass);
            SetText(content, "m_imageID", item->m_szContent.c_str());
            SetText(content, "m_name", item->m_szDescriptionLeft1.c_str());
            SetText(content, "m_instrument", item->m_szDescriptionLeft2.c_str());
            SetText(content, "m_age", item->m_szDescriptionRight1.c_str());
            SetText(content, "m_location", item->m_szDescriptionRight2.c_str());
            SetText(content, "m_descr", item->m_szDescriptionMainText.c_str());
            SetText(option, "m_sImage", item->m_szThumbnail.c_str());
            option.SetMember("m_content", content);
            SetText(option, "m_sContentType", item->m_szType.c_str());
            SetText(option, "m_sImageLabel", item->m_szUnlockedText.c_str());
            SetText(option, "m_sLockedText", item->m_szLockedText.c_str());
            // The lock shown is the one at the time the pages are built. SelectPageItem asks
            // again, so an item unlocked since then opens even though the page still draws it
            // locked.
            SetBool(option, "m_bLocked", !IsItemUnlocked(festival, *item, kind));
            options.PushBack(option);
        }
        page.SetMember("m_aOptions", options);
        SetUInt(page, "m_uTemplate", layout);
        SetText(page, "m_sLogo", logo);
        SetText(page, "m_sText", text);
        // Act pages pass a null title and leave this member unset.
        if (title) SetText(page, "m_sTitle", title);
        pages.PushBack(page);
    }
    return items.Count();
}

}  // namespace

CFestivalGuideMenu::~CFestivalGuideMenu() { m_aPageItemCounts.Release(); }

// ---- pages ----

void CFestivalGuideMenu::BuildPages() {
    // Cleared before the festival is looked up, so without one PageItemCount gives 0 for any page.
    m_aPageItemCounts.Clear();
    const CFestival* festival = CurrentFestival();
    if (!festival) return;
    const CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (flash) {
        const FlashKit::Value header = MakeObject(flash, kHeaderClass);
        SetText(header, "m_sText", festival->m_szLocation.c_str());
        SetText(header, "m_sLogo", festival->m_szLogo.c_str());
        SetText(header, "m_sIcon", festival->m_szIcon.c_str());
        Call(*this, "buildHeader", &header);
    }
    // Without a live movie this is an undefined value. The builders still run, because each also
    // records its item counts.
    const FlashKit::Value pages = MakeObject(flash, kPageVector);
    // The order fixes the page numbers that SelectPageItem relies on: 0 the cover, 1 the overview,
    // then one page per act, and behind the scenes last. With 3 acts the act pages are 2 to 4 and
    // the last page is 5.
    BuildCoverPage(*festival, pages);
    BuildOverviewPage(*festival, pages);
    BuildBandPages(*festival, pages);
    BuildBehindTheScenesPage(*festival, pages);
    if (flash) Call(*this, "buildPages", &pages);
}

void CFestivalGuideMenu::BuildCoverPage(const CFestival& festival, const FlashKit::Value& pages) {
    // The cover has no selectable items, but its 0 keeps the index of every later count equal to
    // its page number.
    m_aPageItemCounts.PushBack(0);
    const CMenuScaleformData* flash = CMenuScaleformData::LiveOf(this);
    if (!flash) return;
    const FlashKit::Value cover = MakeObject(flash, kCoverClass);
    const FlashKit::Value stages = MakeObject(flash, kStageVector);
    for (u32 i = 0; i < festival.m_aStages.Count(); ++i) {
        const CFestivalStage* stage = festival.m_aStages[i];
        if (!stage) continue;
        const FlashKit::Value data = MakeObject(flash, kStageClass);
        SetText(data, "m_sIcon", stage->m_szIcon.c_str());
        SetText(data, "m_sStageName", stage->m_szName.c_str());
        SetBool(data, "m_bVisible", true);
        SetBool(data, "m_bAvailable", true);
        SetBool(data, "m_bLocked", true);
        stages.PushBack(data);
    }
    const FlashKit::Value bands = MakeObject(flash, kOptionVector);
    for (u32 i = 0; i < festival.m_aActs.Count(); ++i) {
        const CAct* act = festival.m_aActs[i];
        if (!act) continue;
        const FlashKit::Value option = MakeObject(flash, kBandOptionClass);
        SetText(option, "m_szText", act->m_szBand.c_str());
        SetBool(option, "m_bVisible", true);
        SetBool(option, "m_bAvailable", false);
        SetBool(option, "m_bLocked", !ConcertSelectMenus::IsActUnlocked(*act));
        SetText(option, "m_sTimeText", act->m_szTime.c_str());
        SetText(option, "m_sIcon", act->m_szLogo.c_str());
        SetUInt(option, "m_uStage", act->m_uStage);
        SetText(option, "m_sPanelStatusText", "");
        SetText(option, "m_sLockedText", "STR_LOCKED");
        bands.PushBack(option);
    }
    cover.SetMember("m_aStage", stages);
    cover.SetMember("m_aOptions", bands);
    SetUInt(cover, "m_uTemplate", kCoverTemplate);
    pages.PushBack(cover);
}

void CFestivalGuideMenu::BuildOverviewPage(const CFestival& festival, const FlashKit::Value& pages) {
    m_aPageItemCounts.PushBack(AppendItemPage(CMenuScaleformData::LiveOf(this), pages, festival, festival.m_aGuideOverviewContent,
                                              kOverviewItems, kOverviewTemplate, festival.m_szFullIcon.c_str(),
                                              festival.m_szGuideOverviewDesc.c_str(), "STR_FESTIVAL_GUIDE_OVERVIEW"));
}

void CFestivalGuideMenu::BuildBandPages(const CFestival& festival, const FlashKit::Value& pages) {
    for (u32 i = 0; i < festival.m_aActs.Count(); ++i) {
        const CAct* act = festival.m_aActs[i];
        if (!act) {
            // An act that is null still takes a place, so that act i stays at page i + 2 in the
            // counts.
            m_aPageItemCounts.PushBack(0);
            continue;
        }
        // The template alternates with the act's index: act 0 gets kEvenActTemplate (2), act 1
        // kOddActTemplate (3), act 2 again 2.
        m_aPageItemCounts.PushBack(AppendItemPage(CMenuScaleformData::LiveOf(this), pages, festival, act->m_aGuideContent, kActItems,
                                                  i % 2 == 0 ? kEvenActTemplate : kOddActTemplate,
                                                  act->m_szLogo.c_str(), act->m_szGuideDescription.c_str(), nullptr));
    }
}

void CFestivalGuideMenu::BuildBehindTheScenesPage(const CFestival& festival, const FlashKit::Value& pages) {
    m_aPageItemCounts.PushBack(AppendItemPage(CMenuScaleformData::LiveOf(this), pages, festival, festival.m_aGuideBTSContent,
                                              kBTSItems, kBTSTemplate, festival.m_szGuideBTSLogo.c_str(),
                                              festival.m_szGuideBTSDesc.c_str(), "STR_BEHIND_THE_SCENES"));
}

u32 CFestivalGuideMenu::PageItemCount(u32 page) const {
    const u32 pages = m_aPageItemCounts.Count();
    if (pages == 0) return 0;
    // The last option always maps to the last count, even when the menu has more options than
    // pages were built. With 6 counts and 8 options, page 7 reads entry 5, page 4 reads entry 4,
    // and pages 5 and 6 have no items.
    if (page + 1 == GetOptionCount()) return m_aPageItemCounts[pages - 1];
    return page + 1 < pages ? m_aPageItemCounts[page] : 0;
}

// ---- slots ----

void CFestivalGuideMenu::SetupLegend(i32 flag) {
    if (flag != 0) AddLegendItem("1", "STR_SELECT");
    AddLegendItem("2", "STR_BACK");
}

void CFestivalGuideMenu::RebuildLegend(i32 flag) {
    // SetupLegend only adds items, so the old ones have to go first or they would appear twice.
    ClearLegend();
    SetupLegend(flag);
    ActivateHeaderAndLegend(0);
}

void CFestivalGuideMenu::OnEnter(CMenu* fromMenu, i32 player) {
    m_bVideoShown = false;
    m_bItemShown = false;
    m_bPageSelected = false;
    m_nItemIndex = 0;
    m_pSelectedItem = nullptr;
    if (IsMenuPlayer(player)) highlight[player] = 0;
    BuildPages();
    // Coming back from the credits replaces the highlight of 0 set above. The flag is cleared
    // here, so a later entry starts on the cover again.
    if (m_bReturnFromCredits) {
        if (IsMenuPlayer(player)) highlight[player] = kReturnFromCreditsOption;
        m_bReturnFromCredits = false;
    }
    CMenu::OnEnter(fromMenu, player);
    // Set after CMenu::OnEnter, so a highlight raised during that call does not yet queue a
    // background image in OnOptionHighlighted.
    m_bEntered = true;
    PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
}

void CFestivalGuideMenu::OnExit(CMenu* toMenu, i32 player) {
    CMenu::OnExit(toMenu, player);
    m_bEntered = false;
}

void CFestivalGuideMenu::OnOptionHighlighted(i32 index, i32 player, bool touch) {
    CMenu::OnOptionHighlighted(index, player, touch);
    // A negative index, meaning no option, is shown as page 0.
    const u32 page = index >= 0 ? u32(index) : 0;
    if (m_bEntered) {
        CGameUI* ui = CommonCallbacks::GetGameUI();
        CGameUIElement* element = ui ? ui->FindElement("FrontEnd", "Background") : nullptr;
        auto* controller = ObjectAs<CGameUIBackgroundController>(element);
        auto* images = controller ? ObjectAs<CGameUIBackgroundImageSet>(controller->GetActive()) : nullptr;
        // A page without an image of its own keeps the picture shown.
        if (images) images->QueueImage(page);
        PostEvent("EVENT_UI_BACKGROUND_CONTEXT_CHANGED");
    }
    CallIndex(*this, "showPage", page);
    // The page number serves as the legend flag: the cover (0) offers only back, any other page
    // select as well.
    RebuildLegend(i32(page));
}

// Covers an open image or video, and credits that are playing although no item was marked as
// shown.
bool CFestivalGuideMenu::IsBusy() const { return m_bItemShown || CreditsShown(); }

void CFestivalGuideMenu::HandleInput(SMenuInput* input, i32 player, bool touch) {
    if (!input || !IsMenuPlayer(player)) {
        CMenu::HandleInput(input, player, touch);
        return;
    }
    const u32 code = input->code;
    const u32 page = highlight[player];
    IMenuAudioData* audio = GetAudioData();
    switch (code) {
        case SMenuInput::kPrevious:
        case SMenuInput::kNext:
            // Three cases: with a video, an open item or credits the move is swallowed; with a
            // page selected it moves between that page's items; otherwise the code is left for
            // CMenu::HandleInput.
            if (m_bVideoShown || IsBusy()) {
                input->code = SMenuInput::kNone;
            } else if (m_bPageSelected) {
                const u32 before = m_nItemIndex;
                if (code == SMenuInput::kPrevious && m_nItemIndex > 0) --m_nItemIndex;
                // The index stops at both ends and does not wrap. With 3 items and index 2, next
                // tests 3 < 3 and stays; with a count of 0 it stays at 0. The navigation sound is
                // requested even when the index did not move.
                if (code == SMenuInput::kNext && m_nItemIndex + 1 < PageItemCount(page)) ++m_nItemIndex;
                if (m_nItemIndex != before) CallIndex(*this, "highlightPageOption", m_nItemIndex);
                if (audio) audio->OnNavigation(i32(code));
                input->code = SMenuInput::kNone;
            }
            break;
        case SMenuInput::kSelect:
            if (m_bVideoShown) {
                input->code = SMenuInput::kNone;
            } else if (!m_bPageSelected) {
                // The first select enters the page, a later one opens the item on it. The cover
                // cannot be entered and only posts the dead-end event.
                if (page == 0) {
                    PostEvent("EVENT_FE_MENU_DEADEND");
                    input->code = SMenuInput::kNone;
                    break;
                }
                if (page == 1) {
                    PostEvent("EVENT_FE_FEST_GUIDE_FEST_SELECTED");
                } else if (page + 1 < GetOptionCount()) {
                    // The event carries the act's index, so page 2 sends 0 and page 3 sends 1. The
                    // last page fails the test above and posts no selection event.
                    EventManager& events = EventManager::Instance();
                    if (events.IsInitialised())
                        events.Post(CEventName("EVENT_FE_FEST_GUIDE_BAND_SELECTED"),
                                    SEventArg{kEventArgInteger, 0, uptr(page - 2)});
                }
                m_nItemIndex = 0;
                CallIndex(*this, "highlightPageOption", 0);
                // The code is not cleared on this path, so CMenu::HandleInput also receives the
                // select that entered the page.
                m_bPageSelected = true;
            } else {
                if (!IsBusy()) {
                    SelectPageItem(page, m_nItemIndex);
                    if (audio) audio->OnNavigation(i32(code));
                }
                input->code = SMenuInput::kNone;
            }
            break;
        case SMenuInput::kBack:
            // Back is ignored while a video fades in either direction, so the sequence in Update
            // is not cut off halfway. Otherwise back undoes one level at a time: the open item,
            // then the page, and with no page selected CMenu gets the code.
            if (m_nVideoFadeState != kFadeIdle) {
                input->code = SMenuInput::kNone;
            } else if (m_bPageSelected) {
                if (IsBusy()) {
                    CloseItemContent();
                } else {
                    Call(*this, "unselectPage", nullptr);
                    m_bPageSelected = false;
                }
                if (audio) audio->OnNavigation(i32(code));
                input->code = SMenuInput::kNone;
            }
            break;
        default:
            break;
    }
    CMenu::HandleInput(input, player, touch);
}

// ---- items ----

void CFestivalGuideMenu::SelectPageItem(u32 page, u32 item) {
    // Cleared first, so that every early return below leaves no item selected.
    m_pSelectedItem = nullptr;
    const u32 options = GetOptionCount();
    if (page < 1 || page >= options) return;
    const CFestival* festival = CurrentFestival();
    if (!festival) return;
    const CFestivalGuideContentItem* chosen = nullptr;
    EPageKind kind = kActItems;
    if (page == 1) {
        kind = kOverviewItems;
        chosen = item < festival->m_aGuideOverviewContent.Count() ? festival->m_aGuideOverviewContent[item] : nullptr;
    } else if (page == options - 1) {
        kind = kBTSItems;
        chosen = item < festival->m_aGuideBTSContent.Count() ? festival->m_aGuideBTSContent[item] : nullptr;
    } else {
        const CAct* act = page - 2 < festival->m_aActs.Count() ? festival->m_aActs[page - 2] : nullptr;
        chosen = act && item < act->m_aGuideContent.Count() ? act->m_aGuideContent[item] : nullptr;
    }
    // A locked item is remembered too, but the return below leaves m_bItemShown as it was, so it
    // does not make the menu busy.
    m_pSelectedItem = chosen;
    if (!chosen || !IsItemUnlocked(*festival, *chosen, kind)) return;

    // While an item is open the legend offers only back. CloseItemContent puts select back with
    // flag 1.
    RebuildLegend(0);
    const char* type = chosen->m_szType.c_str();
    if (std::strcmp(type, "Image") == 0) {
        CallIndex(*this, "selectPageOption", item);
        m_bItemShown = true;
    } else if (std::strcmp(type, "Video") == 0) {
        SetAudioState(kAudioStateGroup, kAudioStateVideo);
        CFixedString<128> video;
        video.Format("%s%s", kVideoFolder, chosen->m_szContent.c_str());
        const CFixedString<128> sound(chosen->m_szAudio.c_str());
        if (CMediaPlayer* player = CMediaPlayer::Get()) {
            // The hold put on the player when the last video was revealed
            // would keep this one from ever showing.
            if (player->IsHeld()) player->Release();
            // The previous video is stopped before the new one is opened and played. It starts
            // while the screen is still fading out; Update reveals it later.
            player->Stop(0);
            player->Open(video.c_str(), sound.c_str());
            player->Play(0);
        }
        if (m_nVideoFadeState == kFadeIdle) {
            if (CScreenFade* fade = CScreenFade::GetInstance()) fade->FadeOut(kFadeToBlackSeconds, kBlack, 0.0f, false);
            // Set even when there is no screen fade, because this state is what makes Update wait
            // for the video and reveal it.
            m_nVideoFadeState = kFadeToBlack;
        }
        CEventDataFEVideo started;
        started.m_szVideo = chosen->m_szContentName.c_str();
        PostEvent("EVENT_FE_FEST_GUIDE_VID_STARTED", &started);
        // Set at once and not when the picture appears, so that IsBusy already blocks moves and
        // further selects during the fade.
        m_bItemShown = true;
    } else if (std::strcmp(type, "Credits") == 0) {
        // Without the transition, or a credits menu it names, the item
        // leads nowhere and the guide does not expect to be come back to.
        SMenuReference* record = FindTransition(HashName(kCreditsTransition));
        if (record && owner && owner->FindMenu(record->name)) {
            record->push = 1;
            record->type = SMenuReference::kNormal;
            SetPendingTransition(0, record->name);
            // Set only when the transition is really pending. OnEnter uses it to highlight
            // kReturnFromCreditsOption when the guide is entered again.
            m_bReturnFromCredits = true;
        }
    }
}

void CFestivalGuideMenu::CloseItemContent() {
    // Without a selected item there is nothing to undo, so a second call has no effect.
    if (!m_pSelectedItem) return;
    const char* type = m_pSelectedItem->m_szType.c_str();
    if (std::strcmp(type, "Image") == 0) {
        Call(*this, "deselectPageOption", nullptr);
    } else if (std::strcmp(type, "Video") == 0) {
        m_bVideoShown = false;
        if (CMediaPlayer* player = CMediaPlayer::Get()) {
            player->Close();
            player->Stop(0);
        }
        // Brings the picture back from black, both after a finished video and after one that never
        // got as far as being revealed.
        if (CScreenFade* fade = CScreenFade::GetInstance()) fade->FadeIn(kCloseSeconds, kBlack, 0.0f, false);
        SetAudioState(kAudioStateGroup, kAudioStateClosed);
    }
    m_pSelectedItem = nullptr;
    m_bItemShown = false;
    RebuildLegend(1);
}

// ---- video ----

void CFestivalGuideMenu::Update(f32 dt, i32 player) {
    CMediaPlayer* media = CMediaPlayer::Get();
    CScreenFade* fade = CScreenFade::GetInstance();
    // A video that has ended closes as if back had been pressed. The idle test holds this off
    // until the reveal has finished, and since the state only turns idle on the next line, the
    // close comes one update later at the earliest.
    if (m_bVideoShown && m_nVideoFadeState == kFadeIdle && media && !media->IsOutputRunning()) CloseItemContent();
    if (m_nVideoFadeState == kFadeFromBlack && (!fade || !fade->IsFading())) m_nVideoFadeState = kFadeIdle;
    if (m_nVideoFadeState == kFadeToBlack) {
        if (!media || !media->IsRunning()) {
            // A video that would not open or play leaves no black screen
            // that back cannot close.
            m_nVideoFadeState = kFadeIdle;
            CloseItemContent();
        } else {
            const Pointer<CVideoManager> manager(media->GetManager());
            // A missing manager counts as not ready, so the screen stays black and the test is
            // repeated on the next update.
            const bool ready = manager && manager->IsVideoPlaying(CVideoManager::kCurrent) && manager->IsVideoShown();
            // The fade to black and the start of the video run side by side, and the slower one
            // decides when to reveal. Without a screen fade only the video counts.
            if ((!fade || fade->IsFinished()) && ready) {
                media->Hold(1, 0);
                manager->RevealCurrentVideo(CVideoManager::kCurrent);
                if (fade) fade->FadeIn(kRevealSeconds, kBlack, 0.0f, false);
                m_bVideoShown = true;
                m_nVideoFadeState = kFadeFromBlack;
                // The update that reveals the video ends here, so CMenu::Update does not run in
                // it.
                return;
            }
        }
    }
    CMenu::Update(dt, player);
}
