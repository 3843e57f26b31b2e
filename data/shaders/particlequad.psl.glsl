#version 100
precision mediump float;
uniform sampler2D SAMPLER_diffuseMap;
uniform sampler2D SAMPLER_lifetimeColour;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump float v_Life;
void main() {
    // The lifetime colour runs along u with the particle's life fraction.
    vec4 life = texture2D(SAMPLER_lifetimeColour, vec2(v_Life, 0.5));
    gl_FragColor = texture2D(SAMPLER_diffuseMap, v_TexCoord) * life * v_Color;
}
