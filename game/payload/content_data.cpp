#include "game/payload/content_data.h"

#include "core/hash/hash_name.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"
#include "game/game.h"

#include <cstring>

namespace {

void DeclareAwardData(FieldList& l) {
    using C = CAwardData;
    using namespace Attributes;
    Declare<C>(l, "Id", &C::m_uId);
    Enum<C>(l, "AchievementId", &C::m_eAchievementId, PayloadEnums::kAchievementId);
    EnumArray<C>(l, "GameType", &C::m_aGameType, PayloadEnums::kGameTypeId);
    Array<C>(l, "ActsToComplete", &C::m_aActsToComplete);
    Array<C>(l, "ActsToUnlock", &C::m_aActsToUnlock);
    Array<C>(l, "Notification", &C::m_aNotification);
    Array<C>(l, "TracksToComplete", &C::m_aTracksToComplete);
    Array<C>(l, "TracksToUnlock", &C::m_aTracksToUnlock);
    Array<C>(l, "FestivalContentToUnlock", &C::m_aFestivalContentToUnlock);
    Declare<C>(l, "AwardProgressEnabled", &C::m_bAwardProgressEnabled);
    Declare<C>(l, "OneShot", &C::m_bOneShot);
    Declare<C>(l, "CompletionTarget", &C::m_uCompletionTarget);
    Declare<C>(l, "LowerBoundTest", &C::m_iLowerBoundTest);
    Declare<C>(l, "UpperBoundTest", &C::m_iUpperBoundTest);
    Declare<C>(l, "TrackID", &C::m_iTrackID);
    Enum<C>(l, "Difficulty", &C::m_eDifficulty, PayloadEnums::kDifficulty);
    Enum<C>(l, "AwardType", &C::m_eAwardType, PayloadEnums::kAwardType);
    Declare<C>(l, "RewardContextString", &C::m_szRewardContextString);
    Declare<C>(l, "RewardContextCRC", &C::m_uRewardContextCRC);
    Declare<C>(l, "AwardProgress", &C::m_szAwardProgress);
    Declare<C>(l, "ProgrammeID", &C::m_szProgrammeID);
    Declare<C>(l, "ActID", &C::m_szActID);
    Declare<C>(l, "FestivalID", &C::m_szFestivalID);
    Declare<C>(l, "EventCallbackName", &C::m_szEventCallbackName);
    Declare<C>(l, "TelemetryToRead", &C::m_szTelemetryToRead);
    Declare<C>(l, "TelemetryToReadIndex", &C::m_uTelemetryToReadIndex);
    Declare<C>(l, "TelemetrySession", &C::m_szTelemetrySession);
    Declare<C>(l, "TelemetrySessionIsGlobal", &C::m_bTelemetrySessionIsGlobal);
}

void DeclareGuideContentItem(FieldList& l) {
    using C = CFestivalGuideContentItem;
    using namespace Attributes;
    Declare<C>(l, "ContentName", &C::m_szContentName);
    Declare<C>(l, "Type", &C::m_szType);
    Declare<C>(l, "Thumbnail", &C::m_szThumbnail);
    Declare<C>(l, "Content", &C::m_szContent);
    Declare<C>(l, "Audio", &C::m_szAudio);
    Declare<C>(l, "UnlockedText", &C::m_szUnlockedText);
    Declare<C>(l, "LockedText", &C::m_szLockedText);
    Declare<C>(l, "UnlockedByDefault", &C::m_bUnlockedByDefault);
    Declare<C>(l, "DescriptionLeft1", &C::m_szDescriptionLeft1);
    Declare<C>(l, "DescriptionLeft2", &C::m_szDescriptionLeft2);
    Declare<C>(l, "DescriptionRight1", &C::m_szDescriptionRight1);
    Declare<C>(l, "DescriptionRight2", &C::m_szDescriptionRight2);
    Declare<C>(l, "DescriptionMainText", &C::m_szDescriptionMainText);
}

void DeclareAct(FieldList& l) {
    using C = CAct;
    using namespace Attributes;
    Declare<C>(l, "Band", &C::m_szBand);
    Declare<C>(l, "Logo", &C::m_szLogo);
    Declare<C>(l, "BandImage", &C::m_szBandImage);
    Declare<C>(l, "StageImage", &C::m_szStageImage);
    Declare<C>(l, "VIPLogo", &C::m_szVIPLogo);
    Declare<C>(l, "VIPText", &C::m_szVIPText);
    Declare<C>(l, "Setlist", &C::m_szSetlist);
    Declare<C>(l, "HowToUnlock", &C::m_szHowToUnlock);
    Declare<C>(l, "Time", &C::m_szTime);
    Declare<C>(l, "Stage", &C::m_uStage);
    Declare<C>(l, "StartTrack", &C::m_iStartTrack);
    Declare<C>(l, "BonusStage", &C::m_uBonusStage);
    Declare<C>(l, "Unlocked", &C::m_uUnlocked);
    Declare<C>(l, "GuideDescription", &C::m_szGuideDescription);
    Array<C>(l, "GuideContent", &C::m_aGuideContent);
    Declare<C>(l, "ActIndex", &C::m_uActIndex);
}

void DeclareStage(FieldList& l) {
    using C = CFestivalStage;
    Attributes::Declare<C>(l, "Name", &C::m_szName);
    Attributes::Declare<C>(l, "Icon", &C::m_szIcon);
}

void DeclareTrackData(FieldList& l) {
    using C = CFestivalTrackData;
    Attributes::Declare<C>(l, "ArtistName", &C::m_szArtistName);
    Attributes::Declare<C>(l, "TrackName", &C::m_szTrackName);
}

void DeclareFestival(FieldList& l) {
    using C = CFestival;
    using namespace Attributes;
    Declare<C>(l, "Name", &C::m_szName);
    Declare<C>(l, "Icon", &C::m_szIcon);
    Declare<C>(l, "FullIcon", &C::m_szFullIcon);
    Declare<C>(l, "Logo", &C::m_szLogo);
    Declare<C>(l, "Location", &C::m_szLocation);
    Declare<C>(l, "IntroVideo", &C::m_szIntroVideo);
    Declare<C>(l, "ResultsMenu", &C::m_szResultsMenu);
    Declare<C>(l, "ResultsMenuBG", &C::m_szResultsMenuBG);
    Declare<C>(l, "GuideOverviewDesc", &C::m_szGuideOverviewDesc);
    Array<C>(l, "GuideOverviewContent", &C::m_aGuideOverviewContent);
    Declare<C>(l, "GuideBTSDesc", &C::m_szGuideBTSDesc);
    Declare<C>(l, "GuideBTSLogo", &C::m_szGuideBTSLogo);
    Array<C>(l, "GuideBTSContent", &C::m_aGuideBTSContent);
    Enum<C>(l, "Presence", &C::m_ePresence, PayloadEnums::kFestivalPresence);
}

void DeclareLiveSetlist(FieldList& l) {
    using C = CLiveSetlist;
    Attributes::Declare<C>(l, "ID", &C::m_szID);
    Attributes::Array<C>(l, "Tracks", &C::m_aTracks);
}

}  // namespace

