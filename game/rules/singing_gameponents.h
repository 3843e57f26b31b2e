/*
 * Declares two game mode gameponents that form a chain: the record published by the first is
 * linked as an input of the second. Both also take the ruleset as input, run one gamehaviour bound
 * to a data record of their own, and offer their parameters by name through a small registry.
 * Initialise adds the streams and subscribes the event handlers, and LinkInputs ties the inputs to
 * their publishers. Song begin and song end switch an active flag, and Update does its work only
 * while that flag is set.
 */
#pragma once
// The singing gameponents. The logic analyses the vocal chart before each
// song and runs the vocalist's logic gamehaviour, whose traits judge the
// microphone analysis against it; it publishes the singer's record with the
// shared analysis. The scoring runs the vocalist's scoring gamehaviour over
// the judged segments and publishes score, multiplier, stars and ratings.
// Only the first vocalist is judged and scored.
#include "core/ref/ref_counted.h"
#include "game/rules/rulesets.h"
#include "game/rules/singing_parameters.h"
#include "game/rules/singing_records.h"
#include "game/session/game_mode_base.h"

#include <memory>

class CEventListenerGroup;
class CGamehaviour;

namespace SingingEvents {
// One name serves both ends: the logic sets it on its output and the scoring links its input by
// it, so a change here moves both together.
constexpr const char* kLogicPublish = "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_LOGIC";
constexpr const char* kScoringPublish = "EVENT_GAMEPONENT_DATA_PUBLISH_SINGING_SCORING";
constexpr const char* kRuleset = "EVENT_GAMEPONENT_DATA_PUBLISH_RULESET";
constexpr const char* kMic = "EVENT_GAMEPONENT_DATA_PUBLISH_MIC";
// Linked to the same input record as kMic, so the analysis can come from either publisher.
constexpr const char* kCyberSing = "EVENT_GAMEPONENT_DATA_PUBLISH_CYBERSING";
constexpr const char* kPostMarkupLoaded = "EVENT_TRACK_POST_MARKUP_LOADED";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
constexpr const char* kSongEnd = "EVENT_SONG_END";
constexpr const char* kVocalAvailable = "EVENT_VOCAL_MARKUP_AVAILABLE";
constexpr const char* kVocalUnavailable = "EVENT_VOCAL_MARKUP_UNAVAILABLE";
}  // namespace SingingEvents

// A gameponent's registered parameters: one named adapter with its record.
struct SSingingParameterRegistry {
    // Null until an owner fills the three in its constructor. The object is a member of that owner
    // and is not owned here, so the owner's destructor clears the entry.
    const char* name = nullptr;
    const CTypeInfo* type = nullptr;
    IObject* object = nullptr;
    // Returns the object on an exact match, case included, else null.
    IObject* Find(const char* n) const;
    void Clear() { name = nullptr, type = nullptr, object = nullptr; }
};

