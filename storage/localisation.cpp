#include "storage/localisation.h"

#include <atomic>

namespace {
class CEmptyTableCreator final : public ILocalisationCreator {
public:
    CLocalisation* Create() override { return new CLocalisation(); }
    void Initialise(CLocalisation&) override {}
};

CEmptyTableCreator g_emptyCreator;
ILocalisationCreator* g_pCreator = &g_emptyCreator;
std::atomic<CLocalisation*> g_pLocalisation{nullptr};
std::mutex g_creationLock;
}  // namespace

const char* CLocalisation::Find(const std::string& key) const {
    auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second.c_str();
}

const char* CLocalisation::Translate(const char* key) {
    if (!key) return "";
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string k(key);
    const char* text = nullptr;
    if (k.rfind("PLT_", 0) == 0) {
        const std::string rest = k.substr(4);
        text = Find(rest + "_IOS");
        if (!text) text = Find(rest);
    } else {
        text = Find(k);
    }
    if (text) return text;
    return m_misses.try_emplace(k, k).first->second.c_str();
}

void CLocalisation::SetText(const std::string& key, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries[key] = text;
}

CLocalisation& CLocalisation::Get() {
    CLocalisation* table = g_pLocalisation.load(std::memory_order_acquire);
    if (table) return *table;
    std::lock_guard<std::mutex> guard(g_creationLock);
    table = g_pLocalisation.load(std::memory_order_relaxed);
    if (!table) {
        table = g_pCreator->Create();
        g_pCreator->Initialise(*table);
        g_pLocalisation.store(table, std::memory_order_release);
    }
    return *table;
}

bool CLocalisation::Exists() { return g_pLocalisation.load(std::memory_order_acquire) != nullptr; }

void CLocalisation::Destroy() {
    std::lock_guard<std::mutex> guard(g_creationLock);
    delete g_pLocalisation.exchange(nullptr);
}

void Localisation::SetCreator(ILocalisationCreator* creator) {
    std::lock_guard<std::mutex> guard(g_creationLock);
    g_pCreator = creator ? creator : &g_emptyCreator;
}
