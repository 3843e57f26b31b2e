#pragma once
// A menu system as the game's gameponents run it: the menu layer above the
// game gives its menu system this face.
#include "core/base/types.h"

class IMenuSystemRunner {
public:
    virtual ~IMenuSystemRunner() = default;
    virtual void Update(f32 step) = 0;
    virtual void Render() = 0;
};
