#pragma once
// What the play rules read of the song in play, answered from the track
// ring's current track: its score figures and crowd video for the score
// state, its markup figures for the touch stars, and the vanta sections of
// its chart for dynamic difficulty.
#include "core/string/string.h"
#include "game/config/hud_settings_config.h"
#include "game/rules/local_totem.h"
#include "game/rules/score/dynamic_difficulty.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"

#include <map>
#include <string>

class CTrack;
class CTrackEventQueues;
struct STrackRecord;

namespace TrackScoreFigures {
// The chart queue of the vanta sections: one event per section, its
// difficulty in the descriptor's difficulty bits, start to end.
constexpr u32 kVantaSectionQueue = 1;
// The section of that difficulty whose [start, end) holds the time; false
// when none does.
bool FindVantaSection(const CTrackEventQueues& queues, f32 time, i32 difficulty, f32& sectionEnd);
// The figures a loaded track gives: its chord statistics (points per
// difficulty and chord counts), its first gem, and the star thresholds of
// its listing record (null: no record).
void Fill(STrackScoreFigures& out, const CTrack& track, const STrackRecord* record, bool ready);
}  // namespace TrackScoreFigures

class CTrackScoreSources final : public ITrackScoreSource, public ITouchTrackSource, public IVantaSectionQuery {
public:
    // Null while the ring has no current track. The bests written into the
    // figures are kept per track name for as long as this object lives.
    STrackScoreFigures* GetTrackFigures() override;
    bool GetCurrentEntry(SCrowdTrackEntry& out) override;
    bool GetCurrentAsset(STouchTrackAsset& out) override;
    bool FindSection(f32 time, i32 difficulty, f32& sectionEnd) override;
    // The ring's current track as the totem's current entry: its load state,
    // and a record whose per-difficulty entries are the chart's points.
    bool GetCurrentTotemEntry(SPlayerTrackEntry& out);

    // Installs this object as the three sources, or takes it out.
    void Install(bool on);

private:
    struct SEntry {
        STrackScoreFigures figures;
        SCrowdTransition transition;
    };
    SEntry* Current(CTrack*& track);

    std::map<std::string, SEntry> m_entries;
    const CTrack* m_pLastTrack = nullptr;
    CFixedString<32> m_lastName;
    f32 m_fLastTime = 0.0f;
    CFixedString<260> m_crowdPath;
    CFixedString<260> m_markupPath;
    CTrackConfig m_totemRecord;
};

// The composition root's one instance.
namespace TrackScoreSources {
void Install(bool on);
CTrackScoreSources& Instance();
}  // namespace TrackScoreSources
