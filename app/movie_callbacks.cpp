/*
 * Answers the movies' connection question from the online-service processor, through a function
 * pointer that Install hands over and Uninstall clears.
 */
#include "app/movie_callbacks.h"

#include "online/corvent_processor.h"

namespace AppMovieCallbacks {

CommonCallbacks::EConnection ConnectionState() {
    const CorventProcessor* processor = CorventProcessor::Find();
    if (!processor) return CommonCallbacks::kNotConnected;
    if (processor->IsOnline()) return CommonCallbacks::kConnected;
    // Neither online nor offline counts as not connected.
    return processor->IsOffline() ? CommonCallbacks::kConnecting : CommonCallbacks::kNotConnected;
}

void Install() { CommonCallbacks::SetConnectionQuery(&ConnectionState); }
void Uninstall() { CommonCallbacks::SetConnectionQuery(nullptr); }

}  // namespace AppMovieCallbacks
