/*
 * Edits the launch record of a stage and turns a set-list name into the paths of its files. A
 * restart moves the track ids up by one place. Path building refuses an unsuitable name before it
 * reaches the format text. The completion object shares the launch record and the onboarding
 * record by reference: it waits for track number 1, then stores the result, announces it and
 * changes the launch record.
 */
#include "game/setlist/stage_launch.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/services/game_data.h"

#include <cstring>

bool SViredArozazLaunchData::RemoveFirstTrackId() {
    // The count is unsigned: with no id left there is nothing to remove.
    if (m_uTrackIdCount == 0) return false;
    const u32 count = m_uTrackIdCount < kMaxTrackIds ? m_uTrackIdCount : kMaxTrackIds;
    // Capping the count at 20 first keeps the shift inside the array. Ids 7, 8, 9 become 8, 9, 0
    // with a count of 2.
    for (u32 i = 1; i < count; ++i) m_auTrackIds[i - 1] = m_auTrackIds[i];
    m_auTrackIds[count - 1] = 0;
    m_uTrackIdCount = count - 1;
    return true;
}

namespace StageLaunch {

bool ApplyRestart(SViredArozazLaunchData& launch, u32 restartKind) {
    if (restartKind != 1 && restartKind != 2) return false;
    return launch.RemoveFirstTrackId();
}

bool IsFolderName(const char* name) {
    if (!name || !*name || std::strstr(name, "..")) return false;
    // The cast to u8 lets bytes from 0x80 up pass; as signed characters they would be negative and
    // fail the control-character test.
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':' || *c == '%' || *c == '?' || u8(*c) < 0x20) return false;
    return true;
}

namespace {
bool Format(const char* form, const char* name, CFixedString<260>& out) {
    // Cleared before the test, so a refused name cannot leave the caller an earlier path.
    out.Assign("");
    if (!IsFolderName(name)) return false;
    out.Format(form, name);
    return true;
}
}  // namespace

bool MetaDataArchivePath(const char* name, CFixedString<260>& out) { return Format(kMetaDataArchive, name, out); }
bool CustomisationsPath(const char* name, CFixedString<260>& out) { return Format(kCustomisations, name, out); }

}  // namespace StageLaunch

bool COnboardingSetlistCompletion::IsOnboardingSetlist() const {
    const u32 n = u32(std::strlen(StageLaunch::kOnboardingSetlist));
    // Comparing the length first rejects a longer name that only begins with the onboarding name.
    return m_launch.m_szSetlistName.Length() == n &&
           std::memcmp(m_launch.m_szSetlistName.c_str(), StageLaunch::kOnboardingSetlist, n) == 0;
}

bool COnboardingSetlistCompletion::OnSetlistIncreasedTrack(i32 trackNumber) {
    if (m_bCompleted || trackNumber != 1 || !IsOnboardingSetlist() || COnboardingProgress::IsComplete(m_record))
        return false;
    m_bCompleted = true;
    if (m_record.tDone.IsReady()) COnboardingProgress::MarkComplete(m_record);
    if (EventManager::Instance().IsInitialised()) {
        EventManager& events = EventManager::Instance();
        events.Post(CEventName("EVENT_LIVE_ONBOARDING_COMPLETE"), EventArgNone);
        events.Post(CEventName("EVENT_TUTORIAL_ENDED"), EventArgNone);
        CEventDataDynamicDifficulty bounds;
        bounds.m_uLowestDifficulty = 1;
        bounds.m_uHighestDifficulty = 2;
        events.Post(CEventName("EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"), SEventArg::Payload(&bounds));
    }
    if (m_pData) m_pData->SetDynamicDifficulty(1, 0);
    ++m_launch.m_iFirstTrackIndex;
    m_launch.m_bTutorial = 0;
    return true;
}
