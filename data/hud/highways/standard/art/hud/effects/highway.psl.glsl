#version 100
uniform lowp vec4 m_afColour; // cbuffer Material
void main() {
    gl_FragColor = m_afColour;
}
