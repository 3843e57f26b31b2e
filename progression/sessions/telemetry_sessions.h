#pragma once
// The game layer's telemetry sessions: the device's settings and each local
// user's onboarding and licence-agreement values. Opening registers the
// items with their defaults and asks the stored values back; closing hands
// them over for storage and unregisters them. Game-loop thread only; the
// items take their own locks for the telemetry threads.
#include "game/services/game_data.h"
#include "progression/awards/award_telemetry.h"

#include <memory>
#include <vector>

// The items of one session, in registration order.
class CTelemetrySessionItems {
public:
    struct SEntry {
        const char* name;
        std::unique_ptr<IAwardScalarItem> scalar;
        std::unique_ptr<IAwardArrayItem> array;
        SAwardValue value;  // the default (every element of an array)
        u32 count = 1;
    };
    ~CTelemetrySessionItems();
    // A loadable item takes its stored value back when the session's data
    // is asked for; the others start from their defaults in every session.
    void AddScalar(const char* name, SAwardValue def, bool loadable = true);
    void AddArray(const char* name, SAwardValue def, u32 count, bool loadable = true);
    void RegisterAll(const char* group);
    void UnregisterAll();
    SEntry* Find(const char* name);
    std::vector<SEntry>& Entries() { return m_entries; }

private:
    std::vector<SEntry> m_entries;
};

class CCalibrationTelemetryGroup;

// "SESSION_CALIBRATION": the device's calibration results, which the game
// data holds (its calibration group); opening registers them with their
// defaults and asks the stored ones back, and marks the group active.
// Without the telemetry layer the values are still registered, so that
// the live calibration runs, but nothing is published or stored.
class CCalibrationSessions {
public:
    static constexpr const char* kSession = "SESSION_CALIBRATION";
    // The group of the game data that exists when the session opens, unless
    // one is given.
    explicit CCalibrationSessions(CCalibrationTelemetryGroup* group = nullptr) : m_pGroup(group) {}
    virtual ~CCalibrationSessions();
    CCalibrationSessions(const CCalibrationSessions&) = delete;
    CCalibrationSessions& operator=(const CCalibrationSessions&) = delete;
    virtual void Open(u32 user);
    virtual void Close(u32 user);
    bool IsOpen() const { return m_bOpen; }
    CCalibrationTelemetryGroup* GetGroup() const { return m_pGroup; }

private:
    CCalibrationTelemetryGroup* m_pGroup;
    bool m_bOpen = false;
    u32 m_uUser = 0xFFFFFFFFu;
};

class CSettingsSessions {
public:
    static constexpr const char* kSession = "SESSION_SETTINGS";
    static constexpr u32 kPlayers = 3;
    // gamma: the game's gamma value, the screen-gamma item's default.
    explicit CSettingsSessions(f32 gamma = 1.0f) : m_fGamma(gamma) {}
    virtual ~CSettingsSessions();
    virtual void Open(u32 user);
    virtual void Close(u32 user);
    bool IsOpen() const { return m_bOpen; }
    // "TELEMETRY_SETTINGS_VOCALS_USER_TOGGLE"; 1 while closed.
    i32 GetVocalsUserToggle() const;
    CTelemetrySessionItems& Items() { return m_items; }

private:
    void Build();
    f32 m_fGamma;
    bool m_bOpen = false;
    CTelemetrySessionItems m_items;
};

