#pragma once
// The channel mode's front-end panels (the non-playing model and the rivals
// arena UI state) belong to the front end, above the game: the front end
// installs their owner, which the game object makes at its boot, steps each
// frame and destroys with its members, and the rivals round starts and
// stops listening through. None installed: there are no panels.
#include "core/base/types.h"

class IChannelPanelsOwner {
public:
    virtual ~IChannelPanelsOwner() = default;
    // Makes and initialises the panels that are not there yet.
    virtual void Create() = 0;
    virtual void Update(f32 step) = 0;
    virtual void Destroy() = 0;
    // The rivals round started or stopped.
    virtual void StartRivalsListening() = 0;
    virtual void StopRivalsListening() = 0;
    // A rival's challenge intro is on (from the rival's activation until the
    // round stops); the calibration checks hold back meanwhile.
    virtual bool IsRivalsIntroActive() const = 0;
};

namespace ChannelPanels {
void Install(IChannelPanelsOwner* owner);  // null removes it
IChannelPanelsOwner* Get();
}  // namespace ChannelPanels
