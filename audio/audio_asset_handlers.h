#pragma once
// The audio layer's asset handlers: sound banks ("bnk"), "acc" and "crap"
// files. Until the audio engine decodes them, each keeps the file's bytes.
#include "storage/asset/asset.h"

class CAudioAssetHandler : public CGenericFileHandler {
public:
    // Registers the one extension (a literal that lives for the whole run).
    explicit CAudioAssetHandler(const char* extension);
};

namespace AudioAssets {
// Made when the game audio layer starts; released when it stops.
void CreateHandlers();
void ReleaseHandlers();
CAssetHandler* GetHandler(u32 index);  // 0 "bnk", 1 "acc", 2 "crap"
}  // namespace AudioAssets
