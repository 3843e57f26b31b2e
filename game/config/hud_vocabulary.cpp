/*
 * Holds the name tables of the HUD vocabulary and builds XML attribute names from them. Callers
 * pass indices for kind, slot and screen, get the attribute name in their own buffer, and hand it
 * to ReadVector.
 */
#include "game/config/hud_vocabulary.h"

#include "game/config/config_document.h"

#include <cstdio>

namespace HudNames {
// The index is the particle kind, and the header cuts the table into ranges by position:
// "HeldNoteGreen" must stay at 7 and "VantaPower" at 40. An entry inserted in the middle shifts
// the ranges after it.
const char* const kParticleKinds[kParticleKindCount] = {
    "NoteStreakLensFlare", "TouchButtonFailureGlow", "TouchButtonFailureGlow_PhonePortrait",
    "TouchButtonFailureGlow_PhoneLandscape", "MultiplierDrop", "YouRockPartI", "YouRockPartII",
    "HeldNoteGreen", "HeldNoteRed", "HeldNoteYellow", "HeldNoteBlue",
    "GemDownShatter1", "GemDownShatter2", "GemDownShatter3",
    "GemUpShatter1", "GemUpShatter2", "GemUpShatter3",
    "GemBothShatter1", "GemBothShatter2", "GemBothShatter3", "GemBothShatter4",
    "GemOpenShatter1", "GemOpenShatter2", "GemOpenShatter3",
    "GemSlideRightShatter1", "GemSlideRightShatter2", "GemSlideRightShatter3", "GemSlideRightShatter4",
    "GemSlideLeftShatter1", "GemSlideLeftShatter2", "GemSlideLeftShatter3", "GemSlideLeftShatter4",
    "TouchButtonSuccessGlow1", "TouchButtonSuccessGlow2", "TouchButtonSuccessGlow3", "TouchButtonSuccessGlow4",
    "TouchButtonNeutralGlow1", "TouchButtonNeutralGlow2", "TouchButtonNeutralGlow3", "TouchButtonNeutralGlow4",
    "VantaPower", "VantaPowerMultiplayer", "VantaPowerReady", "VantaPowerPlectrum", "VantaPowerReadyPlectrum",
    "VantaPowerDonut", "VantaPowerDonutMultiplayer", "VantaPowerGemEffect", "VantaPowerOpenGemEffect",
};
const char* const kScreenConfigs[kScreenConfigCount] = {
    "Phone_Landscape",  "Phone_Landscape_Touch",  "Phone_Portrait",           "Phone_Portrait_Touch",
    "Tablet_Landscape", "Tablet_Landscape_Touch", "ExternalDisplay_Landscape",
};
}  // namespace HudNames

namespace HudXml {

// kind is not checked and must be below kParticleKindCount. A name too long for the buffer is cut
// but still terminated.
void ParticleName(char* out, size_t size, u32 kind) {
    std::snprintf(out, size, "Particle%s", HudNames::kParticleKinds[kind]);
}

void OffsetName(char* out, size_t size, u32 kind, u32 slot, u32 screen) {
    // The default screen equals the count, so leaving it out selects the name without a suffix.
    // Slot 2 gives "_Guitars2_Player1".
    if (screen < HudNames::kScreenConfigCount)
        std::snprintf(out, size, "Particle%sOffset_Guitars%u_Player%u_%s", HudNames::kParticleKinds[kind],
                      HudNames::kSlotGuitars[slot], HudNames::kSlotPlayer[slot], HudNames::kScreenConfigs[screen]);
    else
        std::snprintf(out, size, "Particle%sOffset_Guitars%u_Player%u", HudNames::kParticleKinds[kind],
                      HudNames::kSlotGuitars[slot], HudNames::kSlotPlayer[slot]);
}

bool ReadVector(SVec4& out, const XmlElement* e, const char* name) {
    // With a missing or empty attribute out is not touched, so the caller's default survives.
    const XmlBase* a = ConfigXml::NonEmptyAttribute(e, name);
    return a && XmlValue::GetVector4(a, out.v);
}

}  // namespace HudXml
