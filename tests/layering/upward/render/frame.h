#pragma once
#include "core/base/clock.h"
