#pragma once
// The Flash layer's asset handler: movies ("swf", "gfx") and the texture
// files they bring ("dds", "pvr", "gtx", "gnf"). Until the Flash player
// reads them, it keeps each file's bytes.
#include "storage/asset/asset.h"

class CFlashAssetHandler : public CGenericFileHandler {
public:
    // Registers the six extensions.
    CFlashAssetHandler();

    static void CreateHandler();
    static void ReleaseHandler();
    static CFlashAssetHandler* GetHandler();
};
