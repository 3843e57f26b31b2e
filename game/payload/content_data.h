#pragma once
// Award definitions and festival content as data declares them: the
// attributes the object reader fills from XML and the writer puts in JSON.
#include "core/containers/fixed_array.h"
#include "core/type/attribute_binder.h"
#include "game/payload/payload_enums.h"
#include "game/payload/progress_values.h"

class CSetlistTable;
class CTrackListing;

class CAwardData : public IObject {
    ENGINE_TYPE(CAwardData)
public:
    static constexpr u32 kNoId = 0xFFFFFFFFu;
    static constexpr u32 kMaxActsToComplete = 14;
    static constexpr u32 kMaxActsToUnlock = 4;
    static constexpr u32 kMaxFestivalContent = 10;
    static constexpr u32 kMaxNotifications = 6;

    // A record without an id is dropped at load.
    u32 m_uId = kNoId;
    EAchievementId m_eAchievementId = EACHIEVEMENTID_INVALID;
    // Empty: every game type.
    CFixedArray<EGameTypeId, 28> m_aGameType;
    // The four text lists exist only while the file is read: the load
    // builds the lists below from them, then empties them.
    AttributeTextArray m_aActsToComplete;
    AttributeTextArray m_aActsToUnlock;
    AttributeTextArray m_aNotification;
    CFixedArray<i32, 6> m_aTracksToComplete;
    CFixedArray<i32, 6> m_aTracksToUnlock;
    AttributeTextArray m_aFestivalContentToUnlock;
    bool m_bAwardProgressEnabled = true;
    bool m_bOneShot = true;
    u32 m_uCompletionTarget = 1;
    i32 m_iLowerBoundTest = -2147483647;
    i32 m_iUpperBoundTest = 2147483647;
    i32 m_iTrackID = 0;
    EDifficulty m_eDifficulty = EDIFFICULTY_NOT_SET;
    EAwardType m_eAwardType = EAWARDTYPE_INVALID;
    CFixedString<32> m_szRewardContextString;
    // Recomputed from the context string at load.
    u32 m_uRewardContextCRC = 0xFFFFFFFFu;
    CFixedString<64> m_szAwardProgress;
    CFixedString<32> m_szProgrammeID;
    CFixedString<32> m_szActID;
    CFixedString<32> m_szFestivalID;
    CFixedString<32> m_szEventCallbackName;
    CFixedString<64> m_szTelemetryToRead;
    u32 m_uTelemetryToReadIndex = 0;
    CFixedString<32> m_szTelemetrySession;
    bool m_bTelemetrySessionIsGlobal = false;

    // Built at load, never read from a file: bit n for each listed game
    // type n (all ones for none), the CRC-32 of the act names, copies of
    // the content and notification names (31 characters at most).
    u32 m_uGameTypeMask = 0xFFFFFFFFu;
    CFixedArray<u32, kMaxActsToComplete> m_aActsToCompleteHashes;
    CFixedArray<u32, kMaxActsToUnlock> m_aActsToUnlockHashes;
    CFixedArray<CFixedString<32>, kMaxFestivalContent> m_aFestivalContentList;
    CFixedArray<CFixedString<32>, kMaxNotifications> m_aNotificationList;

    // The steps above, then the text lists are emptied.
    void BuildDerivedValues();
};

class CFestivalGuideContentItem : public IObject {
    ENGINE_TYPE(CFestivalGuideContentItem)
public:
    CFixedString<128> m_szContentName, m_szType, m_szThumbnail, m_szContent, m_szAudio, m_szUnlockedText,
        m_szLockedText;
    bool m_bUnlockedByDefault = false;
    CFixedString<128> m_szDescriptionLeft1, m_szDescriptionLeft2, m_szDescriptionRight1, m_szDescriptionRight2,
        m_szDescriptionMainText;
};

class CAct : public IObject {
    ENGINE_TYPE(CAct)
public:
    CFixedString<128> m_szBand, m_szLogo, m_szBandImage, m_szStageImage, m_szVIPLogo, m_szVIPText, m_szSetlist,
        m_szHowToUnlock, m_szTime;
    u32 m_uStage = 0;
    i32 m_iStartTrack = -1;
    u32 m_uBonusStage = 0;
    u32 m_uUnlocked = 0;
    CFixedString<128> m_szGuideDescription;
    // References to items the reader made; they belong to the reader's list.
    CFixedArray<CFestivalGuideContentItem*, 7> m_aGuideContent;
    u32 m_uActIndex = 0;

