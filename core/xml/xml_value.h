#pragma once
// The engine's layer over RapidXML documents: typed readers for node and
// attribute values, case-insensitive name tests, and writers that format
// values into text owned by a document.
//
// Integer readers keep the results of the 32-bit platform the data was made
// for: 32-bit conversions saturate at their own limits, not at 64-bit ones.
#include "core/base/types.h"
#include "core/string/string.h"

#include <rapidxml/rapidxml.hpp>

using XmlBase = rapidxml::xml_base<char>;
using XmlElement = rapidxml::xml_node<char>;
using XmlDocument = rapidxml::xml_document<char>;

namespace XmlValue {
// Stores the value pointer as it is (null included); always succeeds.
bool GetRaw(const XmlBase* node, const char*& out);
bool GetRawValue(const XmlBase* node, const char*& out);
// The others fail, leaving the output alone, on an absent or empty value.
bool GetString(const XmlBase* node, CString& out);
bool GetBool(const XmlBase* node, bool& out);
bool GetUInt16(const XmlBase* node, u16& out);
bool GetUInt(const XmlBase* node, u32& out);
bool GetInt(const XmlBase* node, i32& out);
bool GetUInt64(const XmlBase* node, u64& out);
bool GetInt64(const XmlBase* node, i64& out);
bool GetFloat(const XmlBase* node, f32& out);
bool GetVector4(const XmlBase* node, f32 out[4]);
bool ValueEquals(const XmlBase* node, const char* text);
}  // namespace XmlValue

namespace XmlNode {
bool NameEquals(const XmlBase* node, const char* text);
// The same for a text of known length.
bool NameEquals(const XmlBase* node, const char* text, size_t length);
// The value of the first attribute of that name ("" when it has none), null
// when there is no such attribute; a null name takes the first attribute.
const char* GetAttributeValue(const XmlElement* node, const char* name);
// The same for a name of known length.
const char* GetAttributeValue(const XmlElement* node, const char* name, size_t length);
bool FindAttributeValue(const XmlElement* node, const char* value, const char* name);
u32 CountChildren(const XmlElement* node, const char* name);
}  // namespace XmlNode

namespace XmlText {
const char* FormatBool(XmlDocument& doc, bool v);
const char* FormatInt(XmlDocument& doc, i32 v);
const char* FormatUInt(XmlDocument& doc, u32 v);
const char* FormatInt64(XmlDocument& doc, i64 v);
const char* FormatUInt64(XmlDocument& doc, u64 v);
const char* FormatFloat(XmlDocument& doc, f32 v, const char* format);
const char* FormatHex4(XmlDocument& doc, u32 a, u32 b, u32 c, u32 d);
}  // namespace XmlText

// The C library's text-to-number rules with 32-bit results, over a text of
// known length.
namespace XmlNumber {
u32 StrToUL32(const char* text, size_t length, int base);
i32 StrToL32(const char* text, size_t length);
// Text to float by the value rules: decimal, or raw hexadecimal bits.
f32 TextToFloat(const char* text, size_t length);
// The same with the bits marker a vector component needs when `prefixOnly`
// ("0x" at the start, not merely an "x" second).
f32 FloatOrBits(const char* text, size_t length, bool prefixOnly);
}  // namespace XmlNumber

// Allocation functions for a document's dynamic blocks.
namespace XmlAllocHook {
// From the system pool, 16-aligned: for documents read before the named
// heaps exist.
void* Alloc(size_t size);
void Free(void* p);
}  // namespace XmlAllocHook

namespace Xml {
using AllocFn = void* (*)(size_t);
using FreeFn = void (*)(void*);
// The process-wide pair every document read afterwards uses; null for the
// allocator stack.
void SetAllocationHooks(AllocFn alloc, FreeFn free);
// Gives a new document the installed pair (nothing when none is installed).
void ApplyAllocationHooks(XmlDocument& doc);
}  // namespace Xml
