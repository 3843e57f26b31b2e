#pragma once
// Festivals of the concert mode: the festival files read by class name, the
// manager that holds up to four festivals and the acts reported unlocked,
// and the progress of every act and festival kept in telemetry sessions
// while a user's save game is loaded.
#include "core/containers/fixed_array.h"
#include "core/containers/pod_array.h"
#include "game/payload/content_data.h"
#include "game/services/festival_access.h"

namespace FestivalProgress {
constexpr const char* kActSession = "SESSION_ACT_PROGRESSION";
constexpr const char* kFestivalSession = "SESSION_QBLIVE_FESTIVAL";
constexpr const char* kOverviewUnlocked = "TELEMETRY_FESTIVAL_OVERVIEW_UNLOCKED";
constexpr const char* kBehindTheScenesUnlocked = "TELEMETRY_FESTIVAL_BEHIND_THE_SCENES_UNLOCKED";
constexpr const char* kBandContentUnlocked = "TELEMETRY_FESTIVAL_BAND_CONTENT_UNLOCKED";

// The act's six values in SESSION_ACT_PROGRESSION of its set list; the
// stored values come back. Nothing without the telemetry layer.
void OpenAct(CAct& act, u32 user);
// Hands the values over for storage, then takes them out of the session.
void CloseAct(CAct& act, u32 user);
// The three flag lists in SESSION_QBLIVE_FESTIVAL of the festival's name;
// only when not open.
void OpenFestival(CFestival& festival, u32 user);
void CloseFestival(CFestival& festival, u32 user);
}  // namespace FestivalProgress

// An act's progress record over its progress values: ready while they are
// registered; best totals and ratings are kept signed.
class CActProgressRecord final : public IActProgress {
public:
    void Bind(CAct* act) { m_pAct = act; }
    bool IsReady() const override;
    bool IsCompleted() const override { return Read(CAct::PROGRESS_ACT_COMPLETED) != 0; }
    i32 GetBestStarTotal() const override { return Read(CAct::PROGRESS_MAX_TOTAL_GUITAR_STARS); }
    i32 GetBestRating() const override { return Read(CAct::PROGRESS_MAX_PERFORMANCE_RATING); }
    i32 GetBestRatingRegularOrAbove() const override {
        return Read(CAct::PROGRESS_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE);
    }
    bool MarkCompleted() override { return Raise(CAct::PROGRESS_ACT_COMPLETED, 1); }
    bool RaiseBestStarTotal(i32 total) override { return Raise(CAct::PROGRESS_MAX_TOTAL_GUITAR_STARS, total); }
    bool RaiseBestRating(i32 rating) override { return Raise(CAct::PROGRESS_MAX_PERFORMANCE_RATING, rating); }
    bool RaiseBestRatingRegularOrAbove(i32 rating) override {
        return Raise(CAct::PROGRESS_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE, rating);
    }

private:
    i32 Read(CAct::EProgress which) const { return m_pAct ? m_pAct->GetProgress(which) : 0; }
    bool Raise(CAct::EProgress which, i32 value);
    CAct* m_pAct = nullptr;
};

// The objects read from one festival file; it owns them all (the guide
// items, stages and acts the festival refers to among them).
class CFestivalFile {
public:
    CFestivalFile() = default;
    ~CFestivalFile();
    CFestivalFile(const CFestivalFile&) = delete;
    CFestivalFile& operator=(const CFestivalFile&) = delete;

    CFestival* GetFestival() const { return m_pFestival; }
    // The record of the festival's act at that position.
    CActProgressRecord* GetRecord(u32 act) { return act < CFestival::kMaxActs ? &m_aRecords[act] : nullptr; }

private:
    friend CFestivalFile* LoadFestivalFromBytes(const char* bytes, u32 size, const char* path);
    CFestival* m_pFestival = nullptr;
    PodArray<IObject*> m_objects;
    CActProgressRecord m_aRecords[CFestival::kMaxActs];
};

// Reads the file through the asset manager; every festival in it is handed
// the file's stages (the first 4) and acts (the first 8). The file of the
// festival (the last one when it holds several), or null: no file, not
// well-formed, or no festival.
CFestivalFile* LoadFestival(const char* path);
// The same from a file's bytes (the path only names it in the log).
CFestivalFile* LoadFestivalFromBytes(const char* bytes, u32 size, const char* path);

