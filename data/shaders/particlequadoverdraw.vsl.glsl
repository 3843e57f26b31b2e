#version 100
attribute vec3 a_Position; // POSITION 0
attribute vec4 a_Color; // COLOR 0
attribute vec4 a_Rotation; // TEXCOORD 0
attribute vec4 a_Corner; // TEXCOORD 1
uniform mat4 u_World; // cbuffer Frame
uniform mat4 u_ViewProjection; // cbuffer Camera
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump float v_Life;
void main() {
    v_Color = a_Color;
    v_TexCoord = a_Corner.zw;
    v_Life = a_Rotation.w;
    gl_Position = vec4(a_Position, 1.0) * u_World * u_ViewProjection;
}
