#pragma once
// A core header reaching up into rendering: the check must refuse it.
#include "render/frame.h"
