#pragma once
// The test movies' objects write each call they get, as one text, into the
// array "root.calls".
#include "platform/flash/flash_kit.h"

#include <string>
#include <vector>

namespace MovieCallLog {

inline std::vector<std::string> Read(FlashKit::Movie* movie) {
    std::vector<std::string> out;
    FlashKit::Value calls, item;
    movie->GetVariable(&calls, "root.calls");
    for (u32 i = 0; i < calls.GetArraySize(); ++i)
        if (calls.GetElement(i, &item)) out.push_back(item.GetString());
    return out;
}

inline void Clear(FlashKit::Movie* movie) {
    FlashKit::Value empty;
    movie->CreateArray(&empty);
    movie->SetVariable("root.calls", empty);
}

}  // namespace MovieCallLog
