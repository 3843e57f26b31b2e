#pragma once
// The game object's render layers and targets, kept out of its header.
#include "render/layer/render_layer.h"
#include "render/particle/particle_manager.h"
#include "render/scene/scene_layer.h"
#include "render/resources/render_states.h"
#include "render/shaders/data_provider.h"
#include "storage/asset/asset.h"
#include "game/chart/chart_asset_handlers.h"

struct SGameRender {
    Pointer<CSceneLayer> debugScene;
    Pointer<CRenderLayer> backgroundClear, depthStencilClear, compose;
    // The media player's picture, one sprite over the scene.
    Pointer<CRenderLayer> mediaPlayer;
    Pointer<CTexture> sceneTarget, sceneDepth;
    Pointer<CParticleManager> particles;
    Pointer<CRenderLayer> flashLayers[3];
    // The sprite shaders the compose layer and every sprite layer draw with.
    Pointer<CAsset> spriteShaders[4];
    // The particle shaders the manager draws its effects with (the plain
    // and the rotatable particles), loaded before it is made.
    Pointer<CAsset> particleShaders[4];
    // The compose layer's pair of sprite shaders and what they read: the
    // scene target and its sampler.
    Pointer<CShaderInstance> composeVertex, composePixel;
    Pointer<CDataProviderResourceArray> composeResources;
    Pointer<CDataProviderSamplerArray> composeSamplers;
    Pointer<CSamplerState> composeSampler;
    // The png and chart handlers the boot made (none where another handler
    // held the extension already); the shutdown takes them off the asset
    // manager's list and lets them go.
    Pointer<CPngAssetHandler> pngHandler;
    Pointer<CXMKAssetHandler> chartHandler;
};
