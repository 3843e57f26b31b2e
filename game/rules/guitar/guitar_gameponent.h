#pragma once
// The guitar gameponent: plays the guitar part of a song for up to two
// guitar players. It owns the gem stream and the players' judgement tables,
// takes the players' input and rulesets, runs each guitar player's logic
// gamehaviour over the player's judgement context, and publishes both
// contexts as the guitar data.
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/hud_access.h"
#include "game/rules/rulesets.h"
#include "game/session/game_mode_base.h"
#include "game/session/song_data.h"

#include <vector>

class CGamehaviour;
class CEventListenerGroup;
class CPlayer;

// Prepares a guitar player's frame: the judgement time and the input. It
// owns its entry pool, which goes with it.
class CPlayContext {
public:
    CPlayContext(CGuitarGameponentData* data, u32 roleIndex) : m_pData(data), m_uRoleIndex(roleIndex) {}
    CPlayContext(const CPlayContext&) = delete;
    CPlayContext& operator=(const CPlayContext&) = delete;
    void Bind(CGuitaristData* record) { m_pRecord = record; }
    CGuitaristData* GetRecord() const { return m_pRecord; }
    u32 GetRoleIndex() const { return m_uRoleIndex; }
    CPlayContextPool& GetPool() { return m_pool; }
    // Judgement time := now; the player's input record is copied in.
    void PrepareFrame(f32 now, const CGuitarPlayerInputGameponentData& input, u32 slot);

private:
    CGuitarGameponentData* m_pData;
    CPlayContextPool m_pool;
    u32 m_uRoleIndex;
    CGuitaristData* m_pRecord = nullptr;
};

// The vanta-power commands' shared gem list, read through their hook: the
// payload of "EVENT_VANTAPOWER_ACTIVATE_GEMS" points to it. Without a
// reader no gem is marked.
namespace VantaGemList {
constexpr u32 kCapacity = 8000;
// The list's gem ids and their count.
using Reader = u32 (*)(const void* list, const u32** ids);
void Install(Reader reader);
Reader Get();
}  // namespace VantaGemList

class CGuitarGameponent : public CGameModeGameponentBase {
    ENGINE_TYPE(CGuitarGameponent)
public:
    static constexpr u32 kGuitarists = 2;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR";
    static constexpr const char* kMarkupHeap = "Gem Markup";
    // One chart per track slot: the next song's chart loads while a song
    // plays, and the chords and sections of the one in play point into its
    // own records. Each slot keeps room from the start, so that a chart
    // loading while a song plays takes no allocation; a larger one grows it.
    static constexpr u32 kChartSlots = 4;
    static constexpr u32 kReservedChartGems = 4096;
    static constexpr u32 kReservedChartSections = 64;
    static constexpr size_t kChartReserveBytes =
        kChartSlots * (kReservedChartGems + kReservedChartSections) * (sizeof(GemRecord) + sizeof(GemRecord*));

    CGuitarGameponent();
    ~CGuitarGameponent() override;
    CGuitarGameponent(const CGuitarGameponent&) = delete;
    CGuitarGameponent& operator=(const CGuitarGameponent&) = delete;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Reset(f32 dt) override;
    u32 Update(f32 dt) override;
    // The start hook: binds the records to the guitar players.
    void OnActivate() override { PreparePlayers(); }
    void PreparePlayers();
    void RunPlayerLogic(u32 slot);

    static u32 LinkInputData(CGuitarGameponent& g, const char* publishName, CEventListenerGroup& group);
    static u32 LinkRulesetData(CGuitarGameponent& g, CEventListenerGroup& group);
    static u32 LinkActiveGameplayData(CGuitarGameponent& g, CEventListenerGroup& group);

    // Whether a guitar player's logic runs this frame; the default asks the
    // player and the song's state.
    using PlayTest = bool (*)(const CPlayer& player);
    static void SetPlayTest(PlayTest test);
    static bool TakesPartInPlay(const CPlayer& player);
    // The current track entry is loaded, its markup is ready and its chart
    // has chords of the difficulty.
    static bool CurrentTrackHasChart(i32 difficulty);

    // Process-wide tables by guitar role index.
    static CGemStateTable* GetGemStateTable(u32 k);
    static CChordStateTable* GetChordStateTable(u32 k);
    static CGemStream* GetGemStream(u32 k);
    static CPlayContext* GetPlayContext(u32 k);

    // Builds the chords from a loaded chart's gem events (the markup event's
    // queues), keeping the gems for the song.
    void LoadChartGems(const std::vector<GemRecord>& gems, f32 windowStart, f32 windowEnd, u32 trackSlot);
    // Keeps a loaded chart's vanta sections for the stream; each record's id
    // becomes its place in the list.
    void LoadChartSections(const std::vector<GemRecord>& sections, u32 trackSlot);

    CGuitarGameponentData& GetGuitarData() { return m_guitarData; }
    CGuitarPlayerInputGameponentData& GetInputData() { return m_input; }
    CRulesetGameponentData& GetRulesetData() { return m_rulesets; }
    CGameponentDataActiveGameplay& GetActiveGameplayData() { return m_active; }
    CGemStream& GetStream() { return *m_pStream; }
    CGamehaviour* GetLogicRoot(u32 k) const { return k < kGuitarists ? m_apLogic[k] : nullptr; }
    bool WasConfigLoaded() const { return m_bConfigLoaded; }

private:
    void OnSongBegin(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void OnPause(u32, u32, u32, uptr);
    void OnSleep(u32, u32, u32, uptr);
    void OnSmartBomb(u32, u32, u32, uptr);
    void OnMarkupLoaded(u32, u32, u32, uptr);
    void OnListenerEvent(u32, u32, u32, uptr);
    void OnActivateGems(u32, u32, u32, uptr);
    void RefreshScoreFlags(const CPlayer& p, u32 slot);
    void Subscribe(bool on);
    void ClearLogic(u32 k);
    i32 GuitarIndexOf(const CPlayer* player) const;

    CGuitarGameponentData m_guitarData;
    CRulesetGameponentData m_rulesets;
    CGuitarPlayerInputGameponentData m_input;
    CGameponentDataActiveGameplay m_active;
    CGemStateTable* m_apGemStates[kGuitarists] = {};
    CChordStateTable* m_apChordStates[kGuitarists] = {};
    CGemStream* m_pStream = nullptr;
    CPlayContext* m_apContexts[kGuitarists] = {};
    CGamehaviour* m_apLogic[kGuitarists] = {};
    u32 m_uLogicCount = 0;
    std::vector<GemRecord> m_chartGems[kChartSlots];
    std::vector<const GemRecord*> m_chartPointers[kChartSlots];
    std::vector<GemRecord> m_chartSections[kChartSlots];
    std::vector<const GemRecord*> m_sectionPointers[kChartSlots];
    u32 m_uLastChartSlot = 0;
    bool m_bSongInPlay = false;
    // The slot's records are filled in place; these index them.
    void IndexChartGems(f32 windowStart, f32 windowEnd, u32 trackSlot);
    void IndexChartSections(u32 trackSlot);
    bool m_bSubscribed = false;
    bool m_bConfigHeld = false;
    bool m_bConfigLoaded = false;
};

// Consumers' copy of the guitar data.
namespace GuitarDataLink {
u32 Link(CGuitarGameponentData& copy, CEventListenerGroup& group);
}
