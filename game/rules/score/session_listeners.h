#pragma once
// A player's telemetry session that follows each song: opened at song
// begin, closed at song end, with an optional data set posted for it. The
// track-statistics listener also records the song it was begun with.
#include "core/string/string.h"
#include "game/rules/score/score_telemetry.h"

class CPlayer;
class CEventDataSongBegin;

class CTelemetrySessionListener {
public:
    CTelemetrySessionListener(CPlayer* player, const char* session, const char* dataSet);
    ~CTelemetrySessionListener();
    CTelemetrySessionListener(const CTelemetrySessionListener&) = delete;
    CTelemetrySessionListener& operator=(const CTelemetrySessionListener&) = delete;

    // The track-statistics listener keeps the song's name from the payload.
    void Begin(const CEventDataSongBegin* song = nullptr);
    void Update(f32 frameTime);
    void End();
    // Posts the data set's session data (nothing without a data set or
    // while the session is closed).
    void PostDataSet();
    // The song begun with, as the session's last recorded track.
    void RecordTrack();

    bool IsOpen() const { return m_bOpen; }
    const char* GetSession() const { return m_szSession; }
    const char* GetDataSet() const { return m_szDataSet; }
    f32 GetSessionTime() const { return m_fTime; }
    const char* GetTrackName() const { return m_trackName.c_str(); }
    const char* GetRecordedTrack() const { return m_recorded.c_str(); }
    u32 GetDataSetsPosted() const { return m_uPosted; }

private:
    u32 User() const;

    CPlayer* m_pPlayer;
    const char* m_szSession;
    const char* m_szDataSet;
    bool m_bOpen = false;
    f32 m_fTime = 0.0f;
    CFixedString<32> m_trackName;
    CFixedString<32> m_recorded;
    u32 m_uPosted = 0;
};
