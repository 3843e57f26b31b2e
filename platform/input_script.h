#pragma once
// A script of input for a run without a player: timed key changes for the
// keyboard and timed states of a simulated guitar, read from text.
//
//   # a comment; blank lines are skipped
//   <song seconds> key <HID usage 0-255> <1 down | 0 up>
//   <song seconds> guitar <lane mask 0-63, bit 0 the first fret> <1 strum | 0 not>
//
// Times never go back; a guitar line is the guitar's whole state from then.
#include "core/base/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace InputScript {
enum class EKind : u8 { kKey, kGuitar };

struct SEntry {
    f64 time = 0.0;
    EKind kind = EKind::kKey;
    u32 value = 0;  // the key's usage, or the guitar's lane mask
    bool on = false;  // key down, or strum
};

// False, with "line N: what" in error and nothing in out, on the first bad
// line.
bool Parse(std::string_view text, std::vector<SEntry>& out, std::string& error);
bool Load(const char* path, std::vector<SEntry>& out, std::string& error);

// The simulated guitar's button word for a lane mask: the report keeps the
// frets in the guitar's own wiring order.
u16 GuitarButtons(u32 laneMask);
}  // namespace InputScript
