/*
 * Registers four calibration values by name, and lets the touch value replace the caller's visual
 * calibration while touch play is active; otherwise the given value comes back unchanged.
 */
#include "game/config/calibration_config.h"

#include "game/config/touch_play.h"

CCalibrationConfig::CCalibrationConfig() {
    RegisterFloat("AudioCalibration", &AudioCalibration);
    RegisterFloat("VideoCalibration", &VideoCalibration);
    RegisterFloat("VocalsCalibration", &VocalsCalibration);
    RegisterFloat("TouchVisualCalibration", &TouchVisualCalibration);
}

CCalibrationConfig::~CCalibrationConfig() = default;

f32 CCalibrationConfig::VisualCalibration(f32 given) const {
    return TouchPlay::IsActive() ? TouchVisualCalibration : given;
}
