// Render classes that have no instances in this program, registered so that
// type queries over render objects know them: the bloom post effect (drawn
// by the video code) and the debug drawing classes. (The dynamic vertex
// buffer object is the HUD's, hud/engine.)
#include "render/scene/renderable.h"

#include "core/type/type_info.h"

class CPostFX_Bloom : public IRenderResource {
    ENGINE_TYPE(CPostFX_Bloom)
};
class CDebugObjectManager : public IRenderResource {
    ENGINE_TYPE(CDebugObjectManager)
};
class CDynamicQuadObject : public ISceneRenderable {
    ENGINE_TYPE(CDynamicQuadObject)
};

ENGINE_REGISTER_TYPE(CPostFX_Bloom, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CDebugObjectManager, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CDynamicQuadObject, &ISceneRenderable::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
