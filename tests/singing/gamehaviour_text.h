#pragma once
// The text of a gamehaviour of one state running the named traits in order,
// shared by the singing tests and the singing benchmark.
#include <string>
#include <vector>

namespace Singing {

inline std::string GamehaviourText(const std::vector<std::string>& traits) {
    std::string updates;
    for (const std::string& t : traits) updates += "<Value><Class Type=\"" + t + "\"/></Value>";
    return "<Gamehaviour><Class Type=\"CGamehaviour\"><Property Name=\"StateContainer\">"
           "<Class Type=\"CGamehaviour_StateContainer\"><Property Name=\"States\"><Value>"
           "<Class Type=\"CGamehaviour_State\"><Property Name=\"StateName\">Playing</Property>"
           "<Property Name=\"UpdateContainer\"><Class Type=\"CGamehaviour_UpdateContainer\">"
           "<Property Name=\"Updates\">" +
           updates + "</Property></Class></Property></Class></Value></Property></Class></Property></Class></Gamehaviour>";
}

inline const std::vector<std::string> kLogicTraits = {"CTraitSingingPitchMatching", "CTraitSingingRapMatching",
                                                       "CTraitSingingHarmonicRichness", "CTraitSingingUpdateSegments",
                                                       "CTraitSingingUpdatePhraseComplete"};

}  // namespace Singing
