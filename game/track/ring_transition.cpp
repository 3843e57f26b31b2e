/*
 * Creates, queries and deletes the manager where its class is complete; the header only
 * forward-declares it, and delete needs the full type.
 */
#include "game/track/ring_transition.h"

#include "video/video_transition.h"

namespace RingTransition {

void SDelete::operator()(CVideoTransitionManager* manager) const { delete manager; }

Pointer Make(const CTrackVideoSession* session) {
    Pointer p(new CVideoTransitionManager());
    p->SetSession(session);
    return p;
}

int State(const CVideoTransitionManager* manager) { return manager ? manager->GetTransitionState() : 0; }

}  // namespace RingTransition
