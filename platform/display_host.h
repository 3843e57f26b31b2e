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

// What a view's drawable is made of. -1 in a field leaves it as it is.
namespace DrawableFormat {
enum : i32 { kUnchanged = -1 };
enum : i32 { kColourRGBA8888 = 0 };
enum : i32 { kDepthNone = 0, kDepth16 = 1, kDepth24 = 2 };
enum : i32 { kStencilNone = 0, kStencil8 = 1 };
enum : i32 { kMultisampleNone = 0, kMultisample4X = 1 };
}  // namespace DrawableFormat

struct SDrawableFormat {
    i32 iColour = DrawableFormat::kUnchanged;
    i32 iDepth = DrawableFormat::kUnchanged;
    i32 iStencil = DrawableFormat::kUnchanged;
    i32 iMultisample = DrawableFormat::kUnchanged;
};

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
    // Whether the main screen can be turned upright at all: a screen that
    // shows only the landscape orientations never will be.
    virtual bool CanTurnToPortrait() { return true; }
    // Parks the calling (render) thread off its context while the shell
    // builds or tears down a second screen's views.
    virtual void WaitForDisplayChange() = 0;
    // Gives the screen's drawable these formats, with the render context
    // current on the calling thread. True when every field asked for is
    // what the drawable now has; false leaves each refused field as it was.
    virtual bool ConfigureDrawable(i32 screenIndex, const SDrawableFormat& format) = 0;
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
bool CanTurnToPortrait();       // true without a host
void WaitForDisplayChange();
bool ConfigureDrawable(i32 screenIndex, const SDrawableFormat& format);  // false without a host
}  // namespace DisplayHost