// m_data and m_output hold pointers to other members of the same object, and a copy would still
// point into the first one; copying is therefore deleted.
class CGameponentSinging_Logic : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentSinging_Logic)
public:
    // Sizes the arrays of running rules, so 0 is the only valid vocalist number.
    static constexpr u32 kVocalists = 1;
    // Markup can wait for tracks 0 to 3; the markup handler ignores other numbers.
    static constexpr u32 kTracks = 4;
    static constexpr const char* kRegistryName = "Singing Logic Parameters";

    CGameponentSinging_Logic();
    ~CGameponentSinging_Logic() override;
    CGameponentSinging_Logic(const CGameponentSinging_Logic&) = delete;
    CGameponentSinging_Logic& operator=(const CGameponentSinging_Logic&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 ResetDataStreams() override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 2; }
    u32 GetOutputStreamSize() const override { return 1; }

    // Ruleset, microphone and stand-in singer, in that order; the first
    // failure, else 0.
    u32 LinkInputs(CEventListenerGroup& group);

    void OnTrackPostMarkupLoaded(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnVocalAvailable(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnVocalUnavailable(u32 context, u32 kind, u32 reserved, uptr payload);

    // Makes the running rules fit the ruleset now in the vocalist's slot. Called again with the
    // same rules it only binds them, without a restart.
    void StartLogicGamehaviour(u32 vocalist);
    // Needs the analysis made by Initialise, else it returns at once. It uses up the track's
    // waiting markup, so a second call for that track finds none.
    void PrepareSong(i32 trackIndex);
    const CSingerAnalysisBlock& GetHUDBlock() const { return m_hudBlock; }

    bool IsActive() const { return m_bActive; }
    CGamehaviour* GetRunning(u32 vocalist = 0) const { return vocalist < kVocalists ? m_apRunning[vocalist] : nullptr; }
    SVocalTrackAnalysis* GetAnalysis() const { return m_pAnalysis.get(); }
    CGameponentSinging_LogicData& GetOutput() { return m_output; }
    CSingingGamehaviourData& GetGamehaviourData() { return m_data; }
    CRulesetGameponentData& GetRulesetInput() { return m_ruleset; }
    CGameponentSinging_LogicParameterAdapter& GetLogicParameters() { return m_logicParameters; }
    CGameponentSinging_ScoringParameterAdapter& GetScoringParameters() { return m_scoringParameters; }
    const SSingingParameterRegistry& GetRegistry() const { return m_registry; }

private:
    void StopRunning(u32 vocalist);

    CRulesetGameponentData m_ruleset;
    CSingingGamehaviourData m_data;
    CGameponentSinging_LogicData m_output;
    // Read by the chart analysis in PrepareSong, whereas the gamehaviour gets m_logicParameters.
    CGameponentSinging_ScoringParameterAdapter m_scoringParameters;
    // Owned here, with plain pointers to it in m_data and m_output.
    std::unique_ptr<SVocalTrackAnalysis> m_pAnalysis;
    u32 m_uAnalysisCount = 0;
    // The judged vocalist's notes and phrases as the HUD reads them, made
    // from the analysis when a song is prepared.
    CSingerAnalysisBlock m_hudBlock;
    void FillHUDBlock(const SVocalTrackAnalysis& analysis);
    CGameponentSinging_LogicParameterAdapter m_logicParameters;
    // Plain pointers that own nothing; each is valid only while the ruleset reference below is
    // held.
    CGamehaviour* m_apRunning[kVocalists] = {};
    // The ruleset each running gamehaviour belongs to, held while it runs.
    Pointer<CRuleset> m_apRunningRuleset[kVocalists];
    u32 m_uVocalistCount = kVocalists;
    // Two pointers per track, taken from the event's payload and not owned. What they point to
    // must last until PrepareSong passes them to the analysis, and beyond that for as long as it
    // is read there.
    const void* m_apPendingMarkup[kTracks][2] = {};
    bool m_bActive = false;
    bool m_bSubscribed = false;
    SSingingParameterRegistry m_registry;
};

// Its gamehaviour is started from Update and not from an event handler, so a ruleset that arrives
// after song begin is still picked up.
class CGameponentSinging_Scoring : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentSinging_Scoring)
public:
    static constexpr u32 kVocalists = 1;
    static constexpr const char* kRegistryName = "Singing Scoring Parameters";

    CGameponentSinging_Scoring();
    ~CGameponentSinging_Scoring() override;
    CGameponentSinging_Scoring(const CGameponentSinging_Scoring&) = delete;
    CGameponentSinging_Scoring& operator=(const CGameponentSinging_Scoring&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 2; }
    u32 GetOutputStreamSize() const override { return 1; }

    // Ruleset and singing logic; the first failure, else 0.
    u32 LinkInputs(CEventListenerGroup& group);

    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongEnd(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnVocalAvailable(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnVocalUnavailable(u32 context, u32 kind, u32 reserved, uptr payload);

    bool IsActive() const { return m_bActive; }
    CGamehaviour* GetRunning() const { return m_apRunning[0]; }
    CGameponentSinging_ScoringData& GetOutput() { return m_output; }
    CGameponentSinging_LogicData& GetLogicInput() { return m_logic; }
    CRulesetGameponentData& GetRulesetInput() { return m_ruleset; }
    CGameponentSinging_ScoringParameterAdapter& GetParameters() { return m_parameters; }
    const SSingingParameterRegistry& GetRegistry() const { return m_registry; }

private:
    // Takes the player's slot in the ruleset input, not a vocalist number as StartLogicGamehaviour
    // does.
    void StartScoring(u32 slot);
    void StopRunning();

    CRulesetGameponentData m_ruleset;
    // The logic's record as linked by LinkInputs; the scoring rules reach it through m_data.
    CGameponentSinging_LogicData m_logic;
    CGameponentSinging_ScoringData m_output;
    CGamehaviour* m_apRunning[kVocalists] = {};
    // Keeps the ruleset, and with it the scoring gamehaviour, alive after the input slot has moved
    // on to another one.
    Pointer<CRuleset> m_apRunningRuleset[kVocalists];
    u32 m_uVocalistCount = kVocalists;
    CSingingScoringGamehaviourData m_data;
    CGameponentSinging_ScoringParameterAdapter m_parameters;
    bool m_bActive = false;
    bool m_bSubscribed = false;
    SSingingParameterRegistry m_registry;
};
