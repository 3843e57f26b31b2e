#pragma once
// The channel session as the game layer's set list and song states see it,
// answered from the real schedule feature and channel session record: the
// schedule's load state, the current channel's track list, the requested
// channel's programme, the record's set-list type, and the channel change
// the song states ask the schedule for.
class ISetlistChannelSession;
class ISongChannelSession;

namespace AppChannelSessionViews {
ISetlistChannelSession& SetlistView();
ISongChannelSession& SongView();
// Both views are handed over at boot and taken back at teardown.
void Install();
void Uninstall();
}  // namespace AppChannelSessionViews
