#pragma once
// Whether each of the three players has gameplay in front of them: notes of
// their difficulty inside the window their highway shows, and whether they
// played through the current section. Published as the active-gameplay
// data; a sleeping guitar player whose notes come into view is woken.
#include "game/session/game_mode_base.h"
#include "game/session/song_data.h"
#include "game/track/track_events.h"

class CPlayer;
class CPlayerDataActivation;

// A chart's gems as the checker searches them: in time order, each with
// the difficulty it belongs to.
struct SActiveGem {
    f32 time = 0.0f;
    i32 difficulty = -1;
};
struct SActiveGemTable {
    const SActiveGem* gems = nullptr;
    u32 count = 0;
};
// What the track data's gem-table reference points at: two words, then the
// table.
struct SActiveGemTableOwner {
    u32 words[2] = {};
    SActiveGemTable table;
};
// The index of a gem of the difficulty whose time lies in [start, end],
// searching from startIndex (from the first gem when it is negative); -1
// when there is none. The channel's own chart search will take its place.
i32 FindGemInWindow(const SActiveGemTable& table, f32 start, f32 end, i32 difficulty, i32 startIndex);

// The HUD's per-player windows. Also takes the HUD-to-game data published
// under the same name, whose highway views are the windows.
class CActiveGameplayHUDInput : public CGameponentPerPlayerBase {
public:
    CActiveGameplayHUDInput() = default;
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
};

class CActiveGameplayChecker {
public:
    using SSection = CSectionTracker::SSection;
    virtual ~CActiveGameplayChecker() = default;
    virtual bool HasNotesInView() = 0;
    virtual bool IsActive(bool notesInView) = 0;
    // Played from the section's start / through its end.
    virtual bool PlayedSectionStart() = 0;
    virtual bool PlayedSectionEnd() = 0;

    f32 m_fWindowEnd = 0.0f;
    f32 m_fWindowStart = 0.0f;
    i32 m_iLastGem = -1;
    const SActiveGemTable* m_pMarkup = nullptr;
    i32 m_iDifficulty = -1;
    // The tested component: activated (its enabled byte) and since when.
    const CPlayerDataActivation* m_pData = nullptr;
    bool m_bSleeping = false;
    const SSection* m_pSection = nullptr;
    bool m_bBusy = false;
};

class CActiveGameplayGuitarChecker final : public CActiveGameplayChecker {
public:
    bool HasNotesInView() override;
    bool IsActive(bool notesInView) override;
    bool PlayedSectionStart() override;
    bool PlayedSectionEnd() override;
    // The per-difficulty time past a section's end that still counts.
    static f32 SectionEndOffset(i32 difficulty);
};

// A vocals-only player: nothing is ever in view.
class CActiveGameplayNullChecker final : public CActiveGameplayChecker {
public:
    bool HasNotesInView() override { return false; }
    bool IsActive(bool) override { return false; }
    bool PlayedSectionStart() override { return false; }
    bool PlayedSectionEnd() override { return false; }
};

class CGameponentActiveGameplay : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentActiveGameplay)
public:
    static constexpr u32 kSlots = 3;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY";

    CGameponentActiveGameplay();
    ~CGameponentActiveGameplay() override;

    // Subscribes the song begin (also when the base fails), lists the two
    // inputs and the output, and makes a checker for each player present.
    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    u32 Shutdown() override;

    // The links the set-ups make: the HUD's data and the track data.
    u32 LinkInputs(CEventListenerGroup& group);

    const CGameponentDataActiveGameplay& GetOutput() const { return m_output; }
    CGameponentPerPlayerBase& GetHUDInput() { return m_hud; }
    CGameponentDataTrack& GetTrackInput() { return m_track; }
    const CActiveGameplayChecker* GetChecker(u32 slot) const { return slot < kSlots ? m_apCheckers[slot] : nullptr; }
    bool GetPreviousWake(u32 slot) const { return slot < kSlots && m_previousWake.m_abFlags[slot]; }

private:
    void OnSongBegin(u32, u32 kind, u32, uptr payload);
    void Evaluate(u32 slot, CPlayer& player);
    void DestroyCheckers();

    u32 m_uWord = 0;
    CActiveGameplayHUDInput m_hud;
    CGameponentDataTrack m_track;
    CGameponentDataActiveGameplay m_output;
    CActiveGameplayChecker* m_apCheckers[kSlots] = {};
    u32 m_uCheckerCount = kSlots;
    SPerPlayerFlags m_previousWake;
    bool m_bSubscribed = false;
};
