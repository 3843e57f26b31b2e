/*
 * Turns string-table files, binary or XML, into named hash tables and answers key lookups from
 * them, the most recently added table first. File bytes pass through a format sniff and a parser
 * into a plain list of entries, which then becomes a hash table swapped in under m_lock, so a
 * failed read leaves the loaded tables as they were. One shared table object is built on first use
 * by the installed creator and published through an atomic pointer. The translation calls at the
 * end copy each text into a per-thread buffer while m_lock is held. g_creationLock covers creating
 * and destroying both global objects.
 */
#include "storage/localisation.h"

#include "core/log/log.h"
#include "core/xml/xml_parse.h"
#include "storage/fs/file_stream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <zlib.h>

namespace {
class CEmptyTableCreator final : public ILocalisationCreator {
public:
    CLocalisation* Create() override { return new CLocalisation(); }
    void Initialise(CLocalisation&) override {}
};

CEmptyTableCreator g_emptyCreator;
// Points at the static empty creator from the start, so Get works when nothing was installed. The
// pointer is not owned: an installed creator has to live until it is replaced.
ILocalisationCreator* g_pCreator = &g_emptyCreator;
std::atomic<CLocalisation*> g_pLocalisation{nullptr};
std::mutex g_creationLock;
LocalisationTable* g_pGameTable = nullptr;

constexpr u8 kLieMagic[4] = {'L', 'I', 'E', '1'};
constexpr u16 kLieVersion = 1;

// Assembled byte by byte, so the address needs no alignment and the host's byte order does not
// matter: bytes 34 12 give 0x1234.
u16 Le16(const u8* p) { return u16(p[0] | p[1] << 8); }
u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
void Put16(std::vector<u8>& v, u16 x) {
    v.push_back(u8(x));
    v.push_back(u8(x >> 8));
}
void Put32(std::vector<u8>& v, u32 x) {
    for (int i = 0; i < 4; ++i) v.push_back(u8(x >> (8 * i)));
}
}  // namespace

const char* LocalisationStatusText(u32 status) {
    switch (status) {
        case LOC_OK: return "ok";
        case LOC_NOT_FOUND: return "file not found";
        case LOC_TRUNCATED: return "table truncated";
        case LOC_BAD_MAGIC: return "not a string table";
        case LOC_BAD_VERSION: return "unknown table version";
        case LOC_BAD_CHECKSUM: return "table checksum mismatch";
        case LOC_TOO_LONG: return "key or text too long";
        case LOC_BAD_XML: return "malformed XML";
        case LOC_NO_TABLE: return "no such table";
        default: return "unknown";
    }
}

// Layout: magic (4), version (u16), two bytes not looked at, entry count (u32), entries from
// offset 12, then a CRC-32 of all that precedes it. An entry is key length (u16), key, text length
// (u32), text. One entry "A" to "hi" takes 2+1+4+2 = 9 bytes, so the file has 12+9+4 = 25. On
// failure out is left empty.
u32 CLocalisation::ParseLie(const void* data, u64 size, Entries& out) {
    out.clear();
    const u8* p = static_cast<const u8*>(data);
    if (!p || size < 4) return LOC_TRUNCATED;
    if (std::memcmp(p, kLieMagic, 4) != 0) return LOC_BAD_MAGIC;
    // The smallest table is a 12-byte header and a 4-byte checksum. The magic is tested first, so
    // a short file of another kind is reported as a bad magic and not as truncated.
    if (size < 16) return LOC_TRUNCATED;
    if (Le16(p + 4) != kLieVersion) return LOC_BAD_VERSION;
    const u64 body = size - 4;
    if (Le32(p + body) != u32(crc32(0, p, uInt(body)))) return LOC_BAD_CHECKSUM;
    const u32 count = Le32(p + 8);
    u64 at = 12;
    Entries entries;
    // Each entry takes at least 6 bytes: no count can promise more.
    if (count > body / 6) return LOC_TRUNCATED;
    // The count has just been bounded by the file's size, so a wrong count cannot ask for a huge
    // allocation here.
    entries.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        if (at + 2 > body) return LOC_TRUNCATED;
        const u32 keyLength = Le16(p + at);
        at += 2;
        if (keyLength > kMaxKeyLength) return LOC_TOO_LONG;
        // The extra 4 covers the text length read just after the key. The offset is 64-bit and
        // both lengths are capped, so these sums do not wrap.
        if (at + keyLength + 4 > body) return LOC_TRUNCATED;
        std::string key(reinterpret_cast<const char*>(p + at), keyLength);
        at += keyLength;
        const u32 textLength = Le32(p + at);
        at += 4;
        if (textLength > kMaxTextLength) return LOC_TOO_LONG;
        if (at + textLength > body) return LOC_TRUNCATED;
        entries.emplace_back(std::move(key), std::string(reinterpret_cast<const char*>(p + at), textLength));
        at += textLength;
    }
    // Bytes left between the last entry and the checksum mean that the count and the contents
    // disagree, so the whole table is refused.
    if (at != body) return LOC_TRUNCATED;
    out = std::move(entries);
    return LOC_OK;
}

