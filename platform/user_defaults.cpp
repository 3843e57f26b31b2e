/*
 * Keeps typed settings in a map and mirrors them to a text file with one escaped line per entry. A
 * setter builds a value and hands it to Store, which changes the map and then has Synchronise
 * rewrite the whole file, while the getters read the map alone. Loading goes the other way, from
 * the file through Parse and ParseLine into the map. m_lock guards the entries and m_writeLock the
 * file; a writer takes m_writeLock first and m_lock inside it, in Serialise.
 */
#include "platform/user_defaults.h"

#include "platform/file_open.h"
#include "platform/folder_sync.h"

#include "core/string/paths.h"
#include "core/xml/xml_value.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The space must be escaped because the first bare space ends the key, and the newline because it
// ends the entry. The key "a b" is written as a\sb.
void Escape(const std::string& in, std::string& out) {
    for (char c : in) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case ' ': out += "\\s"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
}

// Reverses Escape. On failure out holds whatever was decoded up to that point, so callers drop it.
bool Unescape(const char* p, const char* end, std::string& out) {
    out.clear();
    for (; p < end; ++p) {
        if (*p != '\\') {
            out += *p;
            continue;
        }
        // A backslash with nothing after it is malformed.
        if (++p == end) return false;
        switch (*p) {
        case '\\': out += '\\'; break;
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
        }
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes an optional minus and decimal digits within the 32-bit signed range: "-2147483648" passes,
// "2147483648" does not. A plus sign, spaces or an empty text fail.
bool ParseInteger(const std::string& s, i64& out) {
    if (s.empty() || s.size() > 20) return false;
    size_t i = (s[0] == '-') ? 1 : 0;
    if (i == s.size()) return false;
    i64 v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Checked after each digit, so v is at most 4294967295 before the next multiplication by
        // ten and cannot overflow an i64.
        if (v > 0xFFFFFFFFll) return false;
    }
    out = s[0] == '-' ? -v : v;
    return out >= -0x80000000ll && out <= 0x7FFFFFFFll;
}

// For "i level 7" the type is 'i', the key runs from the third character to the next space, and
// the rest is the value. The key may not be empty but the value may, as an empty string or empty
// data needs. On failure key and value can be partly filled.
bool ParseLine(const char* p, const char* end, std::string& key, CUserDefaults::SValue& value) {
    if (end - p < 3 || p[1] != ' ') return false;
    const char type = p[0];
    const char* k = p + 2;
    const char* sep = k;
    while (sep < end && *sep != ' ') ++sep;
    if (sep == end || sep == k) return false;
    if (!Unescape(k, sep, key)) return false;
    std::string text;
    if (!Unescape(sep + 1, end, text)) return false;
    switch (type) {
    case 'i':
        value.type = CUserDefaults::EType::Integer;
        return ParseInteger(text, value.integer);
    case 'b':
        value.type = CUserDefaults::EType::Bool;
        if (text != "0" && text != "1") return false;
        // A bool lives in the integer field, which lets GetInt read both types the same way.
        value.integer = text == "1";
        return true;
    case 's':
        value.type = CUserDefaults::EType::String;
        value.text = std::move(text);
        return true;
    case 'd':
        value.type = CUserDefaults::EType::Data;
        return Platform::DecodeHex(text, value.data);
    case 'a': {
        value.type = CUserDefaults::EType::DataArray;
        size_t start = 0;
        while (start < text.size()) {
            const size_t comma = text.find(',', start);
            // Each entry needs its closing comma, which tells an empty array (no text) from an
            // array holding one empty entry (","). "0a,ff," gives two entries of one byte each.
            if (comma == std::string::npos) return false;
            std::vector<u8> entry;
            if (!Platform::DecodeHex(text.substr(start, comma - start), entry)) return false;
            value.array.push_back(std::move(entry));
            start = comma + 1;
        }
        return true;
    }
    default:
        return false;
    }
}
}  // namespace

namespace {
// A file only: ENXIO for a pipe in its place (see FileOpen).
FILE* OpenFile(const std::string& path, int flags, const char* mode) {
    const int fd = FileOpen::OpenNotPipe(path.c_str(), flags);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, mode);
    // fdopen takes over the descriptor only when it succeeds; otherwise it has to be closed here.
    if (!f) close(fd);
    return f;
}
}  // namespace

