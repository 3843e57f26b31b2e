#pragma once
// What the calling thread's GL context has bound, as far as the renderer
// knows; shared by every hardware context on the thread so that redundant
// binds are filtered once. -1 (all ones) is unknown.
#include "core/base/types.h"

struct SGLShadow {
    u32 uProgram = 0xFFFFFFFFu;
    u32 uArrayBuffer = 0xFFFFFFFFu;
    u32 uVertexArray = 0xFFFFFFFFu;
    u32 aBlendFunc[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    u32 aBlendEquation[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    u32 uCullFace = 0xFFFFFFFFu;
    u8 bBlend = 0;
    u8 bDepthTest = 0;
};

namespace GL {
SGLShadow& Shadow();
}
