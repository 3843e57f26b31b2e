#pragma once
// The game-to-HUD bridge: copies of what the gameplay gameponents publish
// (scoring, vanta power, singing, guitar input, guitars, rock meter,
// standings) and, each frame while a song counts, one HUD record per player
// slot, published together under "EVENT_GAMEPONENT_DATA_PUBLISH_GAME_TO_HUD".
// The records are fixed in size: a frame allocates nothing.
#include "core/string/string.h"
#include "game/component/gameponent.h"
#include "game/component/rock_meter_data.h"
#include "game/payload/payload_records.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/player_entries.h"

#include <cstdio>
#include <vector>

class CEventListenerGroup;

// ---- the play rules' published data, as the bridge receives it ----

// One player's line of the score sheet: nine 32-bit fields (numbered 1 to
// 9: player slot, guitar role index, streak, streak milestone, score,
// stars, crowd rating, hit percentage, multiplier) and the winner flag.
// A fresh line is unassigned: slot, role index and milestone -1.
class CScoreData : public IObject {
    ENGINE_TYPE(CScoreData)
public:
    enum EField : u32 {
        kPlayerSlot = 1,
        kRoleIndex = 2,
        kStreak = 3,
        kStreakMilestone = 4,
        kScore = 5,
        kStars = 6,
        kCrowdRating = 7,
        kHitPercentage = 8,
        kMultiplier = 9,
    };
    CScoreData() { Unassign(); }

    u32 fields[9] = {};
    u8 flag = 0;  // winner
    u32 Field(u32 n) const { return n >= 1 && n <= 9 ? fields[n - 1] : 0; }
    void SetField(u32 n, u32 value) {
        if (n >= 1 && n <= 9) fields[n - 1] = value;
    }

    i32 GetPlayerSlot() const { return i32(Field(kPlayerSlot)); }
    i32 GetRoleIndex() const { return i32(Field(kRoleIndex)); }
    u32 GetStreak() const { return Field(kStreak); }
    i32 GetStreakMilestone() const { return i32(Field(kStreakMilestone)); }
    u32 GetScore() const { return Field(kScore); }
    u32 GetStars() const { return Field(kStars); }
    u32 GetCrowdRating() const { return Field(kCrowdRating); }
    u32 GetHitPercentage() const { return Field(kHitPercentage); }
    u32 GetMultiplier() const { return Field(kMultiplier); }
    bool IsWinner() const { return flag != 0; }
    void SetScore(u32 v) { SetField(kScore, v); }
    void SetStars(u32 v) { SetField(kStars, v); }
    void SetCrowdRating(u32 v) { SetField(kCrowdRating, v); }
    void SetHitPercentage(u32 v) { SetField(kHitPercentage, v); }
    void SetStreak(u32 streak, i32 milestone) {
        SetField(kStreak, streak);
        SetField(kStreakMilestone, u32(milestone));
    }

    // Slot, role index and milestone -1, streak 0; the values stay.
    void Unassign() {
        SetField(kPlayerSlot, u32(-1));
        SetField(kRoleIndex, u32(-1));
        SetField(kStreak, 0);
        SetField(kStreakMilestone, u32(-1));
    }
};

// The score sheet: one line per player slot (three once the player
// container exists), published as EVENT_GAMEPONENT_DATA_PUBLISH_SCORING.
class CScoringGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CScoringGameponentData)
public:
    static constexpr u32 kEntries = 3;
    CScoringGameponentData() { InitPlayerScores(); }

    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    // Takes a score sheet only: lines reset, then the source's count and
    // every field of each line. False (nothing changed) for another class.
    bool CopyFrom(const CGameponent_Data& source);
    // Appends the lines of slots count..2, each with the slot's position in
    // the guitar role list. Refused (false, nothing appended) while the
    // player container does not exist; a later call completes the sheet.
    bool InitPlayerScores();
    // Every line unassigned, scores kept; 0.
    u32 ResetLines();

    const CScoreData& GetScoreData(u32 i) const { return scores[i < kEntries ? i : 0]; }
    CScoreData& GetScoreData(u32 i) { return scores[i < kEntries ? i : 0]; }
    CScoreData scores[kEntries];
    u32 count = 0;
};

