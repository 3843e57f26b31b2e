/*
 * Reads the list of vanta powers into a fixed array, then, on request, one power's effects from
 * its own files. LoadVantaPowerHUDs sets only the id and the kind, which it derives from the id.
 * LoadVantaPowerHUDFile needs that id to build both file names, so it has to come after the list.
 * Default and iOS values go into separate fields of the same record, and neither read overwrites
 * the other.
 */
#include "game/config/vanta_power_hud_config.h"

#include "core/log/log.h"
#include "game/config/config_paths.h"

#include <cstring>

using namespace ConfigXml;

// A kind is an index into this table, so the order of the names fixes the kind values.
const char* const CVantaPowerHUDConfig::kKindNames[kKindCount] = {
    "None",
    "VantaPowerIcon_DivudErovoz",
    "VantaPowerIcon_DoubleMultiplier",
    "VantaPowerIcon_MakeItEasy",
    "VantaPowerIcon_MakeItHard",
    "VantaPowerIcon_Invincibility",
    "VantaPowerIcon_SmartBomb",
    "VantaPowerIcon_FreezeMultiplier",
    "VantaPowerIcon_ViredArozaz",
    "Max",
};

CVantaPowerHUDConfig::CVantaPowerHUDConfig() = default;
CVantaPowerHUDConfig::~CVantaPowerHUDConfig() = default;

void CVantaPowerHUDConfig::LoadVantaPowerHUDs() {
    CConfigDocument doc;
    if (doc.Load(kListPath) != CONFIG_OK) return;
    const XmlElement* root = doc.FindRoot("HUDVantaPowers");
    for (const XmlElement* e = root ? root->first_node() : nullptr; e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element || !NameIsNoCase(e, "HUDVantaPower")) continue;
        if (m_uCount >= kMaxPowers) break;
        // Records are appended after those already held, and the slot is set back to defaults
        // before its id is copied in.
        SVantaPowerHUD& r = m_records[m_uCount++];
        r = SVantaPowerHUD();
        CopyText(r.id, Attribute(e, "id"));
        CFixedString<64> icon("VantaPowerIcon_");
        icon.Append(r.id);
        // The id "SmartBomb" becomes "VantaPowerIcon_SmartBomb", entry 6. An id that matches
        // nothing keeps kind 0; the prefix means that "None" and "Max" themselves can't match.
        for (u32 k = 0; k < kKindCount; ++k)
            if (std::strcmp(icon.c_str(), kKindNames[k]) == 0) r.kind = k;
    }
}

SVantaPowerHUD* CVantaPowerHUDConfig::FindVantaPowerHUD(u32 kind) {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_records[i].kind == kind) return &m_records[i];
    return nullptr;
}

void CVantaPowerHUDConfig::LoadVantaPowerHUDFile(SVantaPowerHUD& r) {
    if (!ConfigPaths::IsSafeName(r.id.c_str())) {
        Log::Print(1, "Config", "Vanta power id \"%s\" is not a file name; its files are not read", r.id.c_str());
        return;
    }
    char name[192];
    CFixedString<260> path;
    // The id replaces the %s of the path, hence the check above.
    path.Format(kDetailPath, r.id.c_str());
    {
        CConfigDocument doc;
        if (doc.Load(path.c_str()) == CONFIG_OK)
            if (const XmlElement* root = doc.FindRoot("HUDVantaPower")) {
                CopyText(r.description, Attribute(root, "description"));
                for (const XmlElement* p = root->first_node(); p; p = p->next_sibling()) {
                    if (p->type() != rapidxml::node_element || !NameIsNoCase(p, "Particles")) continue;
                    for (u32 i = 0; i < SVantaPowerHUD::K; ++i) {
                        // Particle names are numbered across the whole HUD vocabulary, while the
                        // record's arrays start at 0; k is the vocabulary number and i the array
                        // index.
                        const u32 k = HudNames::kVantaParticleFirst + i;
                        HudXml::ParticleName(name, sizeof name, k);
                        if (const XmlBase* a = NonEmptyAttribute(p, name)) CopyText(r.particleName[i], a);
                        for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot) {
                            HudXml::OffsetName(name, sizeof name, k, slot);
                            HudXml::ReadVector(r.particleOffset[slot][i], p, name);
                        }
                    }
                }
                // Set once the default file has given a root element; the iOS file has no
                // influence on it.
                r.loaded = 1;
            }
    }
    // Tried whether or not the default file loaded. It adds a screen configuration to each offset,
    // so a particle has one offset per slot and screen.
    path.Format(kIosDetailPath, r.id.c_str());
    CConfigDocument doc;
    if (doc.Load(path.c_str()) != CONFIG_OK) return;
    const XmlElement* root = doc.FindRoot("HUDVantaPower");
    for (const XmlElement* p = root ? root->first_node() : nullptr; p; p = p->next_sibling()) {
        if (p->type() != rapidxml::node_element || !NameIsNoCase(p, "Particles")) continue;
        for (u32 i = 0; i < SVantaPowerHUD::K; ++i) {
            const u32 k = HudNames::kVantaParticleFirst + i;
            HudXml::ParticleName(name, sizeof name, k);
            if (const XmlBase* a = NonEmptyAttribute(p, name)) CopyText(r.iosParticleName[i], a);
            for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot)
                for (u32 d = 0; d < HudNames::kScreenConfigCount; ++d) {
                    HudXml::OffsetName(name, sizeof name, k, slot, d);
                    HudXml::ReadVector(r.screenParticleOffset[slot][d][i], p, name);
                }
        }
    }
}
