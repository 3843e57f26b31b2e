#version 100
attribute vec3 a_Position; // POSITION 0
uniform mat4 u_World; // cbuffer Frame
uniform mat4 u_ViewProjection; // cbuffer Camera
void main() {
    gl_Position = vec4(a_Position, 1.0) * u_World * u_ViewProjection;
}
