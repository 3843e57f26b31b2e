#pragma once
// A channel mode, scheduled or on demand, with its gameponents made as its
// set-up makes them, without loading the mode.
#include "game/stage/qbtv_game_mode.h"

#include <memory>
#include <vector>

struct ChannelModeParts {
    std::unique_ptr<CGameModeQB> mode;
    std::vector<CGameponent_Base*> list;
};

inline ChannelModeParts MakeChannelModeParts(bool onDemand) {
    ChannelModeParts parts;
    auto make = [&parts](auto* m) {
        parts.mode.reset(m);
        m->CGameModeBase::Initialise();
        m->CreateGameponents();
        parts.list = m->GetGameponents();
    };
    if (onDemand) {
        SQBTVOnDemandRequest request;
        request.m_iKind = EQBTVOnDemandType_Tracks;
        make(new CGameModeQBTVOnDemand(request));
    } else {
        make(new CGameModeQBTV());
    }
    return parts;
}
