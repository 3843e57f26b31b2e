#pragma once
// A text value of the telemetry directory, for online clients: the
// directory lies above the online layer, so the telemetry installs the
// maker of its values here at start-up.
#include "core/base/types.h"

class IOnlineTelemetryText {
public:
    virtual ~IOnlineTelemetryText() = default;
    // Stores the text (cut to the value's capacity) under the value's own
    // lock, then enters the value in the directory under the key and group.
    virtual void Publish(const char* key, const char* group, const char* text) = 0;
    // Out of the directory; nothing when it is not in it.
    virtual void Unregister() = 0;
    virtual bool IsRegistered() const = 0;
};

namespace OnlineTelemetry {
using TextMaker = IOnlineTelemetryText* (*)();
// Null removes the maker.
void SetTextMaker(TextMaker maker);
// A new value, the caller's to delete; null without a maker.
IOnlineTelemetryText* MakeText();
}  // namespace OnlineTelemetry
