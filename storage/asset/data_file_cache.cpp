/*
 * Finds the text of an XML parameter file and parses it, taking a copy an asset batch has loaded
 * before going to disk. This path uses none of the tables, so it works before Init. The derived
 * class adds a register from names to addresses, kept as a hash table of linked chains. Init
 * creates each node allocator before its table, and Unload takes them down in the reverse order.
 */
#include "storage/asset/data_file_cache.h"

#include "core/hash/hash_name.h"
#include "core/memory/mem.h"
#include "storage/asset/asset_manager.h"
#include "storage/fs/file_stream.h"

#include <cstring>

namespace {

// The document keeps its own copy of the text (so the buffer may go at
// once); an empty text leaves it empty.
void Parse(XmlDocument& document, const char* text, u32 size) {
    static char s_empty[1] = {0};
    if (size == 0) {
        ParseXmlFromMemory(document, s_empty, 0);
        return;
    }
    ParseXmlFromMemory(document, const_cast<char*>(text), size);
}

}  // namespace

DataFileCache::~DataFileCache() { DataFileCache::Unload(); }

void DataFileCache::Init() {
    // The allocator pointer doubles as the initialised flag, which makes a second Init or Unload
    // do nothing.
    if (m_pNodes) return;
    m_pNodes = new CHeapNodeAllocator(HashMap<void*>::kNodeSize);
    m_table.Init(m_pNodes, 1);
}

void DataFileCache::Unload() {
    if (!m_pNodes) return;
    m_table.Destroy();
    delete m_pNodes;
    m_pNodes = nullptr;
}

bool DataFileCache::Load(const char* path, XmlDocument& document) {
    if (path == nullptr) return false;
    if (CAssetManager* manager = CAssetManager::Get()) {
        if (Pointer<CGenericFileContainer> loaded = manager->FindGenericFile(path)) {
            Parse(document, loaded->GetBuffer(), loaded->GetSize());
            return true;
        }
    }
    CFileStream stream;
    if (!stream.Open(path, CFileStream::MODE_READ)) return false;
    const u64 size = stream.GetSize();
    // Parse takes a 32-bit size; this limit also keeps size plus the terminator within 32 bits
    // (0xFFFFFFFE + 1 = 0xFFFFFFFF).
    if (size > 0xFFFFFFFEu) return false;
    char* text = static_cast<char*>(Mem::AllocArray(size_t(size) + 1));
    if (text == nullptr) return false;
    // The extra zero byte ends the text for strlen below. An empty file gives length 0, so Load
    // answers true with an empty document.
    std::memset(text, 0, size_t(size) + 1);
    u64 got = 0;
    if (size) stream.Read(text, size, &got);
    // A short read leaves zeros: the parser sees the text up to them.
    Parse(document, text, u32(std::strlen(text)));
    Mem::FreeArray(text);
    return true;
}

// ---------------------------------------------------------------------------

ParameterFileCache::~ParameterFileCache() { ParameterFileCache::Unload(); }

void ParameterFileCache::Init() {
    DataFileCache::Init();
    if (m_pRegisterNodes) return;
    m_pRegisterNodes = new CHeapNodeAllocator(HashMap<SEntry*>::kNodeSize);
    m_register.Init(m_pRegisterNodes, 1);
}

void ParameterFileCache::Unload() {
    if (m_pRegisterNodes) {
        // The table holds just the head of each chain and the entries are separate heap objects,
        // so they are deleted here, before Destroy drops the heads. Names and addresses belong to
        // the callers.
        m_register.ForEach([](u32, SEntry* head) {
            while (head) {
                SEntry* next = head->next;
                delete head;
                head = next;
            }
        });
        m_register.Destroy();
        delete m_pRegisterNodes;
        m_pRegisterNodes = nullptr;
    }
    DataFileCache::Unload();
}

// The hash picks the chain and strcmp decides, so two names with the same hash can both be
// registered.
bool ParameterFileCache::Register(const char* name, void** address) {
    if (!m_pRegisterNodes || name == nullptr) return false;
    const u32 key = HashName(name).Value();
    SEntry** head = m_register.FindValue(key);
    for (SEntry* e = head ? *head : nullptr; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return false;
    SEntry* entry = new SEntry{name, address, head ? *head : nullptr};
    // A known key needs no Insert: head points at the value inside the table. With A stored,
    // registering B under the same hash makes B the head and A its next.
    if (head) {
        *head = entry;
        return true;
    }
    if (!m_register.Insert(key, entry)) {
        delete entry;
        return false;
    }
    return true;
}

// Null can also mean that a null address was registered under the name.
void** ParameterFileCache::Find(const char* name) const {
    if (!m_pRegisterNodes || name == nullptr) return nullptr;
    SEntry* const* head = m_register.FindValue(HashName(name).Value());
    for (SEntry* e = head ? *head : nullptr; e; e = e->next)
        if (std::strcmp(e->name, name) == 0) return e->address;
    return nullptr;
}
