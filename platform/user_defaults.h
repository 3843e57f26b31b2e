#pragma once
// User defaults: a small typed key/value store kept as a text file in the
// documents directory. Every write synchronises the file (written to a
// temporary file, then renamed over the old one); reads use the values in
// memory. One line per entry: a type letter (i integer, b bool, s string,
// d data as hex, a array of data as hex entries each followed by a comma), the key and the value, separated by single spaces, with
// backslash escapes for space, backslash, newline, carriage return and tab.
#include "core/base/types.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CUserDefaults {
public:
    static constexpr const char* kFileName = "user_defaults";

    enum class EType : u8 { Integer, Bool, String, Data, DataArray };
    struct SValue {
        EType type = EType::Integer;
        i64 integer = 0;
        std::string text;     // string values
        std::vector<u8> data; // data values
        std::vector<std::vector<u8>> array;  // data-array values
    };

    // The file under the directory; empty: kept in memory only.
    explicit CUserDefaults(const std::string& directory = std::string());

    // Re-reads the file (unreadable or missing: no entries).
    void Load();
    // Entries of text; malformed lines are skipped. Returns how many were read.
    u32 Parse(const char* text, size_t size);
    std::string Serialise() const;

    bool Has(const char* key) const;
    // 0 when absent or not a number.
    i32 GetInt(const char* key) const;
    bool GetBool(const char* key) const;
    bool GetString(const char* key, std::string& out) const;
    bool GetData(const char* key, std::vector<u8>& out) const;
    // False when the key is absent or holds another type.
    bool GetDataArray(const char* key, std::vector<std::vector<u8>>& out) const;

    void SetInt(const char* key, i32 value);
    void SetBool(const char* key, bool value);
    void SetString(const char* key, const char* value);
    void SetData(const char* key, const u8* data, size_t size);
    void SetDataArray(const char* key, const std::vector<std::vector<u8>>& entries);
    void Remove(const char* key);

    // False when the file could not be written.
    bool Synchronise();
    const std::string& GetPath() const { return m_path; }

private:
    void Store(const char* key, SValue value);
    // The entry of the key when it has that type; the caller holds m_lock.
    const SValue* FindLocked(const char* key, EType type) const;

    mutable std::mutex m_lock;
    std::mutex m_writeLock;  // one writer of the file at a time
    std::string m_path;
    std::map<std::string, SValue> m_entries;
};

namespace Platform {
// Pairs of hexadecimal digits to bytes; false (out unspecified) for an odd
// length or anything that is not a digit.
bool DecodeHex(const std::string& text, std::vector<u8>& out);

// The process's user defaults, in the documents directory (read on first use).
CUserDefaults& UserDefaults();
// Reads them afresh from the current documents directory.
void ReloadUserDefaults();
}  // namespace Platform
