#version 100
// The trail texture in the record's colour, brightened where the history
// says the note was bent and more so the longer the lane has been held.
precision mediump float;
uniform sampler2D SAMPLER_diffuseMap1;
uniform sampler2D SAMPLER_diffuseMap2;
varying lowp vec4 v_Color;
varying mediump vec2 v_TexCoord;
varying mediump float v_History;
varying mediump float v_Hold;
void main() {
    float s = texture2D(SAMPLER_diffuseMap2, vec2(v_History, 0.5)).r;
    vec4 trail = texture2D(SAMPLER_diffuseMap1, v_TexCoord) * v_Color;
    trail.rgb *= 1.0 + s * (1.0 + v_Hold);
    gl_FragColor = trail;
}
