#pragma once
// The game's sources and handlers for the track ring's video session: for
// the concert kind, the switch handler that follows the set list's rock
// meter on the ring's concert video; for the channel kinds, the fade handler
// that fades each programme item's video in and out.
#include "video/track_video_session.h"

namespace SongVideoSession {
// Makes the sessions created from now on build the game's handlers.
void InstallFactory();
ITrackVideoSessionFactory& Factory();
// Whether the song plays ("Gameplay_Playing"), the only state in which the
// handler cuts; haveStateMachine false stops the handler altogether. Null
// restores the song state machine's own answer.
using SongPlayingQuery = bool (*)(bool& haveStateMachine);
void SetSongPlayingQuery(SongPlayingQuery query);
}  // namespace SongVideoSession
