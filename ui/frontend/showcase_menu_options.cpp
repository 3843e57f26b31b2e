/*
 * Menu options that carry their content in C++ fields and copy it into a Flash object for the
 * movie to show. CreateASObject chooses the Flash class and leaves the creation to
 * CQBLiveMenuOption; FillASObject runs the base fill and then sets the members particular to the
 * option. Content arrives through registered attributes, through direct field writes, or through
 * SetChannel and SetFromCrmItem, which turn schedule and message data into texts and image URLs.
 * Those two setters don't set members on the Flash object themselves, so a fill has to follow
 * them. Lock state for messages comes from comparing the primary player's superstar level with the
 * front end's unlock table.
 */
#include "ui/frontend/showcase_menu_options.h"

#include "core/type/attribute_binder.h"
#include "core/type/field_descriptor.h"
#include "game/game.h"
#include "game/game_host.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/option_text.h"
#include "ui/frontend/ui_unlock_levels.h"

using FlashKit::Value;

namespace {

// The quoted names are the keys the fields are bound under, so renaming one breaks whatever refers
// to it. m_uNewItems is not bound here and has to be set from code.
void DeclareOverview(FieldList& l) {
    using C = COverviewMenuOption;
    Attributes::Declare<C>(l, "Description", &C::m_szDescription);
    Attributes::Declare<C>(l, "Marketing Text", &C::m_szMarketingText);
    Attributes::Declare<C>(l, "Icon", &C::m_szIcon);
}
void DeclareIcon(FieldList& l) {
    using C = CIconMenuOption;
    Attributes::Declare<C>(l, "Icon Path", &C::m_szIconPath);
}
void DeclarePromo(FieldList& l) {
    using C = CPromoMenuOption;
    Attributes::Declare<C>(l, "Details", &C::m_szDetails);
    Attributes::Path<C>(l, "Background Image", &C::m_szBackgroundImage);
}

// "img://" and the streamed location of an asset.
void StreamedImagePath(CFixedString<260>& out, u32 assetKind, u32 contentKind, u32 id, u32 revision) {
    // The key must be built before the location, which takes it as an input along with the id. It
    // is made from the signed form of the id, while Build gets the unsigned one.
    CFixedString<32> key;
    ContentKeyName::Make(key, contentKind, i32(id));
    CFixedString<260> location;
    ContentLocation::Build(location, assetKind, id, 0, key, revision);
    out.Assign("img://");
    out.Append(location.c_str());
}

// "img://" and the path; empty for an empty path.
void ImageUrl(CFixedString<260>& out, const CString& path) {
    out.Assign("");
    if (path.Length() == 0) return;
    out.Assign("img://");
    out.Append(path.c_str());
}

// The superstar level of the game's primary user's player; 0 without one.
u32 LocalPlayerLevel() {
    // Any link of this chain can be absent, for instance before a user has signed in, and the
    // result is then 0. A level that has not been received also counts as 0, so content with a
    // requirement above 0 stays locked until the statistics arrive.
    CGame* game = CGame::GetInstance();
    CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players || !game->HasPrimaryUser()) return 0;
    CPlayer* player = players->FindPlayerByUserID(game->GetPrimaryUserHandle());
    CPlayerStatistics* stats = player ? CPlayerStatistics::Of(player) : nullptr;
    const CSuperstarStats* superstar = stats ? stats->GetSuperstarStats() : nullptr;
    return superstar && superstar->IsLevelReceived() ? superstar->GetStatus() : 0;
}

// The level of an entry of the front end's unlock-level table; no level
// known without a game UI.
u32 UnlockLevelOf(u32 entry) {
    // The cast gives null both when there is no game UI and when it is of another class. kNoLevel
    // then goes back to the caller, which compares and stores it like any other level.
    CGame* game = CGame::GetInstance();
    auto* ui = game ? dynamic_cast<CGameUI*>(game->GetGameUI()) : nullptr;
    return ui ? ui->GetUIUnlockLevel(entry) : CUIUnlockLevels::kNoLevel;
}

}  // namespace

ENGINE_REGISTER_TYPE(COverviewMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<COverviewMenuOption>,
                     &DeclareOverview);
// DeclareNoFields means the type binds no attributes of its own; its members are filled from code.
ENGINE_REGISTER_TYPE(CGoalMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CGoalMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CIconMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CIconMenuOption>,
                     &DeclareIcon);
