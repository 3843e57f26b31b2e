#pragma once
// A player's telemetry session that follows each song: opened at song
// begin, closed at song end, with an optional data set posted for it.
#include "core/string/string.h"
#include "game/rules/score/score_telemetry.h"

class CPlayer;

class CTelemetrySessionListener {
public:
    CTelemetrySessionListener(CPlayer* player, const char* session, const char* dataSet);
    ~CTelemetrySessionListener();
    CTelemetrySessionListener(const CTelemetrySessionListener&) = delete;
    CTelemetrySessionListener& operator=(const CTelemetrySessionListener&) = delete;

    void Begin();
    void Update(f32 frameTime);
    void End();
    // Posts the data set's session data (nothing without a data set or
    // while the session is closed).
    void PostDataSet();

    bool IsOpen() const { return m_bOpen; }
    const char* GetSession() const { return m_szSession; }
    const char* GetDataSet() const { return m_szDataSet; }
    f32 GetSessionTime() const { return m_fTime; }
    u32 GetDataSetsPosted() const { return m_uPosted; }

private:
    u32 User() const;

    CPlayer* m_pPlayer;
    const char* m_szSession;
    const char* m_szDataSet;
    bool m_bOpen = false;
    f32 m_fTime = 0.0f;
    u32 m_uPosted = 0;
};
