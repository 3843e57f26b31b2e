#version 100
// Draws the model's colour vector (its frame constants after the world
// matrix) as it is: what a highway view hands a model shows in the pixels.
uniform mediump mat4 u_World; // cbuffer Frame
uniform lowp vec4 u_FrameColour; // cbuffer Frame
void main() {
    gl_FragColor = u_FrameColour;
}