    // The act's progress values, in session SESSION_ACT_PROGRESSION under the
    // act's set list.
    enum EProgress : u32 {
        PROGRESS_MAX_TOTAL_GUITAR_STARS,
        PROGRESS_MAX_TOTAL_VOCAL_STARS,
        PROGRESS_MAX_PERFORMANCE_RATING,
        PROGRESS_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE,
        PROGRESS_ACT_COMPLETED,
        PROGRESS_ACT_UNLOCKED_BY_PLAYER,
        PROGRESS_COUNT
    };
    static const char* const kProgressNames[PROGRESS_COUNT];

    CAct() = default;
    ~CAct() override;
    // The values are owned: a copy would free them twice.
    CAct(const CAct&) = delete;
    CAct& operator=(const CAct&) = delete;

    // 0 while the value does not exist.
    i32 GetProgress(EProgress which) const;
    // The mean intensity of the tracks of the act's set list, among the
    // game's set lists and in its track listing.
    u32 GetIntensity() const;
    u32 GetIntensity(const CSetlistTable* setlists, CTrackListing* listing) const;

    // Owned; made by the progression layer when the progress first opens.
    IProgressValue* m_apProgress[PROGRESS_COUNT] = {};
    bool m_bProgressRegistered = false;
    // The session instance and the user the progress is open for.
    CFixedString<32> m_szProgressInstance;
    u32 m_uProgressUser = 0xFFFFFFFFu;
};

class CFestivalStage : public IObject {
    ENGINE_TYPE(CFestivalStage)
public:
    CFixedString<128> m_szName, m_szIcon;
};

class CFestivalTrackData : public IObject {
    ENGINE_TYPE(CFestivalTrackData)
public:
    CFixedString<128> m_szArtistName, m_szTrackName;
};

class CFestival : public IObject {
    ENGINE_TYPE(CFestival)
public:
    CFixedString<128> m_szName, m_szIcon, m_szFullIcon, m_szLogo, m_szLocation, m_szIntroVideo, m_szResultsMenu,
        m_szResultsMenuBG;
    CFixedString<128> m_szGuideOverviewDesc;
    CFixedArray<CFestivalGuideContentItem*, 7> m_aGuideOverviewContent;
    CFixedString<128> m_szGuideBTSDesc, m_szGuideBTSLogo;
    CFixedArray<CFestivalGuideContentItem*, 8> m_aGuideBTSContent;
    // 2, which neither name matches, until the data names one.
    EFestivalPresence m_ePresence = static_cast<EFestivalPresence>(2);

    static constexpr u32 kMaxStages = 4;
    static constexpr u32 kMaxActs = 8;
    static constexpr u32 kOverviewFlags = 7;
    static constexpr u32 kBehindTheScenesFlags = 8;
    static constexpr u32 kFlagsPerAct = 7;
    static constexpr u32 kBandContentFlags = kMaxActs * kFlagsPerAct;

    CFestival() = default;
    ~CFestival() override;
    CFestival(const CFestival&) = delete;
    CFestival& operator=(const CFestival&) = delete;

    // Whether the guide item of that "ContentName" is unlocked: in the
    // overview (or behind-the-scenes) list, a name not listed answers the
    // first flag; among the acts' guide content (flag act x 7 + item), a
    // name found nowhere is locked.
    bool IsOverviewUnlocked(const char* contentName) const;
    bool IsBehindTheScenesUnlocked(const char* contentName) const;
    bool IsBandContentUnlocked(const char* contentName) const;

    // Handed over by the festival file's reader, whose object list owns them.
    CFixedArray<CFestivalStage*, kMaxStages> m_aStages;
    CFixedArray<CAct*, kMaxActs> m_aActs;
    bool m_bTelemetryOpen = false;
    // Set once the festival's act menu has been entered; false as loaded.
    bool m_bIntroSeen = false;
    // Owned; made by the progression layer when the progress first opens.
    IProgressFlags* m_pOverviewUnlocked = nullptr;
    IProgressFlags* m_pBehindTheScenesUnlocked = nullptr;
    IProgressFlags* m_pBandContentUnlocked = nullptr;
};

// A fixed set list of the concert mode (read from the set-list file by
// game/config/setlists.h).
class CLiveSetlist : public IObject {
    ENGINE_TYPE(CLiveSetlist)
public:
    static constexpr u32 kNameCapacity = 64;
    struct STrackName {
        char text[kNameCapacity];
    };

    CLiveSetlist() = default;
    ~CLiveSetlist() override;

    // "ID": at most 127 characters.
    CFixedString<128> m_szID;
    // "Tracks" as read; emptied once the names are built.
    AttributeTextArray m_aTracks;

    // The track names as the game uses them, cut to 63 characters.
    const PodArray<STrackName>& GetTrackNames() const { return m_names; }
    // Copies the read tracks into the name list and empties them.
    void BuildTrackNames();

private:
    PodArray<STrackName> m_names;
};
