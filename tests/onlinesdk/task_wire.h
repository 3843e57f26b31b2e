#pragma once
// The hand-written lobby payloads moved to tests/support, where other suites share them.
#include "tests/support/task_wire.h"
