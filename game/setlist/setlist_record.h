#pragma once
// A song session's set list: up to twenty entries, each a scheduled-track
// record and the track's name, with the ring size and whether the entries
// form a ring (the channel's own schedule keeps four upcoming items and
// reuses their places).
#include "core/string/string.h"
#include "game/payload/payload_records.h"
#include "game/payload/payload_value_items.h"

struct SSetlistEntry {
    SScheduledTrack m_tTrack;
    CFixedString<32> m_szName;
    u32 m_uKind = 0;  // 1: an item of the programme schedule, with its record
};

class CSetlistRecord {
public:
    static constexpr u32 kMaxEntries = 20;
    static constexpr const char* kTelemetryId = "TELEMETRY_SETLIST_ID";
    static constexpr const char* kTelemetrySession = "SESSION_GAME";

    // The set-list id joins the telemetry directory, empty, while the record
    // lives (when the telemetry layer is there to take it).
    CSetlistRecord();
    CSetlistRecord(const CSetlistRecord&) = delete;
    CSetlistRecord& operator=(const CSetlistRecord&) = delete;

    // Entries emptied, name and values back to their defaults.
    void Clear();
    // Entries emptied (their handles let go) and the count 0; the name,
    // type, ring size and looping stay.
    void ClearEntries();
    // The name, and the telemetry's copy of it.
    void SetName(const char* name);
    const CPayloadTextItem<32>& GetTelemetryId() const { return m_tSetlistId; }
    // False once the capacity is reached. record may be null (a concert
    // track, known by its name alone).
    bool Add(const char* name, const SScheduledTrack* record);
    // Drops entry i: its name and record are emptied and the count falls by
    // one (a ring place becomes free for a new item).
    void Release(u32 i);

    // Null past the capacity.
    const SSetlistEntry* GetEntry(i32 i) const;
    // Whether entry i holds a scheduled-track record (a playable item).
    bool HasRecord(i32 i) const;
    // i + 1, wrapped at the ring size when looping.
    i32 NextIndex(i32 i) const;
    // Whether a track follows entry i (-1: nothing started yet).
    bool HasNext(i32 i) const;
    // The first entry of that name within the capacity, or -1.
    i32 FindByName(const char* name) const;

    SSetlistEntry m_aEntries[kMaxEntries];
    u32 m_uCount = 0;
    u32 m_uRingSize = kMaxEntries;
    bool m_bLooping = false;
    CFixedString<32> m_szName;
    u32 m_uValue = 0;
    u32 m_uType = 2;
    // Copied into the song-begin payload by the tracks; the second is the
    // entry the song begins as (-1 for a list's first song and outside a
    // set list).
    i32 m_aiSongValues[2] = {-1, -1};

private:
    CPayloadTextItem<32> m_tSetlistId;
};
