#pragma once
// The look of each vanta power on the highway: its effects and their
// offsets per layout slot and screen configuration. The list comes from
// "Configs/HUD/Guitar/ConfigHUDVantaPowers.xml", each power's values from
// its detail file and its iOS detail file.
#include "game/config/config_file.h"
#include "game/config/hud_vocabulary.h"

struct SVantaPowerHUD {
    static constexpr u32 K = HudNames::kVantaParticleCount;
    u32 loaded = 0;
    u32 kind = 0;
    CFixedString<64> id;
    CFixedString<256> description;
    CFixedString<256> particleName[K];
    SVec4 particleOffset[HudNames::kLayoutSlots][K]{};
    CFixedString<256> iosParticleName[K];
    SVec4 screenParticleOffset[HudNames::kLayoutSlots][HudNames::kScreenConfigCount][K]{};
};

class CVantaPowerHUDConfig : public CConfigFile {
public:
    static constexpr u32 kMaxPowers = 64;
    static constexpr u32 kKindCount = 10;
    // Kind value -> icon name ("None" 0 to "Max" 9).
    static const char* const kKindNames[kKindCount];
    static constexpr const char* kListPath = "Configs/HUD/Guitar/ConfigHUDVantaPowers.xml";
    static constexpr const char* kDetailPath = "Configs/HUD/Guitar/HUDVantaPowers/ConfigHUDVantaPower_%s.xml";
    static constexpr const char* kIosDetailPath = "Configs/HUD/Guitar/HUDVantaPowers/ConfigHUDVantaPower_%s_iOS.xml";

    CVantaPowerHUDConfig();
    ~CVantaPowerHUDConfig() override;

    void LoadVantaPowerHUDs();
    // The first record of that kind, or null.
    SVantaPowerHUD* FindVantaPowerHUD(u32 kind);
    // Reads the power's detail file, then its iOS detail file.
    void LoadVantaPowerHUDFile(SVantaPowerHUD& record);
    u32 GetCount() const { return m_uCount; }
    SVantaPowerHUD& Get(u32 i) { return m_records[i]; }

private:
    SVantaPowerHUD m_records[kMaxPowers];
    u32 m_uCount = 0;
};

using VantaPowerHUDConfig = TConfigSingleton<CVantaPowerHUDConfig>;