class CUserSessions {
public:
    static constexpr const char* kOnboarding = "SESSION_LIVE_ONBOARDING";
    static constexpr const char* kEula = "SESSION_EULA_VERSION_AGREED";
    static constexpr const char* kEulaItem = "TELEMETRY_EULA_VERSION_AGREED";
    virtual ~CUserSessions();
    virtual void Open(u32 user);
    virtual void Close(u32 user);
    bool IsOpen() const { return m_bOpen; }
    // True when version is newer than the agreed one (then marked outdated).
    bool CheckAgreementVersion(i32 version);
    void ResetOnboardingState();
    i32 GetRequiredVersion() const { return m_iRequiredVersion; }
    // The item's value; the first read after Open marks a stored agreement
    // older than the required version outdated.
    i32 GetAgreedVersion();
    u32 GetOnboardingWord(u32 i) const { return m_uOnboarding[i & 1]; }
    bool GetOnboardingFlag() const { return m_bOnboardingFlag; }
    CTelemetrySessionItems& OnboardingItems() { return m_onboarding; }
    // The tracks whose "SESSION_QBLIVE_TRACK_UNLOCK" is open, in opening order.
    u32 GetTrackSessionCount() const { return u32(m_aTrackSessions.size()); }
    const char* GetTrackSession(u32 i) const { return i < m_aTrackSessions.size() ? m_aTrackSessions[i].c_str() : ""; }
    IAwardScalarItem* EulaItem() {
        auto* e = m_eula.Find(kEulaItem);
        return e ? e->scalar.get() : nullptr;
    }

private:
    void Build();
    void MarkOutdated();
    // One session per track of the listing that belongs to a set list.
    void OpenTracks(u32 user);
    void CloseTracks(u32 user);
    std::vector<CFixedString<32>> m_aTrackSessions;
    bool m_bOpen = false;
    bool m_bMarkPending = false;
    u32 m_uOnboarding[2] = {0, 0};
    bool m_bOnboardingFlag = false;
    i32 m_iRequiredVersion = -1;
    CTelemetrySessionItems m_onboarding;
    CTelemetrySessionItems m_eula;
};

class CSetlistRecord;
class CGameponentDataSetlist;

// A concert track's quick-play and first five-star marks, open while one
// of its songs plays, and the song-end data the achievement listener gets.
class CTrackDataSession {
public:
    static constexpr const char* kSession = "SESSION_TRACK_DATA";
    static constexpr const char* kQuickPlayed = "TELEMETRY_TRACK_QUICKPLAYED";
    static constexpr const char* kFiveStarred = "TELEMETRY_TRACK_FIVE_STARRED";
    static constexpr u32 kQuickPlaySetlistType = 1;

    explicit CTrackDataSession(u32 user);
    virtual ~CTrackDataSession();
    CTrackDataSession(const CTrackDataSession&) = delete;
    CTrackDataSession& operator=(const CTrackDataSession&) = delete;

    void Subscribe(bool on);
    void OnSetlist(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr value);

    bool IsOpen() const { return m_bOpen; }
    bool IsConcertSong() const { return m_bConcertSong; }
    const char* GetTrackName() const { return m_szTrack.c_str(); }
    CTelemetrySessionItems& Items() { return m_items; }

protected:
    // The local player's role and stars are the game's player data's.
    virtual bool IsLocalGuitarist() const { return false; }
    virtual u32 GetLocalStars() const { return 0; }

private:
    void SongEndStep(const class CEventDataSongEnd& end);
    void Close();
    u32 m_uUser;
    CFixedString<32> m_szTrack;
    bool m_bConcertSong = false;
    bool m_bOpen = false;
    bool m_bSubscribed = false;
    std::unique_ptr<CGameponentDataSetlist> m_pSetlist;
    CTelemetrySessionItems m_items;
};

// The game's calibration, settings and user sessions, open for the local
// user while the save game is loaded. The game data makes one through the
// maker Install puts in place.
class CTelemetrySessionSet : public IGameTelemetrySessions {
public:
    explicit CTelemetrySessionSet(f32 gamma = 1.0f, CCalibrationTelemetryGroup* calibration = nullptr);
    ~CTelemetrySessionSet() override;
    // The game data made from now on makes its sessions (or, off, none).
    static void Install(bool on);
    CTelemetrySessionSet(const CTelemetrySessionSet&) = delete;
    CTelemetrySessionSet& operator=(const CTelemetrySessionSet&) = delete;

    void OnSaveGameLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSaveGameUnloaded(u32 context, u32 kind, u32 reserved, uptr value);

    CCalibrationSessions& Calibration() { return m_calibration; }
    CSettingsSessions& Settings() { return m_settings; }
    CUserSessions& Users() { return m_users; }

private:
    CCalibrationSessions m_calibration;
    CSettingsSessions m_settings;
    CUserSessions m_users;
    u32 m_uUser = 0xFFFFFFFFu;
    bool m_bSubscribed = false;
};