ENGINE_REGISTER_TYPE(CPromoMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CPromoMenuOption>,
                     &DeclarePromo);
ENGINE_REGISTER_TYPE(COnNowMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<COnNowMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CCRMMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CCRMMenuOption>,
                     &DeclareNoFields);
ENGINE_REGISTER_TYPE(CUnclaimedMenuOption, &CQBLiveMenuOption::s_TypeInfo, 0, &MakeInstance<CUnclaimedMenuOption>,
                     &DeclareNoFields);

// ---- overview ----

COverviewMenuOption::~COverviewMenuOption() = default;

void COverviewMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

// The object is tested after the base fill because it may not exist, for instance when nothing has
// created it. The C++ fields keep their values in that case, so a later fill can still deliver
// them.
void COverviewMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject()) return;
    o->SetMember("description", Value(m_szDescription.c_str()));
    o->SetMember("marketingText", Value(m_szMarketingText.c_str()));
    o->SetMember("icon", Value(m_szIcon.c_str()));
    o->SetMember("m_uNewItems", Value::UInt(m_uNewItems));
}

// ---- goal ----

CGoalMenuOption::CGoalMenuOption() { m_szBackgroundUrl.Assign(kDefaultBackground); }
CGoalMenuOption::~CGoalMenuOption() = default;

void CGoalMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void CGoalMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject()) return;
    o->SetMember("m_szTrackDetailsText", Value(m_szTrackDetails.c_str()));
    // The movie's goal types are one higher than the C++ ones: type 0 is sent as 1 and type 2 as
    // 3. Code on either side that compares them has to allow for the shift.
    o->SetMember("m_uGoalType", Value::UInt(m_uGoalType + 1));
    // Holds kDefaultBackground from the constructor until something replaces it.
    o->SetMember("m_szBackgroundImageUrl", Value(m_szBackgroundUrl.c_str()));
}

// ---- icon ----

CIconMenuOption::~CIconMenuOption() = default;

void CIconMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void CIconMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (o->IsObject()) o->SetMember("m_sIcon", Value(m_szIconPath.c_str()));
}

// ---- promotion ----

CPromoMenuOption::~CPromoMenuOption() = default;

void CPromoMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void CPromoMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject()) return;
    o->SetMember("m_szDetailsText", Value(m_szDetails.c_str()));
    o->SetMember("m_szBGImgURL", Value(m_szBackgroundImage.c_str()));
}

// ---- on now ----

COnNowMenuOption::~COnNowMenuOption() = default;

void COnNowMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void COnNowMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject()) return;
    o->SetMember("m_szBGImgURL", Value(m_szBackgroundUrl.c_str()));
    o->SetMember("m_szChannelImgURL", Value(m_szChannelImageUrl.c_str()));
}

void COnNowMenuOption::SetChannel(u32 channelId) {
    IChannelScheduleFeature* schedule = IChannelScheduleFeature::Find();
    IChannelScheduleFeature::SProgrammeOnNow now;
    // `now` is read only after the lookup succeeds. Without a schedule or a current programme, the
    // name and both images are emptied, so a reused tile doesn't keep showing the previous
    // channel.
    if (!schedule || !schedule->GetProgrammeOnNow(channelId, now)) {
        text.Assign("");
        m_szChannelImageUrl.Assign("");
        m_szBackgroundUrl.Assign("");
        return;
    }
    text.Assign(now.szName.c_str());
    // The channel image depends on the channel id and its art revision, the background on the
    // programme id and a separate revision, so either can change without the other. A programme id
    // of -1 is passed as 0xFFFFFFFF and becomes -1 again when the key is made.
    StreamedImagePath(m_szChannelImageUrl, 14, 5, channelId, now.uChannelArtRevision);
    StreamedImagePath(m_szBackgroundUrl, 15, 6, u32(now.iProgrammeId), now.uProgrammeArtRevision);
}

// ---- marketing messages ----

CCRMMenuOption::CCRMMenuOption() { Clear(); }
CCRMMenuOption::~CCRMMenuOption() = default;

void CCRMMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void CCRMMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject()) return;
    o->SetMember("m_szTrackDetailsText", Value(m_szTrackDetails.c_str()));
    o->SetMember("m_szMoreDetailsText", Value(m_szMoreDetails.c_str()));
    o->SetMember("m_szLineText", Value(m_szLineText.c_str()));
    o->SetMember("m_szBGImgURL", Value(m_szBackgroundUrl.c_str()));
    o->SetMember("m_szBannerImgURL", Value(m_szBannerUrl.c_str()));
    o->SetMember("m_szIconImgURL", Value(m_szIconUrl.c_str()));
    o->SetMember("m_showDiamond", Value(m_bShowDiamond));
    o->SetMember("m_showLine", Value(m_bShowLine));
    o->SetMember("m_showSpinner", Value(m_bShowSpinner));
}

// Also the constructor's starting state: no content, with the spinner on until SetFromCrmItem
// supplies a message. The lock flag and the unlock level are not reset here.
void CCRMMenuOption::Clear() {
    text.Assign("");
    subText.Assign("");
    m_szTrackDetails.Assign("");
    m_szMoreDetails.Assign("");
    m_szLineText.Assign("");
    m_szBackgroundUrl.Assign("");
    m_szBannerUrl.Assign("");
    m_szIconUrl.Assign("");
    m_bShowDiamond = false;
    m_bShowLine = false;
    m_bShowSpinner = true;
}

void CCRMMenuOption::SetFromCrmItem(const SCrmOptionItem& item) {
    text.Assign(item.title.c_str(), 127);
    // The body goes to one of two members depending on the message type. The other is emptied so
    // that an option reused for a different type doesn't show two bodies.
    if (item.messageType == SCrmOptionItem::kDynamicText) {
        m_szMoreDetails.Assign(item.body.c_str(), 127);
        m_szTrackDetails.Assign("");
    } else {
        m_szTrackDetails.Assign(item.body.c_str(), 127);
        m_szMoreDetails.Assign("");
    }
    m_szLineText.Assign(item.lineText.c_str(), 127);
    subText.Assign(item.subText.c_str(), 127);
    // A message without one of these images gets an empty URL for it, which also drops the image
    // of an earlier message.
    ImageUrl(m_szBackgroundUrl, item.backgroundPath);
    ImageUrl(m_szBannerUrl, item.bannerPath);
    ImageUrl(m_szIconUrl, item.iconPath);
    m_bShowDiamond = item.showDiamond;
    m_bShowLine = item.showLine;
    m_bShowSpinner = false;

    u32 entry;
    // The action decides which unlock requirement applies; highways and player cards share one
    // entry. Since other actions return from here, anything that must be set for all messages
    // belongs above this switch.
    switch (item.actionType) {
    case SCrmOptionItem::kTrack: entry = kTrackUnlockEntry; break;
    case SCrmOptionItem::kPremiumShow: entry = kPremiumShowUnlockEntry; break;
    case SCrmOptionItem::kHighway:
    case SCrmOptionItem::kPlayerCard: entry = kCosmeticUnlockEntry; break;
    default: return;  // the lock and unlock level stay as they were
    }
    const u32 level = UnlockLevelOf(entry);
    // Reaching the level is enough: with a requirement of 10, a player at 9 is locked and one at
    // 10 is not, while a requirement of 0 never locks. Both branches write the bit, so a lock left
    // by an earlier message is lifted, and the other flags are kept.
    if (LocalPlayerLevel() < level)
        flags |= kLocked;
    else
        flags &= u8(~kLocked);
    SetUnlockLevel(level);
}

// ---- unclaimed rewards ----

CUnclaimedMenuOption::~CUnclaimedMenuOption() = default;

void CUnclaimedMenuOption::CreateASObject(CMenuScaleformData* renderData, const char* className) {
    CQBLiveMenuOption::CreateASObject(renderData, OptionText::ClassOr(className, kDefaultClass));
}

void CUnclaimedMenuOption::FillASObject(CMenuScaleformData* renderData, i32 player) {
    CQBLiveMenuOption::FillASObject(renderData, player);
    const Value* o = GetASObject();
    if (!o->IsObject()) return;
    o->SetMember("m_szCoinsText", Value(m_szCoinsText.c_str()));
    // The amounts travel as signed numbers beside their texts, so the movie gets the value without
    // having to parse the string.
    o->SetMember("m_CoinsValue", Value::Int(m_iCoinsValue));
    o->SetMember("m_szStatusText", Value(m_szStatusText.c_str()));
    o->SetMember("m_StatusValue", Value::Int(m_iStatusValue));
}
