#version 100
uniform lowp vec4 m_afColour; // cbuffer Material
uniform sampler2D SAMPLER_Texture;
varying mediump vec2 v_TexCoord;
void main() {
    gl_FragColor = texture2D(SAMPLER_Texture, v_TexCoord) * m_afColour;
}
