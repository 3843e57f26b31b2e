#pragma once
// The ring's video transition manager, made and freed where its header is
// included alone: video/video_transition.h and the track payloads both name
// a blur-state payload of their own.
#include <memory>

class CTrackVideoSession;
class CVideoTransitionManager;

namespace RingTransition {
struct SDelete {
    void operator()(CVideoTransitionManager* manager) const;
};
using Pointer = std::unique_ptr<CVideoTransitionManager, SDelete>;
// A manager reporting the session's transition state.
Pointer Make(const CTrackVideoSession* session);
// Its transition state (0 without a manager).
int State(const CVideoTransitionManager* manager);
}  // namespace RingTransition