ENGINE_REGISTER_TYPE(CAwardData, nullptr, 0, &MakeInstance<CAwardData>, &DeclareAwardData);
ENGINE_REGISTER_TYPE(CFestivalGuideContentItem, nullptr, 0, &MakeInstance<CFestivalGuideContentItem>,
                     &DeclareGuideContentItem);
ENGINE_REGISTER_TYPE(CAct, nullptr, 0, &MakeInstance<CAct>, &DeclareAct);
ENGINE_REGISTER_TYPE(CFestivalStage, nullptr, 0, &MakeInstance<CFestivalStage>, &DeclareStage);
ENGINE_REGISTER_TYPE(CFestivalTrackData, nullptr, 0, &MakeInstance<CFestivalTrackData>, &DeclareTrackData);
ENGINE_REGISTER_TYPE(CFestival, nullptr, 0, &MakeInstance<CFestival>, &DeclareFestival);
ENGINE_REGISTER_TYPE(CLiveSetlist, nullptr, 0, &MakeInstance<CLiveSetlist>, &DeclareLiveSetlist);

const char* const CAct::kProgressNames[CAct::PROGRESS_COUNT] = {
    "TELEMETRY_MAX_TOTAL_GUITAR_STARS",
    "TELEMETRY_MAX_TOTAL_VOCAL_STARS",
    "TELEMETRY_MAX_PERFORMANCE_RATING",
    "TELEMETRY_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE",
    "TELEMETRY_ACT_COMPLETED",
    "TELEMETRY_ACT_UNLOCKED_BY_PLAYER",
};

CAct::~CAct() {
    // Out of the directory with the act: a dispatcher may read them still.
    for (IProgressValue*& v : m_apProgress) {
        delete v;
        v = nullptr;
    }
}

i32 CAct::GetProgress(EProgress which) const {
    return which < PROGRESS_COUNT && m_apProgress[which] ? m_apProgress[which]->Get() : 0;
}

u32 CAct::GetIntensity() const {
    CGame* game = CGame::GetInstance();
    return GetIntensity(game ? game->GetSetlists() : nullptr, TrackListing::Get());
}

