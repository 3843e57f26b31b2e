/*
 * Draws a video frame with its bloom and softening through passes of four vertices each. Take
 * copies changed effect values into the pass; Draw then links the programs on first use, makes or
 * resizes the half-size targets and, when the level is above zero, extracts and blurs the bright
 * parts before compositing onto the caller's frame buffer. Programs, targets and vertex array stay
 * for later frames until ReleaseGpuObjects. Draw puts back the caller's frame buffer binding and
 * viewport, but no other GL state.
 */
#include "video/video_bloom.h"
#include "video/video_gl_program.h"

#include "core/log/log.h"
#include "video/video_transition.h"

#include <GLES3/gl3.h>

namespace {
// A triangle strip over the whole target from the vertex index alone.
const char* kVertex =
    "#version 300 es\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "  vec2 p = vec2(float((gl_VertexID & 1) * 2 - 1), float((gl_VertexID >> 1) * 2 - 1));\n"
    "  v_uv = p * 0.5 + 0.5;\n"
    "  gl_Position = vec4(p, 0.0, 1.0);\n"
    "}\n";
// With the threshold at 0.7 a channel of 0.9 leaves 0.2, while one of 0.5 is clamped to 0, so dark
// parts cannot darken the sum in the composite.
const char* kBright =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D u_frame;\n"
    "uniform float u_threshold;\n"
    "in vec2 v_uv;\n"
    "out vec4 o_colour;\n"
    "void main() { o_colour = vec4(max(texture(u_frame, v_uv).rgb - vec3(u_threshold), 0.0), 1.0); }\n";
// One direction of a 9-tap Gaussian (sigma 2 texels).
const char* kBlur =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D u_source;\n"
    "uniform vec2 u_step;\n"
    "in vec2 v_uv;\n"
    "out vec4 o_colour;\n"
    "void main() {\n"
    "  const float w[5] = float[5](0.2043, 0.1802, 0.1238, 0.0663, 0.0276);\n"
    "  vec3 c = texture(u_source, v_uv).rgb * w[0];\n"
    "  for (int i = 1; i < 5; ++i) {\n"
    "    c += texture(u_source, v_uv + u_step * float(i)).rgb * w[i];\n"
    "    c += texture(u_source, v_uv - u_step * float(i)).rgb * w[i];\n"
    "  }\n"
    "  o_colour = vec4(c, 1.0);\n"
    "}\n";
// A u_blurStep.x of zero selects the frame as it is. Otherwise 25 taps, from -2 to 2 steps each
// way, are averaged, which keeps the brightness.
const char* kComposite =
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform sampler2D u_frame;\n"
    "uniform sampler2D u_bloom;\n"
    "uniform float u_level;\n"
    "uniform vec2 u_blurStep;\n"
    "in vec2 v_uv;\n"
    "out vec4 o_colour;\n"
    "void main() {\n"
    "  vec3 base;\n"
    "  if (u_blurStep.x > 0.0) {\n"
    "    base = vec3(0.0);\n"
    "    for (int y = -2; y <= 2; ++y)\n"
    "      for (int x = -2; x <= 2; ++x) base += texture(u_frame, v_uv + u_blurStep * vec2(x, y)).rgb;\n"
    "    base /= 25.0;\n"
    "  } else {\n"
    "    base = texture(u_frame, v_uv).rgb;\n"
    "  }\n"
    "  o_colour = vec4(base + u_level * texture(u_bloom, v_uv).rgb, 1.0);\n"
    "}\n";

GLuint Link(const char* fragment) { return VideoGL::LinkProgram(kVertex, fragment, "bloom"); }

// The program must already be in use: glUniform1i writes to the current program, while the
// location is looked up in the one passed in.
void BindTexture(GLuint program, const char* name, u32 unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, name), GLint(unit));
}
}  // namespace

// Without the changed flag the earlier values stay in force. A negative level becomes 0, which
// turns the bloom passes off. A blur value of 32 gives a step of 1 texel and 16 gives 0.5; blur
// switched on with a value of 0 gives step 0, so the composite still shows the sharp frame.
void CVideoBloomPass::Take(SVideoPostEffect& effect) {
    if (!effect.changed) return;
    m_fLevel = effect.level < 0.0f ? 0.0f : effect.level;
    m_bBlur = effect.blurOn;
    m_fBlurStep = effect.blurOn && effect.blurValue > 0 ? f32(effect.blurValue) / kBlurUnit : 0.0f;
    effect.changed = false;
}

// m_uComposite stands for the whole set: a failed link releases everything and zeroes it, so the
// next Draw tries again.
bool CVideoBloomPass::MakePrograms() {
    if (m_uComposite) return true;
    m_uBright = Link(kBright);
    m_uBlur = Link(kBlur);
    m_uComposite = Link(kComposite);
    if (!m_uBright || !m_uBlur || !m_uComposite) {
        ReleaseGpuObjects();
        return false;
    }
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    m_uVertexArray = vao;
    return true;
}

