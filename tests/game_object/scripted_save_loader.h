#pragma once
// A save-game loader the tests answer for: it records whose loads were
// started, how often it was polled and set back, and polls the answer given.
#include "game/game.h"

#include <vector>

class CScriptedSaveLoader final : public ISaveGameLoader {
public:
    explicit CScriptedSaveLoader(u32 firstAnswer = 1) : answer(firstAnswer) {}
    void StartLoad(u32 user) override {
        ++starts;
        users.push_back(user);
    }
    void Tick() override {}
    u32 Poll() override {
        ++polls;
        return answer;
    }
    void Reset() override { ++resets; }
    u32 answer;  // 0 loaded, 2 given up, else still working
    u32 starts = 0, polls = 0, resets = 0;
    std::vector<u32> users;  // whose save game each load was started for
};
