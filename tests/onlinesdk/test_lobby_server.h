#pragma once
// The test lobby server moved to tests/support, where other suites share it.
#include "tests/support/test_lobby_server.h"
