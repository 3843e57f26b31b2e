#pragma once
// The channel mode's front-end panels as the game object owns them, and what
// they read of the layers above the front end: the channel session's current
// track, song dialog and favourites, the kill switch, the first rows of the
// track's song leaderboard, the current rivals season and the users'
// permission to take rival challenges.
class COverviewFeed;

namespace AppChannelPanels {
void Install();
void Uninstall();
// The message panel's overview feed while the panels are installed.
COverviewFeed* MessageFeed();
}  // namespace AppChannelPanels