std::vector<u8> CLocalisation::WriteLie(const Entries& entries) {
    std::vector<u8> v(kLieMagic, kLieMagic + 4);
    Put16(v, kLieVersion);
    // Fills the two bytes after the version, which puts the count at offset 8, where ParseLie
    // reads it.
    Put16(v, 0);
    Put32(v, u32(entries.size()));
    for (const auto& [key, text] : entries) {
        Put16(v, u16(key.size()));
        v.insert(v.end(), key.begin(), key.end());
        Put32(v, u32(text.size()));
        v.insert(v.end(), text.begin(), text.end());
    }
    // The checksum is computed as an argument, before Put32 appends anything, so it covers exactly
    // the bytes in front of it.
    Put32(v, u32(crc32(0, v.data(), uInt(v.size()))));
    return v;
}

// Works on a writable, zero-terminated copy, and the entries get strings of their own, so nothing
// in out refers to that copy or to the caller's buffer. Elements other than "String" directly
// under the root are passed over.
u32 CLocalisation::ParseXml(const void* data, u64 size, Entries& out) {
    out.clear();
    std::vector<char> text(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    text.push_back('\0');
    char* start = text.data();
    if (size >= 3 && std::memcmp(start, "\xEF\xBB\xBF", 3) == 0) start += 3;
    XmlDocument doc;
    try {
        Xml::Parse(doc, start);
    } catch (...) {
        return LOC_BAD_XML;
    }
    const XmlElement* root = doc.first_node();
    if (!root) return LOC_BAD_XML;
    Entries entries;
    for (const XmlElement* e = root->first_node("String"); e; e = e->next_sibling("String")) {
        const char* key = XmlNode::GetAttributeValue(e, "id");
        // An element without an id is skipped and the rest of the table still loads, while one
        // overlong key or text below fails the whole table.
        if (!key || !*key) continue;
        const size_t keyLength = std::strlen(key);
        if (keyLength > kMaxKeyLength || e->value_size() > kMaxTextLength) return LOC_TOO_LONG;
        entries.emplace_back(std::string(key, keyLength), std::string(e->value(), e->value_size()));
    }
    out = std::move(entries);
    return LOC_OK;
}

// Chooses the parser by content, so the file's extension plays no part. A byte order mark and
// white space may precede the "<": with a mark and one newline, i goes from 3 to 4 and p[4]
// decides. ParseXml gets the untouched buffer and skips the mark itself.
u32 CLocalisation::Parse(const void* data, u64 size, Entries& out) {
    const u8* p = static_cast<const u8*>(data);
    if (p && size >= 4 && std::memcmp(p, kLieMagic, 4) == 0) return ParseLie(data, size, out);
    u64 i = 0;
    if (p && size >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) i = 3;
    while (p && i < size && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) ++i;
    if (p && i < size && p[i] == '<') return ParseXml(data, size, out);
    out.clear();
    return LOC_BAD_MAGIC;
}

// The caller holds m_lock, and the pointer is good until m_tables gains or loses a table.
CLocalisation::SNamedTable* CLocalisation::FindTable(std::string_view name) {
    for (SNamedTable& t : m_tables)
        if (t.name == name) return &t;
    return nullptr;
}

const CLocalisation::SNamedTable* CLocalisation::FindTable(std::string_view name) const {
    for (const SNamedTable& t : m_tables)
        if (t.name == name) return &t;
    return nullptr;
}

// Walks from the newest table back, so a later table overrides an earlier one with the same key.
// The hash and comparison accept a string_view, which saves building a string per lookup. The
// caller holds m_lock, since the result points into an entry.
const char* CLocalisation::Find(std::string_view key) const {
    for (auto it = m_tables.rbegin(); it != m_tables.rend(); ++it) {
        auto e = it->entries.find(key);
        if (e != it->entries.end()) return e->second.c_str();
    }
    return nullptr;
}

const char* CLocalisation::Translate(const char* key) {
    if (!key) return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    return TranslateLocked(key);
}

bool CLocalisation::CopyTranslation(const char* key, std::string& out) {
    if (!key) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    const char* text = TranslateLocked(key);
    if (!text) return false;
    out.assign(text);
    return true;
}

// For "PLT_START" it tries "START_IOS" and then "START"; the key with its prefix is not looked up.
// The caller holds m_lock.
const char* CLocalisation::TranslateLocked(const char* key) const {
    const std::string_view k(key);
    if (k.rfind("PLT_", 0) == 0) {
        const std::string_view rest = k.substr(4);
        char buffer[kMaxKeyLength + 8];
        // Leaves room for the suffix in the 1032-byte buffer, so a rest of up to 1027 bytes fits.
        // A longer one goes straight to the plain lookup. No terminator is written, because the
        // view carries the length.
        if (rest.size() + 4 < sizeof buffer) {
            std::memcpy(buffer, rest.data(), rest.size());
            std::memcpy(buffer + rest.size(), "_IOS", 4);
            if (const char* text = Find(std::string_view(buffer, rest.size() + 4))) return text;
        }
        return Find(rest);
    }
    return Find(k);
}

void CLocalisation::SetText(const std::string& key, const std::string& text) {
    std::lock_guard<std::mutex> guard(m_lock);
    SNamedTable* t = FindTable(kCoreTable);
    if (!t) {
        // The core table goes to the front, which Find reaches last, so tables added behind it can
        // override its texts. The insertion moves the other tables, hence t is taken afterwards.
        m_tables.insert(m_tables.begin(), SNamedTable{kCoreTable, {}});
        t = &m_tables.front();
    }
    t->entries[key] = text;
}

void CLocalisation::RegisterTable(const char* name) {
    if (!name) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!FindTable(name)) m_tables.push_back(SNamedTable{name, {}});
}

