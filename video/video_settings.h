#pragma once
// Whether videos play at all. The game layer fills it from its configuration
// ("DisableVideos") and its own video-off switch; everything in video/ reads
// it here, since video/ sits below the game and cannot ask it.
#include "core/base/types.h"

namespace VideoSettings {
// "DisableVideos" of the game configuration: non-zero turns playback off.
void SetDisableVideos(bool disabled);
// The game object's own video-off word.
void SetVideosOff(bool off);
bool AreVideosEnabled();
}  // namespace VideoSettings
