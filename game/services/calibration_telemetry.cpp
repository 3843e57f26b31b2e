/*
 * Registers the nine calibration values under one group name and takes them out again, at
 * destruction too.
 */
#include "game/services/calibration_telemetry.h"

CCalibrationTelemetryGroup::~CCalibrationTelemetryGroup() { UnregisterAll(); }

void CCalibrationTelemetryGroup::RegisterAll(const char* group) {
    audio.Register(group);
    video.Register(group);
    mic.Register(group);
    playedOpeningSet.Register(group);
    active.Register(group);
    minOffset.Register(group);
    maxOffset.Register(group);
    strums.Register(group);
    stage.Register(group);
}

// Leaves m_bActive as it is: IsActive follows SetActive alone, not the registered "active" value.
void CCalibrationTelemetryGroup::UnregisterAll() {
    audio.Unregister();
    video.Unregister();
    mic.Unregister();
    playedOpeningSet.Unregister();
    active.Unregister();
    minOffset.Unregister();
    maxOffset.Unregister();
    strums.Unregister();
    stage.Unregister();
}
