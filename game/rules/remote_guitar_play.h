#pragma once
// The rival players' guitar components of the channel session: remote play
// for an online rival and zeruzevura play for a simulated one. Each turns
// the free second guitar player into the rival and, every frame, makes that
// player's guitar input with an auto-play generator whose hit decider
// strums exactly the gems the rival hit: the online rival's own updates say
// which, a zeruzevura's record carries one decision byte per gem. The input
// is published where a real player's goes, so the ordinary rules judge,
// score and draw the rival.
#include "game/rules/autoplay.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/markup_pool.h"
#include "game/rules/rival_guitar_playback.h"
#include "game/rules/zeruzevura_record.h"
#include "game/session/game_mode_base.h"

#include <memory>
#include <unordered_map>

class CGemStream;
class CChordStateTable;
class CGemStateTable;
class CPlayer;

// One guitar role's part of the judgement: the stream is read through
// note window m_uRole.
struct SGuitarRoleRecord {
    const CGemStream* m_pStream = nullptr;
    u32 m_uRole = 0;
    const CChordStateTable* m_pChordStates = nullptr;
    const CGemStateTable* m_pGemStates = nullptr;
};

namespace GuitarRoleRecords {
constexpr u32 kRoles = 2;
using Table = SGuitarRoleRecord[kRoles];
}  // namespace GuitarRoleRecords

namespace RemoteGuitarPlayHooks {
// A rival's guitar-modifier levels {base score, max multiplier, streak per
// multiplier level} from the multiplayer options; false when the rival has
// none. The options live above the game; none installed: no options.
using RivalModifierQuery = bool (*)(u64 userId, u32 (&levels)[3]);
void SetRivalModifierQuery(RivalModifierQuery query);
RivalModifierQuery GetRivalModifierQuery();
}  // namespace RemoteGuitarPlayHooks

// A hit decider over the judgement of one guitar role: it plays the
// judgement's due chords, but only those the rival hit.
class CRivalGatedChordOwner : public CJudgementForwardingChordOwner {
public:
    CRivalGatedChordOwner(CPlayer* player, const SGuitarRoleRecord& ref)
        : CJudgementForwardingChordOwner(ref.m_pStream, ref.m_uRole), m_pPlayer(player) {}
    void SetPlayer(CPlayer* player) { m_pPlayer = player; }
    CPlayer* GetPlayer() const { return m_pPlayer; }

    u32 IsChordPending(u32 c) const override;

protected:
    // Whether the rival hit chord c of the player's difficulty.
    virtual bool RivalHits(u32 c) const = 0;

    CPlayer* m_pPlayer;
};

// The online rival's decider: the playback of the rival's updates answers
// once per chord, when the chord first comes due; the answer holds for the
// rest of the song (the playback consumes a sample per question).
class CRivalHitDecider final : public CRivalGatedChordOwner {
public:
    CRivalHitDecider(CPlayer* player, const SGuitarRoleRecord& ref);
    ~CRivalHitDecider() override;
    CRivalHitDecider(const CRivalHitDecider&) = delete;
    CRivalHitDecider& operator=(const CRivalHitDecider&) = delete;
    CRivalGuitarPlayback& GetPlayback() { return *m_pPlayback; }

protected:
    bool RivalHits(u32 c) const override;

private:
    void OnSongBegin(u32, u32 kind, u32, uptr payload);

    std::unique_ptr<CRivalGuitarPlayback> m_pPlayback;
    const CChordStateTable* m_pChordStates;
    mutable std::unordered_map<u32, bool> m_answers;  // by difficulty and chord
    bool m_bSubscribed = false;
};

// A zeruzevura's decider: chord k is hit when the record's decision byte k
// is 1.
class CZeruzevuraRecordHitDecider final : public CRivalGatedChordOwner {
public:
    CZeruzevuraRecordHitDecider(CPlayer* player, const SGuitarRoleRecord& ref, const CZeruzevuraRecord* record)
        : CRivalGatedChordOwner(player, ref), m_pRecord(record) {}
    void SetRecord(const CZeruzevuraRecord* record) { m_pRecord = record; }

protected:
    bool RivalHits(u32 c) const override { return m_pRecord && m_pRecord->Hits(c); }

private:
    const CZeruzevuraRecord* m_pRecord;
};

