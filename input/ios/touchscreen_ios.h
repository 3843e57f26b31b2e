#pragma once
// The touch screen as a peripheral on hardware port 0: one pointer and one
// touch screen, filled from the shell's latched touch table and from touches
// queued through QueueTouch.
#include "input/touchscreen_template.h"

class CPTM_Touchscreen_iOS_Touchscreen : public CTouchscreenIOSTemplate {
    ENGINE_TYPE(CPTM_Touchscreen_iOS_Touchscreen)
public:
    CPTM_Touchscreen_iOS_Touchscreen();
    void Update(f32 dt) override;
};

class CTouchscreenPlugin_iOS : public CSingletonPlugin<CTouchscreenPlugin_iOS> {
public:
    void Create() override;
    // Deletes the touch screen and the plug-in itself.
    void Destroy() override;
    void Update(f32 dt) override;

    CPTM_Touchscreen_iOS_Touchscreen* GetTouchscreen() const { return m_pTouchscreen; }

private:
    friend class CSingletonPlugin<CTouchscreenPlugin_iOS>;
    CTouchscreenPlugin_iOS() = default;

    CPTM_Touchscreen_iOS_Touchscreen* m_pTouchscreen = nullptr;
};

// True when port 0's touch screen is connected and its last update
// gathered at least one touch record.
bool HasTouchRecords();
