#pragma once
// What the concert mode keeps of how it was launched, and the set-list
// rules it applies to it: the files of a named set list, the restart that
// drops the track just played, and the onboarding set list that completes
// the player's onboarding.
#include "core/string/string.h"

class CGameData;
struct SOnboardingProgress;

struct SViredArozazLaunchData {
    static constexpr u32 kMaxTrackIds = 20;
    // 1 quick play (the listed tracks one per mode instance), else the
    // named set list.
    u32 m_uPlayKind = 0;
    CFixedString<32> m_szSetlistName;
    u32 m_auTrackIds[kMaxTrackIds] = {};
    u32 m_uTrackIdCount = 0;
    i32 m_iFirstTrackIndex = 0;
    u8 m_bTutorial = 0;

    // The later ids move up; false (nothing changed) when there is none.
    bool RemoveFirstTrackId();
};

namespace StageLaunch {
constexpr const char* kOnboardingSetlist = "Q2V4_QfkAecjfBminovz";
constexpr const char* kMetaDataArchive = "FAR/Setlists/%s/MetaData.FAR";
constexpr const char* kCustomisations = "Setlists/%s/customisations.xml";

// A restart of kind 1 or 2 drops the first track id; other kinds keep the
// full list. True when one was dropped.
bool ApplyRestart(SViredArozazLaunchData& launch, u32 restartKind);
// A set-list name names one folder below "Setlists": not empty, no
// separator, no "..", nothing a format or a query would read.
bool IsFolderName(const char* name);
// The set list's files; false with an empty path for a name that is not a
// folder name.
bool MetaDataArchivePath(const char* setlistName, CFixedString<260>& out);
bool CustomisationsPath(const char* setlistName, CFixedString<260>& out);
}  // namespace StageLaunch

// The onboarding set list completes the player's onboarding when its second
// track begins (the set list moves on to track number 1).
class COnboardingSetlistCompletion {
public:
    COnboardingSetlistCompletion(SViredArozazLaunchData& launch, SOnboardingProgress& record, CGameData* data)
        : m_launch(launch), m_record(record), m_pData(data) {}

    // EVENT_SETLIST_INCREASED_TRACK; true when onboarding was completed now.
    bool OnSetlistIncreasedTrack(i32 trackNumber);
    bool IsOnboardingSetlist() const;

private:
    SViredArozazLaunchData& m_launch;
    SOnboardingProgress& m_record;
    CGameData* m_pData;
    // Once per mode, also while the record cannot store it.
    bool m_bCompleted = false;
};
