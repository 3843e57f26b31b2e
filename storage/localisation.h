#pragma once
// The localisation table: string-table keys to text in the current language.
// It is made on first use by a creator object, so the subsystem that loads
// the real tables can install its own creator before anyone asks.
#include <map>
#include <mutex>
#include <string>

class CLocalisation {
public:
    virtual ~CLocalisation() = default;

    // The localised text of key; a key the table does not know answers with
    // the key itself. "PLT_X" is looked up as "X_IOS", then as "X".
    // The returned text lives as long as the table.
    const char* Translate(const char* key);

    // Entries are filled by the table loader.
    void SetText(const std::string& key, const std::string& text);

    // The table, created and initialised through the creator on first use.
    static CLocalisation& Get();
    static bool Exists();
    static void Destroy();

private:
    const char* Find(const std::string& key) const;

    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_entries;
    std::map<std::string, std::string> m_misses;  // keeps returned keys alive
};

class ILocalisationCreator {
public:
    virtual ~ILocalisationCreator() = default;
    virtual CLocalisation* Create() = 0;
    virtual void Initialise(CLocalisation& table) = 0;
};

namespace Localisation {
// Installs the creator used by the next first use; null restores the one
// that makes an empty table.
void SetCreator(ILocalisationCreator* creator);
}  // namespace Localisation
