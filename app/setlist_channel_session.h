#pragma once
// The set list's view of the channel session: the schedule's load state,
// the current channel's track list, the requested channel's programme and
// the session record's set-list type, answered from the real schedule
// feature and channel session record.
class ISetlistChannelSession;

namespace AppSetlistChannelSession {
// The view the set list is handed at boot.
ISetlistChannelSession& View();
void Install();
void Uninstall();
}  // namespace AppSetlistChannelSession
