#pragma once
// The render subsystem's asset handlers for textures ("img", "imgz"),
// shader programs ("vsl", "psl", "hsl", "gsl", "dsl", "csl") and models
// ("msb"). Until the render subsystem makes GPU objects from them, each
// keeps the file's bytes as the asset's data.
#include "storage/asset/asset.h"

class CTextureHandler final : public CGenericFileHandler {
public:
    CTextureHandler();
};

class CShaderHandler final : public CGenericFileHandler {
public:
    CShaderHandler();
};

class CModelHandler final : public CGenericFileHandler {
public:
    CModelHandler();
};
