#pragma once
// Objects from data: reads XML element trees into objects created by class
// name through the type registry, field by field through their declared
// field descriptors; writes objects as JSON values, and JSON values as text.
#include "core/base/delegate.h"
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "core/xml/xml_value.h"

#include <json/value.h>

// Takes a message; 1 goes on, anything else stops the read and becomes its
// result. An unbound delegate counts as 0.
using SerialErrorFn = Delegate<i32(const char* message)>;
using ObjectList = PodArray<IObject*>;
using ConstObjectList = PodArray<const IObject*>;

class PropertySerialiser {
public:
    enum : u32 {
        kModeAll = 0,       // nested objects join the list, each before its referrer
        kModeTopLevel = 1,  // only the top-level objects join the list
    };
    static constexpr u32 kMaxMessage = 2035;  // terminator included

    virtual ~PropertySerialiser() = default;
    static PropertySerialiser& Instance();

    // Every "Class" child of parent; 1 on success.
    static i32 ReadObject(ObjectList& created, const XmlElement* parent, u32 mode, const SerialErrorFn& error);
    // The object's fields from the "Property" children of element. created
    // null: reference fields cannot be read.
    static i32 ReadProperties(IObject* object, const XmlElement* element, u32 mode, ObjectList* created,
                              const SerialErrorFn& error);
    static i32 ReadCollection(IObject* object, const CCollectionField* field, const XmlElement* property,
                              ObjectList* created, const SerialErrorFn& error);
    static i32 ReportError(const SerialErrorFn& error, const char* format, ...) __attribute__((format(printf, 2, 3)));

    // {"<class name>": {"<field>": value, ...}}; the output is replaced only
    // on success. A referenced object is written when it is in written (and
    // is then removed from it) or when writeAll is set.
    static bool WriteJson(const IObject* object, ConstObjectList* written, Json::Value& out, bool writeAll);
};

// JSON value to text. Object members come out in the order the value lists
// them: JsonCpp keeps them sorted by name (byte order).
class CJsonTextWriter {
public:
    CJsonTextWriter() = default;
    virtual ~CJsonTextWriter() = default;

    // Appends the text (and a line feed unless noFinalNewline) to out.
    void Write(CString& out, const Json::Value& value);

    bool spacedColon = false;
    bool dropNulls = false;
    bool noFinalNewline = false;

private:
    void WriteValue(std::string& text, const Json::Value& value) const;
    static void Quote(std::string& text, const char* s, size_t length);
    CString* m_pOutput = nullptr;
};
