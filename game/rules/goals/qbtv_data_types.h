#pragma once
// The typed views of the game-parameter store's records. The store keeps
// one record class with a type code; readers that want "a signed
// parameter", "a flag" or "a text" ask through these, so a record of
// another type is never read as the one they expect.
#include "core/base/types.h"
#include "core/string/string.h"

#include <optional>

class CGameParameter;
class CGameParameters;

// The name a typed value was made from (at most 31 characters) and its hash.
class CDefaultQBTVDataTypeBase {
public:
    static constexpr u32 kMaxNameLength = 31;
    virtual ~CDefaultQBTVDataTypeBase() = default;
    const char* GetName() const { return m_szName.c_str(); }
    u32 GetNameHash() const { return m_uNameHash; }

protected:
    void SetName(const char* name);

private:
    CFixedString<kMaxNameLength + 1> m_szName;
    u32 m_uNameHash = 0;
};

// A signed 32-bit parameter (the records of type code 4).
class CDefaultQBTVDataTypeInt final : public CDefaultQBTVDataTypeBase {
public:
    static constexpr u32 kTypeCode = 4;
    i32 m_iValue = 0;

    static bool IsKindOf(const CGameParameter* record);
    // Empty for a missing record or one of another type.
    static std::optional<CDefaultQBTVDataTypeInt> From(const CGameParameter* record);
    // The named parameter of a loaded store; empty when the store is null,
    // not loaded, lacks the name or holds it as another type.
    static std::optional<CDefaultQBTVDataTypeInt> Find(const CGameParameters* store, const char* name);
};

// An unsigned 32-bit parameter (the records of type code 1).
class CDefaultQBTVDataTypeUInt final : public CDefaultQBTVDataTypeBase {
public:
    static constexpr u32 kTypeCode = 1;
    u32 m_uValue = 0;

    static bool IsKindOf(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeUInt> From(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeUInt> Find(const CGameParameters* store, const char* name);
};

// A floating-point parameter (the records of type code 2).
class CDefaultQBTVDataTypeFloat final : public CDefaultQBTVDataTypeBase {
public:
    static constexpr u32 kTypeCode = 2;
    f32 m_fValue = 0.0f;

    static bool IsKindOf(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeFloat> From(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeFloat> Find(const CGameParameters* store, const char* name);
};

// A flag parameter (the records of type code 3): true only for a value that
// was exactly "true".
class CDefaultQBTVDataTypeBool final : public CDefaultQBTVDataTypeBase {
public:
    static constexpr u32 kTypeCode = 3;
    bool m_bValue = false;

    static bool IsKindOf(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeBool> From(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeBool> Find(const CGameParameters* store, const char* name);
};

// A text parameter (the records of type code 0), 127 characters at most.
class CDefaultQBTVDataTypeString final : public CDefaultQBTVDataTypeBase {
public:
    static constexpr u32 kTypeCode = 0;
    static constexpr u32 kMaxTextLength = 127;
    CFixedString<kMaxTextLength + 1> m_szValue;

    static bool IsKindOf(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeString> From(const CGameParameter* record);
    static std::optional<CDefaultQBTVDataTypeString> Find(const CGameParameters* store, const char* name);
};
