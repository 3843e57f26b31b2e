#version 100
// A gem's trail: a strip along the highway in its record's colour, faded by
// the view alpha. The 48-step history runs along the strip from its newest
// step at the near end; the hold fraction comes with it.
attribute vec3 a_Position; // POSITION 0
attribute vec4 a_Color; // COLOR 0
attribute vec2 a_TexCoord; // TEXCOORD 0
uniform mat4 u_World; // cbuffer Frame
uniform vec4 u_FrameColour; // cbuffer Frame
uniform mat4 u_ViewProjection; // cbuffer Camera
uniform vec4 u_MaterialHead[4]; // cbuffer Material
uniform vec4 u_History; // cbuffer Material
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump float v_History;
varying mediump float v_Hold;
void main() {
    v_Color = vec4(a_Color.rgb, a_Color.a * u_FrameColour.x);
    v_TexCoord = a_TexCoord;
    // x: the ring's next texel (its oldest step) plus half a texel; the
    // newest step is one texel on, the oldest 47 further.
    v_History = u_History.x + 1.0 / 48.0 + a_TexCoord.y * u_History.y;
    v_Hold = u_History.w;
    gl_Position = vec4(a_Position, 1.0) * u_World * u_ViewProjection;
}
