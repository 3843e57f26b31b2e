#pragma once
// A particle-system definition of one still green particle, half the view
// wide, that lives for the whole of any test.
#include <string>

namespace testing_support {

inline constexpr const char kOneGreenParticleEmitter[] =
    "<Class Type=\"CParticleEmitterTemplate\">"
    "<Property Name=\"Source Particle Type\">Non-Billboarded(rotateable particles)</Property>"
    "<Property Name=\"Emitter Burst Type\">Burst</Property>"
    "<Property Name=\"Emitter Burst_1 Num Particles to Burst\">1</Property>"
    "<Property Name=\"Random Velocity Shape Min Speed\">0</Property>"
    "<Property Name=\"Random Velocity Shape Max Speed\">0</Property>"
    "<Property Name=\"Max Age\">100</Property>"
    "<Property Name=\"Colour\">0 1 0 1</Property>"
    "<Property Name=\"End Alpha\">1</Property>"
    "<Property Name=\"Source Blend\">One</Property>"
    "<Property Name=\"Destination Blend\">Zero</Property>"
    "<Property Name=\"Start Min Size\">0.5 0.5 0 0</Property>"
    "<Property Name=\"Start Max Size\">0.5 0.5 0 0</Property>"
    "<Property Name=\"End Min Size\">0.5 0.5 0 0</Property>"
    "<Property Name=\"End Max Size\">0.5 0.5 0 0</Property>"
    "</Class>";

// The whole file, with the settings element first when given.
inline std::string OneGreenParticleSystem(const char* settings = nullptr) {
    std::string text = "<P>";
    if (settings) text += settings;
    text += kOneGreenParticleEmitter;
    return text + "</P>";
}

}  // namespace testing_support