// One vanta power's record: what the power is (name, ids and state words, as
// data and the power list fill them) and what the HUD shows of it.
class CVantaPowerData : public IObject {
    ENGINE_TYPE(CVantaPowerData)
public:
    CFixedString<64> m_name{"Not initialised"};
    i32 m_aiIds[3] = {-1, -1, -1};
    bool m_bFlagA = true;
    u32 m_uWordA = 0;
    i32 m_iWordB = -1;
    u32 m_uWordC = 0;
    bool m_bFlagB = true;
    bool m_bFlagC = false;
    u32 m_uWordD = 0;
    bool m_abFlags[3] = {false, false, false};
    u32 m_uWordE = 0;

    i32 playerIndex = -1;
    i32 guitarIndex = -1;
    f32 energy = 0.0f;
    u32 active = 0;
    u32 deployable = 0;
    CVantaPowerSlotInfo slot;
    // The role's tilt history (kept by the vanta-power gameponent).
    struct SVantaTiltHistory* m_pTiltHistory = nullptr;
    // What the HUD reads, leaving the player and guitar indices.
    void CopyValuesFrom(const CVantaPowerData& o) {
        energy = o.energy;
        active = o.active;
        deployable = o.deployable;
        slot = o.slot;
    }
};

class CGameponentVantaPowerData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentVantaPowerData)
public:
    static constexpr u32 kEntries = 2;
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CVantaPowerData records[kEntries];
    u32 count = 0;
};

struct SSingerNote {
    f32 start = 0.0f;
    f32 end = 0.0f;
    f32 pitch = 0.0f;
    u16 word = 0;
    u8 wordByte = 0;
};
struct SSingerPhrase {
    f32 start = 0.0f;
    f32 end = 0.0f;
    u8 a = 0, b = 0;
    u16 c = 0, d = 0;
    u8 e = 0;
    u32 f = 0;
    u8 g = 0;
    u32 section = 255;
};
struct SSingerTimedEntry {
    u32 kind = 0;
    f32 start = 0.0f;
    f32 end = 0.0f;
    u32 a = 0, b = 0;
    f32 value = 0.0f;
};
struct SSingerSection {
    f32 start = 0.0f;
    u32 value = 0;
};
// A singer's analysis block: the notes, phrases and timed entries of the
// song in time order, and the markup's sections (none without markup).
struct CSingerAnalysisBlock {
    std::vector<SSingerNote> notes;
    std::vector<SSingerPhrase> phrases;
    std::vector<SSingerTimedEntry> timed;
    std::vector<SSingerSection> sections;
    bool hasMarkup = false;
    // The section value at a time: 255 without markup.
    u32 SectionAt(f32 t) const;
};

struct SVocalTrackAnalysis;

class CGameponentSinging_LogicSingerData : public IObject {
    ENGINE_TYPE(CGameponentSinging_LogicSingerData)
public:
    // The HUD's view: the last judged pitch's low note and the phrase flag.
    u32 value = 0;
    u8 flag = 0;
    u8 rap = 0;             // the last judged segment was rap
    u8 phraseComplete = 0;  // the current phrase ended in this update
    f32 pitch = 0.0f;       // detected note number plus the song's tuning
    f32 harmonicRichness = 0.0f;
    u8 voiced = 0;          // the last sample was a pitched voice
};

// One singer, and never none: the list starts with one default entry.
class CGameponentSinging_LogicData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentSinging_LogicData)
public:
    static constexpr u32 kSingers = 1;
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponentSinging_LogicSingerData singers[kSingers];
    u32 count = 1;
    // One block per position of the Vocals list; not owned.
    const CSingerAnalysisBlock* blocks = nullptr;
    u32 blockCount = 0;
    // The vocal track analysis, shared by every subscriber; not owned.
    SVocalTrackAnalysis* analysis = nullptr;
};

