#pragma once
// A guitar position's notes as the section-gem and guitar-input views read
// them. The play rules hand each view the position's play context; through
// it the player's judgement record leads to the gem stream (the chords due
// in the player's note window are the sections of kind 0, those that just
// passed unplayed the sections of kind 1), the player's gem states and the
// player.
#include "hud/views/hud_views.h"

class CGuitaristData;

class CHUDPlayNotes final : public IHUDSectionSource {
public:
    static constexpr i32 kDueKind = 0;
    static constexpr i32 kPassedKind = 1;

    // Reads the play context the view holds for the position.
    void Bind(const CHUDGuitarDataView* view, u32 position) {
        m_pView = view;
        m_uPosition = position;
    }

    // The current track slot; -1 while the position has no record.
    i32 GetCurrentIndex() const override;
    // A chord of the slot and difficulty: its gems.
    bool GetSectionGems(i32 section, i32 difficulty, i32 index, const u32*& gems, u32& count) override;
    u32 GetSectionCount() const override;
    i32 GetSectionId(u32 i) const override;
    u32 GetSectionKind(u32 i) const override;
    // A gem of the song: its times, note id, the gem it is tied to and the
    // player's state of it (1 pending, 2 down, 3 finished) as its value.
    bool GetGemRecord(u32 gem, SGemRecord& out) const override;
    i32 GetNoteLaneGroup(u32 noteId) const override;
    // The time the record was last judged at.
    f32 GetCurrentTime() const override;
    i32 GetDifficulty() const override;

private:
    const CGuitaristData* Record() const;
    const CHUDGuitarDataView* m_pView = nullptr;
    u32 m_uPosition = 0;
    u32 m_auGems[6] = {};
};

// The lane group (0 to 4) of a gem's note id, -1 for an id in none.
i32 HUDNoteLaneGroup(u32 noteId);