u32 CAct::GetIntensity(const CSetlistTable* setlists, CTrackListing* listing) const {
    const CLiveSetlist* setlist = setlists ? setlists->FindSetlist(m_szSetlist.c_str()) : nullptr;
    if (!setlist) return 0;
    const PodArray<CLiveSetlist::STrackName>& tracks = setlist->GetTrackNames();
    if (tracks.Count() == 0) return 0;
    // A track missing from the listing adds nothing but still counts.
    u32 sum = 0;
    for (u32 i = 0; i < tracks.Count(); ++i)
        if (const STrackRecord* t = listing ? listing->FindTrack(tracks[i].text) : nullptr) sum += t->intensity;
    return sum / tracks.Count();
}

namespace {

bool FlagAt(const IProgressFlags* flags, u32 index) { return flags && flags->Get(index); }

template <u32 N>
u32 FindContent(const CFixedArray<CFestivalGuideContentItem*, N>& items, const char* name) {
    for (u32 i = 0; i < items.Count(); ++i)
        if (items[i] && std::strcmp(items[i]->m_szContentName.c_str(), name) == 0) return i;
    return N;
}

}  // namespace

CFestival::~CFestival() {
    delete m_pOverviewUnlocked;
    delete m_pBehindTheScenesUnlocked;
    delete m_pBandContentUnlocked;
    m_pOverviewUnlocked = m_pBehindTheScenesUnlocked = m_pBandContentUnlocked = nullptr;
}

bool CFestival::IsOverviewUnlocked(const char* contentName) const {
    const u32 i = FindContent(m_aGuideOverviewContent, contentName ? contentName : "");
    return FlagAt(m_pOverviewUnlocked, i < kOverviewFlags ? i : 0);
}

bool CFestival::IsBehindTheScenesUnlocked(const char* contentName) const {
    const u32 i = FindContent(m_aGuideBTSContent, contentName ? contentName : "");
    return FlagAt(m_pBehindTheScenesUnlocked, i < kBehindTheScenesFlags ? i : 0);
}

bool CFestival::IsBandContentUnlocked(const char* contentName) const {
    const char* name = contentName ? contentName : "";
    for (u32 a = 0; a < m_aActs.Count(); ++a) {
        const CAct* act = m_aActs[a];
        if (!act) continue;
        const u32 i = FindContent(act->m_aGuideContent, name);
        if (i < kFlagsPerAct) return FlagAt(m_pBandContentUnlocked, a * kFlagsPerAct + i);
    }
    return false;
}

CLiveSetlist::~CLiveSetlist() = default;

void CLiveSetlist::BuildTrackNames() {
    m_names.Clear();
    for (u32 i = 0; i < m_aTracks.Count(); ++i) {
        STrackName n;
        const char* t = m_aTracks[i].c_str() ? m_aTracks[i].c_str() : "";
        size_t len = std::strlen(t);
        if (len > kNameCapacity - 1) len = kNameCapacity - 1;
        std::memcpy(n.text, t, len);
        n.text[len] = '\0';
        m_names.PushBack(n);
    }
    m_aTracks.Clear();
}

void CAwardData::BuildDerivedValues() {
    m_uGameTypeMask = 0xFFFFFFFFu;
    for (u32 i = 0; i < m_aGameType.Count(); ++i) {
        const i32 type = i32(m_aGameType[i]);
        if (type < 0) break;
        if (i == 0) m_uGameTypeMask = 0;
        // No game type reaches bit 32; such a type adds nothing.
        if (type < 32) m_uGameTypeMask |= 1u << u32(type);
    }
    m_aActsToCompleteHashes.Clear();
    for (const CHeapString& name : m_aActsToComplete)
        if (!m_aActsToCompleteHashes.PushBack(HashDetail::Crc32Text(name.c_str()))) break;
    m_aActsToUnlockHashes.Clear();
    for (const CHeapString& name : m_aActsToUnlock)
        if (!m_aActsToUnlockHashes.PushBack(HashDetail::Crc32Text(name.c_str()))) break;
    m_aFestivalContentList.Clear();
    for (const CHeapString& name : m_aFestivalContentToUnlock)
        if (!m_aFestivalContentList.PushBack(CFixedString<32>(name.c_str()))) break;
    m_aNotificationList.Clear();
    for (const CHeapString& name : m_aNotification)
        if (!m_aNotificationList.PushBack(CFixedString<32>(name.c_str()))) break;
    m_uRewardContextCRC = HashDetail::Crc32Text(m_szRewardContextString.c_str());
    m_aActsToComplete.Release();
    m_aActsToUnlock.Release();
    m_aFestivalContentToUnlock.Release();
    m_aNotification.Release();
}
