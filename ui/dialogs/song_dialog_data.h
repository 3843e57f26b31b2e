#pragma once
// Dialog render data about a song: the data object the panel gets also
// carries the primary user's score and rating for the song, the band and
// its festival; or one played track's detail; or a subtitle and an icon.
// The code that shows the dialog points the request's record at what the
// class reads. Game thread only (the score tables take their own locks).
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "ui/flash/dialog_scaleform_data.h"

struct STrackRecord;

namespace SongDialogs {
constexpr u32 kDifficulties = 5;
// The string id of a difficulty; empty past the table.
const char* DifficultyName(u32 difficulty);
}  // namespace SongDialogs

// What a song dialog reads: the song's listing record (artist, and the set
// list whose act is the band) and the primary user's best figures per
// difficulty, each table under its own lock (the score writers fill them
// from other threads).
struct SSongDialogRecord {
    const STrackRecord* track = nullptr;
    u32 scores[SongDialogs::kDifficulties] = {};
    mutable CMutex scoreLock;
    u32 ratings[SongDialogs::kDifficulties] = {};
    mutable CMutex ratingLock;
};

// One played track as the track-detail dialog shows it.
struct STrackDetailRecord {
    const STrackRecord* track = nullptr;  // null: nothing to show
    u32 crowdRating = 0;
    u32 difficulty = 0;
    u32 score = 0;
    u32 word = 0;  // not read here
    u32 leaderboardRank = 0;
};

struct SExtendedDialogRecord {
    CFixedString<128> subtitle;
    CFixedString<128> iconUrl;
};

class CSongDialogData : public CDialogScaleformData {
    ENGINE_TYPE(CSongDialogData)
public:
    ~CSongDialogData() override;
    void FillDataObject(CDialogRequest* request) override;
};

class CTrackDetailDialogData : public CSongDialogData {
    ENGINE_TYPE(CTrackDetailDialogData)
public:
    static constexpr const char* kItemClass = "tdg.common.items.TrackDetailItem";
    ~CTrackDetailDialogData() override;
    void FillDataObject(CDialogRequest* request) override;
};

class CExtendedDialogData : public CDialogScaleformData {
    ENGINE_TYPE(CExtendedDialogData)
public:
    ~CExtendedDialogData() override;
    void FillDataObject(CDialogRequest* request) override;
};
