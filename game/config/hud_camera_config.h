#pragma once
// Up to 128 named guitar HUD cameras: the list from
// "Configs/HUD/Guitar/ConfigHUDCameras.xml", each camera's values from a
// file of its own.
#include "game/config/config_file.h"

struct SHUDCamera {
    CFixedString<128> name;
    f32 arrivalTime = 1.0f;
    f32 startPosition[3] = {0, 0, 0};
    f32 startRotation[3] = {0, 0, 0};
    f32 position[3] = {0, 0, 0};
    f32 rotation[3] = {0, 0, 0};
    f32 fieldOfView = 0;
    f32 fieldOfViewAdjustment[2] = {0, 0};  // by number of guitars less one
    f32 viewportYOffset[2] = {0, 0};
    f32 nearPlane = 0;
    f32 farPlane = 0;
};

class CHUDCameraConfig : public CConfigFile {
public:
    static constexpr u32 kMaxCameras = 128;
    static constexpr const char* kListPath = "Configs/HUD/Guitar/ConfigHUDCameras.xml";
    static constexpr const char* kCameraPath = "Configs/HUD/Guitar/HUDCameras/ConfigHUDCamera_%s.xml";

    CHUDCameraConfig();
    ~CHUDCameraConfig() override;

    // Appends the listed cameras (the count is not reset) and reads each
    // camera's file.
    void LoadHUDCameras();
    // Letter case ignored; null when none.
    const SHUDCamera* FindHUDCamera(const char* name) const;
    u32 GetCameraCount() const { return m_uCount; }
    const SHUDCamera& GetCamera(u32 i) const { return m_cameras[i]; }

private:
    void LoadCamera(SHUDCamera& camera);

    SHUDCamera m_cameras[kMaxCameras];
    u32 m_uCount = 0;
};

using HUDCameraConfig = TConfigSingleton<CHUDCameraConfig>;