// What both components share: the two generators, the slot flags, the
// published input and the cloud-tuned modifier tables.
// Not a registered class: each component registers as a plain game-mode
// gameponent.
class CRivalGuitarPlayBase : public CGameModeGameponentBase {
public:
    static constexpr u32 kSlots = GuitarRoleRecords::kRoles;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_PLAYER_INPUT_DATA";
    static constexpr const char* kRemoteRuleset = "STR_REMOTE_DIVUDEROVOZ_RULESET";
    static constexpr const char* kLocalRuleset = "STR_DIVUDEROVOZ_RULESET";

    CRivalGuitarPlayBase();
    ~CRivalGuitarPlayBase() override;

    u32 Reset(f32 frameTime) override;
    u32 GetOutputStreamSize() const override { return 1; }

    const CGuitarPlayerInputGameponentData& GetOutput() const { return m_output; }
    bool IsServed(u32 slot) const { return slot < kSlots && m_abServed[slot] != 0; }
    CGuitarInputGenerator* GetGenerator(u32 slot) const { return slot < m_uGenerators && slot < kSlots ? m_apGenerators[slot] : nullptr; }
    const SGuitarRoleRecord& GetRoleRecord(u32 r) const { return m_aRecords[r < kSlots ? r : 0]; }
    CGuitarModifierCloudValues& GetModifierTables() { return m_tables; }
    // The value of a level in a table: levels above 5 are level 0; a short
    // table gives its highest value, an empty one the default.
    template <typename T>
    static T TableValue(const SModifierValueList<T>& list, u32 level, T fallback) {
        if (level > 5) level = 0;
        if (list.count == 0) return fallback;
        return list.values[level < list.count ? level : list.count - 1];
    }

protected:
    u32 InitialiseOutput(IAllocPool* heap);
    // The guitar-role player of slot s.
    static CPlayer* RolePlayer(u32 s);
    // A player that may become the rival: a guitarist not activated.
    static bool IsFree(const CPlayer* player);
    // Generator s plays for the player through the decider (owned here),
    // picking up the song when it has already begun; null takes the
    // decider away.
    void GiveGenerator(u32 s, CPlayer* player, std::unique_ptr<CRivalGatedChordOwner> decider);
    // The shared release of a served slot; false when there was nothing
    // to release. A player whose deactivation is being announced is no
    // longer activated, yet its slot is released all the same.
    bool ReleaseSlot(u32 s, bool deactivating = false);
    // One frame of slot s's input, into the player's input record.
    SGuitarPlayerInput* Generate(u32 s, CPlayer* player, f32 now, f32 dt);
    // Applies levels {base, max, streak, vanta} to the player's statistics.
    void ApplyModifierLevels(CPlayer* player, const u32 (&levels)[4], bool withVanta);
    // Every event of these components carries argument 5 but the ruleset
    // change (argument 4).
    void Post(const char* name, IObject& payload, u32 kind = kEventArgPayload2);
    void PostDropOut(CPlayer* player, bool enabled);

    CGuitarInputGenerator* m_apGenerators[kSlots] = {};
    u32 m_uGenerators = 0;
    u8 m_abServed[kSlots] = {};
    // A slot's decider lives while the slot is served: it follows that
    // player only.
    std::unique_ptr<CRivalGatedChordOwner> m_apDeciders[kSlots];
    GuitarRoleRecords::Table m_aRecords{};
    CGuitarPlayerInputGameponentData m_output;
    CGuitarModifierCloudValues m_tables;
};

class CGameponentGuitarRemotePlay : public CRivalGuitarPlayBase {
    ENGINE_TYPE(CGameponentGuitarRemotePlay)
public:
    CGameponentGuitarRemotePlay() = default;
    ~CGameponentGuitarRemotePlay() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;

