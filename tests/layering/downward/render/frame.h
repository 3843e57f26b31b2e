#pragma once
// Rendering on top of the core, tests beside it: all allowed.
#include "core/clock.h"
#include "render/frame_fwd.h"
#include <vector>