// Keeps the targets while the halved size is the same, so 1920 x 1080 and 1921 x 1081 share 960 x
// 540. This changes the bound frame buffer, which is why Draw saves the caller's binding first.
bool CVideoBloomPass::MakeTargets(u32 width, u32 height) {
    // A side of 1 stays 1, as a texture with a zero side could not be drawn to.
    const u32 w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    if (m_auTargets[0] && w == m_uTargetWidth && h == m_uTargetHeight) return true;
    if (m_auTargets[0]) {
        glDeleteFramebuffers(2, m_auTargets);
        glDeleteTextures(2, m_auTextures);
    }
    glGenTextures(2, m_auTextures);
    glGenFramebuffers(2, m_auTargets);
    bool ok = true;
    for (u32 i = 0; i < 2; ++i) {
        glBindTexture(GL_TEXTURE_2D, m_auTextures[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps blur taps beyond the border from fetching colour from the opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindFramebuffer(GL_FRAMEBUFFER, m_auTargets[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_auTextures[i], 0);
        ok &= glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    m_uTargetWidth = w;
    m_uTargetHeight = h;
    return ok;
}

bool CVideoBloomPass::Draw(u32 texture, u32 width, u32 height) {
    if (!texture || !width || !height || !MakePrograms()) return false;
    GLint target = 0, viewport[4] = {};
    // Read before MakeTargets and the bloom passes, which both bind frame buffers of their own.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!MakeTargets(width, height)) {
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
        return false;
    }
    // Each pass must replace what its target holds; blending would mix in the last frame. It is
    // still off when Draw returns.
    glDisable(GL_BLEND);
    glBindVertexArray(m_uVertexArray);
    const bool bloom = m_fLevel > 0.0f;
    if (bloom) {
        // Bright parts at half size, then blurred across and down.
        glViewport(0, 0, GLsizei(m_uTargetWidth), GLsizei(m_uTargetHeight));
        glBindFramebuffer(GL_FRAMEBUFFER, m_auTargets[0]);
        glUseProgram(m_uBright);
        BindTexture(m_uBright, "u_frame", 0, texture);
        glUniform1f(glGetUniformLocation(m_uBright, "u_threshold"), kThreshold);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glUseProgram(m_uBlur);
        const GLint step = glGetUniformLocation(m_uBlur, "u_step");
        // A texture cannot be read while it is drawn to, so the blur goes across from target 0
        // into target 1, then down from 1 back into 0. The finished bloom is therefore in
        // m_auTextures[0], where the composite reads it.
        glBindFramebuffer(GL_FRAMEBUFFER, m_auTargets[1]);
        BindTexture(m_uBlur, "u_source", 0, m_auTextures[0]);
        glUniform2f(step, 1.0f / f32(m_uTargetWidth), 0.0f);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindFramebuffer(GL_FRAMEBUFFER, m_auTargets[0]);
        BindTexture(m_uBlur, "u_source", 0, m_auTextures[1]);
        glUniform2f(step, 0.0f, 1.0f / f32(m_uTargetHeight));
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glUseProgram(m_uComposite);
    BindTexture(m_uComposite, "u_frame", 0, texture);
    BindTexture(m_uComposite, "u_bloom", 1, m_auTextures[0]);
    // With bloom off, m_auTextures[0] holds an old or undefined picture, and the zero level
    // cancels it.
    glUniform1f(glGetUniformLocation(m_uComposite, "u_level"), bloom ? m_fLevel : 0.0f);
    glUniform2f(glGetUniformLocation(m_uComposite, "u_blurStep"), m_fBlurStep / f32(width), m_fBlurStep / f32(height));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Unit 1 is cleared first so that unit 0 is the active one on return.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    return true;
}

// Needs the context that owns the objects to be current. The names are zeroed, so a second call
// deletes nothing and a later Draw builds everything anew.
void CVideoBloomPass::ReleaseGpuObjects() {
    for (u32* p : {&m_uBright, &m_uBlur, &m_uComposite}) {
        if (*p) glDeleteProgram(*p);
        *p = 0;
    }
    // Both pairs are generated together, so the first name tells whether all four objects exist.
    if (m_auTargets[0]) {
        glDeleteFramebuffers(2, m_auTargets);
        glDeleteTextures(2, m_auTextures);
    }
    m_auTargets[0] = m_auTargets[1] = m_auTextures[0] = m_auTextures[1] = 0;
    m_uTargetWidth = m_uTargetHeight = 0;
    if (m_uVertexArray) {
        GLuint vao = m_uVertexArray;
        glDeleteVertexArrays(1, &vao);
    }
    m_uVertexArray = 0;
}