    // The set-up's chart references, one per guitar role: each generator
    // whose player exists is given it and the reference; the rival decider
    // for the reference is made when the slot's rival is activated.
    void SetUpGenerators(const GuitarRoleRecords::Table& refs);
    void SetRoleRecords(const GuitarRoleRecords::Table& records) { SetUpGenerators(records); }
    const GuitarRoleRecords::Table& GetRoleRecords() const { return m_aRecords; }

    i32 GetRivalSlot() const { return m_iRoleSlot; }
    i32 GetRivalRoleIndex() const { return m_iRoleIndex; }
    u64 GetRivalUserId() const { return m_uRival; }
    CRivalHitDecider* GetDecider(u32 s) const {
        return s < kSlots ? static_cast<CRivalHitDecider*>(m_apDeciders[s].get()) : nullptr;
    }

private:
    void OnPlayerDeactivated(u32, u32 kind, u32, uptr payload);
    void OnRivalJoined(u32, u32 kind, u32, uptr payload);
    void OnRivalsStop(u32, u32, u32, uptr);
    void OnPlayerUpdate(u32, u32 kind, u32, uptr payload);
    void Subscribe(bool on);
    void ActivateRival(CPlayer* player, u32 slot, u64 rival);
    void DeactivateSlot(i32 slot, bool deactivating = false);

    i32 m_iRoleSlot = -1;
    i32 m_iRoleIndex = -1;
    u64 m_uRival = 0;
    bool m_bSubscribed = false;
};

class CGameponentZeruzevuraPlay : public CRivalGuitarPlayBase {
    ENGINE_TYPE(CGameponentZeruzevuraPlay)
public:
    static constexpr const char* kVantaUpdated = "EVENT_RIVALS_ZERUZEVURA_VANTA_POWER_UPDATED";

    CGameponentZeruzevuraPlay() = default;
    ~CGameponentZeruzevuraPlay() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;

    // Its own copy of remote play's chart references.
    void CopyRoleRecords(const CGameponentGuitarRemotePlay& from);
    const CZeruzevuraRecord* GetRecord(u32 s) const { return s < kSlots ? m_apRecords[s] : nullptr; }
    u32 GetRecordCount() const { return m_uRecordCount; }
    u32 GetNextActivation(u32 s) const { return s < kSlots ? m_auNextActivation[s] : 0; }
    bool IsSongPlaying() const { return m_bSongPlaying; }

private:
    void OnPlayerDeactivated(u32, u32 kind, u32, uptr payload);
    void OnZeruzevuraJoined(u32, u32 kind, u32, uptr payload);
    void OnRivalsStop(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32 kind, u32, uptr payload);
    void Subscribe(bool on);
    void ActivateZeruzevura(CPlayer* player, u32 slot, const CZeruzevuraRecord* record, bool announce);
    void OncePerSong(u32 s, CPlayer* player);
    void DeactivateSlot(u32 s, bool deactivating = false);

    const CZeruzevuraRecord* m_apRecords[kSlots] = {};
    u32 m_uRecordCount = 0;
    u32 m_auNextActivation[kSlots] = {};
    u8 m_abDone[kSlots] = {};
    bool m_bSongPlaying = false;
    bool m_bSubscribed = false;
};

// A gem-markup record of remote play, held in a pool and reset before each
// reuse. Its 16-bit state word carries the markup state in its low nine bits;
// the upper seven belong to whoever pools the record and survive a reset.
class CRemoteGemMarkupRecord {
public:
    static constexpr u16 kStateMask = 0x01FF;
    static constexpr u16 kResetState = 39;

    // The record's own reset, then markup state 39 with the upper bits kept.
    void Reset();

    u16 GetStateWord() const { return m_uState; }
    void SetStateWord(u16 state) { m_uState = state; }
    u16 GetMarkupState() const { return u16(m_uState & kStateMask); }
    GemRecord& GetGem() { return m_gem; }
    const GemRecord& GetGem() const { return m_gem; }

private:
    // The record's own reset: the gem it marks goes back to a fresh one; the
    // state word is left to Reset.
    void ClearMarkup() { m_gem = GemRecord(); }

    GemRecord m_gem;
    u16 m_uState = 0;
};
