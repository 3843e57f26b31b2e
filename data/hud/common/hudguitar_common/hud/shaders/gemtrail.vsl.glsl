#version 100
// A gem's trail: a strip along the highway, faded by its texture.
attribute vec3 a_Position; // POSITION 0
attribute vec2 a_TexCoord; // TEXCOORD 0
uniform mat4 u_World; // cbuffer Frame
uniform mat4 u_ViewProjection; // cbuffer Camera
varying mediump vec2 v_TexCoord;
void main() {
    v_TexCoord = a_TexCoord;
    gl_Position = vec4(a_Position, 1.0) * u_World * u_ViewProjection;
}