class CFestivalManager final : public IFestivalManager {
public:
    static constexpr u32 kMaxFestivals = 4;
    static constexpr u32 kMaxUnlockedActs = 4;
    static constexpr u32 kNoUser = 0xFFFFFFFFu;
    static constexpr const char* kFestivalFiles[] = {"UI/ViredArozaz/DezuDedOvuzu.xml", "UI/ViredArozaz/Vazarude.xml"};

    // Made on first use, when it installs itself for the game and the menus
    // (FestivalAccess) and subscribes for the calling thread.
    static CFestivalManager& Instance();
    static bool Exists();
    // Closes the progress and frees the festivals.
    static void Destroy();

    u32 GetFestivalCount() const override { return m_festivals.Count(); }
    CFestival* GetFestival(u32 index) const override;
    u32 GetStageCount(const CFestival* festival) const override;
    CFestivalStage* GetStage(const CFestival* festival, u32 index) const override;
    u32 GetActCount(const CFestival* festival) const override;
    CAct* GetAct(const CFestival* festival, u32 index) const override;
    CFestival* GetFestivalOfAct(const CAct* act) const override;
    // The first act over all festivals whose "Setlist" equals the name,
    // letter case ignored.
    CAct* FindActBySetlist(const char* setlist, CFestival** festival = nullptr) const override;
    IActProgress* GetActProgress(const CAct* act) const override;
    CFestival* FindFestivalByName(const char* name) const override;
    CAct* FindActByName(const char* name) const override;
    CFestival* FindFestivalOfAct(const CAct* act) const override;
    CAct* FindActOfTrack(const char* trackName) const override;
    // The start-up files, once until unloaded; the number of festivals
    // added. A missing file adds nothing and says nothing.
    u32 LoadFestivals() override;
    // Closes the progress and frees every festival.
    void UnloadFestivals() override;

    // Takes the file; false (and the file freed) when four festivals are
    // held or it holds none.
    bool AddFestival(CFestivalFile* file);
    // The id an act is reported unlocked by: the CRC-32 of its "Setlist".
    static u32 ActId(const CAct& act);

    // Every act's progress, then every festival's, for the user; once until
    // closed. Nothing for no user.
    void OpenProgress(u32 user);
    void PrepareForUser(u32 user) override { OpenProgress(user); }
    // Acts first, then the festival; the user becomes none.
    void CloseProgress();
    bool IsProgressOpen() const override { return m_bOpen; }
    u32 GetUser() const { return m_uUser; }

    u32 GetUnlockedActCount() const override { return m_unlocked.Count(); }
    u32 GetUnlockedActId(u32 index) const { return index < m_unlocked.Count() ? m_unlocked[index] : 0; }
    // The held act of that id, or null.
    CAct* GetUnlockedAct(u32 index) const override;
    void ClearUnlockedActs() override { m_unlocked.Clear(); }

    // EVENT_FESTIVAL_ACT_UNLOCKED: the act as payload, or its id as the
    // integer. Listed once, at most four.
    void OnActUnlocked(u32 context, u32 kind, u32 reserved, uptr value);
    // EVENT_SAVEGAME_LOADED / EVENT_SAVEGAME_UNLOADED, for the game's
    // local user.
    void OnSaveGameLoaded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSaveGameUnloaded(u32 context, u32 kind, u32 reserved, uptr value);

private:
    CFestivalManager();
    ~CFestivalManager() override;
    CFestivalManager(const CFestivalManager&) = delete;
    CFestivalManager& operator=(const CFestivalManager&) = delete;
    void Subscribe(bool on);
    void RecordUnlocked(u32 id);
    // The file holding the act, and the act's position in its festival.
    CFestivalFile* FileOfAct(const CAct* act, u32& position) const;

    CFixedArray<CFestivalFile*, kMaxFestivals> m_festivals;
    CFixedArray<u32, kMaxUnlockedActs> m_unlocked;
    u32 m_uUser = kNoUser;
    bool m_bOpen = false;
    bool m_bSubscribed = false;
    bool m_bLoaded = false;
};