CUserDefaults::CUserDefaults(const std::string& directory) {
    // With no directory m_path stays empty: Load then just clears the entries, and Synchronise
    // reports success without touching the disk.
    if (!directory.empty()) m_path = directory + "/" + kFileName;
}

void CUserDefaults::Load() {
    {
        // Held for the clearing alone, since Parse takes m_lock itself and the mutex is not
        // recursive.
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.clear();
    }
    if (m_path.empty()) return;
    FILE* f = OpenFile(m_path, O_RDONLY, "rb");
    if (!f) return;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    std::fclose(f);
    Parse(text.data(), text.size());
}

// Adds to the entries already present instead of replacing them all. When a key occurs twice the
// later line wins, yet both count in the result.
u32 CUserDefaults::Parse(const char* text, size_t size) {
    u32 read = 0;
    const char* p = text;
    const char* end = text + size;
    std::lock_guard<std::mutex> guard(m_lock);
    while (p < end) {
        const char* eol = p;
        while (eol < end && *eol != '\n') ++eol;
        std::string key;
        SValue value;
        if (ParseLine(p, eol, key, value)) {
            m_entries[key] = std::move(value);
            ++read;
        }
        // Steps over the newline if there is one; the last line may end without it.
        p = eol + (eol < end ? 1 : 0);
    }
    return read;
}

// The map is sorted by key, so equal entries give equal text whatever the order in which they were
// set.
std::string CUserDefaults::Serialise() const {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [key, value] : m_entries) {
        std::string text;
        char type = 's';
        switch (value.type) {
        case EType::Integer: type = 'i'; text = std::to_string(value.integer); break;
        case EType::Bool: type = 'b'; text = value.integer ? "1" : "0"; break;
        case EType::String: type = 's'; text = value.text; break;
        case EType::Data:
            type = 'd';
            for (u8 b : value.data) {
                text += kHex[b >> 4];
                text += kHex[b & 15];
            }
            break;
        case EType::DataArray:
            type = 'a';
            for (const std::vector<u8>& entry : value.array) {
                for (u8 b : entry) {
                    text += kHex[b >> 4];
                    text += kHex[b & 15];
                }
                // Follows each entry, the last one too, as ParseLine expects.
                text += ',';
            }
            break;
        }
        out += type;
        out += ' ';
        Escape(key, out);
        out += ' ';
        Escape(text, out);
        out += '\n';
    }
    return out;
}

bool CUserDefaults::Has(const char* key) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return key && m_entries.count(key) != 0;
}

i32 CUserDefaults::GetInt(const char* key) const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!key) return 0;
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return 0;
    if (it->second.type == EType::Integer || it->second.type == EType::Bool) return i32(it->second.integer);
    // Saturating, as the system's conversion is: atoi on the wider long
    // here would cut 4294967296 to 0.
    if (it->second.type == EType::String)
        return XmlNumber::StrToL32(it->second.text.c_str(), it->second.text.size());
    return 0;
}

// Goes through GetInt, so a string that converts to a non-zero number is true, while data and
// arrays are false.
bool CUserDefaults::GetBool(const char* key) const { return GetInt(key) != 0; }

// The type must match exactly; nothing is converted here. The pointer leads into the map, so
// callers copy from it before they release m_lock.
const CUserDefaults::SValue* CUserDefaults::FindLocked(const char* key, EType type) const {
    if (!key) return nullptr;
    auto it = m_entries.find(key);
    return (it == m_entries.end() || it->second.type != type) ? nullptr : &it->second;
}

bool CUserDefaults::GetString(const char* key, std::string& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const SValue* v = FindLocked(key, EType::String);
    // Without a match out keeps what the caller had in it.
    if (v) out = v->text;
    return v != nullptr;
}

bool CUserDefaults::GetData(const char* key, std::vector<u8>& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const SValue* v = FindLocked(key, EType::Data);
    if (v) out = v->data;
    return v != nullptr;
}

