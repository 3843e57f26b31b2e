#version 100
precision mediump float;
uniform sampler2D SAMPLER_Texture;
varying mediump vec2 v_TexCoord;
void main() {
    gl_FragColor = texture2D(SAMPLER_Texture, v_TexCoord);
}
