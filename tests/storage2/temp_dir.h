#pragma once
// The storage suite's temporary folder, shared.
#include "../storage/temp_dir.h"
