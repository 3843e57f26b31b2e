#pragma once
// The built bundle as the game reads it: the native file system over
// build/bundle, the archive file system over it, the asset manager and its
// plain-file handler. Made and undone in the order the engine uses.
#include "core/resource/resource_registry.h"
#include "storage/archive/archive_filesystem.h"
#include "storage/archive/archive_table.h"
#include "storage/asset/asset.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_system_manager.h"
#include "storage/fs/native_filesystem.h"

#include <memory>

class CShippedBundle {
public:
    void Mount() {
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        desc.tBasePath.Assign(ENGINE_BINARY_DIR "/bundle");
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        m_generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
    }
    void Unmount() {
        m_generic.Reset();
        if (CAssetManager::Exists()) CAssetManager::Destroy();
        ArchiveTable::Destroy();
        m_fsm.reset();
    }

private:
    std::unique_ptr<FileSystemManager> m_fsm;
    Pointer<CGenericFileHandler> m_generic;
};
