#pragma once
// What the movies' common callbacks ask of the layers above the front end:
// the online service's connection.
#include "ui/flash/common_callbacks.h"

namespace AppMovieCallbacks {
// Connected while the online-service processor reaches the service,
// connecting while it knows the service unavailable, else not connected
// (also without a processor).
CommonCallbacks::EConnection ConnectionState();
void Install();
void Uninstall();
}  // namespace AppMovieCallbacks
