#pragma once
// The session record of the song that plays: whether it is a channel
// programme item and, when it is, the item's track information. The channel
// mode answers it; until it installs its query there is no record.
#include "core/base/types.h"
#include "core/string/string.h"

struct SProgrammeTrackInfo {
    i32 m_iId = -1;
    CFixedString<128> m_szTitle;
    CFixedString<128> m_szArtist;
    CFixedString<32> m_szKind;  // such as "sting" or "results"
    i32 m_iSongFlag = 0;
};

struct SProgrammeSessionRecord {
    static constexpr i32 kNoProgrammeItem = 2;
    i32 m_iKind = 0;
    i32 m_iProgramme = 0;  // 1 for a programme item with track information
    SProgrammeTrackInfo m_track;
};

namespace ProgrammeSession {
// Fills the record of the current entry; false when there is none.
using Query = bool (*)(SProgrammeSessionRecord& out);
void SetQuery(Query query);
bool GetSessionRecord(SProgrammeSessionRecord& out);
}  // namespace ProgrammeSession