class CGameponentSinging_ScoringPlayerData : public IObject {
    ENGINE_TYPE(CGameponentSinging_ScoringPlayerData)
public:
    // The HUD's view: score, multiplier, stars, rating, streak, best streak;
    // the flag is the phrase result.
    u32 values[6] = {};
    u8 flag = 0;
    u32 score = 0;
    u32 multiplier = 1;
    u32 stars = 0;
    f32 phrasePercentage = 0.0f;
    u32 phraseRating = 0;
    u8 phraseResult = 0;
    u32 streak = 0;
    u32 bestStreak = 0;
    // A new song's figures; the best streak stays.
    void BeginSong() {
        score = stars = phraseRating = streak = 0;
        multiplier = 1;
        phrasePercentage = 0.0f;
        phraseResult = 0;
    }
    void MirrorForHUD() {
        values[0] = score;
        values[1] = multiplier;
        values[2] = stars;
        values[3] = phraseRating;
        values[4] = streak;
        values[5] = bestStreak;
        flag = phraseResult;
    }
};

// One singer, and never none: the list starts with one default entry.
class CGameponentSinging_ScoringData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentSinging_ScoringData)
public:
    static constexpr u32 kSingers = 1;
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponentSinging_ScoringPlayerData singers[kSingers];
    u32 count = 1;
};

// One player of a score totem's list: the real-time totem's players and the
// ruleset's standings share it.
struct STotemSourceEntry {
    static constexpr u32 kNameLength = 63;
    CCorventUserID m_tOnlineId;  // null for a player without one
    u32 m_uGameUserId = 0;
    u32 m_uScore = 0;
    char m_szName[kNameLength + 1] = {};
    // Byte 0 the local player, byte 2 an AI player, byte 3 the entry counts
    // even without an online identifier of its own.
    u8 m_auFlags[4] = {};
    bool IsLocal() const { return m_auFlags[0] != 0; }
    bool IsAI() const { return m_auFlags[2] != 0; }
    bool CountsWithoutId() const { return m_auFlags[3] != 0; }
    void SetName(const char* name) {
        std::snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
    }
};

// The standings of the ruleset: at most ten players. It takes a copy of
// its own class or the ruleset's published data.
class CRulesetStandingsData : public CGameponent_Data {
    ENGINE_TYPE(CRulesetStandingsData)
public:
    static constexpr u32 kEntries = 10;
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    void TakeStandings(const PlayerEntryList& list);
    STotemSourceEntry entries[kEntries];
    u32 count = 0;
};

// The guitar input and guitarist records: game/rules/guitar/guitarist_data.h.

// ---- what the HUD reads ----

class CGameToHUDVocalData {
public:
    static constexpr u32 kNotes = 16;
    static constexpr u32 kPhrases = 64;
    static constexpr u32 kTimed = 128;
    CGameToHUDVocalData();
    virtual ~CGameToHUDVocalData();

    f32 windowBehind = 0.0f;
    f32 windowAhead = 0.0f;
    f32 time = 0.0f;
    f32 scale = 1.0f;
    u32 scoringValues[6] = {};
    u8 scoringFlag = 0;
    u32 logicValue = 0;
    u8 logicFlag = 0;
    // From the first note in the window: its pitch and how far it is away.
    f32 firstNotePitch = 0.0f;
    f32 firstNoteLead = 0.0f;
    u32 laneEnabled[2] = {1, 1};
    SSingerNote notes[kNotes];
    u32 noteCount = 0;
    SSingerPhrase phrases[kPhrases];
    u32 phraseCount = 0;
    SSingerTimedEntry timed[kTimed];
    u32 timedCount = 0;
};

struct SGameToHUDHeader {
    u32 standingsPosition = 0;
    u32 score5 = 0, score6 = 0, score9 = 0;
    f32 statistic = 0.0f;
    u32 score3 = 0, score4 = 0;
    u32 value = 0;
    u8 scoreFlag = 0;
};

