#pragma once
// The song session's real-time sample source: what the multiplayer stream
// samples of the players of the song in play, refreshed at every read from
// the players and their statistics.
//
// Game-loop thread only.
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"

class CGamePlayers;

class CSongSampleSource final : public CRealTimeSampleBase {
public:
    // The one source of the running game.
    static CSongSampleSource& Get();
    // The delegate a round reset hands out: reads Get().
    static CEventDataMultiplayerRoundReset::SampleSource Delegate();

    // Refreshes from the players container (none: no players) and the game
    // clock; answers this.
    const IObject* Take();
    void Fill(const CGamePlayers* players, f32 clock);
};
