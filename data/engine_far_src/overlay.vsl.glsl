#version 100
attribute vec3 a_Position; // POSITION 0
attribute vec2 a_TexCoord; // TEXCOORD 0
varying mediump vec2 v_TexCoord;
void main() {
    v_TexCoord = a_TexCoord;
    gl_Position = vec4(a_Position, 1.0);
}
