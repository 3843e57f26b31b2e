#pragma once
// The zeruzevura tuning of the cloud section "Zeruzevuras": the score
// bounds per song intensity and the minimum time left for the simulation,
// the ratio and spacing bounds for the performance recorder. Each user
// embeds its own; it listens for its whole life and every delivery
// overwrites what the section carries, leaving the rest as it was.
#include "core/base/types.h"
#include "core/string/string.h"
#include "storage/cloud/cloud_config.h"

class CZeruzevuraSettings final : public ICloudConfigListener {
public:
    static constexpr const char* kSection = "Zeruzevuras";
    static constexpr u32 kIntensities = 5;

    // A fixed list of one value per intensity 1 to 5 (index intensity - 1).
    struct SIntensityList {
        f32 m_afValues[kIntensities] = {};
        u32 m_uCount = 0;
    };
    struct SRange {
        f32 m_fMin = 0.0f;
        f32 m_fMax = 0.0f;
    };

    // Registers with the cloud configuration feature; with none, with the
    // program's main configuration. The section, when held, arrives at once.
    CZeruzevuraSettings();
    // With a configuration of the caller's (null: listens to nothing).
    explicit CZeruzevuraSettings(CloudConfig* config);
    ~CZeruzevuraSettings() override;
    CZeruzevuraSettings(const CZeruzevuraSettings&) = delete;
    CZeruzevuraSettings& operator=(const CZeruzevuraSettings&) = delete;

    void OnCloudConfigChanged(const XmlElement* element) override;

    // The bounds of a song of intensity 1 to 5; 0 for another intensity or
    // before the first delivery.
    f32 GetIntensityMin(i32 intensity) const { return Entry(m_intensityMin, intensity); }
    f32 GetIntensityMax(i32 intensity) const { return Entry(m_intensityMax, intensity); }
    const SIntensityList& GetIntensityMinList() const { return m_intensityMin; }
    const SIntensityList& GetIntensityMaxList() const { return m_intensityMax; }
    f32 GetMinTimeLeftInTrackToContinue() const { return m_fMinTimeLeft; }
    const SRange& GetIntensityLerpRatio() const { return m_lerpRatio; }
    const SRange& GetIntensityModSpacingRatio() const { return m_spacingRatio; }
    const SRange& GetIntensityModSpacingMultiplier() const { return m_spacingMultiplier; }
    bool IsListening() const { return m_pConfig != nullptr; }
    u32 GetDeliveryCount() const { return m_uDeliveries; }

private:
    static f32 Entry(const SIntensityList& list, i32 intensity) {
        return intensity >= 1 && u32(intensity) <= list.m_uCount ? list.m_afValues[intensity - 1] : 0.0f;
    }
    void Listen(CloudConfig* config);

    SIntensityList m_intensityMin;
    SIntensityList m_intensityMax;
    f32 m_fMinTimeLeft = 0.0f;
    SRange m_lerpRatio{0.0f, 1.0f};
    SRange m_spacingRatio{0.1f, 0.3f};
    SRange m_spacingMultiplier{1.0f, 5.0f};
    CFixedString<128> m_szKey{kSection};
    CloudConfig* m_pConfig = nullptr;
    u32 m_uDeliveries = 0;
};
