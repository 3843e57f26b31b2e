#pragma once
// The screens and GL contexts the application shell hosts, as the layers
// below the shell reach them. The shell's delegate installs itself for its
// lifetime; without one every call answers as if no screen existed.
#include "core/base/types.h"

namespace Orientation {
// Interface orientations of the status bar and the device.
enum : i32 { kPortrait = 1, kPortraitUpsideDown = 2, kLandscapeRight = 3, kLandscapeLeft = 4 };
// Modes: 1 landscape, 2 portrait, 3 both, 4 the device's default.
enum : i32 { kModeLandscape = 1, kModePortrait = 2, kModeBoth = 3, kModeDefault = 4 };
}  // namespace Orientation

class IDisplayHost {
public:
    virtual ~IDisplayHost() = default;
    // Whether the main screen's view controller exists yet.
    virtual bool HasMainView() = 0;
    virtual bool SetCurrentGLContext(i32 index) = 0;
    virtual void ReleaseGLContext() = 0;
    virtual bool BindFrameBuffer(i32 screenIndex) = 0;
    virtual void Display(i32 screenIndex) = 0;
    virtual bool GetFrameBufferDimensions(i32 screenIndex, u32& width, u32& height) = 0;
    virtual i32 GetMainScreenIndex() = 0;
    virtual i32 GetExternalScreenIndex() = 0;
    virtual bool IsExternalDisplayActive() = 0;
    virtual void SetOrientation(i32 mode, i32 orientation) = 0;
    virtual i32 GetStatusBarOrientation() = 0;
    // Parks the calling (render) thread off its context while the shell
    // builds or tears down a second screen's views.
    virtual void WaitForDisplayChange() = 0;
};

namespace DisplayHost {
// Null removes the host; a host removes itself only if it is still the one.
void Install(IDisplayHost* host);
void Remove(IDisplayHost* host);
// Whether a shell hosts the screens at all (headless tests run without).
bool IsPresent();

bool HasMainView();
bool SetCurrentGLContext(i32 index);
void ReleaseGLContext();
bool BindFrameBuffer(i32 screenIndex);
void Display(i32 screenIndex);
bool GetFrameBufferDimensions(i32 screenIndex, u32& width, u32& height);
i32 GetMainScreenIndex();      // 0 without a host
i32 GetExternalScreenIndex();  // -1 without a host
bool IsExternalDisplayActive();
void SetOrientation(i32 mode, i32 orientation);
i32 GetStatusBarOrientation();  // portrait without a host
void WaitForDisplayChange();
}  // namespace DisplayHost