// An empty key is refused because ParseLine would reject its line on the next load. If writing the
// file fails, the new value still stands in memory and goes out with the next write.
void CUserDefaults::Store(const char* key, SValue value) {
    if (!key || !*key) return;
    {
        // Released before Synchronise, which locks m_lock again through Serialise.
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries[key] = std::move(value);
    }
    Synchronise();
}

void CUserDefaults::SetInt(const char* key, i32 value) {
    SValue v;
    v.type = EType::Integer;
    v.integer = value;
    Store(key, std::move(v));
}

void CUserDefaults::SetBool(const char* key, bool value) {
    SValue v;
    v.type = EType::Bool;
    v.integer = value ? 1 : 0;
    Store(key, std::move(v));
}

void CUserDefaults::SetString(const char* key, const char* value) {
    SValue v;
    v.type = EType::String;
    // Null is stored as an empty string, so the key exists afterwards; Remove is the way to delete
    // it.
    v.text = value ? value : "";
    Store(key, std::move(v));
}

void CUserDefaults::SetData(const char* key, const u8* data, size_t size) {
    SValue v;
    v.type = EType::Data;
    if (data) v.data.assign(data, data + size);
    Store(key, std::move(v));
}

bool CUserDefaults::GetDataArray(const char* key, std::vector<std::vector<u8>>& out) const {
    std::lock_guard<std::mutex> guard(m_lock);
    const SValue* v = FindLocked(key, EType::DataArray);
    if (v) out = v->array;
    return v != nullptr;
}

void CUserDefaults::SetDataArray(const char* key, const std::vector<std::vector<u8>>& entries) {
    SValue v;
    v.type = EType::DataArray;
    v.array = entries;
    Store(key, std::move(v));
}

// The file is rewritten even when the key was not there.
void CUserDefaults::Remove(const char* key) {
    if (!key) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_entries.erase(key);
    }
    Synchronise();
}

bool CUserDefaults::Synchronise() {
    if (m_path.empty()) return true;
    // Covers both taking the text and renaming the file. Were the text taken outside, a slow
    // writer could put older settings over newer ones.
    std::lock_guard<std::mutex> writing(m_writeLock);
    const std::string text = Serialise();
    const std::string temp = m_path + ".tmp";
    FILE* f = OpenFile(temp, O_WRONLY | O_CREAT | O_TRUNC, "wb");
    if (!f) {
        // A pipe in its place goes: the next write makes a file there.
        if (errno == ENXIO) std::remove(temp.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fflush hands the data to the system and fsync puts it on the disk. Both come before the
    // rename, so that the real name does not point at contents a power cut could lose.
    const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    const bool closed = std::fclose(f) == 0;
    // The old file is untouched until the rename succeeds, so a failure up to here costs only the
    // temporary file.
    if (!written || !flushed || !closed || std::rename(temp.c_str(), m_path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    // The folder's entry for the new file must reach the disk too: until it
    // has, a power cut may bring back the old settings, or none.
    return FolderSync::SyncFolderOf(m_path.c_str()) == 0;
}

namespace {
std::mutex g_defaultsLock;
std::unique_ptr<CUserDefaults> g_defaults;
}  // namespace

namespace Platform {
// "7f" gives 7 * 16 + 15 = 127. Empty text is valid and gives no bytes.
bool DecodeHex(const std::string& text, std::vector<u8>& out) {
    out.clear();
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(u8(hi * 16 + lo));
    }
    return true;
}

CUserDefaults& UserDefaults() {
    // Held through Load as well, so a second thread waits for the filled object instead of seeing
    // an empty one.
    std::lock_guard<std::mutex> guard(g_defaultsLock);
    if (!g_defaults) {
        g_defaults = std::make_unique<CUserDefaults>(GetDocumentsPath());
        g_defaults->Load();
    }
    return *g_defaults;
}

void ReloadUserDefaults() {
    std::lock_guard<std::mutex> guard(g_defaultsLock);
    // The previous object is destroyed here, so a reference obtained earlier from UserDefaults
    // must not be used afterwards.
    g_defaults = std::make_unique<CUserDefaults>(GetDocumentsPath());
    g_defaults->Load();
}
}  // namespace Platform