// One HUD record of the game-to-HUD list, in its starting state.
struct SHUDRecord {
    u32 valueA = 0;
    u32 valueB = 0;
    u8 byteA = 0;
    u8 byteB = 0;
    u16 shortA = 65535;
    u16 shortB = 65535;
    u8 byteC = 255;
    u32 valueC = 0;
    u8 byteD = 0;
    u32 valueD = 255;
};

// Up to 64 HUD records with their count.
struct SHUDRecordList {
    static constexpr u32 kCapacity = 64;
    SHUDRecord records[kCapacity];
    u32 count = 0;
    // Each record in use starts over and takes the other's values; the
    // count is taken over (an empty source leaves none).
    void AssignFrom(const SHUDRecordList& other);
};

class CGameToHUDData : public IObject {
    ENGINE_TYPE(CGameToHUDData)
public:
    SGameToHUDHeader header;
    CVantaPowerData vantaPower;
    CGameToHUDVocalData vocal;
    SGuitarPlayerInput guitarInput;
    CGuitaristData guitar;
    SHUDRecordList hudRecords;
    // The section of the player's chart the HUD highlights: whether one is
    // and its id (-1: none), and the section flag that goes with them (the
    // gem highway shows collectable gems only while it is set).
    i32 sectionEnabled = 0;
    i32 sectionId = -1;
    u8 sectionFlag = 0;
};

class CGameponentGameToHUDData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentGameToHUDData)
public:
    static constexpr u32 kPlayers = 3;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_GAME_TO_HUD";
    CGameToHUDData& GetPlayerData(u32 i) { return players[i]; }
    const CGameToHUDData& GetPlayerData(u32 i) const { return players[i]; }
    CGameToHUDData players[kPlayers];
    u32 count = kPlayers;
    const CRulesetStandingsData* standings = nullptr;
    const CGameponentRockMeterData* rockMeter = nullptr;
};

class CGameponentGameToHUD : public CGameponent_Base {
    ENGINE_TYPE(CGameponentGameToHUD)
public:
    CGameponentGameToHUD();
    ~CGameponentGameToHUD() override;
    u32 Initialise(IAllocPool* heap) override;
    u32 ResetDataStreams() override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 8; }
    u32 GetOutputStreamSize() const override { return 1; }

    static u32 LinkGuitarData(CGameponentGameToHUD& g, CEventListenerGroup& group);
    static u32 LinkGuitarPlayerInputData(CGameponentGameToHUD& g, CEventListenerGroup& group);
    static u32 LinkScoringData(CGameponentGameToHUD& g, CEventListenerGroup& group);
    static u32 LinkVantaPowerData(CGameponentGameToHUD& g, CEventListenerGroup& group);
    static u32 LinkSingingLogicData(CGameponentGameToHUD& g, CEventListenerGroup& group);
    static u32 LinkSingingScoringData(CGameponentGameToHUD& g, CEventListenerGroup& group);
    static u32 LinkRockMeterData(CGameponentGameToHUD& g, CEventListenerGroup& group);
    static u32 LinkAllInputs(CGameponentGameToHUD& g, CEventListenerGroup& group);

    bool IsActive() const { return m_bActive; }
    const CGameponentGameToHUDData& GetOutput() const { return m_output; }
    // The inputs, as the links fill them (tests and tools fill them directly).
    CScoringGameponentData m_scoring;
    CGameponentVantaPowerData m_vantaPower;
    CGameponentSinging_LogicData m_singingLogic;
    CGameponentSinging_ScoringData m_singingScoring;
    CRulesetStandingsData m_ruleset;
    CGuitarPlayerInputGameponentData m_guitarInput;
    CGuitarGameponentData m_guitar;
    CGameponentRockMeterData m_rockMeter;

private:
    void OnSongBegin(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void FillVocal(u32 slot, CGameToHUDVocalData& out, f32 scale, f32 now);

    CGameponentGameToHUDData m_output;
    bool m_bActive = false;
    bool m_bSubscribed = false;
};
