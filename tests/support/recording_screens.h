#pragma once
// The shell's screens as the game's transitions ask them: each request
// written down in order.
#include "game/services/game_transitions.h"

#include <string>
#include <vector>

class CRecordingScreens final : public IGameScreens {
public:
    void RequestExternalScreen(bool use) override { log.push_back(use ? "external" : "device"); }
    void SetExternalScreenAllowed(bool a) override { log.push_back(a ? "allowed" : "not allowed"); }
    void SetCanChangeScreen(bool c) override { log.push_back(c ? "can change" : "cannot change"); }
    std::vector<std::string> log;
};
