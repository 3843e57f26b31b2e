#pragma once
// The storage suite's log capture, shared.
#include "../storage/log_capture.h"