bool CLocalisation::IsTableLoaded(const char* name) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return name && FindTable(name);
}

bool CLocalisation::UnloadTable(const char* name) {
    if (!name) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    for (size_t i = 0; i < m_tables.size(); ++i) {
        if (m_tables[i].name == name) {
            // Erasing keeps the order of the others and so their precedence. One match is enough,
            // because every place that adds a table first checks that the name is free.
            m_tables.erase(m_tables.begin() + long(i));
            return true;
        }
    }
    return false;
}

// Parsing runs before the lock is taken, so lookups are not held up by it. A missing table is
// reported ahead of a parse error: bad data for an unregistered name gives LOC_NO_TABLE.
u32 CLocalisation::ParseIntoTable(const char* name, const void* data, u64 size) {
    Entries entries;
    const u32 status = Parse(data, size, entries);
    std::lock_guard<std::mutex> guard(m_lock);
    SNamedTable* t = name ? FindTable(name) : nullptr;
    if (!t) return LOC_NO_TABLE;
    if (status != LOC_OK) {
        Log::Print(1, "Localisation", "String table %s not read: %s\n", name, LocalisationStatusText(status));
        return status;
    }
    Table fresh;
    // When a key occurs twice in the file, the later text wins.
    for (auto& [k, v] : entries) fresh[std::move(k)] = std::move(v);
    t->entries.swap(fresh);
    return LOC_OK;
}

u32 CLocalisation::LoadTable(const char* path) {
    if (!path || !*path) return LOC_NOT_FOUND;
    FileBuffer file;
    if (file.Load(path) != 0) {
        Log::Print(1, "Localisation", "String table %s not read: %s\n", path, LocalisationStatusText(LOC_NOT_FOUND));
        return LOC_NOT_FOUND;
    }
    Entries entries;
    const u32 status = Parse(file.GetData(), file.GetSize(), entries);
    if (status != LOC_OK) {
        Log::Print(1, "Localisation", "String table %s not read: %s\n", path, LocalisationStatusText(status));
        return status;
    }
    // Built before the lock is taken, and declared before the guard, so the old entries it holds
    // after the swap are freed once the lock is released. Lookups wait just for the swap.
    Table fresh;
    for (auto& [k, v] : entries) fresh[std::move(k)] = std::move(v);
    std::lock_guard<std::mutex> guard(m_lock);
    // A reload keeps the table's place in m_tables and with it its precedence; a new path goes to
    // the end and is searched first.
    if (SNamedTable* t = FindTable(path))
        t->entries.swap(fresh);
    else
        m_tables.push_back(SNamedTable{path, std::move(fresh)});
    return LOC_OK;
}

