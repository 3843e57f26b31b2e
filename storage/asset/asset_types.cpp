// Type records of the asset classes. Flag 1 keeps them out of the type map:
// none of them can be made by name; the records serve the class tests and
// the registry's per-class lists of live objects.
#include "storage/asset/asset_manager.h"
#include "storage/asset/compiled_entity.h"

CTypeInfo CAsset::s_TypeInfo;
CTypeInfo CAssetHandler::s_TypeInfo;
CTypeInfo CGenericFileContainer::s_TypeInfo;
CTypeInfo CAssetArchive::s_TypeInfo;
CTypeInfo CAssetLoose::s_TypeInfo;
CTypeInfo CAssetManager::CBatch::s_TypeInfo;
CTypeInfo CAssetManager::CAssetBatch::s_TypeInfo;
CTypeInfo CAssetManager::CArchiveBatch::s_TypeInfo;
CTypeInfo CCompiledEntity::s_TypeInfo;

namespace {

bool RegisterAssetTypes() {
    const CTypeInfo* resource = &IResource::s_TypeInfo;
    RegisterType(CAssetArchive::s_TypeInfo, "CAssetArchive", resource, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(CAssetLoose::s_TypeInfo, "CAssetLoose", resource, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(CAsset::s_TypeInfo, "CAsset", resource, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(CAssetManager::CBatch::s_TypeInfo, "CAssetManager::CBatch", resource, 1, &MakeNothing,
                 &DeclareNoFields);
    RegisterType(CAssetManager::CAssetBatch::s_TypeInfo, "CAssetManager::CAssetBatch",
                 &CAssetManager::CBatch::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(CAssetManager::CArchiveBatch::s_TypeInfo, "CAssetManager::CArchiveBatch",
                 &CAssetManager::CBatch::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(CAssetHandler::s_TypeInfo, "CAssetHandler", resource, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(CCompiledEntity::s_TypeInfo, "CCompiledEntity", resource, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(CGenericFileContainer::s_TypeInfo, "CGenericFileContainer", resource, 1, &MakeNothing,
                 &DeclareNoFields);
    return true;
}

const bool s_registered = RegisterAssetTypes();

}  // namespace
