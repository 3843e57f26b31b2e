#pragma once
// A mode gameponent that writes which of its pass hooks ran into a log.
#include "game/session/game_mode_base.h"

#include <string>
#include <vector>

class CModePassLog final : public CGameModeGameponentBase {
public:
    explicit CModePassLog(std::vector<std::string>& log) : m_log(log) {}
    void OnSecondHook() override { m_log.push_back("second"); }
    void OnThirdHook() override { m_log.push_back("third"); }

private:
    std::vector<std::string>& m_log;
};
