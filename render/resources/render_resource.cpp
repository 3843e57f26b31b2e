/*
 * Looks up a class's counts by hashed name, answering a default-constructed SClassCounts when
 * there is no registry.
 */
#include "render/resources/render_resource.h"

ENGINE_REGISTER_TYPE(IRenderResource, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

ResourceRegistry::SClassCounts RenderResource::Counts(const char* className) {
    ResourceRegistry::SClassCounts c;
    if (ResourceRegistry* r = ResourceRegistry::Get())
        r->GetClassCounts(HashName(className), c);
    return c;
}
