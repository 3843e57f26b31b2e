#pragma once
// Reads a component's XML parameter file, wherever it is now: from the text
// an asset batch already loaded, or else from the file itself.
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/string/string.h"
#include "core/xml/xml_value.h"
#include "core/xml/xml_memory_parse.h"

class DataFileCache {
public:
    DataFileCache() = default;
    virtual ~DataFileCache();
    DataFileCache(const DataFileCache&) = delete;
    DataFileCache& operator=(const DataFileCache&) = delete;

    virtual void Init();
    // Safe before Init and twice.
    virtual void Unload();

    void SetName(const char*) {}
    // True when the file was found and read; the document tells whether it
    // parsed (a root element or none).
    bool Load(const char* path, XmlDocument& document);

    bool IsInitialised() const { return m_pNodes != nullptr; }

protected:
    CHeapNodeAllocator* m_pNodes = nullptr;
    HashMap<void*> m_table;
    CFixedString<32> m_name;
};

class ParameterFileCache : public DataFileCache {
public:
    ~ParameterFileCache() override;
    void Init() override;
    void Unload() override;

    // The name is kept by pointer. False when it is registered already or
    // before Init.
    bool Register(const char* name, void** address);
    // The address registered under the name, or null.
    void** Find(const char* name) const;

private:
    struct SEntry {
        const char* name;
        void** address;
        SEntry* next;  // same hash
    };
    CHeapNodeAllocator* m_pRegisterNodes = nullptr;
    HashMap<SEntry*> m_register;
};