u32 CLocalisation::ReplaceCoreTable(const char* xmlPath) {
    FileBuffer file;
    if (!xmlPath || file.Load(xmlPath) != 0) {
        Log::Print(1, "Localisation", "String table %s not read: %s\n", xmlPath ? xmlPath : "",
                   LocalisationStatusText(LOC_NOT_FOUND));
        return LOC_NOT_FOUND;
    }
    Entries entries;
    // Calls the XML parser directly, so a ".lie" file is not accepted here. The swap below
    // replaces the whole core table, including texts put there by SetText.
    const u32 status = ParseXml(file.GetData(), file.GetSize(), entries);
    if (status != LOC_OK) {
        // The old core table stays: a broken replacement must not blank the game.
        Log::Print(1, "Localisation", "String table %s not read: %s\n", xmlPath, LocalisationStatusText(status));
        return status;
    }
    Table fresh;
    for (auto& [k, v] : entries) fresh[std::move(k)] = std::move(v);
    std::lock_guard<std::mutex> guard(m_lock);
    if (SNamedTable* t = FindTable(kCoreTable))
        t->entries.swap(fresh);
    else
        m_tables.insert(m_tables.begin(), SNamedTable{kCoreTable, std::move(fresh)});
    return LOC_OK;
}

void CLocalisation::SetLanguage(const char* code) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Seven characters and a terminator fill the CFixedString<8>: "zh-Hant-TW" becomes "zh-Hant".
    // Null gives an empty code.
    const u32 n = code ? u32(std::min<size_t>(std::strlen(code), 7)) : 0u;
    m_tLanguage.Assign(code ? code : "", n);
}

CFixedString<64> CLocalisation::MakeTableFileName(u32 number) const {
    CFixedString<64> name;
    // Number 7 with "en" gives "007_game_locs_en.lie". The width is a minimum: 1234 keeps its four
    // digits.
    name.Format("%03u_game_locs_%s.lie", number, m_tLanguage.c_str());
    return name;
}

// Once the table exists, the acquire load is the whole cost. Otherwise the pointer is read again
// under the lock, as another thread may have made the table meanwhile. The creator runs with
// g_creationLock held, so it must not call Get or SetCreator, and it has to fill the table through
// the reference it is given.
CLocalisation& CLocalisation::Get() {
    CLocalisation* table = g_pLocalisation.load(std::memory_order_acquire);
    if (table) return *table;
    std::lock_guard<std::mutex> guard(g_creationLock);
    table = g_pLocalisation.load(std::memory_order_relaxed);
    if (!table) {
        table = g_pCreator->Create();
        g_pCreator->Initialise(*table);
        // Stored after Initialise, so a thread that takes the quick path finds a filled table.
        g_pLocalisation.store(table, std::memory_order_release);
    }
    return *table;
}

bool CLocalisation::Exists() { return g_pLocalisation.load(std::memory_order_acquire) != nullptr; }

// References obtained from Get end here. The next Get builds a new table with the creator
// installed at that time.
void CLocalisation::Destroy() {
    std::lock_guard<std::mutex> guard(g_creationLock);
    delete g_pLocalisation.exchange(nullptr);
}

// A table that already exists stays as it is; the creator counts from the next creation on.
void Localisation::SetCreator(ILocalisationCreator* creator) {
    std::lock_guard<std::mutex> guard(g_creationLock);
    g_pCreator = creator ? creator : &g_emptyCreator;
}

const char* Localisation::TextOrKey(const char* key) {
    // This buffer is separate from those of the two Translate functions below, so a call to one of
    // them does not overwrite a text returned here.
    thread_local std::string buffer;
    const char* text = CLocalisation::Get().TranslateInto(key, buffer);
    return text ? text : (key ? key : "");
}

const char* CStringTableWrapper::Translate(const char* key) {
    thread_local std::string buffer;
    return m_bShowKeys ? nullptr : CLocalisation::Get().TranslateInto(key, buffer);
}

const char* LocalisationTable::Translate(const char* key) {
    thread_local std::string buffer;
    return CLocalisation::Get().TranslateInto(key, buffer);
}

LocalisationTable& LocalisationTable::Get() {
    std::lock_guard<std::mutex> guard(g_creationLock);
    if (!g_pGameTable) g_pGameTable = new LocalisationTable();
    return *g_pGameTable;
}

void LocalisationTable::Delete() {
    std::lock_guard<std::mutex> guard(g_creationLock);
    delete g_pGameTable;
    g_pGameTable = nullptr;
}

void LocalisationTable::SetLanguage(const char* code) {
    const u32 n = code ? u32(std::min<size_t>(std::strlen(code), 7)) : 0u;
    m_tLanguage.Assign(code ? code : "", n);
    // Passes on the shortened code, so both objects hold the same one. The shared table is created
    // here if it does not exist yet.
    CLocalisation::Get().SetLanguage(m_tLanguage.c_str());
}
