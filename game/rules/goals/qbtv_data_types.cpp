/*
 * Turns a record of the parameter store into a small typed value, or into an empty optional when
 * the type code differs. Find looks the name up and passes the record to From, which checks the
 * type through IsKindOf before it calls a getter. From copies the name and the value, so a result
 * does not depend on the record afterwards. A record of another type is refused rather than
 * converted: an integer asked for as a float gives nothing.
 */
#include "game/rules/goals/qbtv_data_types.h"

#include "core/hash/hash_name.h"
#include "game/services/game_parameters.h"

#include <algorithm>
#include <cstring>

namespace {
// The local keeps what the store returned alive while From copies out of it. A missing record
// reaches From as null and ends as an empty result. T needs only a static From that takes the
// record.
template <class T>
std::optional<T> FindIn(const CGameParameters* store, const char* name) {
    if (!store || !name) return std::nullopt;
    const auto record = store->Find(name);
    return T::From(record.get());
}

bool HasType(const CGameParameter* record, u32 type) {
    return record && record->GetType() == CGameParameter::EType(type);
}
}  // namespace

// A null name is stored as an empty one. A longer name is cut before it is hashed, so the hash
// belongs to the stored text: a name of 40 characters keeps its first 31, and two names that share
// those 31 get the same hash.
void CDefaultQBTVDataTypeBase::SetName(const char* name) {
    const char* n = name ? name : "";
    m_szName.Assign(n, u32(std::min<size_t>(std::strlen(n), kMaxNameLength)));
    m_uNameHash = HashDetail::Crc32Text(m_szName.c_str());
}

bool CDefaultQBTVDataTypeInt::IsKindOf(const CGameParameter* record) {
    return record && record->GetType() == CGameParameter::EType(kTypeCode);
}

std::optional<CDefaultQBTVDataTypeInt> CDefaultQBTVDataTypeInt::From(const CGameParameter* record) {
    // This refuses null as well, so the getters below run only on a record of the right type.
    if (!IsKindOf(record)) return std::nullopt;
    CDefaultQBTVDataTypeInt value;
    value.SetName(record->GetName());
    value.m_iValue = record->GetInt();
    return value;
}

std::optional<CDefaultQBTVDataTypeInt> CDefaultQBTVDataTypeInt::Find(const CGameParameters* store, const char* name) {
    if (!store || !name) return std::nullopt;
    const auto record = store->Find(name);
    return From(record.get());
}

bool CDefaultQBTVDataTypeUInt::IsKindOf(const CGameParameter* record) {
    return record && record->GetType() == CGameParameter::EType(kTypeCode);
}

std::optional<CDefaultQBTVDataTypeUInt> CDefaultQBTVDataTypeUInt::From(const CGameParameter* record) {
    if (!IsKindOf(record)) return std::nullopt;
    CDefaultQBTVDataTypeUInt value;
    value.SetName(record->GetName());
    // The signed getter's result is taken modulo 2^32, so -1 comes out as 4294967295.
    value.m_uValue = u32(record->GetInt());
    return value;
}

std::optional<CDefaultQBTVDataTypeUInt> CDefaultQBTVDataTypeUInt::Find(const CGameParameters* store, const char* name) {
    if (!store || !name) return std::nullopt;
    const auto record = store->Find(name);
    return From(record.get());
}

bool CDefaultQBTVDataTypeFloat::IsKindOf(const CGameParameter* record) { return HasType(record, kTypeCode); }

std::optional<CDefaultQBTVDataTypeFloat> CDefaultQBTVDataTypeFloat::From(const CGameParameter* record) {
    if (!IsKindOf(record)) return std::nullopt;
    CDefaultQBTVDataTypeFloat value;
    value.SetName(record->GetName());
    value.m_fValue = record->GetFloat();
    return value;
}

std::optional<CDefaultQBTVDataTypeFloat> CDefaultQBTVDataTypeFloat::Find(const CGameParameters* store,
                                                                         const char* name) {
    return FindIn<CDefaultQBTVDataTypeFloat>(store, name);
}

bool CDefaultQBTVDataTypeBool::IsKindOf(const CGameParameter* record) { return HasType(record, kTypeCode); }

std::optional<CDefaultQBTVDataTypeBool> CDefaultQBTVDataTypeBool::From(const CGameParameter* record) {
    if (!IsKindOf(record)) return std::nullopt;
    CDefaultQBTVDataTypeBool value;
    value.SetName(record->GetName());
    value.m_bValue = record->GetBool();
    return value;
}

std::optional<CDefaultQBTVDataTypeBool> CDefaultQBTVDataTypeBool::Find(const CGameParameters* store,
                                                                       const char* name) {
    return FindIn<CDefaultQBTVDataTypeBool>(store, name);
}

bool CDefaultQBTVDataTypeString::IsKindOf(const CGameParameter* record) { return HasType(record, kTypeCode); }

std::optional<CDefaultQBTVDataTypeString> CDefaultQBTVDataTypeString::From(const CGameParameter* record) {
    if (!IsKindOf(record)) return std::nullopt;
    CDefaultQBTVDataTypeString value;
    value.SetName(record->GetName());
    value.m_szValue.Assign(record->GetText());
    return value;
}

std::optional<CDefaultQBTVDataTypeString> CDefaultQBTVDataTypeString::Find(const CGameParameters* store,
                                                                           const char* name) {
    return FindIn<CDefaultQBTVDataTypeString>(store, name);
}
