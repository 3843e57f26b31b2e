#pragma once
// Calibration of a song session, from "Configs/ConfigCalibration.xml";
// keys the file leaves out stay 0.
#include "game/config/config_file.h"

class CCalibrationConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/ConfigCalibration.xml";
    CCalibrationConfig();
    ~CCalibrationConfig() override;

    // The visual calibration the game clock uses: "TouchVisualCalibration"
    // in touch play, else the value it is given.
    f32 VisualCalibration(f32 given) const;

    f32 AudioCalibration = 0;
    f32 VideoCalibration = 0;
    f32 VocalsCalibration = 0;
    f32 TouchVisualCalibration = 0;
};

using CalibrationConfig = TConfigSingleton<CCalibrationConfig>;
