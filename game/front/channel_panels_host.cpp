/*
 * Holds the installed panels owner in one atomic pointer, null until Install sets it.
 */
#include "game/front/channel_panels_host.h"

#include <atomic>

namespace {
std::atomic<IChannelPanelsOwner*> g_owner{nullptr};
}

void ChannelPanels::Install(IChannelPanelsOwner* owner) { g_owner.store(owner); }
IChannelPanelsOwner* ChannelPanels::Get() { return g_owner.load(); }
