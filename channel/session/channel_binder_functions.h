#pragma once
// The channel mode's answers to the channel and content-tracks binders'
// functions: the tuned channel, where the playing channel's programme entry
// stands in time, its scheduled tracks, and channel-change requests.
namespace ChannelBinderFunctions {
// Installs them by function name (again: replaces them); Remove takes them away.
void Install();
void Remove();
}  // namespace ChannelBinderFunctions
