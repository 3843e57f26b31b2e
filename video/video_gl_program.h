#pragma once
// The small GL programs video/ draws its passes with (overlays, bloom).
#include <GLES3/gl3.h>

namespace VideoGL {
// Compiles both stages and links them; 0 on failure, with the compiler's or
// linker's message logged under `what`. The stages never outlive the call.
GLuint LinkProgram(const char* vertex, const char* fragment, const char* what);
}  // namespace VideoGL
