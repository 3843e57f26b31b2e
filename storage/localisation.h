#pragma once
// The localisation table: string-table keys to text in the current
// language, from named tables (XML or ".lie"). It is made on first use by a
// creator object, so the subsystem that loads the real tables can install
// its own creator before anyone asks.
#include "core/base/types.h"
#include "core/string/string.h"

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Table reading results; anything but OK leaves what is loaded untouched.
enum ELocalisationStatus : u32 {
    LOC_OK = 0,
    LOC_NOT_FOUND,      // the file did not open
    LOC_TRUNCATED,      // a ".lie" table shorter than its entries
    LOC_BAD_MAGIC,      // neither a ".lie" table nor XML
    LOC_BAD_VERSION,
    LOC_BAD_CHECKSUM,
    LOC_TOO_LONG,       // a key or text past the limits
    LOC_BAD_XML,
    LOC_NO_TABLE,       // no table of that name is registered
};
const char* LocalisationStatusText(u32 status);

class CLocalisation {
public:
    static constexpr const char* kCoreTable = "coredata";
    static constexpr u32 kMaxKeyLength = 1024;
    static constexpr u32 kMaxTextLength = 1u << 20;

    virtual ~CLocalisation() = default;

    // The localised text of key, or null when no loaded table has it.
    // "PLT_X" is looked up as "X_IOS", then as "X". The text lives until its
    // table is unloaded or replaced.
    const char* Translate(const char* key);
    // The same text copied while the table is held: a caller on another
    // thread than the one that loads, replaces or unloads tables cannot
    // read a freed text. False (out untouched) when no loaded table has it.
    bool CopyTranslation(const char* key, std::string& out);
    // The copy's text in buffer, null (buffer untouched) without one: the
    // form of readers that hand the text on, each with a buffer of its own
    // per thread, so that it stays until that thread's next translation.
    const char* TranslateInto(const char* key, std::string& buffer) {
        return CopyTranslation(key, buffer) ? buffer.c_str() : nullptr;
    }

    // An entry of the core table (the loaders' and tests' way in).
    void SetText(const std::string& key, const std::string& text);

    // Reads a table file through the file system manager, XML or ".lie" by
    // its first bytes, under the path as its name. A table already loaded
    // under that name is replaced only once the new one has been read.
    u32 LoadTable(const char* path);
    // Removes the table; false when none has that name.
    bool UnloadTable(const char* name);
    bool IsTableLoaded(const char* name) const;
    // An empty table under the name (kept when it exists).
    void RegisterTable(const char* name);
    // Parses a buffer into the registered table of that name.
    u32 ParseIntoTable(const char* name, const void* data, u64 size);
    // Drops the core table and loads an XML translation file in its place.
    u32 ReplaceCoreTable(const char* xmlPath);

    // The language code (at most 7 characters) and the table number used
    // by downloadable tables: "%03d_game_locs_%s.lie".
    void SetLanguage(const char* code);
    const char* GetLanguage() const { return m_tLanguage.c_str(); }
    void SetTableNumber(u32 number) { m_uTableNumber = number; }
    u32 GetTableNumber() const { return m_uTableNumber; }
    CFixedString<64> MakeTableFileName(u32 number) const;

    // The table, created and initialised through the creator on first use.
    static CLocalisation& Get();
    static bool Exists();
    static void Destroy();

    // Table parsers (no table touched): entries in file order.
    using Entries = std::vector<std::pair<std::string, std::string>>;
    static u32 ParseLie(const void* data, u64 size, Entries& out);
    static u32 ParseXml(const void* data, u64 size, Entries& out);
    // The ".lie" bytes of a list of entries.
    static std::vector<u8> WriteLie(const Entries& entries);

private:
    struct SHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    using Table = std::unordered_map<std::string, std::string, SHash, std::equal_to<>>;
    struct SNamedTable {
        std::string name;
        Table entries;
    };
    const char* Find(std::string_view key) const;
    const char* TranslateLocked(const char* key) const;
    SNamedTable* FindTable(std::string_view name);
    const SNamedTable* FindTable(std::string_view name) const;
    static u32 Parse(const void* data, u64 size, Entries& out);

    mutable std::mutex m_lock;
    std::vector<SNamedTable> m_tables;  // the latest loaded answers first
    CFixedString<8> m_tLanguage{"en"};
    u32 m_uTableNumber = 0;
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
// Text to show for a key: its translation, else the key itself. A
// translation is this thread's copy, kept until its next call.
const char* TextOrKey(const char* key);
}  // namespace Localisation

// The game's view of the table: while it shows keys, translations answer
// null so that callers show the key. A text is this thread's copy, kept
// until its next translation: tables come and go on the loading thread.
class CStringTableWrapper {
public:
    virtual ~CStringTableWrapper() = default;
    virtual void SetShowKeys(bool show) { m_bShowKeys = show; }
    virtual bool GetShowKeys() const { return m_bShowKeys; }
    virtual const char* Translate(const char* key);

private:
    bool m_bShowKeys = false;
};

// The game-wide table holder with its language code (7 characters at most).
class LocalisationTable {
public:
    static LocalisationTable& Get();
    static void Delete();
    void SetLanguage(const char* code);
    const char* GetLanguage() const { return m_tLanguage.c_str(); }
    // This thread's copy of the text, kept until its next translation.
    const char* Translate(const char* key);

private:
    CFixedString<8> m_tLanguage{"en"};
};
