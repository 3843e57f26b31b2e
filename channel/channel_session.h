#pragma once
#include "channel/session/session_state.h"
